#include "localports.h"

#include "common/identitytexts.h"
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
constexpr Source kSymbolicName[] = {{Place::FcHost, "symbolic_name"}};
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
    case Place::DriverModule: {
        // Only a plain module name, so that a driver's odd text cannot lead the read elsewhere.
        static const QRegularExpression moduleName(QStringLiteral("^[A-Za-z0-9_-]+$"));
        return moduleName.match(driver).hasMatch() ? layout.module(driver) + QLatin1Char('/') + name : QString();
    }
    }
    return {};
}

// A module's version may carry modinfo's "epoch:" in front (lpfc's "0:14.2.0.5").
QString withoutEpoch(const QString& version)
{
    static const QRegularExpression epoch(QStringLiteral("^\\d+:"));
    return QString(version).remove(epoch);
}

// The first source that gives a text that stands for a value ("(null)" does not).
std::optional<QString> firstText(const SysfsIo& io, const SysfsLayout& layout, const QString& host,
                                 const QString& driver, std::span<const Source> sources)
{
    for (const Source& source : sources) {
        const QString path = attributePath(layout, host, driver, source);
        if (path.isEmpty())
            continue;
        const SysfsText text = io.read(path);
        if (text.ok() && isMeaningfulText(text.text))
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

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// The PCI function the SCSI host hangs off: the parent of the host's device directory. Empty
// for a host that is no PCI function's: an NPIV port's parent is another host's virtual port.
QString pciFunction(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    const QString hostDevice = io.resolve(layout.scsiHost(host) + QStringLiteral("/device"));
    if (hostDevice.isEmpty())
        return {};
    const QString function = hostDevice.left(hostDevice.lastIndexOf(QLatin1Char('/')));
    return io.exists(function + QStringLiteral("/vendor")) ? function : QString();
}

// The PCI function's name, as lspci and systool give it: domain, bus, device and function.
std::optional<QString> pciAddress(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{4,8}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]$"));
    const QString name = lastComponent(pciFunction(io, layout, host));
    return form.match(name).hasMatch() ? std::optional<QString>(name) : std::nullopt;
}

struct PciIds
{
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
};

std::optional<PciIds> pciIds(const SysfsIo& io, const QString& function)
{
    if (function.isEmpty())
        return std::nullopt;
    const auto vendor = parsed(io.read(function + QStringLiteral("/vendor")), parsePciId);
    const auto device = parsed(io.read(function + QStringLiteral("/device")), parsePciId);
    if (!vendor || !device)
        return std::nullopt;
    return PciIds{*vendor, *device};
}

// The driver bound to the PCI function and the module it lives in, as their links name them.
struct BoundDriver
{
    QString driver;  // bus/pci/drivers/<driver>
    QString module;  // module/<module>
};

BoundDriver boundDriver(const SysfsIo& io, const QString& function)
{
    if (function.isEmpty())
        return {};
    return {lastComponent(io.resolve(function + QStringLiteral("/driver"))),
            lastComponent(io.resolve(function + QStringLiteral("/driver/module")))};
}

// The model the driver names, else the one in the node's symbolic name, else the PCI ids.
std::optional<QString> modelOf(const SysfsIo& io, const SysfsLayout& layout, const QString& host,
                               const std::optional<PciIds>& ids)
{
    if (auto named = firstText(io, layout, host, {}, kModel))
        return named;
    if (const auto symbolic = firstText(io, layout, host, {}, kSymbolicName)) {
        if (auto model = modelFromSymbolicName(*symbolic))
            return model;
    }
    if (ids)
        return modelFromPciIds(ids->vendor, ids->device);
    return std::nullopt;
}

}  // namespace

std::vector<fabric::LocalPortId> listLocalPorts(const SysfsIo& io, const SysfsLayout& layout)
{
    std::vector<fabric::LocalPortId> ports;
    for (const QString& host : io.entries(layout.fcHosts())) {
        const auto number = hostNumberOf(host);
        if (!number)
            continue;
        const auto wwn = parsed(io.read(layout.fcHost(host) + QStringLiteral("/port_name")), parseWwn);
        if (wwn)
            ports.push_back({host, *number, *wwn});
    }
    std::sort(ports.begin(), ports.end(),
              [](const fabric::LocalPortId& a, const fabric::LocalPortId& b) { return a.hostNumber < b.hostNumber; });
    return ports;
}

std::optional<fabric::LocalPortId> LocalPortIndex::find(const SysfsIo& io, const SysfsLayout& layout,
                                                        const WWN& portWwn) const
{
    if (const std::optional<fabric::LocalPortId> port = remembered(portWwn)) {
        // Read again: the host may have gone, or its number be another port's now.
        const auto wwn = parsed(io.read(layout.fcHost(port->host) + QStringLiteral("/port_name")), parseWwn);
        if (wwn && sameWwn(*wwn, portWwn))
            return port;
    }
    return reread(io, layout, portWwn);
}

std::optional<fabric::LocalPortId> LocalPortIndex::remembered(const WWN& portWwn) const
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_ports.begin(), m_ports.end(),
                                 [&](const fabric::LocalPortId& port) { return sameWwn(port.portWwn, portWwn); });
    return it == m_ports.end() ? std::nullopt : std::optional<fabric::LocalPortId>(*it);
}

std::optional<fabric::LocalPortId> LocalPortIndex::reread(const SysfsIo& io, const SysfsLayout& layout,
                                                          const WWN& portWwn) const
{
    std::vector<fabric::LocalPortId> ports = listLocalPorts(io, layout);
    const auto it = std::find_if(ports.begin(), ports.end(),
                                 [&](const fabric::LocalPortId& port) { return sameWwn(port.portWwn, portWwn); });
    std::optional<fabric::LocalPortId> found =
        it == ports.end() ? std::nullopt : std::optional<fabric::LocalPortId>(*it);
    std::lock_guard lock(m_mutex);
    m_ports = std::move(ports);
    return found;
}

QString whyNoLocalPorts(const SysfsIo& io, const SysfsLayout& layout)
{
    if (!listLocalPorts(io, layout).empty())
        return {};
    const QString notFound = QStringLiteral("no FC host found under %1: ").arg(layout.root);
    if (!io.exists(layout.root))
        return notFound + QStringLiteral("it does not exist");
    if (!io.exists(layout.fcHosts()))
        return notFound + QStringLiteral("it has no class/fc_host (the FC transport is not loaded)");
    const QStringList hosts = io.entries(layout.fcHosts());
    if (hosts.isEmpty())
        return notFound + QStringLiteral("class/fc_host is empty");
    return notFound + QStringLiteral("class/fc_host lists %1, but none with a readable port_name")
                          .arg(hosts.join(QStringLiteral(", ")));
}

LocalPortAttributes readPortAttributes(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    const QString dir = layout.fcHost(host) + QLatin1Char('/');
    auto read = [&](const char* name) { return io.read(dir + QLatin1String(name)); };
    LocalPortAttributes a;
    a.nodeWwn = parsed(read("node_name"), parseWwn);
    // A fabric name that names no fabric (unset, zero, not a WWN at all) means no attachment.
    const SysfsText fabric = read("fabric_name");
    if (fabric.ok())
        a.fabricWwn = parseFabricName(fabric.text).value_or(WWN{});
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
    a.pciAddress = pciAddress(io, layout, host);
    a.devLossTmo = parsed(read("dev_loss_tmo"), parseDevLossTmo);
    return a;
}

AdapterIdentity readAdapterIdentity(const SysfsIo& io, const SysfsLayout& layout, const QString& host)
{
    AdapterIdentity id;
    const QString function = pciFunction(io, layout, host);
    const std::optional<PciIds> ids = pciIds(io, function);
    const BoundDriver bound = boundDriver(io, function);
    id.driverName = firstText(io, layout, host, {}, kDriverName);
    if (!id.driverName && isMeaningfulText(bound.driver))
        id.driverName = bound.driver;
    if (!id.driverName && isMeaningfulText(bound.module))
        id.driverName = bound.module;
    // The module's own version is under its module name, which the driver's name may not be.
    const QString module = !bound.module.isEmpty() ? bound.module : id.driverName.value_or(QString());
    auto text = [&](std::span<const Source> sources) { return firstText(io, layout, host, module, sources); };
    id.manufacturer = text(kManufacturer);
    id.serialNumber = text(kSerialNumber);
    id.model = modelOf(io, layout, host, ids);
    id.description = text(kDescription);
    id.nodeSymbolicName = text(kNodeSymbolicName);
    id.hardwareVersion = text(kHardwareVersion);
    id.optionRomVersion = text(kOptionRomVersion);
    id.firmwareVersion = text(kFirmwareVersion);
    id.driverVersion = text(kDriverVersion);
    // Drivers without such attributes (qla2xxx and lpfc of some versions) still write both into
    // the node's symbolic name.
    if (const auto symbolic = firstText(io, layout, host, {}, kSymbolicName)) {
        if (!id.firmwareVersion)
            id.firmwareVersion = firmwareFromSymbolicName(*symbolic);
        if (!id.driverVersion)
            id.driverVersion = driverVersionFromSymbolicName(*symbolic);
    }
    if (const auto ports = text(kNumberOfPorts)) {
        bool ok = false;
        const uint count = ports->toUInt(&ok);
        if (ok)
            id.numberOfPorts = count;
    }
    if (ids)
        id.pciDeviceId = ids->device;
    return id;
}

std::uint64_t readCounter(const SysfsIo& io, const SysfsLayout& layout, const QString& host, const char* name)
{
    const QString path = layout.fcHost(host) + QStringLiteral("/statistics/") + QLatin1String(name);
    return parsed(io.read(path), parseCounter).value_or(std::numeric_limits<std::uint64_t>::max());
}

}  // namespace kavo::linux_fc
