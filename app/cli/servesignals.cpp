#include "servesignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler only writes the signal's number as a byte: the event loop does the rest.
int g_pipe[2] = {-1, -1};

void OnSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

CStopSignals::CStopSignals()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        bool stop = false, reload = false;
        for (ssize_t count; (count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0;) {
            for (ssize_t i = 0; i < count; ++i)
                (bytes[i] == SIGHUP ? reload : stop) = true;
        }
        if (stop && !m_requested) {
            m_requested = true;
            emit StopRequested();
        }
        if (reload && !m_requested)
            emit ReloadRequested();
    });
    struct sigaction action{};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kHandledSignals) {
        struct sigaction previous{};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

CStopSignals::~CStopSignals()
{
    for (const int signalNumber : kHandledSignals) {
        struct sigaction previous{};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == OnSignal)
            signal(signalNumber, SIG_DFL);
    }
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
