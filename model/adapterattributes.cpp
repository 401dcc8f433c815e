// The adapter element's three attribute reads: fetch a tagged list from the management library
// and store the tags it knows into the element's fields.
#include "kavoapi.h"
#include "model/adapterimageupdater.h"
#include "model/attributelist.h"
#include "model/element.h"
#include "platform/clock.h"

#include <variant>
#include <vector>

namespace {

// Status of a list whose entry count lies outside the accepted range.
constexpr std::int32_t kBadCount = KAVO_ERR_ARGUMENT;

using TextField = QString CAdapterElement::*;
using U32Field = std::uint32_t CAdapterElement::*;
using WwnField = WWN CAdapterElement::*;
using Bytes8Field = std::array<std::uint8_t, 8> CAdapterElement::*;
using Bytes32Field = std::array<std::uint8_t, 32> CAdapterElement::*;
// The FC ID arrives as 8 bytes of which the first four are the address.
struct FcIdField
{
    U32Field field;
};
using Field = std::variant<TextField, U32Field, WwnField, Bytes8Field, Bytes32Field, FcIdField>;

struct TagField
{
    std::uint16_t tag;
    Field field;
};

const TagField kHbaFields[] = {
    {KAVO_HBA_HOST_NAME, &CAdapterElement::m_strHostName},
    {KAVO_HBA_ATTR_202, &CAdapterElement::m_strAttr202},
    {KAVO_HBA_SERIAL_NUMBER, &CAdapterElement::m_strSerialNumber},
    {KAVO_HBA_MODEL, &CAdapterElement::m_strModel},
    {KAVO_HBA_DESCRIPTION, &CAdapterElement::m_strDescription},
    {KAVO_HBA_NODE_WWN, &CAdapterElement::m_wwnNode},
    {KAVO_HBA_NODE_SYMBOLIC_NAME, &CAdapterElement::m_strNodeSymbolicName},
    {KAVO_HBA_HARDWARE_VERSION, &CAdapterElement::m_strHardwareVersion},
    {KAVO_HBA_OPTION_ROM_VERSION, &CAdapterElement::m_strOptionRomVersion},
    {KAVO_HBA_FIRMWARE_VERSION, &CAdapterElement::m_strFirmwareVersion},
    {KAVO_HBA_ATTR_20B, &CAdapterElement::m_nAttr20B},
    {KAVO_HBA_NUMBER_OF_PORTS, &CAdapterElement::m_nPorts},
    {KAVO_HBA_DRIVER_NAME, &CAdapterElement::m_strDriverName},
    {KAVO_HBA_DEVICE_ID, &CAdapterElement::m_nDeviceId},
    {KAVO_HBA_OPERATIONAL_FW_NAME, &CAdapterElement::m_strOperationalFwName},
    {KAVO_HBA_SLI1_FW_NAME, &CAdapterElement::m_strSli1FwName},
    {KAVO_HBA_SLI2_FW_NAME, &CAdapterElement::m_strSli2FwName},
    {KAVO_HBA_IEEE_ADDRESS, &CAdapterElement::m_abIeeeAddress},
    {KAVO_HBA_BOOT_BIOS, &CAdapterElement::m_bBootBiosEnabled},
    {KAVO_HBA_DRIVER_VERSION, &CAdapterElement::m_strDriverVersion},
};

// The port state (0x306) is not here: it also moves the attention flag.
const TagField kPortFields[] = {
    {KAVO_PORT_NODE_WWN, &CAdapterElement::m_wwnNode},
    {KAVO_PORT_PORT_WWN, &CAdapterElement::m_wwnPort},
    {KAVO_PORT_SYMBOLIC_NAME, &CAdapterElement::m_strPortSymbolicName},
    {KAVO_PORT_FC_ID, FcIdField{&CAdapterElement::m_nPortFcId}},
    {KAVO_PORT_TYPE, &CAdapterElement::m_nPortType},
    {KAVO_PORT_SUPPORTED_COS, &CAdapterElement::m_nSupportedCos},
    {KAVO_PORT_OTHER_FC4_TYPES, &CAdapterElement::m_abOtherFc4Types},
    {KAVO_PORT_FC4_TYPES, &CAdapterElement::m_abFc4Types},
    {KAVO_PORT_SUPPORTED_SPEED, &CAdapterElement::m_nSupportedSpeed},
    {KAVO_PORT_SPEED, &CAdapterElement::m_nSpeed},
    {KAVO_PORT_MAX_FRAME_SIZE, &CAdapterElement::m_nMaxFrameSize},
    {KAVO_PORT_OS_DEVICE_NAME, &CAdapterElement::m_strOsDeviceName},
    {KAVO_PORT_DISCOVERED_PORTS, &CAdapterElement::m_nDiscoveredPorts},
    {KAVO_PORT_FABRIC_NAME, &CAdapterElement::m_wwnFabric},
    {KAVO_PORT_PCI_ADDRESS, &CAdapterElement::m_strPciAddress},
    {KAVO_PORT_DEV_LOSS_TMO, &CAdapterElement::m_nDevLossTmo},
};

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Stores the value in its field; a value shorter than its form stores nothing.
void Store(CAdapterElement& adapter, const Field& field, std::span<const std::uint8_t> value)
{
    const auto assign = [&adapter](auto member, const auto& read) {
        if (read)
            adapter.*member = *read;
    };
    std::visit(Overloaded{
                   [&](TextField f) { adapter.*f = ShareRecentText(ReadText(value)); },
                   [&](U32Field f) { assign(f, ReadU32(value)); },
                   [&](WwnField f) { assign(f, ReadWwn(value)); },
                   [&](Bytes8Field f) { assign(f, ReadBytes<8>(value)); },
                   [&](Bytes32Field f) { assign(f, ReadBytes<32>(value)); },
                   [&](FcIdField f) {
                       if (value.size() >= 8)
                           assign(f.field, ReadU32(value));
                   },
               },
               field);
}

template <std::size_t N>
const Field* FindField(const TagField (&table)[N], std::uint16_t tag)
{
    for (const TagField& row : table) {
        if (row.tag == tag)
            return &row.field;
    }
    return nullptr;
}

using ListCall = KAVO_STATUS (*)(WWN, WWN, void*, std::uint32_t*);

std::int32_t CallList(ListCall call, WWN wwn, std::vector<std::uint8_t>& buffer)
{
    auto size = static_cast<std::uint32_t>(buffer.size());
    return call(wwn, wwn, buffer.data(), &size);
}

void StorePortState(CAdapterElement& adapter, std::span<const std::uint8_t> value)
{
    const auto state = ReadU32(value);
    if (!state)
        return;
    adapter.m_nPortState = *state;
    adapter.SetAttention(*state == KAVO_PORT_STATE_OPERATIONAL ? 0 : 1);
}

// A map or the classes count as read once a list carried them whole, as the boot BIOS flag does.
void MarkReported(CAdapterElement& adapter, const AttributeEntry& entry)
{
    if (entry.tag == KAVO_PORT_SUPPORTED_COS && entry.value.size() >= 4)
        adapter.m_bSupportedCosReported = true;
    if (entry.value.size() < 32)
        return;
    if (entry.tag == KAVO_PORT_OTHER_FC4_TYPES)
        adapter.m_bOtherFc4TypesReported = true;
    else if (entry.tag == KAVO_PORT_FC4_TYPES)
        adapter.m_bFc4TypesReported = true;
}

}  // namespace

std::int32_t CAdapterElement::RefreshHbaAttributes(WWN wwn)
{
    if (m_bDownloading)
        return KAVO_OK;
    std::vector<std::uint8_t> buffer(kHbaBufferSize, 0);
    m_bHbaValid = false;
    std::int32_t status = CallList(Kavo_GetHBAAttributes, wwn, buffer);
    if (status != KAVO_OK) {
        platform::sleepMs(kHbaRetryPauseMs);
        status = CallList(Kavo_GetHBAAttributes, wwn, buffer);
        if (status != KAVO_OK)
            return status;
    }
    return StoreHbaAttributes(buffer);
}

std::int32_t CAdapterElement::StoreHbaAttributes(std::span<const std::uint8_t> buffer)
{
    m_bHbaValid = false;
    const AttributeList list = ParseAttributeList(buffer);
    if (list.count == 0 || list.count > kMaxHbaEntries)
        return kBadCount;
    m_bHbaValid = true;
    for (const AttributeEntry& entry : list.entries) {
        if (const Field* field = FindField(kHbaFields, entry.tag))
            Store(*this, *field, entry.value);
        if (entry.tag == KAVO_HBA_BOOT_BIOS && ReadU32(entry.value))
            m_bBootBiosReported = true;
    }
    // An earlier read's flag counts when this list did not carry it; a flag never reported says
    // nothing about the boot BIOS, so the version stays.
    if (m_bBootBiosReported && m_bBootBiosEnabled == 0)
        m_strOptionRomVersion.clear();
    return KAVO_OK;
}

std::int32_t CAdapterElement::RefreshPortAttributes(WWN wwn)
{
    if (m_bDownloading)
        return KAVO_OK;
    std::vector<std::uint8_t> buffer(kPortBufferSize, 0);
    m_bPortValid = false;
    const std::int32_t status = CallList(Kavo_GetPortAttributes, wwn, buffer);
    if (status != KAVO_OK)
        return status;
    return StorePortAttributes(buffer);
}

std::int32_t CAdapterElement::StorePortAttributes(std::span<const std::uint8_t> buffer)
{
    m_bPortValid = false;
    const AttributeList list = ParseAttributeList(buffer);
    if (list.count == 0)
        return kBadCount;
    m_bPortValid = true;
    for (const AttributeEntry& entry : list.entries) {
        if (entry.tag == KAVO_PORT_STATE)
            StorePortState(*this, entry.value);
        else if (const Field* field = FindField(kPortFields, entry.tag))
            Store(*this, *field, entry.value);
        MarkReported(*this, entry);
    }
    return KAVO_OK;
}

std::int32_t CAdapterElement::RefreshPortStatistics(WWN wwn)
{
    if (m_bDownloading)
        return KAVO_OK;
    std::vector<std::uint8_t> buffer(kStatsBufferSize, 0);
    m_bStatsValid = false;
    const std::int32_t status = CallList(Kavo_GetPortStatistics, wwn, buffer);
    if (status != KAVO_OK)
        return status;
    return StorePortStatistics(buffer);
}

std::int32_t CAdapterElement::StorePortStatistics(std::span<const std::uint8_t> buffer)
{
    m_bStatsValid = false;
    const AttributeList list = ParseAttributeList(buffer);
    if (list.count == 0)
        return kBadCount;
    m_bStatsValid = true;
    for (const AttributeEntry& entry : list.entries) {
        if (entry.tag == KAVO_STAT_FCP_PACKET_ABORTS) {
            m_nFcpPacketAborts = ReadU64(entry.value).value_or(m_nFcpPacketAborts);
            continue;
        }
        if (entry.tag < KAVO_STAT_FIRST || entry.tag > KAVO_STAT_LAST)
            continue;
        if (const auto counter = ReadU64(entry.value))
            m_anStats[entry.tag - KAVO_STAT_FIRST] = *counter;
    }
    return KAVO_OK;
}

std::int32_t CAdapterElement::RefreshFpinStatistics(WWN wwn)
{
    if (m_bDownloading)
        return KAVO_OK;
    return ReadAdapterFpin(wwn, m_fpin);
}

void CAdapterElement::CopyAttributeSetsFrom(const CAdapterElement& source)
{
    m_bGroupByHost = source.m_bGroupByHost;

    m_bHbaValid = source.m_bHbaValid;
    m_strHostName = source.m_strHostName;
    m_strAttr202 = source.m_strAttr202;
    m_strSerialNumber = source.m_strSerialNumber;
    m_strModel = source.m_strModel;
    m_strDescription = source.m_strDescription;
    m_wwnNode = source.m_wwnNode;
    m_strNodeSymbolicName = source.m_strNodeSymbolicName;
    m_strHardwareVersion = source.m_strHardwareVersion;
    m_strOptionRomVersion = source.m_strOptionRomVersion;
    m_strFirmwareVersion = source.m_strFirmwareVersion;
    m_nAttr20B = source.m_nAttr20B;
    m_nPorts = source.m_nPorts;
    m_strDriverName = source.m_strDriverName;
    m_nDeviceId = source.m_nDeviceId;
    m_strOperationalFwName = source.m_strOperationalFwName;
    m_strSli1FwName = source.m_strSli1FwName;
    m_strSli2FwName = source.m_strSli2FwName;
    m_abIeeeAddress = source.m_abIeeeAddress;
    m_bBootBiosEnabled = source.m_bBootBiosEnabled;
    m_bBootBiosReported = source.m_bBootBiosReported;
    m_strDriverVersion = source.m_strDriverVersion;

    m_bPortValid = source.m_bPortValid;
    m_wwnPort = source.m_wwnPort;
    m_strPortSymbolicName = source.m_strPortSymbolicName;
    m_nPortFcId = source.m_nPortFcId;
    m_nPortType = source.m_nPortType;
    m_nPortState = source.m_nPortState;
    m_nSupportedCos = source.m_nSupportedCos;
    m_abOtherFc4Types = source.m_abOtherFc4Types;
    m_abFc4Types = source.m_abFc4Types;
    m_bOtherFc4TypesReported = source.m_bOtherFc4TypesReported;
    m_bFc4TypesReported = source.m_bFc4TypesReported;
    m_bSupportedCosReported = source.m_bSupportedCosReported;
    m_nSupportedSpeed = source.m_nSupportedSpeed;
    m_nSpeed = source.m_nSpeed;
    m_nMaxFrameSize = source.m_nMaxFrameSize;
    m_strOsDeviceName = source.m_strOsDeviceName;
    m_strPciAddress = source.m_strPciAddress;
    m_nDevLossTmo = source.m_nDevLossTmo;
    m_nDiscoveredPorts = source.m_nDiscoveredPorts;
    m_wwnFabric = source.m_wwnFabric;

    m_bStatsValid = source.m_bStatsValid;
    m_anStats = source.m_anStats;
    m_nFcpPacketAborts = source.m_nFcpPacketAborts;
    m_fpin = source.m_fpin;
    SetAttention(source.m_nAttention);
}
