#include "fabriclab.h"

#include "fabric/fabricemulator.h"
#include "linux/linuxbackend.h"

#include <bit>

namespace {

QString Hex(const kavo::WwnBytes& bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

QString PortId(std::uint32_t id)
{
    return QStringLiteral("0x%1").arg(id, 6, 16, QLatin1Char('0'));
}

const kavo::TargetSpec* FindTarget(const kavo::Topology& topology, const kavo::WwnBytes& portWwn)
{
    for (const kavo::TargetSpec& target : topology.targets) {
        if (target.portWwn == portWwn)
            return &target;
    }
    return nullptr;
}

// Odd seeds have the fabric lay GHAT's answers out without the HBA Identifier, so that runs with
// several seeds read both layouts.
kavo::fabric::FabricEmulatorOptions EmulatorOptions(std::uint64_t seed)
{
    kavo::fabric::FabricEmulatorOptions options;
    if (seed % 2 == 1)
        options.ghatLayout = kavo::fcgs::fdmi::GhatLayout::WithoutIdentifier;
    return options;
}

}  // namespace

FabricLab::FabricLab(const kavo::Topology& topology, double faultRate, std::uint64_t seed)
    : m_hostName(topology.localHost),
      m_fabric(std::make_shared<FabricFaults>(
          std::make_shared<kavo::fabric::FabricEmulator>(topology, EmulatorOptions(seed)), faultRate, seed))
{
    AddLocalHost(topology);
}

// Each local adapter an fc_host; each target it maps a remote port with the role FCP Target, and
// each LUN mapped a SCSI disk under it.
void FabricLab::AddLocalHost(const kavo::Topology& topology)
{
    int diskIndex = 0;
    for (const kavo::HostSpec& host : topology.hosts) {
        if (host.name != topology.localHost)
            continue;
        for (const kavo::AdapterSpec& a : host.adapters) {
            linuxtest::HostSpec spec;
            spec.host = m_localPorts++;
            spec.fcHost = linuxtest::onlineFabricPort(Hex(a.portWwn), Hex(a.nodeWwn),
                                                      a.fabricWwn ? Hex(*a.fabricWwn) : QStringLiteral("0x0"),
                                                      PortId(a.fcId));
            spec.fcHost.insert(QStringLiteral("model"), a.model + QLatin1Char('\n'));
            spec.fcHost.insert(QStringLiteral("serial_number"), a.serialNumber + QLatin1Char('\n'));
            spec.statistics = linuxtest::statistics(1000u * static_cast<std::uint64_t>(spec.host + 1));
            spec.scsiHost = {{QStringLiteral("proc_name"), QStringLiteral("fcoe\n")}};
            m_tree.addHost(spec);
            int rport = 0;
            for (const kavo::MappingSpec& mapping : a.mappings) {
                const kavo::TargetSpec* target = FindTarget(topology, mapping.target);
                if (!target)
                    continue;
                const linuxtest::RemotePortRef port = m_tree.addRemotePort(
                    spec.host, rport++, Hex(target->portWwn), QStringLiteral("FCP Target"),
                    {{QStringLiteral("node_name"), Hex(target->nodeWwn) + QLatin1Char('\n')},
                     {QStringLiteral("port_id"), PortId(target->fcId) + QLatin1Char('\n')}});
                for (const std::uint16_t lun : mapping.luns) {
                    m_tree.addLun(port, lun, QStringLiteral("sd%1").arg(diskIndex), QStringLiteral("sg%1").arg(diskIndex));
                    ++diskIndex;
                }
            }
        }
    }
    m_luns = diskIndex;
}

kavo::BackendChoice FabricLab::Choose() const
{
    kavo::linux_fc::LinuxBackendConfig config;
    config.sysfsRoot = m_tree.root();
    config.deviceDir = m_tree.deviceDir();
    config.hostName = m_hostName;
    config.fabric = m_fabric;
    return kavo::BackendChoice{std::make_shared<kavo::linux_fc::LinuxBackend>(std::move(config)), KAVO_OK, {},
                               KAVO_SAN_LOCAL_ADAPTERS, m_hostName};
}
