#include "soakdriver.h"

#include "firmware/firmwaredownloadthread.h"
#include "firmware/firmwarepage.h"
#include "kavoapi.h"
#include "model/element.h"
#include "model/hbatreectrl.h"
#include "pages/tabpage.h"
#include "platform/dataexchange.h"
#include "resources/commandids.h"
#include "resources/controlids.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWatchPeriodMs = 100;
constexpr int kHeartbeatPeriodMs = 100;
constexpr int kLongestActionGapMs = 250;
// How long the final close may wait for a download to end or a pass to start.
constexpr int kFinalWaitMs = 180000;
// ShutDown's bounded waits (two threads of 1000 ms, then the library's threads) and slack for
// a sanitizer build: a close that takes longer than this has hung.
constexpr int kLongestCloseMs = 30000;
constexpr int kReopenOneIn = 1500;

// A button of the Firmware page shown in the frame.
QPushButton* FirmwareButton(const CMainFrame& frame, int controlId)
{
    return frame.m_pTabbedWnd->findChild<QPushButton*>(platform::ControlObjectName(controlId));
}

CAdapterElement* CurrentAdapter(const CMainFrame& frame)
{
    CElement* element = frame.CurrentElement();
    if (!element || element->m_nKind != kindAdapter)
        return nullptr;
    return element->m_pAdapter;
}

bool DownloadRunning(const CAdapterElement* adapter)
{
    return adapter && adapter->m_pDownloadThread && !adapter->m_pDownloadThread->HasFinished();
}

}  // namespace

SoakDriver::SoakDriver(const SoakOptions& options, SoakStats& stats)
    : m_options(options),
      m_stats(stats),
      m_random(options.seed),
      m_messageBoxes([this](const platform::MessageBoxRequest& request) {
          m_stats.CountMessageBox(request.caption, request.text);
          return QMessageBox::Ok;
      }),
      m_openFiles([this](const platform::OpenFileRequest&) { return ChooseFirmwareFile(); })
{
    const QDir firmware(options.firmwareDir);
    for (const QString& name : firmware.entryList(QDir::Files, QDir::Name))
        m_firmwareFiles << firmware.absoluteFilePath(name);
    m_actionTimer.setSingleShot(true);
    connect(&m_actionTimer, &QTimer::timeout, this, &SoakDriver::OnActionTick);
    connect(&m_watchTimer, &QTimer::timeout, this, &SoakDriver::OnWatchTick);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &SoakDriver::OnHeartbeat);
}

SoakDriver::~SoakDriver()
{
    m_stopWatchdog = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void SoakDriver::Start()
{
    m_sinceStart.start();
    m_stats.Note(QStringLiteral("firmware_files"), QString::number(m_firmwareFiles.size()));
    m_beatAtMs = 0;
    // A GUI thread stuck for good (a dead lock, a call that never returns) cannot report it itself.
    m_watchdog = std::thread([this, start = std::chrono::steady_clock::now()] {
        while (!m_stopWatchdog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto nowMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (nowMs - m_beatAtMs.load() > m_options.hungSeconds * 1000LL) {
                std::fprintf(stdout, "SOAK check_failed gui_thread_hung_for_%d_s\nSOAK result failed\n",
                             m_options.hungSeconds);
                std::fflush(stdout);
                std::_Exit(3);
            }
        }
    });
    OpenWindow();
    m_heartbeatTimer.start(kHeartbeatPeriodMs);
    m_watchTimer.start(kWatchPeriodMs);
    m_actionTimer.start(Random(kLongestActionGapMs));
    m_stats.SampleMemoryNow(0);
}

void SoakDriver::OpenWindow()
{
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetUrlOpener([](const QUrl&) { return true; });
    if (!m_frame->Create()) {
        m_stats.Fail(QStringLiteral("window_not_created"));
        QCoreApplication::exit(1);
        return;
    }
    m_frame->setWindowTitle(StringTable::Load(ids::IDS_PROGRAM_TITLE));
    if (m_options.show)
        m_frame->show();
    connect(m_frame.get(), &CMainFrame::passEnded, this, &SoakDriver::OnPassEnded);
    // The order of the program's start: the window and its threads, then the library.
    Kavo_InitLib();
    m_frame->LibraryStarted();
    ++m_windowsOpened;
    m_passRunning.invalidate();
}

bool SoakDriver::CloseWindow()
{
    QElapsedTimer closing;
    closing.start();
    if (!m_frame->close())
        return false;
    const qint64 closeMs = closing.elapsed();
    if (closeMs > kLongestCloseMs)
        m_stats.Fail(QStringLiteral("close_took_%1_ms").arg(closeMs));
    if (m_frame->m_pTreeCtrl || m_frame->m_pTabbedWnd || m_frame->m_pCurrentElement)
        m_stats.Fail(QStringLiteral("window_parts_left_after_close"));
    m_frame.reset();
    return true;
}

void SoakDriver::ReopenWindow(const QString& why)
{
    const bool midPass = m_frame->IsDiscovering();
    if (!CloseWindow()) {
        m_stats.CountAction(QStringLiteral("close_refused_") + why);
        return;
    }
    m_stats.CountAction(QStringLiteral("close_reopen_") + why + (midPass ? QStringLiteral("_mid_pass") : QString()));
    OpenWindow();
}

void SoakDriver::OnPassEnded()
{
    m_stats.CountPass();
    if (m_passRunning.isValid())
        m_longestPassMs = std::max<std::int64_t>(m_longestPassMs, m_passRunning.elapsed());
    m_passRunning.invalidate();
    if (m_stats.Passes() % m_options.rssEveryPasses == 0)
        m_stats.SampleMemoryNow(m_sinceStart.elapsed() / 1000);
    if (m_phase == Phase::Driving)
        StartPassLoop();
}

// The next pass at once: mostly Rediscover Adapters, sometimes by switching the grouping or the
// local-only view (each of which rediscovers), and local-only never for long.
void SoakDriver::StartPassLoop()
{
    if (m_frame->Discovery().m_bLocalOnly) {
        Command(QStringLiteral("local_only"), ids::ID_VIEW_LOCAL_ONLY);
        return;
    }
    const int pick = Random(100);
    if (pick < 8)
        Command(QStringLiteral("sort_by_fabric"), ids::ID_VIEW_SORT_BY_FABRIC);
    else if (pick < 16)
        Command(QStringLiteral("sort_by_host"), ids::ID_VIEW_SORT_BY_HOST);
    else if (pick < 20)
        Command(QStringLiteral("local_only"), ids::ID_VIEW_LOCAL_ONLY);
    else
        Command(QStringLiteral("rediscover"), ids::ID_VIEW_REDISCOVER);
}

bool SoakDriver::Command(const QString& kind, unsigned commandId)
{
    m_frame->UpdateCommandUI();
    QAction* action = m_frame->Action(commandId);
    if (!action || !action->isEnabled()) {
        m_stats.CountAction(QStringLiteral("disabled.") + kind);
        return false;
    }
    m_stats.CountAction(kind);
    action->trigger();
    return true;
}

void SoakDriver::OnActionTick()
{
    if (m_phase != Phase::Driving)
        return;
    const int pick = Random(1000);
    if (pick < 350)
        SelectRandomItem();
    else if (pick < 600)
        ChangeTab();
    else if (pick < 680)
        Command(QStringLiteral("reset_adapter"), ids::ID_ADAPTER_RESET);
    else if (pick < 780)
        Browse();
    else if (pick < 880)
        Download();
    else if (pick < 910)
        Command(QStringLiteral("sort_by_fabric"), ids::ID_VIEW_SORT_BY_FABRIC);
    else if (pick < 940)
        Command(QStringLiteral("sort_by_host"), ids::ID_VIEW_SORT_BY_HOST);
    else if (pick < 960)
        Command(QStringLiteral("local_only"), ids::ID_VIEW_LOCAL_ONLY);
    else
        Command(QStringLiteral("rediscover"), ids::ID_VIEW_REDISCOVER);
    // Now and then (every few minutes) the window is closed wherever it is and opened again.
    if (Random(kReopenOneIn) == 0)
        ReopenWindow(QStringLiteral("random"));
    m_actionTimer.start(Random(kLongestActionGapMs));
}

// A random walk down from the root: each level picks a child, stopping on the way now and then.
void SoakDriver::SelectRandomItem()
{
    CHBATreeCtrl* tree = m_frame->m_pTreeCtrl;
    HTREEITEM item = tree ? tree->RootItem() : nullptr;
    if (!item) {
        m_stats.CountAction(QStringLiteral("disabled.select"));
        return;
    }
    while (Random(4) != 0) {
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = tree->FirstChildItem(item); child; child = tree->NextSiblingItem(child))
            children.push_back(child);
        if (children.empty())
            break;
        item = children[static_cast<std::size_t>(Random(static_cast<int>(children.size())))];
    }
    m_stats.CountAction(QStringLiteral("select"));
    tree->SelectItem(item);
}

void SoakDriver::ChangeTab()
{
    CTabbedWnd* pages = m_frame->m_pTabbedWnd;
    if (!pages || pages->PageCount() < 2) {
        m_stats.CountAction(QStringLiteral("disabled.tab"));
        return;
    }
    m_stats.CountAction(QStringLiteral("tab"));
    pages->SelectPage(Random(pages->PageCount()));
}

// Brings the selected adapter's Firmware page to the front; false when no adapter is selected.
bool SoakDriver::ShowFirmwarePage()
{
    CAdapterElement* adapter = CurrentAdapter(*m_frame);
    if (!adapter || !m_frame->m_pTabbedWnd)
        return false;
    if (!adapter->m_pFirmwarePage)
        return false;
    for (int i = 0; i < m_frame->m_pTabbedWnd->PageCount(); ++i) {
        if (m_frame->m_pTabbedWnd->Page(i) == adapter->m_pFirmwarePage) {
            m_frame->m_pTabbedWnd->SelectPage(i);
            return true;
        }
    }
    return false;
}

void SoakDriver::Browse()
{
    QPushButton* button = ShowFirmwarePage() ? FirmwareButton(*m_frame, ids::IDC_FIRMWARE_BROWSE) : nullptr;
    if (!button || !button->isEnabled()) {
        m_stats.CountAction(QStringLiteral("disabled.browse"));
        return;
    }
    m_stats.CountAction(QStringLiteral("browse"));
    button->click();
    // A user who picked an image mostly goes on to download it.
    if (Random(2) == 0)
        Download();
}

void SoakDriver::Download()
{
    QPushButton* button = ShowFirmwarePage() ? FirmwareButton(*m_frame, ids::IDC_FIRMWARE_DOWNLOAD) : nullptr;
    if (!button || !button->isEnabled()) {
        m_stats.CountAction(QStringLiteral("disabled.download"));
        return;
    }
    m_stats.CountAction(QStringLiteral("download"));
    button->click();
    if (DownloadRunning(CurrentAdapter(*m_frame)) && Random(10) < 7)
        QTimer::singleShot(Random(1500), this, &SoakDriver::Interrupt);
}

// What the program allows against a running download: it refuses to rediscover, regroup, reset
// that adapter or close with a message, and lets the page go when the selection moves.
void SoakDriver::Interrupt()
{
    if (m_phase != Phase::Driving || !m_frame)
        return;
    switch (Random(6)) {
    case 0: Command(QStringLiteral("interrupt.rediscover"), ids::ID_VIEW_REDISCOVER); break;
    case 1: Command(QStringLiteral("interrupt.sort_by_fabric"), ids::ID_VIEW_SORT_BY_FABRIC); break;
    case 2: Command(QStringLiteral("interrupt.local_only"), ids::ID_VIEW_LOCAL_ONLY); break;
    case 3: Command(QStringLiteral("interrupt.reset_adapter"), ids::ID_ADAPTER_RESET); break;
    case 4: SelectRandomItem(); break;
    default: ReopenWindow(QStringLiteral("interrupt")); break;
    }
}

void SoakDriver::OnHeartbeat()
{
    const std::int64_t now = m_sinceStart.elapsed();
    if (m_lastBeatMs)
        m_maxGuiGapMs = std::max(m_maxGuiGapMs, now - m_lastBeatMs);
    m_lastBeatMs = now;
    m_beatAtMs = now;
}

void SoakDriver::OnWatchTick()
{
    if (m_phase == Phase::Done || !m_frame)
        return;
    if (m_frame->IsDiscovering()) {
        if (!m_passRunning.isValid())
            m_passRunning.start();
    }
    if (m_phase != Phase::Driving) {
        FinalCloseStep();
        return;
    }
    if (m_sinceStart.elapsed() >= m_options.seconds * 1000LL) {
        BeginFinalClose();
        return;
    }
    if (m_passRunning.isValid() && m_passRunning.elapsed() > m_options.stallSeconds * 1000LL) {
        ReopenWindow(QStringLiteral("stalled_pass"));
        return;
    }
    // Keep the passes coming when a command was refused (a download running) or disabled.
    m_frame->UpdateCommandUI();
    if (!m_frame->IsDiscovering() && m_frame->Action(ids::ID_VIEW_REDISCOVER)->isEnabled())
        StartPassLoop();
}

void SoakDriver::BeginFinalClose()
{
    m_actionTimer.stop();
    m_phase = Phase::WaitingForPass;
    m_phaseTimer.start();
    m_closeDelayMs = 200 + Random(2000);
}

// Waits for downloads to end and a pass to start, lets the pass run a random while, then closes.
void SoakDriver::FinalCloseStep()
{
    if (m_phaseTimer.elapsed() > kFinalWaitMs) {
        m_stats.Fail(QStringLiteral("no_pass_to_close_in"));
        Finish(CloseWindow());
        return;
    }
    if (m_frame->AnyDownloadRunning())
        return;
    if (m_phase == Phase::WaitingForPass) {
        if (!m_frame->IsDiscovering()) {
            m_frame->UpdateCommandUI();
            if (m_frame->Action(ids::ID_VIEW_REDISCOVER)->isEnabled())
                m_frame->Action(ids::ID_VIEW_REDISCOVER)->trigger();
            return;
        }
        m_phase = Phase::WaitingInPass;
        m_phaseTimer.start();
        return;
    }
    if (!m_frame->IsDiscovering()) {
        // The pass ended before the chosen moment: close in the next one, sooner.
        m_closeDelayMs /= 2;
        m_phase = Phase::WaitingForPass;
        return;
    }
    if (m_phaseTimer.elapsed() < m_closeDelayMs)
        return;
    const bool midPass = m_frame->IsDiscovering();
    QElapsedTimer closing;
    closing.start();
    const bool closed = CloseWindow();
    m_stats.Note(QStringLiteral("final_close"), QStringLiteral("closed=%1 mid_pass=%2 after_ms_into_pass=%3 close_ms=%4")
                                                    .arg(closed)
                                                    .arg(midPass)
                                                    .arg(m_closeDelayMs)
                                                    .arg(closing.elapsed()));
    if (!closed)
        m_stats.Fail(QStringLiteral("window_refused_final_close"));
    Finish(closed);
}

void SoakDriver::Finish(bool closed)
{
    m_phase = Phase::Done;
    m_watchTimer.stop();
    if (!closed) {
        m_stats.Fail(QStringLiteral("window_did_not_close"));
        std::fprintf(stdout, "SOAK result failed\n");
        std::fflush(stdout);
        std::_Exit(2);  // the window and its threads cannot be torn down cleanly
    }
    // Whatever a late thread would still post lands now, with no window to land on.
    QTimer::singleShot(1000, this, [this] {
        m_heartbeatTimer.stop();
        m_stats.SampleMemoryNow(m_sinceStart.elapsed() / 1000);
        m_stats.Note(QStringLiteral("windows_opened"), QString::number(m_windowsOpened));
        m_stats.Note(QStringLiteral("max_gui_gap_ms"), QString::number(m_maxGuiGapMs));
        m_stats.Note(QStringLiteral("longest_pass_ms"), QString::number(m_longestPassMs));
        m_stats.Note(QStringLiteral("seconds"), QString::number(m_sinceStart.elapsed() / 1000));
        QCoreApplication::exit(ExitCode());
    });
}

int SoakDriver::Random(int below)
{
    if (below <= 1)
        return 0;
    return std::uniform_int_distribution<int>(0, below - 1)(m_random);
}

// Mostly good images, some bad ones (the samples include them), now and then a cancel or a file
// that is not there.
QString SoakDriver::ChooseFirmwareFile()
{
    const int pick = Random(20);
    if (pick == 0 || m_firmwareFiles.isEmpty())
        return {};
    if (pick == 1)
        return QDir::tempPath() + QStringLiteral("/velmora-soak-no-such-image.awc");
    // Half the time an image every adapter of the soak SAN takes, so that downloads do run.
    if (pick < 12) {
        for (const QString& path : m_firmwareFiles) {
            if (path.endsWith(QLatin1StringView("/kv-all-2.20A1.all")))
                return path;
        }
    }
    return m_firmwareFiles.at(Random(static_cast<int>(m_firmwareFiles.size())));
}
