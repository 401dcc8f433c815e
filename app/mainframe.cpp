// The main window's construction: panes, toolbar, status bar, menus, and its placement.
#include "app/mainframe.h"

#include "app/eventfollower.h"
#include "app/framesettings.h"
#include "app/maintoolbar.h"
#include "model/hbatreectrl.h"
#include "resources/commandids.h"
#include "resources/menu.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>

#include <algorithm>
#include <limits>

namespace {

// The longest the toolbar normally lags behind a change of the pass flag.
constexpr int kCommandUpdateIntervalMs = 200;
constexpr QSize kToolBarButtonSize(32, 32);

}  // namespace

CMainFrame::CMainFrame() : m_timers([this](std::uint32_t id) { OnReselectTimer(id); })
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.svg")));
    m_urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_rediscoverPause.setSingleShot(true);
    m_rediscoverPause.setInterval(kRediscoverPauseMs);
    connect(&m_rediscoverPause, &QTimer::timeout, this, [this] {
        Rediscover();
        UpdateCommandUI();
    });
    m_passOverdue.setSingleShot(true);
    m_passOverdue.setInterval(kPassOverdueMs);
    connect(&m_passOverdue, &QTimer::timeout, this, &CMainFrame::OnPassOverdue);
    m_frameWatch.setInterval(kFrameWatchIntervalMs);
    connect(&m_frameWatch, &QTimer::timeout, this, &CMainFrame::OnFrameWatch);
    // The pass flag changes on the discovery threads; the commands follow it shortly after.
    m_commandUpdateTimer.setInterval(kCommandUpdateIntervalMs);
    connect(&m_commandUpdateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
}

// This body runs before the members and the child widgets are destroyed, so the tree and the pages
// still exist here. m_discovery is null when Create was not called or failed early.
CMainFrame::~CMainFrame()
{
    // The threads go before the tree they fill, and the pages before the elements they show.
    if (m_discovery)
        m_discovery->StopDiscoveryThreads();
    ReleaseCurrentElement();
}

bool CMainFrame::Create()
{
    CreateMenus();
    if (!CreateClient() || !CreateToolBar())
        return false;
    CreateStatusBar();
    // The local host is the one the library names, not this machine's name: a simulated SAN has
    // its own (see CAdapterRecordQueue::LocalHostName).
    m_discovery = std::make_unique<CDiscoveryController>(m_pTreeCtrl);
    m_discovery->SetReselectHandler([this] { ScheduleReselect(); });
    if (!StartDiscoveryThreads())
        return false;
    Rediscover();
    CenterOnScreen();
    UpdateCommandUI();
    m_commandUpdateTimer.start();
    return true;
}

bool CMainFrame::CreateClient()
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QString::number(ids::IDC_SPLITTER_FIRST_PANE));
    m_wndSplitter->setChildrenCollapsible(false);

    m_pTreeCtrl = new CHBATreeCtrl(m_wndSplitter);
    // 280 pixels show a whole adapter only at a small font: the default grows with the desktop's.
    // A saved width too narrow to show the adapters (a pane crushed on a small screen) is not
    // taken back.
    const auto defaultWidth = static_cast<std::uint32_t>(
        std::max<int>(framesettings::kDefaultTreePaneWidth, m_pTreeCtrl->WidthShowingAdapterText()));
    const std::uint32_t treeWidth = framesettings::ReadTreePaneWidth(
        defaultWidth, static_cast<std::uint32_t>(std::max(m_pTreeCtrl->NarrowestUsableWidth(), 0)));
    m_pTreeCtrl->m_bSelectOnExpand = false;
    m_pTabbedWnd = new CTabbedWnd(m_wndSplitter);
    m_pTabbedWnd->m_pFrame = this;
    m_wndSplitter->addWidget(m_pTreeCtrl);
    m_wndSplitter->addWidget(m_pTabbedWnd);
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    // No wider than the desktop: the splitter adds the widths up.
    const QScreen* desktop = screen();
    const int widest =
        desktop ? std::max(desktop->availableVirtualGeometry().width(), 1) : std::numeric_limits<int>::max();
    const int width = static_cast<int>(std::min<std::uint32_t>(treeWidth, static_cast<std::uint32_t>(widest)));
    m_wndSplitter->setSizes({width, kTabbedPaneWidth});
    m_nStartTreePaneWidth = width;
    setCentralWidget(m_wndSplitter);

    connect(m_pTreeCtrl, &CHBATreeCtrl::selectionChanging, this, &CMainFrame::OnTreeSelectionChanging);
    connect(m_pTreeCtrl, &CHBATreeCtrl::switchFocusRequested, this, [this] { SwitchFocus(m_pTreeCtrl); });
    return true;
}

bool CMainFrame::CreateToolBar()
{
    m_wndToolBar = new CMainToolBar(this);
    m_wndToolBar->setObjectName(QString::number(ids::ID_VIEW_TOOLBAR_BAR));
    m_wndToolBar->setWindowTitle(QStringLiteral("Toolbar"));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    // The lookup hands out the menu's own QAction objects, so enabling or checking one shows in
    // both places. It gives null for an id that no menu holds.
    if (!m_wndToolBar->LoadToolBar(ids::IDR_MAINFRAME, [this](unsigned id) { return Action(id); }))
        return false;
    m_wndToolBar->setIconSize(QSize(25, 25));
    for (QAction* action : m_wndToolBar->actions()) {
        // Separators have widgets too; they are skipped so that they stay narrow.
        if (QWidget* button = m_wndToolBar->widgetForAction(action); button && !action->isSeparator())
            button->setMinimumSize(kToolBarButtonSize);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    return true;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(ids::ID_VIEW_STATUS_BAR_BAR));
    // The message pane's idle text; prompts cover it while the pointer is on a command.
    m_pMessagePane = new QLabel(StringTable::Load(ids::IDS_READY), bar);
    // addWidget rather than addPermanentWidget, as only a normal widget is hidden by temporary
    // messages.
    bar->addWidget(m_pMessagePane, 1);
}

// Makes the one QAction of a command and files it under its id. The command's string holds the
// status prompt and, after a line break, the tooltip.
QAction* CMainFrame::CreateAction(unsigned commandId, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(commandId));
    action->setData(commandId);
    if (const auto prompt = StringTable::Find(commandId)) {
        const qsizetype lineBreak = prompt->indexOf(QLatin1Char('\n'));
        // Without a line break the index is -1, and left(-1) returns the whole string.
        action->setStatusTip(prompt->left(lineBreak));
        if (lineBreak >= 0)
            action->setToolTip(prompt->mid(lineBreak + 1));
    }
    // Asks whether there is an answer, not what it is: ID_VIEW_LOCAL_ONLY yields false by default
    // and still becomes checkable.
    if (CommandCheck(commandId, CommandState{}))
        action->setCheckable(true);
    // A second action with the same id would replace the first in this map, and Action would no
    // longer find the first.
    m_actions[commandId] = action;
    return action;
}

void CMainFrame::CreateMenus()
{
    for (const menus::MenuPopup& popup : menus::MainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(popup.text));
        // Refreshed on opening, so a menu does not show a state left from the last timer tick.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        for (const menus::MenuItem& item : popup.items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(CreateAction(item.id, QString::fromLatin1(item.text)));
        }
    }
    // Relies on the loop above having made this action. The application-wide context lets F1 work
    // in the program's other windows as well.
    Action(ids::ID_HELP_CONTENTS)->setShortcut(QKeySequence(Qt::Key_F1));
    Action(ids::ID_HELP_CONTENTS)->setShortcutContext(Qt::ApplicationShortcut);
    ConnectCommands();
}

QAction* CMainFrame::Action(unsigned commandId) const
{
    const auto found = m_actions.find(commandId);
    return found == m_actions.end() ? nullptr : found->second;
}

// Moves the focus to the other pane; any widget but the tree counts as being on the page side.
void CMainFrame::SwitchFocus(QWidget* from)
{
    if (from == m_pTreeCtrl) {
        if (m_pTabbedWnd)
            m_pTabbedWnd->setFocus(Qt::TabFocusReason);
    } else if (m_pTreeCtrl) {
        m_pTreeCtrl->setFocus(Qt::TabFocusReason);
    }
}

WindowPlacement CMainFrame::CurrentPlacement() const
{
    WindowPlacement placement;
    // The unmaximised rectangle is recorded even while the window is maximised, so that restoring
    // it later has a size to return to.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.SetNormalRect(normal);
    // Tested before maximised because a window minimised from that state carries both flags; the
    // other order would lose the minimised state.
    if (isMinimized()) {
        placement.showCmd = WindowPlacement::kShowMinimized;
        if (windowState() & Qt::WindowMaximized)
            placement.flags |= WindowPlacement::kRestoreToMaximized;
    } else if (isMaximized()) {
        placement.showCmd = WindowPlacement::kShowMaximized;
    }
    return placement;
}

namespace {

QList<QRect> AvailableAreas()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return screens;
}

}  // namespace

QMargins CMainFrame::FrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void CMainFrame::FitToScreen(const QMargins& frame)
{
    if (isMaximized() || isMinimized() || isFullScreen())
        return;
    const std::optional<QRect> fitted = BringOntoScreen(geometry(), AvailableAreas(), frame);
    if (fitted && *fitted != geometry())
        setGeometry(*fitted);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_bTreePaneFitted) {
        m_bTreePaneFitted = true;
        FitTreePaneToScreen();
    }
    // The window manager frames the window a little after it is shown, and says nothing when it
    // has: watch for the frame, then bring the window, title bar included, onto the screen.
    m_nFrameWatchTicks = 0;
    m_frameWatch.start();
}

void CMainFrame::FitTreePaneToScreen()
{
    // A saved width from a larger screen would leave the pages no room on this one, even with the
    // window maximised: the pane takes what the pages leave it here.
    const QScreen* shownOn = screen();
    if (!shownOn || !m_wndSplitter || !m_pTabbedWnd)
        return;
    const int room = shownOn->availableGeometry().width() - m_pTabbedWnd->minimumSizeHint().width() -
                     m_wndSplitter->handleWidth();
    const QList<int> sizes = m_wndSplitter->sizes();
    if (sizes.size() != 2 || room <= 0 || m_nStartTreePaneWidth <= room)
        return;
    m_wndSplitter->setSizes({room, std::max(sizes.value(0) + sizes.value(1) - room, 0)});
}

void CMainFrame::OnFrameWatch()
{
    const QMargins frame = FrameMargins();
    if (frame.isNull() && ++m_nFrameWatchTicks < kFrameWatchTicks)
        return;
    m_frameWatch.stop();
    FitToScreen(frame);
}

void CMainFrame::ApplyPlacement(const WindowPlacement& placement)
{
    const std::optional<QRect> normal = BringOntoScreen(placement.NormalRect(), AvailableAreas(), FrameMargins());
    if (!normal) {
        CenterOnScreen();  // nothing to measure the record against: as if there were none
        return;
    }
    setGeometry(*normal);
    // A window closed while minimised comes back restored: as it was before it was minimised.
    const bool maximized = placement.showCmd == WindowPlacement::kShowMaximized ||
                           (placement.showCmd == WindowPlacement::kShowMinimized &&
                            (placement.flags & WindowPlacement::kRestoreToMaximized));
    setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void CMainFrame::CenterOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // 960 pixels leave the adapter pages what they need beside a 280-pixel tree pane; a wider
    // tree pane (a larger font, or the user's) widens the window rather than squeezing the pane.
    const int treeGrowth = std::clamp(m_nStartTreePaneWidth - static_cast<int>(framesettings::kDefaultTreePaneWidth), 0,
                                      available.width());
    const int width = 960 + treeGrowth;
    QRect frame(QPoint(0, 0), QSize(width, 640).boundedTo(available.size()));
    frame.moveCenter(available.center());
    setGeometry(frame);
}

void CMainFrame::ActivateFromAnotherStart()
{
    // Restored even from maximised, as the other start asks.
    if (isMinimized() || isMaximized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    // An open modal dialog blocks this window, so it must come up last, above it, to take the
    // user's input.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
