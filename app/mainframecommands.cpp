// The main window's commands and the rules that enable and check them.
#include "app/mainframe.h"

#include "app/framesettings.h"
#include "app/helplocation.h"
#include "app/maintoolbar.h"
#include "firmware/firmwaredownloadthread.h"
#include "kavoapi.h"
#include "model/element.h"
#include "model/hbatreectrl.h"
#include "platform/dialogs.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QStatusBar>

#include <vector>

namespace {

bool DownloadRunning(const CElement* element)
{
    const CAdapterElement* adapter = element ? element->m_pAdapter : nullptr;
    return adapter && adapter->m_pDownloadThread && !adapter->m_pDownloadThread->HasFinished();
}

}  // namespace

void CMainFrame::ConnectCommands()
{
    const std::pair<unsigned, void (CMainFrame::*)()> handlers[] = {
        {ids::ID_VIEW_SORT_BY_HOST, &CMainFrame::OnSortByHost},
        {ids::ID_VIEW_SORT_BY_FABRIC, &CMainFrame::OnSortByFabric},
        {ids::ID_VIEW_LOCAL_ONLY, &CMainFrame::OnLocalOnly},
        {ids::ID_VIEW_REDISCOVER, &CMainFrame::OnRediscoverAdapters},
        {ids::ID_ADAPTER_RESET, &CMainFrame::OnResetAdapter},
        {ids::ID_HELP_CONTENTS, &CMainFrame::OnHelpContents},
    };
    for (const auto& [id, handler] : handlers)
        connect(Action(id), &QAction::triggered, this, handler);
    connect(Action(ids::ID_APP_EXIT), &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
    connect(Action(ids::ID_HELP_ABOUT), &QAction::triggered, this, [this] {
        if (m_aboutHandler)
            m_aboutHandler();
    });
    connect(Action(ids::ID_VIEW_TOOLBAR_BAR), &QAction::triggered, this, [this] {
        if (m_wndToolBar)
            m_wndToolBar->setVisible(!m_wndToolBar->isVisible());
        UpdateCommandUI();
    });
    connect(Action(ids::ID_VIEW_STATUS_BAR_BAR), &QAction::triggered, this, [this] {
        statusBar()->setVisible(!statusBar()->isVisible());
        UpdateCommandUI();
    });
}

void CMainFrame::SetAboutHandler(std::function<void()> handler)
{
    m_aboutHandler = std::move(handler);
    UpdateCommandUI();
}

bool CMainFrame::IsDiscovering() const
{
    return m_discovery && m_discovery->IsDiscovering();
}

CommandState CMainFrame::CurrentCommandState() const
{
    CommandState state;
    // A pass waiting for the library to start counts as running: it is as good as begun.
    state.discovering = IsDiscovering() || m_rediscoverPause.isActive() || m_bPassHeld;
    if (m_discovery) {
        state.sortByHost = m_discovery->Context().m_bSortByHost;
        state.localOnly = m_discovery->Context().m_bLocalOnly;
    }
    state.selectedKind = m_pCurrentElement ? m_pCurrentElement->m_nKind : 0;
    state.aboutAvailable = static_cast<bool>(m_aboutHandler);
    // Hidden with the window itself, a bar still counts as shown.
    state.toolBarVisible = m_wndToolBar && !m_wndToolBar->isHidden();
    state.statusBarVisible = !statusBar()->isHidden();
    return state;
}

void CMainFrame::UpdateCommandUI()
{
    const CommandState state = CurrentCommandState();
    for (const auto& [id, action] : m_actions) {
        action->setEnabled(IsCommandEnabled(id, state));
        if (const auto checked = CommandCheck(id, state))
            action->setChecked(*checked);
    }
}

bool CMainFrame::AnyDownloadRunning() const
{
    if (!m_pTreeCtrl)
        return false;
    // Downloads belong to adapters, which sit right under the groups: the targets and LUNs below
    // them, twenty items an adapter, need no look.
    const CHBATreeCtrl& tree = *m_pTreeCtrl;
    for (HTREEITEM group = tree.FirstChildItem(tree.RootItem()); group; group = tree.NextSiblingItem(group)) {
        for (HTREEITEM adapter = tree.FirstChildItem(group); adapter; adapter = tree.NextSiblingItem(adapter)) {
            if (DownloadRunning(tree.ItemElement(adapter)))
                return true;
        }
    }
    return false;
}

bool CMainFrame::RefuseWhileDownloading(const QString& caption, unsigned messageId)
{
    if (!AnyDownloadRunning())
        return false;
    platform::ShowMessageBox(this, {StringTable::Load(messageId), caption, QMessageBox::Information});
    return true;
}

void CMainFrame::OnSortByHost()
{
    if (!RefuseWhileDownloading(windowTitle(), ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY)) {
        Discovery().m_bSortByHost = true;
        Rediscover();
    }
    UpdateCommandUI();
}

void CMainFrame::OnSortByFabric()
{
    if (!RefuseWhileDownloading(windowTitle(), ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY)) {
        Discovery().m_bSortByHost = false;
        Rediscover();
    }
    UpdateCommandUI();
}

void CMainFrame::OnLocalOnly()
{
    if (!RefuseWhileDownloading(windowTitle(), ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY)) {
        Discovery().m_bLocalOnly = !Discovery().m_bLocalOnly;
        Rediscover();
    }
    UpdateCommandUI();
}

void CMainFrame::OnRediscoverAdapters()
{
    if (RefuseWhileDownloading(windowTitle(), ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY) || m_rediscoverPause.isActive())
        return;
    if (m_pTreeCtrl)
        m_pTreeCtrl->SelectItem(nullptr);
    // The pause runs on the event loop, not by stopping the window; the commands wait it out.
    m_rediscoverPause.start();
    UpdateCommandUI();
}

void CMainFrame::SetMessageText(const QString& text)
{
    statusBar()->clearMessage();
    m_pMessagePane->setText(text);
    m_pMessagePane->repaint();
}

void CMainFrame::OnResetAdapter()
{
    const CAdapterElement* adapter = m_pCurrentElement ? m_pCurrentElement->m_pAdapter : nullptr;
    if (!adapter || m_pCurrentElement->m_nKind != kindAdapter)
        return;
    const QString caption = QStringLiteral("Reset Adapter");
    if (DownloadRunning(adapter)) {
        platform::ShowMessageBox(this, {StringTable::Load(ids::IDS_DOWNLOAD_BLOCKS_RESET), caption,
                                        QMessageBox::Information});
        return;
    }
    SetMessageText(QStringLiteral("Reset in progress"));
    const KAVO_STATUS status = Kavo_ResetHBA(adapter->m_wwnPort, adapter->m_wwnPort);
    SetMessageText(StringTable::Load(ids::IDS_READY));
    if (status != KAVO_OK) {
        platform::ShowMessageBox(this, {QStringLiteral("Reset HBA Failed\n%1").arg(m_formatter.FormatStatus(status)),
                                        caption, QMessageBox::Critical});
    }
}

void CMainFrame::OnHelpContents()
{
    const QString page = FindHelpStartPage(framesettings::ReadVelmoraDir(), m_helpDirectories);
    if (!page.isEmpty() && m_urlOpener && m_urlOpener(QUrl::fromLocalFile(page)))
        return;
    // A help that is there but cannot be shown (a server without xdg-open) is not a missing one:
    // the user can still read it, given where it is.
    const QString text = page.isEmpty() ? StringTable::Load(ids::IDS_HELP_NOT_FOUND)
                                        : StringTable::Load(ids::IDS_HELP_NOT_OPENED).arg(QDir::toNativeSeparators(page));
    platform::ShowMessageBox(this, {text, QStringLiteral("Velmora Help"), QMessageBox::Critical});
}
