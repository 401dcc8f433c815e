// The simulated SAN's fabric notification counters and path states.
#include "common/attributelistwriter.h"
#include "simulatedsan.h"

#include <algorithm>

namespace kavo {

SimulatedSan::PathRoute SimulatedSan::routePath(const char* op, const WWN& adapter, const WWN& port,
                                                const WWN& target)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter(op, ref, toBytes(adapter)); status)
        return {nullptr, *status};
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return {nullptr, resolved.status};
    const WwnBytes wanted = toBytes(target);
    const auto& mappings = ref->adapter->mappings;
    const auto first = std::find_if(mappings.begin(), mappings.end(),
                                    [&](const MappingSpec& mapping) { return mapping.target == wanted; });
    if (first == mappings.end())
        return {nullptr, KAVO_ERR_ILLEGAL_WWN};
    return {&*first, KAVO_OK};
}

KAVO_STATUS SimulatedSan::fpinStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("GetFpinStatistics", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    return deliverList(fpinList(ref->adapter->fpin), buffer, size);
}

KAVO_STATUS SimulatedSan::remotePortFpinStatistics(const WWN& adapter, const WWN& port, const WWN& remotePort,
                                                   void* buffer, std::uint32_t& size)
{
    const PathRoute route = routePath("GetRemotePortFpinStatistics", adapter, port, remotePort);
    if (route.status != KAVO_OK)
        return route.status;
    return deliverList(fpinList(route.mapping->fpin), buffer, size);
}

KAVO_STATUS SimulatedSan::targetPathState(const WWN& adapter, const WWN& port, const WWN& target, std::uint32_t& state)
{
    const PathRoute route = routePath("GetTargetPathState", adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const std::size_t index = find(adapter)->index;
    std::lock_guard lock(m_stateMutex);
    const auto set = m_pathStates.find({index, toBytes(target)});
    state = set != m_pathStates.end() ? set->second : route.mapping->pathState;
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::setTargetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                             std::uint32_t state)
{
    const PathRoute route = routePath("SetTargetPathState", adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const std::size_t index = find(adapter)->index;
    std::lock_guard lock(m_stateMutex);
    std::uint32_t& current = m_pathStates.try_emplace({index, toBytes(target)}, route.mapping->pathState).first->second;
    // As the FC transport: Marginal only from Online, Online only from Marginal.
    const std::uint32_t from = state == KAVO_PATH_STATE_MARGINAL ? KAVO_PATH_STATE_ONLINE : KAVO_PATH_STATE_MARGINAL;
    if (current != from)
        return KAVO_ERR_NOT_SUPPORTED;
    current = state;
    return KAVO_OK;
}

}  // namespace kavo
