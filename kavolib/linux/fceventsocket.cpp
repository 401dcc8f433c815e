/*
 * Receives the FC transport's event messages on a background thread and lets callers take the
 * resulting events from a shared queue. The first read opens the socket and starts the thread, and
 * later reads only wait on the queue. The thread sleeps in poll on two descriptors, the netlink
 * socket and an eventfd, and passes each complete datagram to the feed. Release marks the queue
 * and then signals the eventfd, which ends both waiting readers and the thread.
 */
#include "fceventsocket.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace kavo::linux_fc {

namespace {

// <scsi/scsi_netlink.h>: SCSI_NL_GRP_FC_EVENTS. NETLINK_SCSITRANSPORT is <linux/netlink.h>'s.
constexpr std::uint32_t kFcEventsGroup = 1u << 2;

QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

LinuxEventSource::LinuxEventSource(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout)
    : m_feed(std::move(sysfs), std::move(layout), m_queue), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

// The thread polls both descriptors, so it has to be joined before they are closed; a closed
// number could be reused by another file while it still polls.
LinuxEventSource::~LinuxEventSource()
{
    release();
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_wake >= 0)
        ::close(m_wake);
}

KAVO_STATUS LinuxEventSource::read(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs)
{
    count = 0;
    // Concurrent first readers wait here until one of them has finished opening. A refusal is kept
    // as well: m_listening stays false and later reads do not try again.
    std::call_once(m_opened, [this] { m_listening = open(); });
    if (!m_listening)
        return KAVO_ERR_NOT_SUPPORTED;
    if (m_queue->released())
        return KAVO_ERR_LINK_UNAVAILABLE;
    count = static_cast<std::uint32_t>(m_queue->take(events, std::chrono::milliseconds(timeoutMs)));
    // Events taken just as the release came are still delivered with KAVO_OK. A time-out without
    // events is KAVO_OK with a count of 0.
    return m_queue->released() && count == 0 ? KAVO_ERR_LINK_UNAVAILABLE : KAVO_OK;
}

void LinuxEventSource::release()
{
    m_queue->release();
    // Nothing reads the eventfd, so once written it stays readable and a poll that starts later
    // returns at once.
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

bool LinuxEventSource::open()
{
    const auto refuse = [this](const QString& why) {
        m_queue->setLive(false, QStringLiteral("no live FC events: %1").arg(why));
        return false;
    };
    if (m_queue->released())
        return refuse(QStringLiteral("the library has closed"));
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SCSITRANSPORT);
    if (m_socket < 0)
        return refuse(systemError("the FC transport's netlink socket cannot be opened", errno));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kFcEventsGroup;
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because building the message text may change errno.
        const int error = errno;
        return refuse(error == EPERM || error == EACCES
                          ? QStringLiteral("joining the FC transport's event group needs root or CAP_NET_ADMIN")
                          : systemError("the FC transport's event group cannot be joined", error));
    }
    // poll ignores a negative descriptor, so without the eventfd a release could not wake the
    // thread and the destructor's join could wait forever.
    if (m_wake < 0)
        return refuse(QStringLiteral("no eventfd to end its thread with"));
    // Set before the thread starts, so that it cannot overwrite the false the thread sets when it
    // ends.
    m_queue->setLive(true);
    m_thread = std::thread([this] { run(); });
    return true;
}

void LinuxEventSource::run()
{
    std::vector<std::uint8_t> buffer(kReceiveBytes);
    pollfd watched[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (!m_queue->released()) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            break;
        // With MSG_TRUNC recv returns the datagram's full length even when it did not fit: 140000
        // bytes in the 131072-byte buffer give 140000, which the size check below catches.
        const ssize_t received = ::recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (received < 0) {
            // The kernel dropped messages it had no room for: how many it does not say.
            if (errno == ENOBUFS)
                m_queue->countDropped();
            continue;
        }
        const auto size = static_cast<std::size_t>(received);
        if (size > buffer.size()) {
            m_queue->countMalformed();  // cut short: its lengths cannot be checked
            continue;
        }
        m_feed.feed(std::span<const std::uint8_t>(buffer.data(), size));
    }
    m_queue->setLive(false, QStringLiteral("the library has closed"));
}

}  // namespace kavo::linux_fc
