#include "app/utilityapp.h"

#include "app/about/aboutbox.h"
#include "app/framesettings.h"
#include "app/mainframe.h"
#include "app/singleinstance.h"
#include "kavoapi.h"
#include "platform/productversion.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>
#include <QTimer>

namespace {

const QString kQuitAfterFirstPass = QStringLiteral("quit-after-first-pass");

// Where Help/Introduction.htm may lie besides the installation directory of the settings: beside
// the program (the build tree) and in the installed share directory.
QStringList ProgramHelpDirectories()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.absolutePath() + QLatin1Char('/'),
            QDir::cleanPath(programDir.filePath(QStringLiteral("../share/velmora"))) + QLatin1Char('/')};
}

}  // namespace

CUtilityApp::CUtilityApp(int& argc, char** argv) : QApplication(argc, argv)
{
    m_sinceStart.start();
    setApplicationName(StringTable::Load(ids::IDS_APP_NAME));
    setOrganizationName(QStringLiteral("Ostrel"));
    setApplicationVersion(platform::productVersionText());
}

CUtilityApp::~CUtilityApp()
{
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
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << (parser.isSet(QStringLiteral("help")) ? parser.helpText()
                                                                     : applicationName() + QLatin1Char(' ') +
                                                                           applicationVersion() + QLatin1Char('\n'));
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

    m_instance = std::make_unique<CSingleInstance>(QString::fromLatin1(kMainWindowClassName));
    if (!m_instance->Check())
        return false;  // the other copy has been asked to show its window

    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->SetHelpDirectories(ProgramHelpDirectories());
    m_pMainFrame->SetAboutHandler([this] { OnAppAbout(); });
    if (!m_pMainFrame->Create()) {
        m_nExitCode = 1;
        return false;
    }
    connect(m_instance.get(), &CSingleInstance::activationRequested, m_pMainFrame.get(),
            &CMainFrame::ActivateFromAnotherStart);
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

    Kavo_InitLib();
    m_pMainFrame->LibraryStarted();
    if (m_bQuitAfterFirstPass) {
        connect(m_pMainFrame.get(), &CMainFrame::passEnded, this, [this, shownMs] {
            QTextStream(stdout) << "window shown after " << shownMs << " ms; first pass ended after "
                                << m_sinceStart.elapsed() << " ms\n";
            m_pMainFrame->close();
        }, Qt::SingleShotConnection);
    }
    return true;
}

void CUtilityApp::OnAppAbout()
{
    CAboutBox about(m_pMainFrame.get());
    about.exec();
}
