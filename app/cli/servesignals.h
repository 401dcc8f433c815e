// How velmora-cli serve is steered by signals: SIGTERM or SIGINT asks it to stop, and it stops
// at the next turn of its event loop, even in the middle of a discovery pass, closing what it
// opened; SIGHUP asks it to read its web configuration again.
#pragma once

#include <QObject>
#include <QSocketNotifier>

class CStopSignals : public QObject
{
    Q_OBJECT
public:
    // Replaces the handlers velmora-cli installs for its one-shot commands.
    CStopSignals();
    ~CStopSignals() override;

    bool Requested() const { return m_requested; }

signals:
    void StopRequested();
    void ReloadRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};
