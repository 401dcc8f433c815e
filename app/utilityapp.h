// The application: start-up in its fixed order (one copy per user, the main window, its
// placement, the management library) and the About command.
#pragma once

#include "app/instancedirectory.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

class CMainFrame;
class CSingleInstance;
namespace platform {
class TerminationSignals;
}

class CUtilityApp : public QApplication
{
    Q_OBJECT

public:
    // The main window's class name; it names the single-instance lock and socket.
    static constexpr const char* kMainWindowClassName = "OSTREL Velmora Utility Main Window Class";

    // Holds a start's close for so many milliseconds once it has begun (tests of what happens
    // meanwhile).
    static constexpr const char* kClosePauseVariable = "VELMORA_TEST_CLOSE_PAUSE_MS";

    // `instanceDirectory`: where the one-copy lock and socket live (ChooseInstanceDirectory).
    CUtilityApp(int& argc, char** argv, InstanceDirectory instanceDirectory);
    ~CUtilityApp() override;

    // True when the main window is up and the event loop should run; otherwise the process ends
    // with ExitCode() (0 for a start that handed over to the running copy, or for --help and
    // --version; 1 when it could not go on, after saying why).
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

    // About (57664): the About box, modal; its result is not used.
    void OnAppAbout();

private:
    enum class Arguments { Run, Done, Failed };

    Arguments ParseCommandLine();

    void WatchTerminationSignals();

    InstanceDirectory m_instanceDirectory;
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    // Declared after the frame, so it goes first: a late signal then no longer reaches the frame.
    std::unique_ptr<platform::TerminationSignals> m_terminationSignals;
    QElapsedTimer m_sinceStart;
    bool m_bQuitAfterFirstPass = false;
    int m_nExitCode = 0;
};

// The one-copy check as a start takes it: true when this is the first copy. A start that cannot
// go on says why in a message box and sets `exitCode` to 1; one that handed over to the running
// copy ends quietly with 0.
bool PassSingleInstanceCheck(CSingleInstance& instance, int& exitCode);
