// Fabric notification counters and path states of the Linux backend, from the FC transport's
// statistics and remote port files.
#include "linuxbackend.h"

#include "common/attributelistwriter.h"
#include "fpinfiles.h"

#include <cerrno>

namespace kavo::linux_fc {

// Resolves the adapter and port pair first, then looks for the remote WWN only under that port's
// host number, so a remote port reached through a different host is not found here. With
// targetsOnly set, a port without the target role gets the same KAVO_ERR_ILLEGAL_WWN as an unknown
// one.
LinuxBackend::RemoteRoute LinuxBackend::routeToRemotePort(const WWN& adapter, const WWN& port, const WWN& remote,
                                                          bool targetsOnly) const
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return {resolved.status, std::nullopt};
    std::optional<RemotePort> found = m_remotePorts.find(*m_sysfs, m_layout, resolved.port->hostNumber, remote);
    if (!found || (targetsOnly && !found->roles.target))
        return {KAVO_ERR_ILLEGAL_WWN, std::nullopt};
    // The port is filled in only together with KAVO_OK, so callers must test the status before
    // they dereference route.port.
    return {KAVO_OK, std::move(found)};
}

KAVO_STATUS LinuxBackend::fpinStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const QString dir = m_layout.fcHost(resolved.port->host) + QStringLiteral("/statistics");
    return deliverList(fpinList(*m_sysfs, dir, FpinPort::Adapter), buffer, size);
}

// Passes false for targetsOnly, so the counters can be asked for a remote port of any role, while
// the two path state methods below accept targets only.
KAVO_STATUS LinuxBackend::remotePortFpinStatistics(const WWN& adapter, const WWN& port, const WWN& remotePort,
                                                   void* buffer, std::uint32_t& size)
{
    const RemoteRoute route = routeToRemotePort(adapter, port, remotePort, false);
    if (route.status != KAVO_OK)
        return route.status;
    const QString dir = m_layout.remotePort(route.port->name) + QStringLiteral("/statistics");
    return deliverList(fpinList(*m_sysfs, dir, FpinPort::Remote), buffer, size);
}

KAVO_STATUS LinuxBackend::targetPathState(const WWN& adapter, const WWN& port, const WWN& target, std::uint32_t& state)
{
    const RemoteRoute route = routeToRemotePort(adapter, port, target, true);
    if (route.status != KAVO_OK)
        return route.status;
    const SysfsText text = m_sysfs->read(m_layout.remotePort(route.port->name) + QStringLiteral("/port_state"));
    // A file that cannot be read and a text that pathStateCode does not know both end as
    // KAVO_ERR_BAD_DATA, and the caller's state is then left untouched.
    const std::optional<std::uint32_t> code = text.ok() ? pathStateCode(text.text) : std::nullopt;
    if (!code)
        return KAVO_ERR_BAD_DATA;
    state = *code;
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::setTargetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                             std::uint32_t state)
{
    const RemoteRoute route = routeToRemotePort(adapter, port, target, true);
    if (route.status != KAVO_OK)
        return route.status;
    // The transport takes "Marginal" only on an Online port and "Online" only on a Marginal one;
    // anything else it answers with EINVAL.
    switch (m_sysfs->write(m_layout.remotePort(route.port->name) + QStringLiteral("/port_state"), pathStateText(state))) {
    // The write gives 0 or an errno value, and the cases below turn that into a library status.
    case 0:
        return KAVO_OK;
    case EACCES:
    case EPERM:
        return KAVO_ERR_AUTHENTICATION;
    case EINVAL:
    case ENOENT:  // a kernel before 5.11: port_state cannot be written
    case EOPNOTSUPP:
        return KAVO_ERR_NOT_SUPPORTED;
    // Any other errno, EIO for example, is reported as a link problem, not as a missing feature.
    default:
        return KAVO_ERR_LINK_UNAVAILABLE;
    }
}

}  // namespace kavo::linux_fc
