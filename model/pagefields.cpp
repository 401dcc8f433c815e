#include "model/pagefields.h"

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

// In the page's order: the two columns row by row, then the box at the bottom.
constexpr StatisticControl kStatisticControls[] = {
    {1015, "Tx Frames:", 0x406},         {1025, "Rx Frames:", 0x407},
    {1016, "Tx Words:", 0x408},          {1026, "Rx Words:", 0x409},
    {1017, "Tx KB Count:", 0x40A},       {1027, "Rx KB Count:", 0x40B},
    {1019, "Tx Sequences:", 0x404},      {1029, "Rx Sequences:", 0x405},
    {1018, "LIP Count", 0x40C},          {1028, "NOS Count:", 0x40D},
    {1021, "Error Frames:", 0x40E},      {1031, "Dumped Frames:", 0x40F},
    {1020, "Link Failures:", 0x410},     {1030, "Loss of Sync:", 0x411},
    {1022, "Loss of Signal:", 0x412},    {1032, "Prim Seq Prot Errs:", 0x413},
    {1024, "Invalid Tx Words:", 0x414},  {1034, "Invalid CRCs:", 0x415},
    {1023, "Ex Count Orig:", 0x402},     {1033, "Ex Count Resp:", 0x403},
    {1036, "Seconds Since Last Reset:", 0x401},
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
        {1009, QStringLiteral("Model:"), a.m_strModel},
        {1005, QStringLiteral("Description:"), a.m_strDescription},
        {1010, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {1011, QStringLiteral("Driver Version:"), a.m_strDriverVersion},
        {1012, QStringLiteral("Firmware Version:"), a.m_strFirmwareVersion},
        {1013, QStringLiteral("Driver Name:"), a.m_strDriverName},
        {1014, QStringLiteral("Link Status:"), f.FormatPortState(a.m_nPortState)},
        // Nothing fills the other status; the page keeps the box hidden.
        {1015, QStringLiteral("Other Status:"), QString(), true},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields DetailsPageFields(const CAdapterElement& a, const CValueFormatter& f)
{
    PageFields fields = {
        {1044, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {1058, QStringLiteral("Node Symbolic Name:"), a.m_strNodeSymbolicName},
        {1056, QStringLiteral("Description:"), a.m_strDescription},
        {1046, QStringLiteral("Driver Name:"), a.m_strDriverName},
        {1053, QStringLiteral("Driver Version:"), a.m_strDriverVersion},
        {1051, QStringLiteral("Hardware Version:"), a.m_strHardwareVersion},
        {1055, QStringLiteral("Option ROM Version:"), a.m_strOptionRomVersion},
        {1052, QStringLiteral("Serial Number:"), a.m_strSerialNumber},
        {1045, QStringLiteral("Ports:"), f.FormatCount(a.m_nPorts)},
        {1047, QStringLiteral("Device ID:"), f.FormatDeviceId(a.m_nDeviceId)},
        {1048, QStringLiteral("IEEE Address:"), IeeeAddressText(a.m_abIeeeAddress, f)},
        {1079, QStringLiteral("Boot BIOS:"), BootBiosText(a)},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields PortAttributesPageFields(const CAdapterElement& a, const CValueFormatter& f)
{
    PageFields fields = {
        {1029, QStringLiteral("Node WWN:"), f.FormatWwn(a.m_wwnNode)},
        {1030, QStringLiteral("Port WWN:"), f.FormatWwn(a.m_wwnPort)},
        {1017, QStringLiteral("Port Symbolic Name:"), a.m_strPortSymbolicName},
        {1018, QStringLiteral("Port Fc ID:"),
         CValueFormatter::IsAvailable(a.m_nPortFcId) ? f.FormatFcId(a.m_nPortFcId) : QString()},
        {1019, QStringLiteral("Port Type:"), f.FormatPortType(a.m_nPortType)},
        {1020, QStringLiteral("Port State:"), f.FormatPortState(a.m_nPortState)},
        {1021, QStringLiteral("Supported Class of Service:"), a.m_bSupportedCosReported ? f.FormatCos(a.m_nSupportedCos) : QString()},
        {1022, QStringLiteral("Supported FC4 Types:"), a.m_bFc4TypesReported ? f.FormatFc4Types(a.m_abFc4Types) : QString()},
        {1023, QStringLiteral("Supported Speed:"), f.FormatPortSpeed(a.m_nSupportedSpeed)},
        {1024, QStringLiteral("Current Speed:"), f.FormatPortSpeed(a.m_nSpeed)},
        {1025, QStringLiteral("Max Frame Size:"), f.FormatCount(a.m_nMaxFrameSize)},
        {1026, QStringLiteral("OS Device Name:"), a.m_strOsDeviceName},
        {1027, QStringLiteral("Discovered Ports:"), f.FormatCount(a.m_nDiscoveredPorts)},
        a.m_bGroupByHost ? PageField{1028, QStringLiteral("Fabric Name:"), f.FormatWwn(a.m_wwnFabric)}
                         : PageField{1028, QStringLiteral("Host Name:"), a.m_strHostName},
    };
    if (HbaAttributesShown(a))
        return fields;
    // The two number boxes read 0; the label in front of box 1028 reads "Unavailable" too.
    fields = AllUnavailable(std::move(fields));
    for (PageField& field : fields) {
        if (field.controlId == 1025 || field.controlId == 1027)
            field.text = QStringLiteral("0");
        if (field.controlId == 1028)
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

PageFields FirmwarePageFields(const CAdapterElement& a)
{
    PageFields fields = {
        {1019, QStringLiteral("Firmware Version:"), a.m_strFirmwareVersion},
        {1020, QStringLiteral("Operational Firmware Name:"), a.m_strOperationalFwName},
        {1017, QStringLiteral("SLI-1 Firmware Name:"), a.m_strSli1FwName},
        {1018, QStringLiteral("SLI-2 Firmware Name:"), a.m_strSli2FwName},
    };
    return HbaAttributesShown(a) ? fields : AllUnavailable(fields);
}

PageFields SummaryPageFields(const CRootElement& root, bool groupByHost)
{
    PageFields fields = {
        {1000, QStringLiteral("Number of Fabrics:"), QString::number(root.m_nFabrics)},
        {1003, QStringLiteral("Number of Hosts:"), QString::number(root.m_nHosts)},
        {1001, QStringLiteral("Number of Adapters:"), QString::number(root.m_nAdapters)},
        {1002, QStringLiteral("Number of Targets:"), QString::number(root.m_nTargets)},
    };
    // Grouped by host, the fabrics are not counted (and the other way round).
    fields[groupByHost ? 0 : 1].text = Unavailable();
    return fields;
}

PageFields HostPageFields(const CHostElement& host)
{
    return {
        {1004, QStringLiteral("Name:"), host.m_strName},
        {1005, QStringLiteral("Description:"), host.m_strDescription, true},
        {1006, QStringLiteral("Firmware:"), host.m_strFirmwareLocation},
        {1007, QStringLiteral("Drivers:"), host.m_strDriverLocation, true},
    };
}

PageFields FabricPageFields(const CFabricElement& fabric)
{
    return {{1076, QStringLiteral("Name:"), fabric.m_strName}};
}

PageFields TargetPageFields(const CTargetElement& t)
{
    return {
        {1087, QStringLiteral("Vendor ID: "), t.m_strVendorId},
        {1088, QStringLiteral("Product ID: "), t.m_strProductId},
        {1089, QStringLiteral("Revision: "), t.m_strRevision},
        {1036, QStringLiteral("FC ID:"), t.m_strFcId},
        {1037, QStringLiteral("SCSI Bus Number:"), t.m_strScsiBus},
        {1038, QStringLiteral("SCSI Target Number:"), t.m_strScsiTarget},
        {1039, QStringLiteral("SCSI OS LUN:"), t.m_strScsiOsLun},
        {1040, QStringLiteral("Node WWN:"), t.m_strNodeWwn},
        {1041, QStringLiteral("Port WWN:"), t.m_strPortWwn},
        {1042, QStringLiteral("FCP LUN:"), t.m_strFcpLun},
        {1043, QStringLiteral("OS Device Name:"), t.m_strOsDeviceName},
        {1090, QStringLiteral("Capacity: "), t.m_strCapacity},
        {1091, QStringLiteral("Block Length: "), t.m_strBlockLength},
    };
}

PageFields LunPageFields(const CLunElement& lun)
{
    return {
        {1088, QStringLiteral("LUN:"), lun.m_strLun},
        {1089, QStringLiteral("Hierarchical LUN:"), lun.m_strHierLun},
    };
}
