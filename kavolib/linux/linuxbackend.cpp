// Enumeration, attribute lists and maintenance of the Linux backend.
#include "linuxbackend.h"

#include "bsgcttransport.h"
#include "common/attributelistwriter.h"
#include "common/utf8text.h"
#include "fabric/nameserverview.h"
#include "linuxlists.h"
#include "sgiotransport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavo::linux_fc {

namespace {

constexpr std::size_t kModelBytes = 15;  // the model text of Kavo_GetAdapterType, NUL excluded

std::shared_ptr<const SysfsIo> orRealSysfs(std::shared_ptr<const SysfsIo> io)
{
    return io ? std::move(io) : std::make_shared<const SysfsIo>();
}

std::shared_ptr<ScsiTransport> orSgIo(std::shared_ptr<ScsiTransport> scsi)
{
    return scsi ? std::move(scsi) : std::make_shared<SgIoTransport>();
}

std::shared_ptr<fabric::CtTransport> orBsg(std::shared_ptr<fabric::CtTransport> fabric,
                                           std::shared_ptr<const SysfsIo> sysfs, const SysfsLayout& layout,
                                           const QString& deviceDir)
{
    return fabric ? std::move(fabric) : std::make_shared<BsgCtTransport>(std::move(sysfs), layout, deviceDir);
}

}  // namespace

LinuxBackend::LinuxBackend(LinuxBackendConfig config)
    : m_layout{config.sysfsRoot},
      m_deviceDir(config.deviceDir),
      m_hostName(config.hostName),
      m_sysfs(orRealSysfs(std::move(config.sysfs))),
      m_scsi(orSgIo(std::move(config.scsi))),
      m_fabric(orBsg(std::move(config.fabric), m_sysfs, m_layout, m_deviceDir)),
      m_notice(config.notice ? std::move(config.notice)
                             : [](const QByteArray& line) { std::fprintf(stderr, "%s\n", line.constData()); })
{
}

std::uint32_t LinuxBackend::numberOfLocalAdapters()
{
    return static_cast<std::uint32_t>(listLocalPorts(*m_sysfs, m_layout).size());
}

LinuxBackend::Resolved LinuxBackend::resolve(const WWN& adapter) const
{
    if (std::optional<fabric::LocalPortId> port = m_localPorts.find(*m_sysfs, m_layout, adapter))
        return {std::move(port), KAVO_OK, nullptr};
    // This library cannot reach another host's adapter: what the fabric said of it is all there is.
    if (std::shared_ptr<const fabric::RemoteAdapter> remote = m_snapshots.find(adapter))
        return {std::nullopt, KAVO_ERR_NOT_SUPPORTED, std::move(remote)};
    return {std::nullopt, KAVO_ERR_ILLEGAL_WWN, nullptr};
}

LinuxBackend::Resolved LinuxBackend::resolvePair(const WWN& adapter, const WWN& port) const
{
    if (!sameWwn(adapter, port))
        return {std::nullopt, KAVO_ERR_ILLEGAL_WWN, nullptr};
    return resolve(adapter);
}

std::uint32_t LinuxBackend::typeCodeFor(const std::optional<QString>& model)
{
    if (!model)
        return 0;  // no model text: a code Kavo_GetAdapterType does not know
    const QByteArray text = utf8Prefix(*model, kModelBytes);
    std::lock_guard lock(m_mutex);
    const auto [it, added] = m_typeCodes.try_emplace(text, static_cast<std::uint32_t>(m_typeCodes.size() + 1));
    return it->second;
}

std::uint32_t LinuxBackend::newHandle()
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t handle = m_nextHandle++;
    if (m_nextHandle == 0)
        m_nextHandle = 1;
    m_handles.insert(handle);
    return handle;
}

void LinuxBackend::fillRecord(const fabric::LocalPortId& port, AdapterRecord& record)
{
    const LocalPortAttributes attributes = readPortAttributes(*m_sysfs, m_layout, port.host);
    const AdapterIdentity identity = readAdapterIdentity(*m_sysfs, m_layout, port.host);
    std::memset(&record, 0, sizeof record);
    record.adapterWwn = port.portWwn;
    if (attributes.nodeWwn)
        std::memcpy(record.reserved08, attributes.nodeWwn->wwn, sizeof record.reserved08);
    record.fabricWwn = attributes.fabricWwn.value_or(WWN{});
    record.typeCode = typeCodeFor(identity.model);
    copyTextField(record.szHostName, sizeof record.szHostName, m_hostName);
}

KAVO_STATUS LinuxBackend::localAdapterInfo(AdapterQuery& query, AdapterRecord& record)
{
    const std::vector<fabric::LocalPortId> ports = listLocalPorts(*m_sysfs, m_layout);
    if (query.nLocalIndex >= ports.size())
        return KAVO_ERR_ILLEGAL_INDEX;
    const fabric::LocalPortId& port = ports[query.nLocalIndex];
    fillRecord(port, record);
    query.hAdapter = newHandle();
    if (query.nDiscoveredIndex == KAVO_LOCAL_ONLY) {
        // Asked for this host's adapter alone: no name-server or FDMI request, nothing to discover.
        m_snapshots.takeNothing(port.portWwn);
        query.nDiscoveredCount = 0;
        return KAVO_OK;
    }
    query.nDiscoveredCount = static_cast<std::uint32_t>(discoverThrough(port, record.fabricWwn)->adapters.size());
    return KAVO_OK;
}

std::shared_ptr<const fabric::FabricSnapshot> LinuxBackend::discoverThrough(const fabric::LocalPortId& port,
                                                                            const WWN& fabric)
{
    if (sameWwn(fabric, WWN{})) {  // "No Fabric Attachment": no fabric to ask
        m_snapshots.takeNothing(port.portWwn);
        return m_snapshots.takenBy(port.portWwn);
    }
    return m_snapshots.take(fabric, port.portWwn,
                            [&](const fabric::FabricSnapshot* first) { return askFabric(port, fabric, first); });
}

std::optional<fabric::FabricSnapshot> LinuxBackend::askFabric(const fabric::LocalPortId& port, const WWN& fabric,
                                                              const fabric::FabricSnapshot* first) const
{
    // Another port of the pass: the name server answers each port by its zones, and when it shows
    // this one the ports it showed the first, everything it would say is the same. Where the first
    // port got no list at all, the service is down, and a second try would only cost a time-out.
    if (first && (!first->fcpPortIds || askFcpPortIds(*m_fabric, port) == first->fcpPortIds))
        return std::nullopt;
    std::vector<WWN> localPorts;
    for (const fabric::LocalPortId& local : listLocalPorts(*m_sysfs, m_layout))
        localPorts.push_back(local.portWwn);
    // FDMI answers fabric-wide: a second port of the fabric asks only the name server.
    fabric::FabricDirectory directory = first && first->fdmi
                                            ? fabric::queryNameServer(*m_fabric, port, localPorts, *first->fdmi)
                                            : fabric::queryFabric(*m_fabric, port, localPorts);
    fabric::FabricSnapshot snapshot;
    snapshot.fabric = fabric;
    snapshot.adapters = fabric::remoteAdapters(directory, fabric);
    snapshot.stats = std::move(directory.stats);
    snapshot.fcpPortIds = std::move(directory.fcpPortIds);
    if (first && first->fdmi) {
        snapshot.fdmi = first->fdmi;
    } else {
        auto fdmi = std::make_shared<fabric::FabricDirectory>();
        fdmi->hbas = std::move(directory.hbas);
        fdmi->ports = std::move(directory.ports);
        snapshot.fdmi = std::move(fdmi);
    }
    return snapshot;
}

void LinuxBackend::fillRemoteRecord(const fabric::RemoteAdapter& remote, AdapterRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.adapterWwn = remote.portWwn;
    if (remote.nodeWwn)
        std::memcpy(record.reserved08, remote.nodeWwn->wwn, sizeof record.reserved08);
    record.fabricWwn = remote.fabricWwn;
    record.typeCode = typeCodeFor(remote.model);
    copyTextField(record.szHostName, sizeof record.szHostName, remote.hostName);
}

KAVO_STATUS LinuxBackend::discoveredAdapterInfo(const AdapterQuery& query, AdapterRecord& record)
{
    const std::vector<fabric::LocalPortId> ports = listLocalPorts(*m_sysfs, m_layout);
    if (query.nLocalIndex >= ports.size())
        return KAVO_ERR_ILLEGAL_INDEX;
    // What the fabric answered when this port's record was read, not a new question to it.
    const std::shared_ptr<const fabric::FabricSnapshot> snapshot =
        m_snapshots.takenBy(ports[query.nLocalIndex].portWwn);
    if (!snapshot || query.nDiscoveredIndex >= snapshot->adapters.size())
        return KAVO_ERR_ILLEGAL_INDEX;
    fillRemoteRecord(snapshot->adapters[query.nDiscoveredIndex], record);
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::closeAdapter(std::uint32_t handle)
{
    std::lock_guard lock(m_mutex);
    return m_handles.erase(handle) == 1 ? KAVO_OK : KAVO_ERR_ARGUMENT;
}

KAVO_STATUS LinuxBackend::adapterType(std::uint32_t typeCode, char (&model)[16])
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_typeCodes.begin(), m_typeCodes.end(),
                                 [&](const auto& entry) { return entry.second == typeCode; });
    if (it == m_typeCodes.end())
        return KAVO_ERR_ARGUMENT;
    std::memcpy(model, it->first.constData(), static_cast<std::size_t>(it->first.size()));
    model[it->first.size()] = '\0';
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::serverAttributes(const WWN& adapter, void* buffer, std::uint32_t& size)
{
    const Resolved resolved = resolve(adapter);
    if (resolved.remote)
        return deliverList(resolved.remote->serverList, buffer, size);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(serverList(m_hostName), buffer, size);
}

KAVO_STATUS LinuxBackend::hbaAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.remote)
        return deliverList(resolved.remote->hbaList, buffer, size);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const QString& host = resolved.port->host;
    return deliverList(hbaList(m_hostName, readPortAttributes(*m_sysfs, m_layout, host),
                               readAdapterIdentity(*m_sysfs, m_layout, host)),
                       buffer, size);
}

KAVO_STATUS LinuxBackend::portAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.remote)
        return deliverList(resolved.remote->portList, buffer, size);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const fabric::LocalPortId& id = *resolved.port;
    const LocalPortAttributes attributes = readPortAttributes(*m_sysfs, m_layout, id.host);
    // Without the transport's list of remote ports their number is not known, not 0.
    std::optional<std::uint32_t> remoteCount;
    if (m_sysfs->exists(m_layout.remotePorts()))
        remoteCount = countRemotePorts(*m_sysfs, m_layout, id.hostNumber);
    return deliverList(portList({id, attributes, remoteCount}), buffer, size);
}

KAVO_STATUS LinuxBackend::portStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(statisticsList(*m_sysfs, m_layout, resolved.port->host), buffer, size);
}

KAVO_STATUS LinuxBackend::resetHba(const WWN& adapter, const WWN& port)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    // The transport offers issue_lip only when the driver can reset the link.
    const QString lip = m_layout.fcHost(resolved.port->host) + QStringLiteral("/issue_lip");
    if (!m_sysfs->exists(lip))
        return KAVO_ERR_NOT_SUPPORTED;
    switch (m_sysfs->write(lip, QByteArrayLiteral("1"))) {
    case 0:
        return KAVO_OK;
    case EACCES:
    case EPERM:
        return KAVO_ERR_AUTHENTICATION;
    case ENOENT:  // the transport's answer when the driver has no link reset
    case EINVAL:
    case EOPNOTSUPP:
        return KAVO_ERR_NOT_SUPPORTED;
    default:
        return KAVO_ERR_LINK_UNAVAILABLE;
    }
}

// No driver offers a firmware interface this library could use without knowing the adapter's
// own image format, and nothing is ever written to an adapter on a guess.
KAVO_STATUS LinuxBackend::importFile(const char* /*path*/)
{
    return KAVO_ERR_NOT_SUPPORTED;
}

KAVO_STATUS LinuxBackend::verifyFirmware(const WWN& port, const char* /*path*/)
{
    const Resolved resolved = resolve(port);
    return resolved.status != KAVO_OK ? resolved.status : KAVO_ERR_NOT_SUPPORTED;
}

KAVO_STATUS LinuxBackend::sendFile(const WWN& port, const char* /*path*/, const char* /*path2*/)
{
    const Resolved resolved = resolve(port);
    return resolved.status != KAVO_OK ? resolved.status : KAVO_ERR_NOT_SUPPORTED;
}

KAVO_STATUS LinuxBackend::downloadFirmware(const WWN& adapter, const WWN& port, const char* /*path*/)
{
    const Resolved resolved = resolvePair(adapter, port);
    return resolved.status != KAVO_OK ? resolved.status : KAVO_ERR_NOT_SUPPORTED;
}

}  // namespace kavo::linux_fc
