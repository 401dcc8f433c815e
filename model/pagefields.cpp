#include "model/pagefields.h"

#include "resources/controlids.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kUnsupportedCounter = ~std::uint64_t{0};

QString Unavailable()
{
    return StringTable::Load(ids::IDS_UNAVAILABLE);
}

PageFields AllUnavailable(PageFields fields)
{
    for (PageField& field : fields)
        field.text = Unavailable();
    return fields;
}

struct StatisticControl
{
    int controlId;
    const char* label;
    std::uint16_t tag;
};

// In the page's order: the two columns row by row (Tx left, Rx right), then the box at the bottom.
constexpr StatisticControl kStatisticControls[] = {
    {ids::IDC_STATS_TX_FRAMES, "Tx Frames:", 0x406},
    {ids::IDC_STATS_RX_FRAMES, "Rx Frames:", 0x407},
    {ids::IDC_STATS_TX_WORDS, "Tx Words:", 0x408},
    {ids::IDC_STATS_RX_WORDS, "Rx Words:", 0x409},
    {ids::IDC_STATS_TX_KB_COUNT, "Tx KB Count:", 0x40A},
    {ids::IDC_STATS_RX_KB_COUNT, "Rx KB Count:", 0x40B},
    {ids::IDC_STATS_TX_SEQUENCES, "Tx Sequences:", 0x404},
    {ids::IDC_STATS_RX_SEQUENCES, "Rx Sequences:", 0x405},
    {ids::IDC_STATS_LIP_COUNT, "LIP Count", 0x40C},
    {ids::IDC_STATS_NOS_COUNT, "NOS Count:", 0x40D},
    {ids::IDC_STATS_ERROR_FRAMES, "Error Frames:", 0x40E},
    {ids::IDC_STATS_DUMPED_FRAMES, "Dumped Frames:", 0x40F},
    {ids::IDC_STATS_LINK_FAILURES, "Link Failures:", 0x410},
    {ids::IDC_STATS_LOSS_OF_SYNC, "Loss of Sync:", 0x411},
    {ids::IDC_STATS_LOSS_OF_SIGNAL, "Loss of Signal:", 0x412},
    {ids::IDC_STATS_PRIM_SEQ_PROT_ERRS, "Prim Seq Prot Errs:", 0x413},
    {ids::IDC_STATS_INVALID_TX_WORDS, "Invalid Tx Words:", 0x414},
    {ids::IDC_STATS_INVALID_CRCS, "Invalid CRCs:", 0x415},
    {ids::IDC_STATS_EX_COUNT_ORIG, "Ex Count Orig:", 0x402},
    {ids::IDC_STATS_EX_COUNT_RESP, "Ex Count Resp:", 0x403},
    {ids::IDC_STATS_SECONDS_SINCE_RESET, "Seconds Since Last Reset:", 0x401},
};

// Left empty when no list said: many drivers do not tell.
QString BootBiosText(const CAdapterElement& a)
{
    if (!a.m_bBootBiosReported)
        return {};
    return a.m_bBootBiosEnabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED");
}

}  // namespace

bool HbaAttributesShown(const CAdapterElement& adapter)
{
    return adapter.m_bHbaValid && !adapter.m_bDownloading;
}

QString IeeeAddressText(const std::array<std::uint8_t, 8>& address, const CValueFormatter& formatter)
{
    // Six zeros is what a backend gives when the adapter does not tell it: not read, so blank, as
    // the JSON's null.
    if (std::all_of(address.begin(), address.begin() + 6, [](std::uint8_t byte) { return byte == 0; }))
        return {};
    WWN wwn;
    std::copy(address.begin(), address.end(), wwn.wwn);
    return formatter.FormatWwn(wwn).left(17).replace(QLatin1Char('.'), QLatin1Char('-'));
}

PageFields GeneralPageFields(const CAdapterElement& a, const CValueFormatter& f)
{
    PageFields fields = {
        {ids::IDC_GENERAL_MODEL, QStringLiteral("Model:"), a.m_strModel},
        {ids::IDC_GENERAL_DESCRIPTION, QStringLiteral("Description:"), a.m_strDescription},
        {ids::IDC_GENERAL_NODE_WWN, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {ids::IDC_GENERAL_DRIVER_VERSION, QStringLiteral("Driver Version:"), a.m_strDriverVersion},
        {ids::IDC_GENERAL_FIRMWARE_VERSION, QStringLiteral("Firmware Version:"), a.m_strFirmwareVersion},
        {ids::IDC_GENERAL_DRIVER_NAME, QStringLiteral("Driver Name:"), a.m_strDriverName},
        {ids::IDC_GENERAL_LINK_STATUS, QStringLiteral("Link Status:"), f.FormatPortState(a.m_nPortState)},
        // Nothing fills the other status; the page keeps the box hidden.
        {ids::IDC_GENERAL_OTHER_STATUS, QStringLiteral("Other Status:"), QString(), true},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields DetailsPageFields(const CAdapterElement& a, const CValueFormatter& f)
{
    PageFields fields = {
        {ids::IDC_DETAILS_NODE_WWN, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {ids::IDC_DETAILS_NODE_SYMBOLIC_NAME, QStringLiteral("Node Symbolic Name:"), a.m_strNodeSymbolicName},
        {ids::IDC_DETAILS_DESCRIPTION, QStringLiteral("Description:"), a.m_strDescription},
        {ids::IDC_DETAILS_DRIVER_NAME, QStringLiteral("Driver Name:"), a.m_strDriverName},
        {ids::IDC_DETAILS_DRIVER_VERSION, QStringLiteral("Driver Version:"), a.m_strDriverVersion},
        {ids::IDC_DETAILS_HARDWARE_VERSION, QStringLiteral("Hardware Version:"), a.m_strHardwareVersion},
        {ids::IDC_DETAILS_OPTION_ROM_VERSION, QStringLiteral("Option ROM Version:"), a.m_strOptionRomVersion},
        {ids::IDC_DETAILS_SERIAL_NUMBER, QStringLiteral("Serial Number:"), a.m_strSerialNumber},
        {ids::IDC_DETAILS_PORTS, QStringLiteral("Ports:"), f.FormatCount(a.m_nPorts)},
        {ids::IDC_DETAILS_DEVICE_ID, QStringLiteral("Device ID:"), f.FormatDeviceId(a.m_nDeviceId)},
        {ids::IDC_DETAILS_IEEE_ADDRESS, QStringLiteral("IEEE Address:"), IeeeAddressText(a.m_abIeeeAddress, f)},
        {ids::IDC_DETAILS_BOOT_BIOS, QStringLiteral("Boot BIOS:"), BootBiosText(a)},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields PortAttributesPageFields(const CAdapterElement& a, const CValueFormatter& f)
{
    PageFields fields = {
        {ids::IDC_PORT_NODE_WWN, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {ids::IDC_PORT_PORT_WWN, QStringLiteral("Port WWN:"), f.FormatWwn(a.m_wwnPort)},
        {ids::IDC_PORT_SYMBOLIC_NAME, QStringLiteral("Port Symbolic Name:"), a.m_strPortSymbolicName},
        {ids::IDC_PORT_FC_ID, QStringLiteral("Port Fc ID:"),
         CValueFormatter::IsAvailable(a.m_nPortFcId) ? f.FormatFcId(a.m_nPortFcId) : QString()},
        {ids::IDC_PORT_TYPE, QStringLiteral("Port Type:"), f.FormatPortType(a.m_nPortType)},
        {ids::IDC_PORT_STATE, QStringLiteral("Port State:"), f.FormatPortState(a.m_nPortState)},
        {ids::IDC_PORT_SUPPORTED_COS, QStringLiteral("Supported Class of Service:"),
         a.m_bSupportedCosReported ? f.FormatCos(a.m_nSupportedCos) : QString()},
        {ids::IDC_PORT_FC4_TYPES, QStringLiteral("Supported FC4 Types:"),
         a.m_bFc4TypesReported ? f.FormatFc4Types(a.m_abFc4Types) : QString()},
        {ids::IDC_PORT_SUPPORTED_SPEED, QStringLiteral("Supported Speed:"), f.FormatPortSpeed(a.m_nSupportedSpeed)},
        {ids::IDC_PORT_SPEED, QStringLiteral("Current Speed:"), f.FormatPortSpeed(a.m_nSpeed)},
        {ids::IDC_PORT_MAX_FRAME_SIZE, QStringLiteral("Max Frame Size:"), f.FormatCount(a.m_nMaxFrameSize)},
        {ids::IDC_PORT_OS_DEVICE_NAME, QStringLiteral("OS Device Name:"), a.m_strOsDeviceName},
        {ids::IDC_PORT_DISCOVERED_PORTS, QStringLiteral("Discovered Ports:"), f.FormatCount(a.m_nDiscoveredPorts)},
        a.m_bGroupByHost
            ? PageField{ids::IDC_PORT_GROUP_NAME, QStringLiteral("Fabric Name:"), f.FormatWwn(a.m_wwnFabric)}
            : PageField{ids::IDC_PORT_GROUP_NAME, QStringLiteral("Host Name:"), a.m_strHostName},
    };
    if (HbaAttributesShown(a))
        return fields;
    // The two number boxes read 0; the label in front of the group name box reads "Unavailable" too.
    fields = AllUnavailable(std::move(fields));
    for (PageField& field : fields) {
        if (field.controlId == ids::IDC_PORT_MAX_FRAME_SIZE || field.controlId == ids::IDC_PORT_DISCOVERED_PORTS)
            field.text = QStringLiteral("0");
        if (field.controlId == ids::IDC_PORT_GROUP_NAME)
            field.label = Unavailable();
    }
    return fields;
}

PageFields PortStatisticsPageFields(const CAdapterElement& a)
{
    const bool shown = a.m_bStatsValid && !a.m_bDownloading;
    PageFields fields;
    for (const StatisticControl& control : kStatisticControls) {
        const std::uint64_t counter = a.m_anStats[control.tag - 0x401u];
        QString text = !shown ? Unavailable() : counter == kUnsupportedCounter ? QString() : QString::number(counter);
        fields.push_back({control.controlId, QString::fromLatin1(control.label), std::move(text)});
    }
    return fields;
}

PageFields FpinPageFields(const CAdapterElement& a)
{
    const bool shown = a.m_fpin.IsValid() && !a.m_bDownloading;
    PageFields fields;
    std::size_t index = 0;
    for (const FpinCounterInfo& counter : FpinCounterTable()) {
        QString text = !shown ? Unavailable() : a.m_fpin.IsKept(index) ? QString::number(a.m_fpin.Value(index)) : QString();
        fields.push_back({ids::IDC_STATS_FPIN_FIRST + static_cast<int>(index), QLatin1String(counter.label), std::move(text)});
        ++index;
    }
    return fields;
}

PageFields PortStatisticsPageAllFields(const CAdapterElement& a)
{
    PageFields fields = PortStatisticsPageFields(a);
    const PageFields fpin = FpinPageFields(a);
    fields.insert(fields.end(), fpin.begin(), fpin.end());
    return fields;
}

PageFields FirmwarePageFields(const CAdapterElement& a)
{
    PageFields fields = {
        {ids::IDC_FIRMWARE_VERSION, QStringLiteral("Firmware Version:"), a.m_strFirmwareVersion},
        {ids::IDC_FIRMWARE_OPERATIONAL_NAME, QStringLiteral("Operational Firmware Name:"), a.m_strOperationalFwName},
        {ids::IDC_FIRMWARE_SLI1_NAME, QStringLiteral("SLI-1 Firmware Name:"), a.m_strSli1FwName},
        {ids::IDC_FIRMWARE_SLI2_NAME, QStringLiteral("SLI-2 Firmware Name:"), a.m_strSli2FwName},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields SummaryPageFields(const CRootElement& root, bool groupByHost)
{
    PageFields fields = {
        {ids::IDC_SUMMARY_FABRICS, QStringLiteral("Number of Fabrics:"), QString::number(root.m_nFabrics)},
        {ids::IDC_SUMMARY_HOSTS, QStringLiteral("Number of Hosts:"), QString::number(root.m_nHosts)},
        {ids::IDC_SUMMARY_ADAPTERS, QStringLiteral("Number of Adapters:"), QString::number(root.m_nAdapters)},
        {ids::IDC_SUMMARY_TARGETS, QStringLiteral("Number of Targets:"), QString::number(root.m_nTargets)},
    };
    // Grouped by host, the fabrics are not counted (and the other way round).
    fields[groupByHost ? 0 : 1].text = Unavailable();
    return fields;
}

PageFields HostPageFields(const CHostElement& host)
{
    return {
        {ids::IDC_HOST_NAME, QStringLiteral("Name:"), host.m_strName},
        {ids::IDC_HOST_DESCRIPTION, QStringLiteral("Description:"), host.m_strDescription, true},
        {ids::IDC_HOST_FIRMWARE_LOCATION, QStringLiteral("Firmware:"), host.m_strFirmwareLocation},
        {ids::IDC_HOST_DRIVER_LOCATION, QStringLiteral("Drivers:"), host.m_strDriverLocation, true},
    };
}

PageFields FabricPageFields(const CFabricElement& fabric)
{
    return {{ids::IDC_FABRIC_NAME, QStringLiteral("Name:"), fabric.m_strName}};
}

PageFields TargetPageFields(const CTargetElement& t)
{
    return {
        {ids::IDC_TARGET_VENDOR_ID, QStringLiteral("Vendor ID: "), t.m_strVendorId},
        {ids::IDC_TARGET_PRODUCT_ID, QStringLiteral("Product ID: "), t.m_strProductId},
        {ids::IDC_TARGET_REVISION, QStringLiteral("Revision: "), t.m_strRevision},
        {ids::IDC_TARGET_FC_ID, QStringLiteral("FC ID:"), t.m_strFcId},
        {ids::IDC_TARGET_SCSI_BUS, QStringLiteral("SCSI Bus Number:"), t.m_strScsiBus},
        {ids::IDC_TARGET_SCSI_TARGET, QStringLiteral("SCSI Target Number:"), t.m_strScsiTarget},
        {ids::IDC_TARGET_SCSI_OS_LUN, QStringLiteral("SCSI OS LUN:"), t.m_strScsiOsLun},
        {ids::IDC_TARGET_NODE_WWN, QStringLiteral("Node WWN:"), t.m_strNodeWwn},
        {ids::IDC_TARGET_PORT_WWN, QStringLiteral("Port WWN:"), t.m_strPortWwn},
        {ids::IDC_TARGET_FCP_LUN, QStringLiteral("FCP LUN:"), t.m_strFcpLun},
        {ids::IDC_TARGET_OS_DEVICE_NAME, QStringLiteral("OS Device Name:"), t.m_strOsDeviceName},
        {ids::IDC_TARGET_PATH_STATE, QStringLiteral("Path State:"), PathStateText(t.m_nPathState)},
        {ids::IDC_TARGET_CAPACITY, QStringLiteral("Capacity: "), t.m_strCapacity},
        {ids::IDC_TARGET_BLOCK_LENGTH, QStringLiteral("Block Length: "), t.m_strBlockLength},
    };
}

PageFields LunPageFields(const CLunElement& lun)
{
    return {
        {ids::IDC_LUN_NUMBER, QStringLiteral("LUN:"), lun.m_strLun},
        {ids::IDC_LUN_HIERARCHICAL, QStringLiteral("Hierarchical LUN:"), lun.m_strHierLun},
    };
}
