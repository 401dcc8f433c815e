// Drives the real main window the way a restless user would, against the simulated SAN: passes
// back to back, random selections and tabs, grouping and local-only switched, firmware browsed and
// downloaded and interrupted (rediscover, close, reset while it runs), adapters reset, the window
// now and then closed and opened again, and at the end closed in the middle of a pass.
#pragma once

#include "soakoptions.h"
#include "soakstats.h"

#include "app/mainframe.h"
#include "platform/dialogs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

class SoakDriver : public QObject
{
public:
    SoakDriver(const SoakOptions& options, SoakStats& stats);
    ~SoakDriver() override;

    // Opens the window and starts driving; the event loop quits when the run is over.
    void Start();
    int ExitCode() const { return m_stats.Failed() ? 1 : 0; }

private:
    void OpenWindow();
    // Closes the window (it may refuse while a download runs); true when it is gone.
    bool CloseWindow();
    void ReopenWindow(const QString& why);

    void OnPassEnded();
    void OnActionTick();
    void OnWatchTick();
    void OnHeartbeat();
    void StartPassLoop();

    // Runs a command as a click would, counting it under `kind` when it ran.
    bool Command(const QString& kind, unsigned commandId);
    void SelectRandomItem();
    void ChangeTab();
    void Browse();
    void Download();
    void Interrupt();
    bool ShowFirmwarePage();

    // The final close in the middle of a pass, and the checks after it.
    void BeginFinalClose();
    void FinalCloseStep();
    void Finish(bool closed);

    int Random(int below);
    QString ChooseFirmwareFile();

    const SoakOptions m_options;
    SoakStats& m_stats;
    std::mt19937_64 m_random;
    std::unique_ptr<CMainFrame> m_frame;
    platform::ScopedMessageBoxHook m_messageBoxes;
    platform::ScopedOpenFileHook m_openFiles;
    QStringList m_firmwareFiles;

    QTimer m_actionTimer;
    QTimer m_watchTimer;
    QTimer m_heartbeatTimer;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_passRunning;  // valid while a pass is seen running
    std::int64_t m_lastBeatMs = 0;
    std::int64_t m_maxGuiGapMs = 0;
    std::int64_t m_longestPassMs = 0;
    int m_windowsOpened = 0;

    enum class Phase { Driving, WaitingForPass, WaitingInPass, Done } m_phase = Phase::Driving;
    QElapsedTimer m_phaseTimer;
    int m_closeDelayMs = 0;

    // The GUI thread's last sign of life, watched from a thread of its own.
    std::atomic<std::int64_t> m_beatAtMs{0};
    std::atomic<bool> m_stopWatchdog{false};
    std::thread m_watchdog;
};
