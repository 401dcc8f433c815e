// The program's main window: the menu, the toolbar, the status bar and a splitter with the element
// tree on the left and the page container on the right. It turns a tree selection into the pages
// of the selected element, carries the commands (grouping, local adapters only, rediscovery, adapter
// reset, help), runs the discovery passes that fill the tree and does the shutdown work on close.
#pragma once

#include "app/commandrules.h"
#include "app/librarystart.h"
#include "app/tabbedwnd.h"
#include "app/windowplacement.h"
#include "discovery/discoverycontroller.h"
#include "model/treeitem.h"
#include "model/valueformatter.h"
#include "platform/windowtimers.h"

#include <QEvent>
#include <QMargins>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CEventFollower;
class CHBATreeCtrl;
class CMainToolBar;
class QAction;
class QLabel;
class QSplitter;

class CMainFrame : public QMainWindow, public CTabbedWndOwner
{
    Q_OBJECT

public:
    static constexpr std::uint32_t kReselectTimerId = 1;
    static constexpr int kReselectPeriodMs = 10;
    // Rediscover Adapters lets this pass between clearing the selection and starting the pass.
    static constexpr int kRediscoverPauseMs = 1000;
    // How long the close waits, once the library is closed, for a thread still inside a pass.
    static constexpr int kThreadEndWaitMs = 5000;
    static constexpr int kTabbedPaneWidth = 420;
    // How often, and how many times at most, a shown window looks for its frame (a second).
    static constexpr int kFrameWatchIntervalMs = 25;
    static constexpr int kFrameWatchTicks = 40;
    // A pass, or the library's start before it, running this long is said to be stuck.
    static constexpr int kPassOverdueMs = 10 * 60 * 1000;
    // Posted from anywhere, it arms the re-selection as the end of a pass does.
    static constexpr QEvent::Type kScheduleReselectEvent = static_cast<QEvent::Type>(QEvent::User + 1000);

    CMainFrame();
    ~CMainFrame() override;

    // Builds the panes, the toolbar and the status bar, starts the discovery threads and asks for
    // the first pass; false when the window cannot be built.
    bool Create();
    // Starts the management library off the GUI thread; LibraryStarted follows once it is up,
    // unless the window has closed first.
    void StartLibrary();
    // The management library is ready: the title names the SAN it serves, the status bar what
    // went wrong in its start (status not KAVO_OK), and the first pass, held until now, may start.
    void LibraryStarted(KAVO_STATUS status = KAVO_OK);

    // Discovery lifecycle.
    bool StartDiscoveryThreads();
    bool Rediscover();
    void StopDiscoveryThreads();
    void ScheduleReselect();
    void OnReselectTimer(std::uint32_t timerId);

    // Placement, as the settings keep it.
    WindowPlacement CurrentPlacement() const;
    void ApplyPlacement(const WindowPlacement& placement);
    void CenterOnScreen();
    // Brings the window, its frame of `frame` margins included, onto the screens' available
    // areas as ApplyPlacement does; a maximised or minimised window is left as it is.
    void FitToScreen(const QMargins& frame);
    // The window manager's frame around the window; none before it has framed it.
    QMargins FrameMargins() const;
    // Another start of the program asked for the window: restore it and bring it to the front.
    void ActivateFromAnotherStart();
    // A close asked for from outside the window (a termination signal): as File, Exit, once no
    // dialog is open.
    void CloseOnRequest();
    // Holds the close this long once it has begun (tests of what happens meanwhile).
    void SetClosePauseMs(int milliseconds) { m_nClosePauseMs = milliseconds; }
    // How long a pass may run before the status bar says it is stuck (tests shorten it).
    void SetPassOverdueMs(int milliseconds) { m_passOverdue.setInterval(milliseconds); }

    // Commands.
    QAction* Action(unsigned commandId) const;
    void UpdateCommandUI();
    CommandState CurrentCommandState() const;
    void OnSortByHost();
    void OnSortByFabric();
    void OnLocalOnly();
    void OnRediscoverAdapters();
    void OnResetAdapter();
    void OnHelpContents();

    // The About command runs this; without it the command is disabled.
    void SetAboutHandler(std::function<void()> handler);
    // Directories searched for Help/Introduction.htm after the "VelmoraDir" setting.
    void SetHelpDirectories(const QStringList& dirs) { m_helpDirectories = dirs; }
    // Opens the help page; the desktop's handler unless replaced (tests).
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    // Whether a firmware download to any adapter of the tree has not finished.
    bool AnyDownloadRunning() const;

    CElement* CurrentElement() const override { return m_pCurrentElement; }
    void SwitchFocus(QWidget* from) override;

    CDiscoveryContext& Discovery() { return m_discovery->Context(); }
    bool IsDiscovering() const;
    platform::WindowTimers& Timers() { return m_timers; }
    QLabel* MessagePane() const { return m_pMessagePane; }
    CMainToolBar* ToolBar() const { return m_wndToolBar; }
    QSplitter* Splitter() const { return m_wndSplitter; }
    int PassesEnded() const { return m_nPassesEnded; }
    // Follows the adapters' FC events once the library has started; null before.
    CEventFollower* EventFollower() const { return m_eventFollower.get(); }

    CElement* m_pCurrentElement = nullptr;
    std::array<std::int32_t, 7> m_nLastTab{};  // by element kind; index 0 unused
    CHBATreeCtrl* m_pTreeCtrl = nullptr;
    CTabbedWnd* m_pTabbedWnd = nullptr;

signals:
    // A pass has ended and the tree has been selected again.
    void passEnded();
    // The close has begun and will not be refused any more.
    void closing();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool CreateClient();
    bool CreateToolBar();
    void CreateStatusBar();
    void CreateMenus();
    QAction* CreateAction(unsigned commandId, const QString& text);
    void ConnectCommands();

    void OnTreeSelectionChanging(HTREEITEM oldItem, HTREEITEM newItem);
    void OnSelChanging(HTREEITEM oldItem);
    void OnSelChanged(HTREEITEM newItem);
    void BuildPageSet(CElement& element);
    void BuildAdapterPages(CAdapterElement& adapter);
    void RemovePages();
    void ReleaseCurrentElement();

    // A firmware download that has not finished refuses what would destroy its adapter element.
    bool RefuseWhileDownloading(const QString& caption, unsigned messageId);
    void SetMessageText(const QString& text);
    void OnFrameWatch();
    // The pass asked for has not ended within m_passOverdue's interval: the status bar says so.
    void OnPassOverdue();
    void FitTreePaneToScreen();
    void ShutDown();
    // Starts following the adapters' FC events (the library is up); the tree is going (nothing
    // more is applied to it); the library has closed (the reader ends).
    void StartEventFollower();
    void DetachEventFollower();
    void EndEventFollower();

    std::unique_ptr<CDiscoveryController> m_discovery;
    std::unique_ptr<CLibraryStart> m_libraryStart;
    std::unique_ptr<CEventFollower> m_eventFollower;
    CValueFormatter m_formatter;
    platform::WindowTimers m_timers;
    QTimer m_commandUpdateTimer;
    QTimer m_rediscoverPause;
    QTimer m_frameWatch;         // until the window manager has framed the shown window
    int m_nFrameWatchTicks = 0;
    QSplitter* m_wndSplitter = nullptr;
    int m_nStartTreePaneWidth = 0;  // the tree pane's width as the window was created
    bool m_bTreePaneFitted = false;  // the pane's width has been measured against its screen
    CMainToolBar* m_wndToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    std::map<unsigned, QAction*> m_actions;
    std::function<void()> m_aboutHandler;
    std::function<bool(const QUrl&)> m_urlOpener;
    QStringList m_helpDirectories;
    QString m_strNoLocalAdapters;  // why the library serves no adapter of this host; empty if it does
    QString m_strStartProblem;     // what went wrong in the library's start; empty if nothing did
    QTimer m_passOverdue;          // runs from a pass's request to its end

    HTREEITEM m_hCurrentItem = nullptr;  // the item of m_pCurrentElement
    std::int32_t m_nCurrentKind = 0;     // its kind, kept so leaving it needs no element
    bool m_bLibraryStarted = false;
    bool m_bPassHeld = false;            // a pass was asked for before the library was ready
    bool m_bClosed = false;
    int m_nPassesEnded = 0;
    int m_nClosePauseMs = 0;
};
