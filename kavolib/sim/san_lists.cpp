// The simulated SAN's attribute lists and FCP target mapping.
#include "common/attributelistwriter.h"
#include "common/scsilayout.h"
#include "common/utf8text.h"
#include "kavobytes.h"
#include "simulatedsan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace kavo {

namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

// start + floor(rate x seconds), saturating; a reset drops the start.
std::uint64_t counterValue(const CounterSpec& counter, bool wasReset, std::int64_t elapsedMs)
{
    if (counter.unsupported)
        return kAllOnes;
    const std::uint64_t start = wasReset ? 0 : counter.start;
    const double grown = std::floor(counter.ratePerSecond * static_cast<double>(std::max<std::int64_t>(elapsedMs, 0)) / 1000.0);
    if (!(grown > 0))
        return start;
    if (grown >= 18446744073709549568.0)  // the largest double below 2^64
        return kAllOnes;
    const auto increase = static_cast<std::uint64_t>(grown);
    return increase > kAllOnes - start ? kAllOnes : start + increase;
}

std::span<const std::uint8_t> bytesOf(const WwnBytes& wwn)
{
    return {wwn.data(), wwn.size()};
}

std::size_t mappingEntryCount(const AdapterSpec& adapter)
{
    std::size_t count = 0;
    for (const MappingSpec& mapping : adapter.mappings)
        count += mapping.luns.size();
    return count;
}

// What every LUN of one mapping has in common, the device name encoded once.
KavoFcpScsiEntry sharedEntryFields(const MappingSpec& mapping, const TargetSpec* target)
{
    KavoFcpScsiEntry entry{};
    copyTextField(entry.OSDeviceName, sizeof entry.OSDeviceName, mapping.osDeviceName);
    entry.ScsiBusNumber = mapping.scsiBus;
    entry.ScsiTargetNumber = mapping.scsiTarget;
    entry.PortWWN = toWwn(mapping.target);
    if (target != nullptr) {
        entry.FcId = target->fcId;
        entry.NodeWWN = toWwn(target->nodeWwn);
    }
    return entry;
}

KavoFcpScsiEntry entryForLun(const KavoFcpScsiEntry& shared, std::uint16_t lun)
{
    KavoFcpScsiEntry entry = shared;
    entry.ScsiOSLun = lun;
    entry.FcpLun = fcpLunFromNumber(lun);
    return entry;
}

}  // namespace

SimulatedSan::AdapterState SimulatedSan::stateOf(std::size_t adapterIndex) const
{
    std::lock_guard lock(m_stateMutex);
    return m_states[adapterIndex];
}

std::uint32_t SimulatedSan::currentPortState(const AdapterRef& ref, const AdapterState& state) const
{
    if (m_clock->nowMs() < state.linkDownUntilMs)
        return KAVO_PORT_STATE_LINK_DOWN;
    // The last link event posted for the port says how it stands.
    return m_events.portStateNow(ref.index, ref.adapter->portState).value_or(ref.adapter->portState);
}

std::vector<std::uint8_t> SimulatedSan::hbaList(const AdapterRef& ref) const
{
    const AdapterSpec& a = *ref.adapter;
    const AdapterState state = stateOf(ref.index);
    AttributeListWriter list;
    list.addText(KAVO_HBA_HOST_NAME, ref.host->name);
    list.addText(KAVO_HBA_ATTR_202, a.attr202);
    list.addText(KAVO_HBA_SERIAL_NUMBER, a.serialNumber);
    list.addText(KAVO_HBA_MODEL, a.model);
    list.addText(KAVO_HBA_DESCRIPTION, a.description);
    list.addBytes(KAVO_HBA_NODE_WWN, bytesOf(a.nodeWwn));
    list.addText(KAVO_HBA_NODE_SYMBOLIC_NAME, a.nodeSymbolicName);
    list.addText(KAVO_HBA_HARDWARE_VERSION, a.hardwareVersion);
    list.addText(KAVO_HBA_OPTION_ROM_VERSION, a.optionRomVersion);
    list.addText(KAVO_HBA_FIRMWARE_VERSION, state.firmwareVersion);
    list.addU32(KAVO_HBA_ATTR_20B, a.attr20B);
    list.addU32(KAVO_HBA_NUMBER_OF_PORTS, a.numberOfPorts);
    list.addText(KAVO_HBA_DRIVER_NAME, a.driverName);
    list.addU32(KAVO_HBA_DEVICE_ID, a.deviceId);
    list.addU32(KAVO_HBA_ATTR_20F, 0);
    list.addText(KAVO_HBA_OPERATIONAL_FW_NAME, state.operationalFwName);
    list.addText(KAVO_HBA_SLI1_FW_NAME, a.sli1FwName);
    list.addText(KAVO_HBA_SLI2_FW_NAME, a.sli2FwName);
    list.addBytes(KAVO_HBA_IEEE_ADDRESS, a.ieeeAddress);
    list.addU32(KAVO_HBA_BOOT_BIOS, a.bootBios ? 1 : 0);
    list.addText(KAVO_HBA_DRIVER_VERSION, a.driverVersion);
    return list.bytes();
}

std::vector<std::uint8_t> SimulatedSan::portList(const AdapterRef& ref) const
{
    const AdapterSpec& a = *ref.adapter;
    const AdapterState state = stateOf(ref.index);
    std::uint8_t fcId[8] = {};
    storeLe(fcId, a.fcId);  // the 24-bit ID as a u32, then 4 zero bytes
    const WwnBytes fabric = a.fabricWwn.value_or(WwnBytes{});
    const auto discovered = a.discoveredPorts.value_or(static_cast<std::uint32_t>(m_index.discoveredCount(ref.index)));

    AttributeListWriter list;
    list.addBytes(KAVO_PORT_NODE_WWN, bytesOf(a.nodeWwn));
    list.addBytes(KAVO_PORT_PORT_WWN, bytesOf(a.portWwn));
    list.addText(KAVO_PORT_SYMBOLIC_NAME, a.portSymbolicName);
    list.addBytes(KAVO_PORT_FC_ID, fcId);
    list.addU32(KAVO_PORT_TYPE, a.portType);
    list.addU32(KAVO_PORT_STATE, currentPortState(ref, state));
    list.addU32(KAVO_PORT_SUPPORTED_COS, a.supportedCos);
    list.addBytes(KAVO_PORT_OTHER_FC4_TYPES, a.otherFc4Types);
    list.addBytes(KAVO_PORT_FC4_TYPES, a.fc4Types);
    list.addU32(KAVO_PORT_SUPPORTED_SPEED, a.supportedSpeed);
    list.addU32(KAVO_PORT_SPEED, a.speed);
    list.addU32(KAVO_PORT_MAX_FRAME_SIZE, a.maxFrameSize);
    list.addText(KAVO_PORT_OS_DEVICE_NAME, a.osDeviceName);
    list.addU32(KAVO_PORT_DISCOVERED_PORTS, discovered);
    list.addBytes(KAVO_PORT_FABRIC_NAME, bytesOf(fabric));
    if (!a.pciAddress.isEmpty())
        list.addText(KAVO_PORT_PCI_ADDRESS, a.pciAddress);
    return list.bytes();
}

std::vector<std::uint8_t> SimulatedSan::statisticsList(const AdapterRef& ref) const
{
    const AdapterState state = stateOf(ref.index);
    const std::int64_t elapsedMs = m_clock->nowMs() - state.countersSinceMs;
    AttributeListWriter list;
    for (std::size_t i = 0; i < kStatisticCount; ++i) {
        const auto tag = static_cast<std::uint16_t>(KAVO_STAT_FIRST + i);
        list.addU64(tag, counterValue(ref.adapter->statistics[i], state.countersReset, elapsedMs));
    }
    return list.bytes();
}

// FPIN counters count from the library's start: a link reset does not clear them.
std::vector<std::uint8_t> SimulatedSan::fpinList(const FpinSpecs& fpin) const
{
    AttributeListWriter list;
    if (fpin) {
        const std::int64_t elapsedMs = m_clock->nowMs() - m_startMs;
        for (const auto& [tag, counter] : fpin->counters)
            list.addU64(tag, counterValue(counter, false, elapsedMs));
    }
    return list.bytes();
}

KAVO_STATUS SimulatedSan::serverAttributes(const WWN& adapter, void* buffer, std::uint32_t& size)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetServerAttributes", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolveManaged(ref);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    AttributeListWriter list;
    list.addText(KAVO_SERVER_NAME, ref->host->name);
    list.addText(KAVO_SERVER_FIRMWARE_LOCATION, ref->host->firmwareLocation);
    list.addText(KAVO_SERVER_DRIVER_LOCATION, ref->host->driverLocation);
    return deliverList(list.bytes(), buffer, size);
}

KAVO_STATUS SimulatedSan::hbaAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetHBAAttributes", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(hbaList(*ref), buffer, size);
}

KAVO_STATUS SimulatedSan::portAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetPortAttributes", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(portList(*ref), buffer, size);
}

KAVO_STATUS SimulatedSan::portStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetPortStatistics", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(statisticsList(*ref), buffer, size);
}

std::vector<KavoFcpScsiEntry> SimulatedSan::mappingEntries(const AdapterRef& ref, std::size_t limit) const
{
    std::vector<KavoFcpScsiEntry> entries;
    entries.reserve(std::min(limit, mappingEntryCount(*ref.adapter)));
    for (const MappingSpec& mapping : ref.adapter->mappings) {
        const KavoFcpScsiEntry shared = sharedEntryFields(mapping, m_index.findTarget(mapping.target));
        for (const std::uint16_t lun : mapping.luns) {
            if (entries.size() == limit)
                return entries;
            entries.push_back(entryForLun(shared, lun));
        }
    }
    return entries;
}

KAVO_STATUS SimulatedSan::fcpTargetMapping(const WWN& adapter, const WWN& port, KavoFcpTargetMapping& mapping)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetFcpTargetMapping", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const std::size_t count = mappingEntryCount(*ref->adapter);
    const std::size_t room = mapping.NumberOfEntries;
    const std::vector<KavoFcpScsiEntry> entries = mappingEntries(*ref, room);
    // The caller's block holds `room` entries, more than the declared one.
    auto* out = reinterpret_cast<std::uint8_t*>(&mapping) + offsetof(KavoFcpTargetMapping, entry);
    if (!entries.empty())
        std::memcpy(out, entries.data(), entries.size() * sizeof(KavoFcpScsiEntry));
    mapping.NumberOfEntries = static_cast<std::uint32_t>(count);
    return room < count ? KAVO_ERR_MORE_DATA : KAVO_OK;
}

}  // namespace kavo
