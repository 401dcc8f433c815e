#include "earlyend.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kExitAfterSignalBase = 128;
constexpr int kExitTimedOut = 1;

// What the handler may touch: lock-free atomics only.
std::atomic<bool> g_reportBeingWritten{false};
std::atomic<int> g_pendingSignal{0};
std::atomic<bool> g_progressLineShown{false};
std::atomic<bool> g_runEnding{false};  // no line of progress is drawn any more
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Safe in a signal handler: a lock-free exchange and write(2).
void EndProgressLine()
{
    // The process may take a while to end (its exit handlers, a sanitizer's report): the line
    // must not come back meanwhile, after the reason.
    g_runEnding.store(true);
    if (g_progressLineShown.exchange(false)) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "\n", 1);
    }
}

void OnTerminationSignal(int signalNumber)
{
    if (g_reportBeingWritten.load()) {
        g_pendingSignal.store(signalNumber);
        // The writer may have finished between the two loads and not seen the signal.
        if (g_reportBeingWritten.load())
            return;
    }
    EndProgressLine();
    ::_exit(kExitAfterSignalBase + signalNumber);
}

enum class WriteResult { Written, Failed, CutBySignal };

// Writes everything unless it fails, or a pending signal interrupted a write that waits.
WriteResult WriteAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno != EINTR)
            return WriteResult::Failed;
        if (written > 0)
            done += static_cast<std::size_t>(written);
        // On a blocking descriptor a write comes back short or with EINTR only when a signal
        // interrupted it while it waited for the reader.
        if (done < size && g_pendingSignal.load() != 0)
            return WriteResult::CutBySignal;
    }
    return WriteResult::Written;
}

void EndIfSignalled()
{
    if (const int signalNumber = g_pendingSignal.load())
        ::_exit(kExitAfterSignalBase + signalNumber);
}

}  // namespace

int EndRunNow(int exitCode)
{
#if defined(__SANITIZE_ADDRESS__)
    return exitCode;
#else
    std::fflush(nullptr);
    ::_exit(exitCode);
#endif
}

bool SetProgressLineShown(bool shown)
{
    if (g_runEnding.load())
        return false;
    g_progressLineShown.store(shown);
    return true;
}

void EndOnTerminationSignals()
{
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    // No SA_RESTART: a write stuck on its reader comes back, so the signal still ends the run.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kTerminationSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : kTerminationSignals) {
        struct sigaction previous{};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

bool WriteReport(const QByteArray& report)
{
    CReportOutput output;
    output.Write(report);
    return output.Finish();
}

CReportOutput::CReportOutput()
{
    g_reportBeingWritten.store(true);
}

CReportOutput::~CReportOutput()
{
    g_reportBeingWritten.store(false);
}

bool CReportOutput::Write(const QByteArray& piece)
{
    if (!m_ok)
        return false;
    switch (WriteAll(STDOUT_FILENO, piece.constData(), static_cast<std::size_t>(piece.size()))) {
    case WriteResult::Written: return true;
    case WriteResult::Failed:
        m_error = errno;
        m_ok = false;
        return false;
    case WriteResult::CutBySignal: break;
    }
    // The reader does not read: the signal ends the run now, not after the rest.
    EndIfSignalled();
    return true;
}

bool CReportOutput::Finish()
{
    g_reportBeingWritten.store(false);
    EndIfSignalled();
    return m_ok;
}

CRunDeadline::CRunDeadline(std::chrono::milliseconds limit, QByteArray reason) : m_reason(std::move(reason))
{
    if (limit.count() > 0)
        m_watcher = std::thread([this, deadline = std::chrono::steady_clock::now() + limit] { Watch(deadline); });
}

CRunDeadline::~CRunDeadline()
{
    Disarm();
}

void CRunDeadline::Disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_isDisarmed = true;
    }
    m_disarmed.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

void CRunDeadline::Watch(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    if (m_disarmed.wait_until(lock, deadline, [this] { return m_isDisarmed; }))
        return;
    // Still holding the lock: Disarm, and so the report, waits until the process has ended.
    EndProgressLine();
    WriteAll(STDERR_FILENO, m_reason.constData(), static_cast<std::size_t>(m_reason.size()));
    ::_exit(kExitTimedOut);
}
