// Discovery passes of the main window: starting and stopping the threads, asking for a pass, the
// re-selection when a pass ends, and the shutdown on close.
#include "app/mainframe.h"

#include "app/framesettings.h"
#include "app/sansource.h"
#include "kavoapi.h"
#include "model/element.h"
#include "model/hbatreectrl.h"
#include "platform/dialogs.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Lets a dismissed dialog's loop end before the close is tried again.
constexpr int kDialogDismissPauseMs = 50;

}  // namespace

bool CMainFrame::StartDiscoveryThreads()
{
    return m_discovery && m_discovery->StartDiscoveryThreads();
}

bool CMainFrame::Rediscover()
{
    // From the request on: a library still starting counts, as its pass waits for it.
    m_passOverdue.start();
    RemovePages();
    if (m_pTabbedWnd)
        m_pTabbedWnd->SelectPage(0);
    // A pass before the library has started would find nothing.
    if (!m_bLibraryStarted)
        m_bPassHeld = true;
    else if (m_discovery)
        m_discovery->Rediscover();
    return true;
}

void CMainFrame::StartLibrary()
{
    if (m_libraryStart)
        return;
    m_libraryStart = std::make_unique<CLibraryStart>([this](KAVO_STATUS status) { LibraryStarted(status); });
    m_libraryStart->Begin();
}

void CMainFrame::LibraryStarted(KAVO_STATUS status)
{
    m_bLibraryStarted = true;
    // A refused topology file still gives a library, one with an empty SAN: the window says why
    // at once and again when the pass ends, not "Ready".
    m_strStartProblem = status == KAVO_OK ? QString() : LibraryStartProblem(status);
    if (!m_strStartProblem.isEmpty())
        SetMessageText(m_strStartProblem);
    // What the library serves names the window; why it serves no adapter of this host is kept
    // for the status bar of a pass that finds none.
    KavoSanSource source{};
    const bool known = Kavo_GetSanSource(&source) == KAVO_OK;
    setWindowTitle(FrameTitle(known ? SanSourceDocumentName(source) : QString(), StringTable::Load(ids::IDS_PROGRAM_TITLE)));
    m_strNoLocalAdapters = known ? SanSourceNoLocalAdapters(source) : QString();
    StartEventFollower();
    if (m_bPassHeld && m_discovery) {
        m_bPassHeld = false;
        m_discovery->Rediscover();
    }
    UpdateCommandUI();
}

void CMainFrame::OnPassOverdue()
{
    SetMessageText(PassOverdueMessage(m_passOverdue.interval()));
}

void CMainFrame::StopDiscoveryThreads()
{
    if (m_discovery)
        m_discovery->StopDiscoveryThreads();
}

void CMainFrame::ScheduleReselect()
{
    m_timers.SetTimer(kReselectTimerId, kReselectPeriodMs);
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == kScheduleReselectEvent) {
        ScheduleReselect();
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::OnReselectTimer(std::uint32_t timerId)
{
    m_timers.KillTimer(timerId);
    m_passOverdue.stop();
    if (!m_pTreeCtrl)
        return;
    CHBATreeCtrl& tree = *m_pTreeCtrl;
    tree.SetRedraw(false);
    const HTREEITEM firstVisible = tree.FirstVisibleItem();
    const HTREEITEM caret = tree.CaretItem();
    tree.SelectItem(nullptr);
    const HTREEITEM root = tree.RootItem();
    tree.SelectItem(root);
    tree.ScrollToTop(root);
    if (Discovery().m_bUserSelected) {
        tree.SelectItem(caret);
        tree.EnsureVisible(caret);
    } else {
        tree.ScrollToTop(firstVisible);
    }
    tree.SetRedraw(true);
    // An empty tree says why, where the library knows.
    const auto* counts = dynamic_cast<const CRootElement*>(tree.ItemElement(root));
    if (m_pMessagePane) {
        m_pMessagePane->setText(PassEndMessage(counts ? counts->m_nAdapters : 0, m_strNoLocalAdapters,
                                               StringTable::Load(ids::IDS_READY), m_strStartProblem));
    }
    ++m_nPassesEnded;
    UpdateCommandUI();
    emit passEnded();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_bClosed) {
        event->accept();
        return;
    }
    // Closing would release the adapter element under its download and cut the download short.
    if (AnyDownloadRunning()) {
        platform::ShowMessageBox(this, {StringTable::Load(ids::IDS_DOWNLOAD_BLOCKS_EXIT), windowTitle(),
                                        QMessageBox::Information});
        event->ignore();
        return;
    }
    ShutDown();
    event->accept();
}

void CMainFrame::CloseOnRequest()
{
    // Closing inside a dialog's own loop would take the window from under the code that opened
    // the dialog: the dialog goes first, as if the user had dismissed it, and the close follows.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        if (auto* modal = qobject_cast<QDialog*>(dialog))
            modal->reject();
        else
            dialog->close();
        QTimer::singleShot(kDialogDismissPauseMs, this, &CMainFrame::CloseOnRequest);
        return;
    }
    close();
}

void CMainFrame::ShutDown()
{
    m_bClosed = true;
    // A library still starting is not waited for: its SAN will not be served.
    if (m_libraryStart)
        m_libraryStart->Abandon();
    emit closing();
    if (m_nClosePauseMs > 0) {
        std::fprintf(stderr, "Velmora Utility: closing, held for %d ms\n", m_nClosePauseMs);
        QThread::msleep(static_cast<unsigned long>(m_nClosePauseMs));
    }
    m_commandUpdateTimer.stop();
    m_rediscoverPause.stop();
    m_passOverdue.stop();
    // What the settings keep is noted while the window is still up; the window then goes at
    // once, and the rest (threads, a big tree, the library) goes behind it.
    const int treePaneWidth = m_pTreeCtrl ? m_pTreeCtrl->width() : 0;
    const WindowPlacement placement = CurrentPlacement();
    hide();
    StopDiscoveryThreads();
    DetachEventFollower();
    if (m_pTreeCtrl) {
        // Notes the tab in use and lets the pages go before the elements go with the tree.
        m_pTreeCtrl->SelectItem(nullptr);
        ReleaseCurrentElement();
        delete m_pTreeCtrl;
        m_pTreeCtrl = nullptr;
    }
    delete m_pTabbedWnd;
    m_pTabbedWnd = nullptr;
    m_pCurrentElement = nullptr;
    framesettings::WriteFrameLayout(placement, static_cast<std::uint32_t>(std::max(treePaneWidth, 0)));
    Kavo_ExitLib();
    EndEventFollower();  // its reader ends now that the library has let it go
    // A thread that was inside the library when asked to stop ends once the library lets it go.
    if (m_discovery)
        m_discovery->WaitForThreadsToEnd(kThreadEndWaitMs);
}
