// The simulated SAN: answers every library call from a topology, with latency, injected faults,
// live counters, resets and firmware downloads. Thread-safe; waits never hold a lock.
#pragma once

#include "backend.h"
#include "faultplan.h"
#include "releasablewait.h"
#include "sanindex.h"
#include "simclock.h"
#include "simevents.h"
#include "topology.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavo {

class SimulatedSan : public Backend
{
public:
    // tally, when given, counts the calls and the faults injected into them.
    explicit SimulatedSan(Topology topology, std::shared_ptr<const SimClock> clock = std::make_shared<SteadySimClock>(),
                          std::shared_ptr<FaultTally> tally = {});
    SimulatedSan(const SimulatedSan&) = delete;
    SimulatedSan& operator=(const SimulatedSan&) = delete;

    std::uint32_t numberOfLocalAdapters() override;
    KAVO_STATUS localAdapterInfo(AdapterQuery& query, AdapterRecord& record) override;
    KAVO_STATUS discoveredAdapterInfo(const AdapterQuery& query, AdapterRecord& record) override;
    KAVO_STATUS closeAdapter(std::uint32_t handle) override;
    KAVO_STATUS adapterType(std::uint32_t typeCode, char (&model)[16]) override;

    KAVO_STATUS serverAttributes(const WWN& adapter, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS hbaAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS portAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS portStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;

    KAVO_STATUS fcpTargetMapping(const WWN& adapter, const WWN& port, KavoFcpTargetMapping& mapping) override;
    KAVO_STATUS scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                            std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;
    KAVO_STATUS scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                 std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;
    KAVO_STATUS scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                               std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;

    KAVO_STATUS resetHba(const WWN& adapter, const WWN& port) override;
    KAVO_STATUS importFile(const char* path) override;
    KAVO_STATUS verifyFirmware(const WWN& port, const char* path) override;
    KAVO_STATUS sendFile(const WWN& port, const char* path, const char* path2) override;
    KAVO_STATUS downloadFirmware(const WWN& adapter, const WWN& port, const char* path) override;

    KAVO_STATUS fpinStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS remotePortFpinStatistics(const WWN& adapter, const WWN& port, const WWN& remotePort, void* buffer,
                                         std::uint32_t& size) override;
    KAVO_STATUS targetPathState(const WWN& adapter, const WWN& port, const WWN& target, std::uint32_t& state) override;
    KAVO_STATUS setTargetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                   std::uint32_t state) override;

    void releaseWaiters() override;

    KAVO_STATUS readEvents(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs) override;
    KAVO_STATUS eventSourceState(KavoEventSourceState& state) override;

private:
    struct StagedImage
    {
        std::string path;
        std::uint64_t totalBytes = 0;
        QString version;
    };

    // What changes while the library runs; guarded by m_stateMutex.
    struct AdapterState
    {
        std::int64_t countersSinceMs = 0;
        bool countersReset = false;  // a reset restarts the counters from 0, not from their start
        std::int64_t linkDownUntilMs = 0;
        QString firmwareVersion;
        QString operationalFwName;
        std::optional<StagedImage> staged;
        bool downloading = false;
    };

    struct Resolved
    {
        const AdapterRef* ref = nullptr;
        KAVO_STATUS status = KAVO_OK;
    };

    struct ScsiRoute
    {
        const TargetSpec* target = nullptr;  // set when the status is KAVO_OK
        KAVO_STATUS status = KAVO_OK;
    };

    // Waits the call's latency (local when `about` is null or local), then applies a matching
    // fault. A status means: answer it now.
    std::optional<KAVO_STATUS> enter(const char* op, const AdapterRef* about, const std::optional<WwnBytes>& faultWwn);
    const AdapterRef* find(const WWN& wwn) const;
    // The adapter both WWNs name, if known and managed (else 5 or 190).
    Resolved resolvePair(const AdapterRef* ref, const WWN& port) const;
    Resolved resolveManaged(const AdapterRef* ref) const;
    // The target, if it is mapped through the adapter (else 5).
    const TargetSpec* mappedTarget(const AdapterRef& ref, const WWN& target) const;
    // The start every SCSI call shares: latency and faults (matched by the target port), then
    // the adapter pair and the target, which must be mapped through that adapter.
    ScsiRoute routeScsi(const char* op, const WWN& adapter, const WWN& port, const WWN& target);

    struct PathRoute
    {
        const MappingSpec* mapping = nullptr;  // the target's first mapping; set when the status is KAVO_OK
        KAVO_STATUS status = KAVO_OK;
    };
    // As routeScsi, for the path calls: faults matched by the adapter.
    PathRoute routePath(const char* op, const WWN& adapter, const WWN& port, const WWN& target);
    std::vector<std::uint8_t> fpinList(const FpinSpecs& fpin) const;

    std::uint32_t issueHandle(std::size_t adapterIndex);
    void fillRecord(const AdapterRef& ref, AdapterRecord& record) const;

    AdapterState stateOf(std::size_t adapterIndex) const;
    std::uint32_t currentPortState(const AdapterRef& ref, const AdapterState& state) const;
    std::vector<std::uint8_t> hbaList(const AdapterRef& ref) const;
    std::vector<std::uint8_t> portList(const AdapterRef& ref) const;
    std::vector<std::uint8_t> statisticsList(const AdapterRef& ref) const;
    // The adapter's first `limit` FCP mapping entries, in file order.
    std::vector<KavoFcpScsiEntry> mappingEntries(const AdapterRef& ref, std::size_t limit) const;
    // Reads and checks an image for the adapter; on success the header's version text.
    KAVO_STATUS checkImageFor(const AdapterRef& ref, const char* path, std::uint64_t& fileBytes, QString& version) const;
    KAVO_STATUS runDownload(std::size_t adapterIndex, const StagedImage& image);

    const Topology m_topology;
    const SanIndex m_index;
    const std::shared_ptr<const SimClock> m_clock;
    FaultPlan m_faults;
    ReleasableWait m_wait;
    SimEventSchedule m_events;

    mutable std::mutex m_stateMutex;
    std::vector<AdapterState> m_states;
    std::map<std::uint32_t, std::size_t> m_handles;  // open handle -> adapter index
    // Paths set to another state than the file gives them: (adapter index, target) -> state.
    std::map<std::pair<std::size_t, WwnBytes>, std::uint32_t> m_pathStates;
    std::int64_t m_startMs = 0;
    std::uint32_t m_nextHandle = 1;
};

WwnBytes toBytes(const WWN& wwn);
WWN toWwn(const WwnBytes& bytes);

}  // namespace kavo
