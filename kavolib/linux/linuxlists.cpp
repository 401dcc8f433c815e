/*
 * Turns port attributes, adapter identity and counters into the tagged byte lists that callers
 * receive. Each builder fills one AttributeListWriter in a fixed sequence and returns its bytes.
 * The server, HBA and port lists only format values that were read beforehand, while the
 * statistics list reads its counter files from sysfs as it goes. The small helpers decide what an
 * absent value becomes: either the entry is dropped or a marker of all ones is sent.
 */
#include "linuxlists.h"

#include "common/attributelistwriter.h"
#include "kavobytes.h"

#include <span>

namespace kavo::linux_fc {

namespace {

// The span only points into the WWN, so the WWN must outlive its use; a temporary must not be kept
// through it.
std::span<const std::uint8_t> bytesOf(const WWN& wwn)
{
    return {wwn.wwn, sizeof wwn.wwn};
}

// Only an unset optional drops the entry; a text that is set but empty is still passed on.
void addText(AttributeListWriter& list, std::uint16_t tag, const std::optional<QString>& text)
{
    if (text)
        list.addText(tag, *text);
}

// For values where a missing entry is acceptable; use addU32OrNotAvailable where the reader must
// see that the number is unknown.
void addU32(AttributeListWriter& list, std::uint16_t tag, const std::optional<std::uint32_t>& value)
{
    if (value)
        list.addU32(tag, *value);
}

// A number the pages show as such: all ones when sysfs does not have it.
void addU32OrNotAvailable(AttributeListWriter& list, std::uint16_t tag, const std::optional<std::uint32_t>& value)
{
    list.addU32(tag, value.value_or(KAVO_VALUE_NOT_AVAILABLE));
}

void addWwn(AttributeListWriter& list, std::uint16_t tag, const std::optional<WWN>& wwn)
{
    if (wwn)
        list.addBytes(tag, bytesOf(*wwn));
}

void addMap(AttributeListWriter& list, std::uint16_t tag, const std::optional<std::array<std::uint8_t, 32>>& map)
{
    if (map)
        list.addBytes(tag, *map);
}

// The counters of the statistics list in tag order (0x401 on), by their fc_host/statistics
// names; null where the transport has no such counter.
constexpr const char* kCounterFiles[] = {
    "seconds_since_last_reset",  // 0x401
    nullptr,                     // 0x402 exchanges originated
    nullptr,                     // 0x403 exchanges responded
    nullptr,                     // 0x404 sequences sent
    nullptr,                     // 0x405 sequences received
    "tx_frames",                 // 0x406
    "rx_frames",                 // 0x407
    "tx_words",                  // 0x408
    "rx_words",                  // 0x409
    nullptr,                     // 0x40A kilobytes sent
    nullptr,                     // 0x40B kilobytes received
    "lip_count",                 // 0x40C
    "nos_count",                 // 0x40D
    "error_frames",              // 0x40E
    "dumped_frames",             // 0x40F
    "link_failure_count",        // 0x410
    "loss_of_sync_count",        // 0x411
    "loss_of_signal_count",      // 0x412
    "prim_seq_protocol_err_count",  // 0x413
    "invalid_tx_word_count",     // 0x414
    "invalid_crc_count",         // 0x415
};
// Tags are computed from the array index, so the table needs one entry per tag: 0x415 - 0x401 + 1
// = 21. This checks the count only; two swapped names would still compile and send counters under
// each other's tags.
static_assert(std::size(kCounterFiles) == KAVO_STAT_LAST - KAVO_STAT_FIRST + 1);

// Must stay equal to what readCounter returns for a file it cannot read or parse, the largest
// 64-bit value, because statisticsList compares against it.
constexpr std::uint64_t kUnsupported = ~std::uint64_t{0};

}  // namespace

std::vector<std::uint8_t> serverList(const QString& hostName)
{
    AttributeListWriter list;
    list.addText(KAVO_SERVER_NAME, hostName);
    return list.bytes();
}

std::vector<std::uint8_t> hbaList(const QString& hostName, const LocalPortAttributes& port, const AdapterIdentity& adapter)
{
    AttributeListWriter list;
    list.addText(KAVO_HBA_HOST_NAME, hostName);
    addText(list, KAVO_HBA_ATTR_202, adapter.manufacturer);
    addText(list, KAVO_HBA_SERIAL_NUMBER, adapter.serialNumber);
    addText(list, KAVO_HBA_MODEL, adapter.model);
    addText(list, KAVO_HBA_DESCRIPTION, adapter.description);
    // The node WWN comes from the port's attributes, as AdapterIdentity supplies the other adapter
    // values here.
    addWwn(list, KAVO_HBA_NODE_WWN, port.nodeWwn);
    addText(list, KAVO_HBA_NODE_SYMBOLIC_NAME, adapter.nodeSymbolicName);
    addText(list, KAVO_HBA_HARDWARE_VERSION, adapter.hardwareVersion);
    addText(list, KAVO_HBA_OPTION_ROM_VERSION, adapter.optionRomVersion);
    addText(list, KAVO_HBA_FIRMWARE_VERSION, adapter.firmwareVersion);
    addU32OrNotAvailable(list, KAVO_HBA_NUMBER_OF_PORTS, adapter.numberOfPorts);
    addText(list, KAVO_HBA_DRIVER_NAME, adapter.driverName);
    addU32OrNotAvailable(list, KAVO_HBA_DEVICE_ID, adapter.pciDeviceId);
    addText(list, KAVO_HBA_DRIVER_VERSION, adapter.driverVersion);
    return list.bytes();
}

std::vector<std::uint8_t> portList(const PortListInputs& inputs)
{
    const LocalPortAttributes& a = inputs.attributes;
    AttributeListWriter list;
    addWwn(list, KAVO_PORT_NODE_WWN, a.nodeWwn);
    list.addBytes(KAVO_PORT_PORT_WWN, bytesOf(inputs.id.portWwn));
    addText(list, KAVO_PORT_SYMBOLIC_NAME, a.symbolicName);
    std::uint8_t fcId[8] = {};
    // Little-endian: port ID 0x010200 becomes 00 02 01 00 00 00 00 00, and a missing one FF FF FF
    // FF 00 00 00 00.
    storeLe(fcId, a.portId.value_or(KAVO_VALUE_NOT_AVAILABLE));  // the 24-bit ID as a u32, then 4 zero bytes
    list.addBytes(KAVO_PORT_FC_ID, fcId);
    addU32(list, KAVO_PORT_TYPE, a.portType);
    addU32(list, KAVO_PORT_STATE, a.portState);
    addU32(list, KAVO_PORT_SUPPORTED_COS, a.supportedClasses);
    // The active map goes under the OTHER tag and the supported map under the plain one, so the
    // tag names alone do not tell which is which.
    addMap(list, KAVO_PORT_OTHER_FC4_TYPES, a.activeFc4s);
    addMap(list, KAVO_PORT_FC4_TYPES, a.supportedFc4s);
    addU32(list, KAVO_PORT_SUPPORTED_SPEED, a.supportedSpeeds);
    addU32(list, KAVO_PORT_SPEED, a.speed);
    addU32OrNotAvailable(list, KAVO_PORT_MAX_FRAME_SIZE, a.maxFrameSize);
    list.addText(KAVO_PORT_OS_DEVICE_NAME, inputs.id.host);
    // A count of 0 is sent as 0; all ones appears only when there is no count.
    addU32OrNotAvailable(list, KAVO_PORT_DISCOVERED_PORTS, inputs.remotePortCount);
    // readPortAttributes stores an all-zero WWN when fabric_name is readable but names no fabric,
    // so an unattached port still sends this entry, as zeros. It is left out only when the file
    // could not be read.
    addWwn(list, KAVO_PORT_FABRIC_NAME, a.fabricWwn);
    addText(list, KAVO_PORT_PCI_ADDRESS, a.pciAddress);
    addU32(list, KAVO_PORT_DEV_LOSS_TMO, a.devLossTmo);
    return list.bytes();
}

std::vector<std::uint8_t> statisticsList(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    AttributeListWriter list;
    for (std::size_t i = 0; i < std::size(kCounterFiles); ++i) {
        const char* file = kCounterFiles[i];
        // Index 5, for example, gives 0x401 + 5 = 0x406, the tag of tx_frames.
        const auto tag = static_cast<std::uint16_t>(KAVO_STAT_FIRST + i);
        // A null name skips the read, yet the entry is still sent, so all tags of the range are
        // present whatever the driver keeps.
        list.addU64(tag, file == nullptr ? kUnsupported : readCounter(io, layout, host, file));
    }
    // Not among the 21: sent only where the driver keeps it.
    if (const std::uint64_t aborts = readCounter(io, layout, host, "fcp_packet_aborts"); aborts != kUnsupported)
        list.addU64(KAVO_STAT_FCP_PACKET_ABORTS, aborts);
    return list.bytes();
}

}  // namespace kavo::linux_fc
