// The simulated SAN's core: construction, the common start of every call, and enumeration.
#include "simulatedsan.h"

#include "common/utf8text.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavo {

WwnBytes toBytes(const WWN& wwn)
{
    WwnBytes bytes;
    std::copy(std::begin(wwn.wwn), std::end(wwn.wwn), bytes.begin());
    return bytes;
}

WWN toWwn(const WwnBytes& bytes)
{
    WWN wwn;
    std::copy(bytes.begin(), bytes.end(), std::begin(wwn.wwn));
    return wwn;
}

SimulatedSan::SimulatedSan(Topology topology, std::shared_ptr<const SimClock> clock, std::shared_ptr<FaultTally> tally)
    : m_topology(std::move(topology)),
      m_index(m_topology),
      m_clock(std::move(clock)),
      m_faults(m_topology.faults, m_topology.faultSeed, std::move(tally)),
      m_events(m_topology, m_index, m_clock, m_clock->nowMs(), static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()))
{
    const std::int64_t startMs = m_clock->nowMs();
    m_startMs = startMs;
    m_states.reserve(m_index.adapters().size());
    for (const AdapterRef& ref : m_index.adapters()) {
        AdapterState state;
        state.countersSinceMs = startMs;
        state.linkDownUntilMs = startMs;
        state.firmwareVersion = ref.adapter->firmwareVersion;
        state.operationalFwName = ref.adapter->operationalFwName;
        m_states.push_back(state);
    }
}

void SimulatedSan::releaseWaiters()
{
    m_wait.releaseAll();
}

KAVO_STATUS SimulatedSan::readEvents(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs)
{
    return m_events.read(events, count, timeoutMs, m_wait);
}

KAVO_STATUS SimulatedSan::eventSourceState(KavoEventSourceState& state)
{
    state = m_events.state();
    return KAVO_OK;
}

std::optional<KAVO_STATUS> SimulatedSan::enter(const char* op, const AdapterRef* about,
                                               const std::optional<WwnBytes>& faultWwn)
{
    // The deadline is fixed first, so setting up the wait does not add to the latency.
    const auto started = std::chrono::steady_clock::now();
    const bool isLocal = about == nullptr || about->isLocal;
    const std::chrono::milliseconds latency(isLocal ? m_topology.localLatencyMs : m_topology.remoteLatencyMs);
    if (!m_wait.sleepUntil(started + latency))
        return KAVO_ERR_LINK_UNAVAILABLE;
    const std::optional<FaultAction> fault = m_faults.take(QLatin1StringView(op), faultWwn);
    if (!fault)
        return std::nullopt;
    const bool stillRunning = fault->hang ? m_wait.sleepUntilReleased() : m_wait.sleepFor(fault->delayMs);
    if (!stillRunning)
        return KAVO_ERR_LINK_UNAVAILABLE;
    if (fault->status != KAVO_OK)
        return fault->status;
    return std::nullopt;
}

const AdapterRef* SimulatedSan::find(const WWN& wwn) const
{
    return m_index.find(toBytes(wwn));
}

SimulatedSan::Resolved SimulatedSan::resolveManaged(const AdapterRef* ref) const
{
    if (ref == nullptr)
        return {nullptr, KAVO_ERR_ILLEGAL_WWN};
    if (!m_index.isManaged(*ref))
        return {nullptr, KAVO_ERR_NOT_MANAGED_PORT};
    return {ref, KAVO_OK};
}

SimulatedSan::Resolved SimulatedSan::resolvePair(const AdapterRef* ref, const WWN& port) const
{
    if (ref == nullptr || ref->adapter->portWwn != toBytes(port))
        return {nullptr, KAVO_ERR_ILLEGAL_WWN};
    return resolveManaged(ref);
}

std::uint32_t SimulatedSan::issueHandle(std::size_t adapterIndex)
{
    std::lock_guard lock(m_stateMutex);
    std::uint32_t handle = m_nextHandle++;
    if (handle == 0)
        handle = m_nextHandle++;
    m_handles[handle] = adapterIndex;
    return handle;
}

void SimulatedSan::fillRecord(const AdapterRef& ref, AdapterRecord& record) const
{
    record = AdapterRecord{};
    const AdapterSpec& adapter = *ref.adapter;
    std::copy(adapter.portWwn.begin(), adapter.portWwn.end(), std::begin(record.adapterWwn.wwn));
    std::copy(adapter.nodeWwn.begin(), adapter.nodeWwn.end(), std::begin(record.reserved08));
    if (adapter.fabricWwn)
        record.fabricWwn = toWwn(*adapter.fabricWwn);
    record.typeCode = adapter.typeCode;
    copyTextField(record.szHostName, sizeof record.szHostName, ref.host->name);
}

std::uint32_t SimulatedSan::numberOfLocalAdapters()
{
    if (const auto status = enter("GetNumberOfLocalAdapters", nullptr, std::nullopt); status)
        return 0;
    return static_cast<std::uint32_t>(m_index.localAdapters().size());
}

KAVO_STATUS SimulatedSan::localAdapterInfo(AdapterQuery& query, AdapterRecord& record)
{
    const auto& local = m_index.localAdapters();
    const AdapterRef* ref = query.nLocalIndex < local.size() ? &m_index.adapters()[local[query.nLocalIndex]] : nullptr;
    const auto faultWwn = ref ? std::optional(ref->adapter->portWwn) : std::nullopt;
    if (const auto status = enter("GetLocalAdapterInfo", ref, faultWwn); status)
        return *status;
    if (ref == nullptr)
        return KAVO_ERR_ILLEGAL_INDEX;
    fillRecord(*ref, record);
    query.hAdapter = issueHandle(ref->index);
    query.nDiscoveredCount = query.nDiscoveredIndex == KAVO_LOCAL_ONLY
                                 ? 0
                                 : static_cast<std::uint32_t>(m_index.discoveredCount(ref->index));
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::discoveredAdapterInfo(const AdapterQuery& query, AdapterRecord& record)
{
    const auto& local = m_index.localAdapters();
    const AdapterRef* ref = nullptr;
    if (query.nLocalIndex < local.size())
        ref = m_index.discovered(local[query.nLocalIndex], query.nDiscoveredIndex);
    const auto faultWwn = ref ? std::optional(ref->adapter->portWwn) : std::nullopt;
    if (const auto status = enter("GetDiscoveredAdapterInfo", ref, faultWwn); status)
        return *status;
    if (ref == nullptr)
        return KAVO_ERR_ILLEGAL_INDEX;
    if (!m_index.isManaged(*ref))
        return KAVO_ERR_NOT_MANAGED_PORT;
    fillRecord(*ref, record);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::closeAdapter(std::uint32_t handle)
{
    const AdapterRef* ref = nullptr;
    {
        std::lock_guard lock(m_stateMutex);
        if (const auto it = m_handles.find(handle); it != m_handles.end())
            ref = &m_index.adapters()[it->second];
    }
    const auto faultWwn = ref ? std::optional(ref->adapter->portWwn) : std::nullopt;
    if (const auto status = enter("CloseAdapter", ref, faultWwn); status)
        return *status;
    std::lock_guard lock(m_stateMutex);
    return m_handles.erase(handle) == 1 ? KAVO_OK : KAVO_ERR_ARGUMENT;
}

KAVO_STATUS SimulatedSan::adapterType(std::uint32_t typeCode, char (&model)[16])
{
    if (const auto status = enter("GetAdapterType", nullptr, std::nullopt); status)
        return *status;
    const auto it = m_topology.adapterTypes.find(typeCode);
    if (it == m_topology.adapterTypes.end())
        return KAVO_ERR_ARGUMENT;
    copyTextField(model, sizeof model, it->second);
    return KAVO_OK;
}

}  // namespace kavo
