// Reads the library's FC events on a thread of its own and hands each batch to a callback, on
// that thread, until stopped or until the library has none to give (it cannot listen, or it has
// exited). Whoever shows the events moves them to their own thread from the callback.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <atomic>
#include <functional>
#include <span>
#include <thread>

class CFcEventReader
{
public:
    // Events taken per library call, and how long one call waits: a stop is seen this soon.
    static constexpr std::uint32_t kBatch = 256;
    static constexpr std::uint32_t kWaitMs = 100;

    using Batch = std::function<void(std::span<const KavoFcEvent>)>;
    // Told once, on the reader's thread, when reading ends by itself: the library's status and
    // the source's own word on why (empty when it gives none).
    using Ended = std::function<void(KAVO_STATUS status, const QString& problem)>;

    CFcEventReader(Batch batch, Ended ended);
    ~CFcEventReader();
    CFcEventReader(const CFcEventReader&) = delete;
    CFcEventReader& operator=(const CFcEventReader&) = delete;

    void Start();
    // Returns once the thread has ended (at most one library call's wait).
    void Stop();

private:
    void Run();

    Batch m_batch;
    Ended m_ended;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The event source's own word on why it gives no events; empty when it gives none.
QString EventSourceProblem();
