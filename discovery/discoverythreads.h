// The threads of a discovery pass: the master, one thread per local adapter, and up to
// MAX_ADAPTER_WORKERS workers per local adapter reading the records of discovered adapters, each
// worker reading one record after another until none is left.
#pragma once

#include "discovery/adapterrecordqueue.h"
#include "discovery/workerthread.h"
#include "kavoapi.h"

#include <atomic>
#include <cstdint>

class CDiscoveryContext;

inline constexpr int MAX_ADAPTER_WORKERS = 5;
// Pause before the single retry of a failed enumeration call.
inline constexpr int kEnumerationRetryPauseMs = 500;
// Pause between the end of the hand-off and the re-selection.
inline constexpr int kPassEndPauseMs = 2000;
inline constexpr const char* kRootText = "Discovered Elements";

class CLocalAdapterThread : public CWorkerThread
{
public:
    CLocalAdapterThread(std::int32_t adapterIndex, CAdapterRecordQueue* queue);
    ~CLocalAdapterThread() override;
    platform::ThreadHandle Start();

    // The local adapter's index, or its bitwise complement when only local adapters are wanted.
    std::int32_t m_nAdapterIndex;
    CAdapterRecordQueue* m_pQueue;
};

class CDiscoveredAdapterThread : public CWorkerThread
{
public:
    // Reads the records of query's discovered adapters, each time the index nextIndex hands out
    // next, shared with the local adapter's other workers.
    CDiscoveredAdapterThread(const AdapterQuery& query, CAdapterRecordQueue* queue, std::atomic<std::uint32_t>* nextIndex);
    ~CDiscoveredAdapterThread() override;
    platform::ThreadHandle Start();

    AdapterQuery m_query;
    CAdapterRecordQueue* m_pQueue;
    std::atomic<std::uint32_t>* m_pNextIndex;
};

// Asks for the record of each discovered adapter whose index nextIndex hands out, until the
// indices reach query.nDiscoveredCount; one retry after a pause, none for an unmanaged port.
void ReadDiscoveredAdapters(const AdapterQuery& query, CAdapterRecordQueue& queue, std::atomic<std::uint32_t>& nextIndex);

// The master: waits for a pass request, runs the pass, hands the records over, asks for the
// re-selection; until its stop flag is set.
void DiscoveryThreadProc(CDiscoveryContext* context);
void LocalAdapterThreadProc(void* localAdapterThread);
void DiscoveredAdapterThreadProc(void* discoveredAdapterThread);
