#include "localports.h"

#include "fccodes.h"
#include "sysfsformats.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <span>

namespace kavo::linux_fc {

namespace {

// Where an attribute file lives.
enum class Place { FcHost, ScsiHost, DriverModule };

struct Source
{
    Place place;
    const char* name;
};

// Each identity attribute, from the transport's FDMI attributes first (libfc-based drivers such
// as fnic and qedf, and newer drivers), then the names the drivers' own scsi_host attributes use
// (qla2xxx, lpfc, bfa, fnic), then the driver module.
constexpr Source kManufacturer[] = {{Place::FcHost, "manufacturer"}};
constexpr Source kSerialNumber[] = {
    {Place::FcHost, "serial_number"}, {Place::ScsiHost, "serial_num"},     // qla2xxx
    {Place::ScsiHost, "serialnum"},                                       // lpfc
    {Place::ScsiHost, "serial_number"},                                   // bfa
};
constexpr Source kModel[] = {
    {Place::FcHost, "model"}, {Place::ScsiHost, "model_name"},  // qla2xxx
    {Place::ScsiHost, "modelname"},                            // lpfc
    {Place::ScsiHost, "model"},                                // bfa
};
constexpr Source kDescription[] = {
    {Place::FcHost, "model_description"}, {Place::ScsiHost, "model_desc"},  // qla2xxx
    {Place::ScsiHost, "modeldesc"},                                        // lpfc
    {Place::ScsiHost, "model_description"},                                // bfa
};
// The transport's symbolic_name is what the drivers register as the node's symbolic name.
constexpr Source kNodeSymbolicName[] = {{Place::FcHost, "symbolic_name"}, {Place::ScsiHost, "symbolic_name"}};
constexpr Source kHardwareVersion[] = {
    {Place::FcHost, "hardware_version"}, {Place::ScsiHost, "hdw"},  // lpfc
    {Place::ScsiHost, "hardware_version"},                         // bfa
};
constexpr Source kOptionRomVersion[] = {
    {Place::FcHost, "optionrom_version"}, {Place::ScsiHost, "option_rom_version"},  // lpfc, bfa
    {Place::ScsiHost, "optrom_bios_version"},                                      // qla2xxx: the boot BIOS
};
constexpr Source kFirmwareVersion[] = {
    {Place::FcHost, "firmware_version"}, {Place::ScsiHost, "fw_version"},  // qla2xxx
    {Place::ScsiHost, "fwrev"},                                           // lpfc
    {Place::ScsiHost, "firmware_version"},                                // bfa
};
constexpr Source kNumberOfPorts[] = {{Place::ScsiHost, "number_of_ports"}};  // bfa
constexpr Source kDriverName[] = {{Place::ScsiHost, "proc_name"}, {Place::ScsiHost, "driver_name"}};
constexpr Source kDriverVersion[] = {
    {Place::FcHost, "driver_version"}, {Place::ScsiHost, "driver_version"},  // qla2xxx, bfa
    {Place::ScsiHost, "drv_version"},                                       // fnic
    {Place::DriverModule, "version"},
    {Place::ScsiHost, "lpfc_drvr_version"},  // lpfc: its name and version in one text
};

QString attributePath(const SysfsLayout& layout, const QString& host, const QString& driver, const Source& source)
{
    const QString name = QLatin1String(source.name);
    switch (source.place) {
    case Place::FcHost:
        return layout.fcHost(host) + QLatin1Char('/') + name;
    case Place::ScsiHost:
        return layout.scsiHost(host) + QLatin1Char('/') + name;
    case Place::DriverModule:
        return driver.isEmpty() ? QString() : layout.module(driver) + QLatin1Char('/') + name;
    }
    return {};
}

// A module's version may carry modinfo's "epoch:" in front (lpfc's "0:14.2.0.5").
QString withoutEpoch(const QString& version)
{
    static const QRegularExpression epoch(QStringLiteral("^\\d+:"));
    return QString(version).remove(epoch);
}

// The first source that gives a non-empty text.
std::optional<QString> firstText(const SysfsIo& io, const SysfsLayout& layout, const QString& host,
                                 const QString& driver, std::span<const Source> sources)
{
    for (const Source& source : sources) {
        const QString path = attributePath(layout, host, driver, source);
        if (path.isEmpty())
            continue;
        const SysfsText text = io.read(path);
        if (text.ok() && !text.text.isEmpty())
            return source.place == Place::DriverModule ? withoutEpoch(text.text) : text.text;
    }
    return std::nullopt;
}

template <typename Parse>
auto parsed(const SysfsText& text, Parse parse) -> decltype(parse(text.text))
{
    if (!text.ok())
        return std::nullopt;
    return parse(text.text);
}

// The PCI function the SCSI host hangs off: the parent of the host's device directory.
std::optional<std::uint32_t> pciDeviceId(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    const QString hostDevice = io.resolve(layout.scsiHost(host) + QStringLiteral("/device"));
    if (hostDevice.isEmpty())
        return std::nullopt;
    const QString function = hostDevice.left(hostDevice.lastIndexOf(QLatin1Char('/')));
    // Only a PCI function has both ids; an NPIV port's parent is another host's virtual port.
    if (!io.exists(function + QStringLiteral("/vendor")))
        return std::nullopt;
    return parsed(io.read(function + QStringLiteral("/device")), parsePciId);
}

}  // namespace

std::vector<LocalPortId> listLocalPorts(const SysfsIo& io, const SysfsLayout& layout)
{
    std::vector<LocalPortId> ports;
    for (const QString& host : io.entries(layout.fcHosts())) {
        const auto number = hostNumberOf(host);
        if (!number)
            continue;
        const auto wwn = parsed(io.read(layout.fcHost(host) + QStringLiteral("/port_name")), parseWwn);
        if (wwn)
            ports.push_back({host, *number, *wwn});
    }
    std::sort(ports.begin(), ports.end(),
              [](const LocalPortId& a, const LocalPortId& b) { return a.hostNumber < b.hostNumber; });
    return ports;
}

LocalPortAttributes readPortAttributes(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    const QString dir = layout.fcHost(host) + QLatin1Char('/');
    auto read = [&](const char* name) { return io.read(dir + QLatin1String(name)); };
    LocalPortAttributes a;
    a.nodeWwn = parsed(read("node_name"), parseWwn);
    // A fabric name the driver has not set prints as all ones: no fabric known, as for zero.
    const SysfsText fabric = read("fabric_name");
    if (fabric.ok())
        a.fabricWwn = parseWwn(fabric.text).value_or(WWN{});
    a.portId = parsed(read("port_id"), parsePortId);
    a.portType = parsed(read("port_type"), portTypeCode);
    a.portState = parsed(read("port_state"), portStateCode);
    a.supportedClasses = parsed(read("supported_classes"), classMask);
    a.supportedFc4s = parsed(read("supported_fc4s"), parseFc4Map);
    a.activeFc4s = parsed(read("active_fc4s"), parseFc4Map);
    a.supportedSpeeds = parsed(read("supported_speeds"), supportedSpeedMask);
    a.speed = parsed(read("speed"), speedCode);
    a.maxFrameSize = parsed(read("maxframe_size"), parseMaxFrameSize);
    const SysfsText symbolic = read("symbolic_name");
    if (symbolic.ok() && !symbolic.text.isEmpty())
        a.symbolicName = symbolic.text;
    return a;
}

AdapterIdentity readAdapterIdentity(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    AdapterIdentity id;
    id.driverName = firstText(io, layout, host, {}, kDriverName);
    const QString driver = id.driverName.value_or(QString());
    auto text = [&](std::span<const Source> sources) { return firstText(io, layout, host, driver, sources); };
    id.manufacturer = text(kManufacturer);
    id.serialNumber = text(kSerialNumber);
    id.model = text(kModel);
    id.description = text(kDescription);
    id.nodeSymbolicName = text(kNodeSymbolicName);
    id.hardwareVersion = text(kHardwareVersion);
    id.optionRomVersion = text(kOptionRomVersion);
    id.firmwareVersion = text(kFirmwareVersion);
    id.driverVersion = text(kDriverVersion);
    if (const auto ports = text(kNumberOfPorts)) {
        bool ok = false;
        const uint count = ports->toUInt(&ok);
        if (ok)
            id.numberOfPorts = count;
    }
    id.pciDeviceId = pciDeviceId(io, layout, host);
    return id;
}

std::uint64_t readCounter(const SysfsIo& io, const SysfsLayout& layout, const QString& host, const char* name)
{
    const QString path = layout.fcHost(host) + QStringLiteral("/statistics/") + QLatin1String(name);
    return parsed(io.read(path), parseCounter).value_or(std::numeric_limits<std::uint64_t>::max());
}

}  // namespace kavo::linux_fc
