// The Linux backend's FC events: the FC transport's netlink group, read on a thread of its own
// into a bounded queue. The socket is opened at the first read, so that programs which never ask
// for events open none. Binding the group needs CAP_NET_ADMIN (root): without it the source's
// state says why, and the library goes on without live events.
#pragma once

#include "fcevents.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kavo::linux_fc {

class LinuxEventSource
{
public:
    LinuxEventSource(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout);
    ~LinuxEventSource();
    LinuxEventSource(const LinuxEventSource&) = delete;
    LinuxEventSource& operator=(const LinuxEventSource&) = delete;

    KAVO_STATUS read(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs);
    KavoEventSourceState state() const { return m_queue->state(); }
    // Ends the reading thread and wakes every reader.
    void release();

    // The socket's largest datagram: an event with its biggest payload (event_datalen is 16 bits)
    // and room for more messages batched with it.
    static constexpr std::size_t kReceiveBytes = 128 * 1024;

private:
    // False, with the reason in the queue's state, when the group cannot be joined.
    bool open();
    void run();

    const std::shared_ptr<FcEventQueue> m_queue = std::make_shared<FcEventQueue>();
    FcEventFeed m_feed;
    std::once_flag m_opened;
    bool m_listening = false;  // set once, inside m_opened
    int m_socket = -1;
    // An eventfd, written to end the thread; made at construction, so that a release that comes
    // while the first read is still opening the socket finds it.
    const int m_wake;
    std::thread m_thread;
};

}  // namespace kavo::linux_fc
