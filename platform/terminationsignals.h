// SIGTERM, SIGINT and SIGHUP as requests to close, delivered on the GUI thread: the handler only
// writes the signal's number to a pipe that a QSocketNotifier watches, so the window can close as
// File, Exit closes it and save what it keeps. A signal that was ignored when the watch began
// (nohup, a background job) stays ignored. The third signal ends the process at once by the
// signal's own action, for a close that does not finish.
#pragma once

#include <QObject>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSignalsThatEndAtOnce = 3;

    // One watch per process at a time; a second one watches nothing.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the earlier handlers back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void OnReadable();

    int m_readFd = -1;
    int m_writeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::pair<int, struct sigaction>> m_previous;
};

}  // namespace platform
