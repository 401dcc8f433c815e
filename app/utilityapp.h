// The application: start-up in its fixed order (one copy per user, the main window, its
// placement, the management library) and the About command.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

class CMainFrame;
class CSingleInstance;

class CUtilityApp : public QApplication
{
    Q_OBJECT

public:
    // The main window's class name; it names the single-instance lock and socket.
    static constexpr const char* kMainWindowClassName = "OSTREL Velmora Utility Main Window Class";

    CUtilityApp(int& argc, char** argv);
    ~CUtilityApp() override;

    // True when the main window is up and the event loop should run; otherwise the process ends
    // with ExitCode() (0 for a second copy, or for --help and --version).
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

    // About (57664): the About box, modal; its result is not used.
    void OnAppAbout();

private:
    enum class Arguments { Run, Done, Failed };

    Arguments ParseCommandLine();

    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    QElapsedTimer m_sinceStart;
    bool m_bQuitAfterFirstPass = false;
    int m_nExitCode = 0;
};
