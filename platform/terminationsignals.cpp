/*
 * Turns termination signals into a Qt signal by way of a non-blocking pipe. The constructor
 * creates the pipe, publishes its write end and only then installs the handler; the handler writes
 * one byte per signal, and the notifier has OnReadable emit a request for each byte. The
 * destructor undoes this in reverse, so the handler is gone before the pipe closes.
 */
#include "platform/terminationsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: lock-free atomics only.
std::atomic<int> g_writeFd{-1};
// Counts the three signals together, so a SIGINT followed by two SIGTERMs reaches the limit.
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnTerminationSignal(int signalNumber)
{
    // The calls below may change errno, which the interrupted code might be about to read.
    const int savedErrno = errno;
    // fetch_add returns the count before this signal: on the third it gives 2, and 2 + 1 reaches
    // the limit of 3.
    if (g_received.fetch_add(1) + 1 >= TerminationSignals::kSignalsThatEndAtOnce) {
        struct sigaction defaultAction{};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        sigaction(signalNumber, &defaultAction, nullptr);
        raise(signalNumber);  // delivered once this handler returns
    } else {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(g_writeFd.load(), &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // A published descriptor means another watch exists; this object then keeps a null notifier
    // and its destructor leaves everything alone.
    if (g_writeFd.load() != -1)
        return;
    int fds[2];
    // Non-blocking on both ends: a full pipe cannot hang the handler, and the read loop stops once
    // the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_received = 0;
    g_writeFd = m_writeFd;
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);

    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Blocks the other watched signals while the handler runs, so it is not interrupted by itself.
    for (const int signalNumber : kWatchedSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : kWatchedSignals) {
        struct sigaction previous{};
        if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        // Only handlers actually replaced are remembered, so ignored signals are not touched on
        // destruction.
        if (sigaction(signalNumber, &action, nullptr) == 0)
            m_previous.emplace_back(signalNumber, previous);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const auto& [signalNumber, previous] : m_previous)
        sigaction(signalNumber, &previous, nullptr);
    g_writeFd = -1;
    // The notifier must go before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignals::OnReadable()
{
    unsigned char received[16];
    ssize_t count = 0;
    while ((count = ::read(m_readFd, received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit terminationRequested(received[i]);
    }
}

}  // namespace platform
