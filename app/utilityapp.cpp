#include "app/utilityapp.h"

#include "app/about/aboutbox.h"
#include "app/framesettings.h"
#include "app/mainframe.h"
#include "app/singleinstance.h"
#include "platform/dialogs.h"
#include "platform/productversion.h"
#include "platform/terminationsignals.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

const QString kQuitAfterFirstPass = QStringLiteral("quit-after-first-pass");
constexpr int kLongestClosePauseMs = 60000;

int ClosePauseFromEnvironment()
{
    bool ok = false;
    const int pause = qEnvironmentVariableIntValue(CUtilityApp::kClosePauseVariable, &ok);
    return ok ? std::clamp(pause, 0, kLongestClosePauseMs) : 0;
}

// Where Help/Introduction.htm may lie besides the installation directory of the settings: beside
// the program (the build tree) and in the installed share directory.
QStringList ProgramHelpDirectories()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.absolutePath() + QLatin1Char('/'),
            QDir::cleanPath(programDir.filePath(QStringLiteral("../share/velmora"))) + QLatin1Char('/')};
}

}  // namespace

bool PassSingleInstanceCheck(CSingleInstance& instance, int& exitCode)
{
    const CSingleInstance::Outcome outcome = instance.Check();
    switch (outcome) {
    case CSingleInstance::Outcome::First:
        return true;
    case CSingleInstance::Outcome::HandedOver:
        exitCode = 0;
        return false;
    case CSingleInstance::Outcome::NotAnswering:
    case CSingleInstance::Outcome::UnusableFolder:
        break;
    }
    const QMessageBox::Icon icon =
        outcome == CSingleInstance::Outcome::NotAnswering ? QMessageBox::Warning : QMessageBox::Critical;
    platform::ShowMessageBox(nullptr, {instance.Message(outcome), StringTable::Load(ids::IDS_PROGRAM_TITLE), icon});
    exitCode = 1;
    return false;
}

CUtilityApp::CUtilityApp(int& argc, char** argv, InstanceDirectory instanceDirectory)
    : QApplication(argc, argv), m_instanceDirectory(std::move(instanceDirectory))
{
    m_sinceStart.start();
    setApplicationName(StringTable::Load(ids::IDS_APP_NAME));
    setOrganizationName(QStringLiteral("Ostrel"));
    setApplicationVersion(platform::productVersionText());
    // The installed desktop file's name: the desktop takes the window's icon and name from it.
    setDesktopFileName(QStringLiteral("example.ostrel.Velmora"));
}

CUtilityApp::~CUtilityApp()
{
    m_terminationSignals.reset();
    m_pMainFrame.reset();
}

CUtilityApp::Arguments CUtilityApp::ParseCommandLine()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fibre Channel host bus adapter management"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kQuitAfterFirstPass,
                      QStringLiteral("Close the window once the first discovery pass has ended, printing how "
                                     "long the start took (for tests and measurements).")});
    if (!parser.parse(arguments()) || !parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << (parser.errorText().isEmpty() ? QStringLiteral("The program opens no documents.")
                                                             : parser.errorText())
                            << '\n';
        m_nExitCode = 2;
        return Arguments::Failed;
    }
    // --help-all comes with the help option; without this it would start an invisible window.
    const bool asksForHelp = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (asksForHelp || parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << (asksForHelp ? parser.helpText()
                                            : applicationName() + QLatin1Char(' ') + applicationVersion() + QLatin1Char('\n'));
        return Arguments::Done;
    }
    m_bQuitAfterFirstPass = parser.isSet(kQuitAfterFirstPass);
    return Arguments::Run;
}

bool CUtilityApp::InitInstance()
{
    // Read before anything else, so that --help never reaches a running copy.
    if (const Arguments arguments = ParseCommandLine(); arguments != Arguments::Run)
        return false;

    m_instance = std::make_unique<CSingleInstance>(QString::fromLatin1(kMainWindowClassName), m_instanceDirectory);
    if (!PassSingleInstanceCheck(*m_instance, m_nExitCode))
        return false;

    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->SetHelpDirectories(ProgramHelpDirectories());
    m_pMainFrame->SetAboutHandler([this] { OnAppAbout(); });
    if (!m_pMainFrame->Create()) {
        m_nExitCode = 1;
        return false;
    }
    connect(m_instance.get(), &CSingleInstance::activationRequested, m_pMainFrame.get(),
            &CMainFrame::ActivateFromAnotherStart);
    // A start during the close must not hand over to a window that is going away.
    connect(m_pMainFrame.get(), &CMainFrame::closing, m_instance.get(), &CSingleInstance::StopListening);
    m_pMainFrame->SetClosePauseMs(ClosePauseFromEnvironment());
    // Before the socket shows up, so that whoever sees the program up may also ask it to close.
    WatchTerminationSignals();
    m_instance->Listen();

    if (const auto placement = framesettings::ReadWindowPlacement())
        m_pMainFrame->ApplyPlacement(*placement);
    else
        m_pMainFrame->CenterOnScreen();
    m_pMainFrame->setWindowTitle(StringTable::Load(ids::IDS_PROGRAM_TITLE));
    m_pMainFrame->show();
    m_pMainFrame->raise();
    m_pMainFrame->activateWindow();
    const qint64 shownMs = m_sinceStart.elapsed();

    // The first pass waits for the library, the window does not.
    m_pMainFrame->StartLibrary();
    if (m_bQuitAfterFirstPass) {
        connect(m_pMainFrame.get(), &CMainFrame::passEnded, this, [this, shownMs] {
            QTextStream(stdout) << "window shown after " << shownMs << " ms; first pass ended after "
                                << m_sinceStart.elapsed() << " ms\n";
            m_pMainFrame->close();
        }, Qt::SingleShotConnection);
    }
    return true;
}

void CUtilityApp::WatchTerminationSignals()
{
    m_terminationSignals = std::make_unique<platform::TerminationSignals>();
    connect(m_terminationSignals.get(), &platform::TerminationSignals::terminationRequested, m_pMainFrame.get(),
            &CMainFrame::CloseOnRequest);
}

void CUtilityApp::OnAppAbout()
{
    CAboutBox about(m_pMainFrame.get());
    about.exec();
}
