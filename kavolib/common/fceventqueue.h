// The events between an event source's thread (or schedule) and Kavo_ReadEvents: a bounded queue,
// so that a flood costs memory up to its capacity and no more. When it is full the oldest event
// goes (the newest says best how a port stands now), and is counted.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace kavo {

class FcEventQueue
{
public:
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit FcEventQueue(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

    void push(const KavoFcEvent& event);
    void countMalformed(std::uint64_t messages = 1);
    // A loss the source learnt of without seeing the events (the socket's buffer overran).
    void countDropped(std::uint64_t events = 1);

    // Moves up to out.size() events into `out`, oldest first, waiting up to `timeout` for the
    // first; returns how many. Returns 0 at once once released.
    std::size_t take(std::span<KavoFcEvent> out, std::chrono::milliseconds timeout);
    // Every waiter returns now, and later takes do not wait.
    void release();
    bool released() const;

    // The source listens (live) or says why it does not.
    void setLive(bool live, const QString& problem = {});
    KavoEventSourceState state() const;

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<KavoFcEvent> m_events;
    std::uint64_t m_received = 0;
    std::uint64_t m_malformed = 0;
    std::uint64_t m_dropped = 0;
    bool m_live = false;
    QString m_problem;
    bool m_released = false;
};

}  // namespace kavo
