// The main window on screen: its placement and tree pane width from one run to the next, the
// toolbar, the status bar, the item colours, the re-selection's scroll position and coming to
// the front for another start. No pass runs (the library is the fake, never started).
#include "app/framesettings.h"
#include "app/maintoolbar.h"
#include "fakekavo.h"
#include "mainframetestutil.h"
#include "resources/commandids.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include <limits>

namespace {

// A created window, shown, with the tree and pages as a pass would leave them when `fill`.
class ShownFrame
{
public:
    // QVERIFY in a constructor records the failure but leaves only the constructor, so the test
    // body goes on. Exposure has to be waited for because the tests measure geometry, visibility
    // and focus, which settle only once the window is on screen.
    explicit ShownFrame(bool applySettings = true)
    {
        // Kept in a member since a constructor has no result to return; tests that depend on it
        // check `created` themselves.
        created = frame.Create();
        if (applySettings) {
            // The stored placement is applied before show(), so the window first appears where it
            // belongs. With nothing stored the window stays where Create() put it.
            if (const auto placement = framesettings::ReadWindowPlacement())
                frame.ApplyPlacement(*placement);
        }
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
    }

    // A root with `hosts` hosts of two adapters each, all expanded, the root selected.
    void Fill(int hosts)
    {
        // The tree is emptied first, so the rows are exactly those added here: one root, then
        // three rows for each host.
        CHBATreeCtrl& tree = *frame.m_pTreeCtrl;
        tree.ResetTree(QStringLiteral("Discovered Elements"));
        for (int h = 0; h < hosts; ++h) {
            // The number is padded to two digits, so h = 5 gives "host05" and h = 20 gives
            // "host20", the name the scroll test looks up. The flag is true for the first host
            // only.
            const HTREEITEM host = tree.InsertHost(QStringLiteral("host%1").arg(h, 2, 10, QLatin1Char('0')), h == 0, 2);
            for (int a = 0; a < 2; ++a)
                tree.InsertAdapter(host, QStringLiteral("adapter %1.%2").arg(h).arg(a), 2);
        }
        tree.SelectItem(tree.RootItem());
    }

    // Public on purpose: the tests drive the window and its panes directly through this member.
    CMainFrame frame;
    bool created = false;
};

// On the screen at a size that fits it (the window's frame may stick out by its margins).
bool FitsOn(const QRect& rect, const QRect& screen)
{
    // Only an overlap is asked for, not containment. On a screen 1920 wide, a window 500 wide at x
    // = 1900 passes, while one 1921 wide fails wherever it lies.
    return screen.intersects(rect) && rect.width() <= screen.width() && rect.height() <= screen.height();
}

}  // namespace

class TestMainFrameView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each row of its data, so neither
    // fake library state nor settings carry over from one row to the next.
    void init()
    {
        fakekavo::reset();
        m_settings = std::make_unique<ScopedSettings>();
    }

    void withoutSettingsTheWindowIsCentredAndTheTreePaneShowsWholeAdapters_data();
    void withoutSettingsTheWindowIsCentredAndTheTreePaneShowsWholeAdapters();
    void placementAndTreePaneWidthComeBack();
    void maximisedComesBackMaximised();
    void placementOffEveryScreenIsBroughtBack();
    void framedWindowIsBroughtOntoTheScreenTitleBarIncluded();
    void placementLargerThanTheScreenIsCut_data();
    void placementLargerThanTheScreenIsCut();
    void toolbarButtonsImagesAndPrompts();
    void statusBarIdlesOnReady();
    void barsToggleWithTheirChecks();
    void adapterItemColours();
    void reselectionKeepsTheScrollPositionWhenOnlyTheRootWasSelected();
    void anotherStartRestoresAndRaises_data();
    void anotherStartRestoresAndRaises();
    void tabMovesBetweenThePanes();

private:
    // Held as a member so that one settings scope spans a whole test. A second window made in the
    // same test therefore reads what the first one left.
    std::unique_ptr<ScopedSettings> m_settings;
};

void TestMainFrameView::withoutSettingsTheWindowIsCentredAndTheTreePaneShowsWholeAdapters_data()
{
    // 0 stands for leaving the application font alone; any other value is set as the point size.
    QTest::addColumn<int>("pointSize");
    QTest::newRow("desktop's font") << 0;
    QTest::newRow("9 pt") << 9;
    QTest::newRow("14 pt") << 14;
}

void TestMainFrameView::withoutSettingsTheWindowIsCentredAndTheTreePaneShowsWholeAdapters()
{
    QFETCH(int, pointSize);
    const QFont desktopFont = QApplication::font();
    // The font belongs to the whole application. The guard puts it back on every way out,
    // including the early return of a failed QVERIFY, so later rows and tests start from the
    // desktop's own.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(desktopFont); });
    if (pointSize > 0) {
        QFont font = desktopFont;
        font.setPointSize(pointSize);
        // Set before the window is made, so that its pane width is worked out with this font.
        QApplication::setFont(font);
    }
    ShownFrame shown;
    QVERIFY(shown.created);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The distances in x and y are added, so one pixel off in each still passes. That leaves room
    // for the rounding when odd sizes are halved.
    QVERIFY((shown.frame.geometry().center() - available.center()).manhattanLength() <= 2);
    CHBATreeCtrl& tree = *shown.frame.m_pTreeCtrl;
    // A lower limit only: a larger font may need a wider pane, which the loop below checks by the
    // texts themselves.
    QVERIFY(tree.width() >= 280);
    // Adapters that differ only in the WWN's last bytes, of a short model, of the longest the
    // invented ones have (11 characters), and of the longest the library gives (15).
    tree.ResetTree(QStringLiteral("Discovered Elements"));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("dbhost01"), true, 2);
    const QString texts[] = {QStringLiteral("KV-1050 - 10.00.00.00.C9.1E.5F.22"),
                             QStringLiteral("KV-1050 - 10.00.00.00.C9.1E.5F.23"),
                             QStringLiteral("KV-16002B-E - 10.00.00.00.C9.1E.5F.24"),
                             QStringLiteral("KV-32004B-M8-SR - 10.00.00.00.C9.1E.5F.25")};
    for (const QString& text : texts)
        tree.InsertAdapter(host, text, 2);
    // Lets pending layout work finish, so the rectangles measured next are final.
    QCoreApplication::processEvents();
    for (const QString& text : texts) {
        const HTREEITEM adapter = FindItem(tree, text);
        QVERIFY(adapter);
        const QRect rect = tree.ItemRect(adapter);
        // The right edge the text needs is the item's indented left edge plus its own size hint.
        // With a left edge of 40 and a hint of 230 the viewport must be at least 270 wide.
        const int needed = rect.left() + tree.sizeHintForIndex(tree.indexAt(rect.center())).width();
        // Compared with the viewport and not the tree widget, whose width also covers its frame
        // and a scroll bar if one shows.
        QVERIFY2(needed <= tree.viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(tree.viewport()->width())));
        // Wherever the pane is made narrower, the whole text is one hover away.
        QCOMPARE(tree.IndexOf(adapter).data(Qt::ToolTipRole).toString(), text);
    }
}

void TestMainFrameView::placementAndTreePaneWidthComeBack()
{
    {
        // The inner scope closes and destroys the first window before the second is made, so what
        // the second one shows can only come from the settings.
        ShownFrame first;
        first.frame.setGeometry(90, 110, 700, 500);
        // The two sizes add up to the 700 of the window's width. An uneven 333 is unlikely to be
        // met by a default, so a width that was not restored shows up.
        first.frame.Splitter()->setSizes({333, 367});
        QCoreApplication::processEvents();
        QVERIFY(first.frame.close());
    }
    ShownFrame second;
    QCOMPARE(second.frame.geometry(), QRect(90, 110, 700, 500));
    QCOMPARE(second.frame.m_pTreeCtrl->width(), 333);
    QVERIFY(!second.frame.isMaximized());
}

void TestMainFrameView::maximisedComesBackMaximised()
{
    {
        ShownFrame first;
        // The normal geometry has to be set before maximising: it is the rectangle to be
        // remembered beneath the maximised state.
        first.frame.setGeometry(50, 60, 640, 480);
        first.frame.showMaximized();
        QCoreApplication::processEvents();
        QVERIFY(first.frame.close());
    }
    const auto stored = framesettings::ReadWindowPlacement();
    QVERIFY(stored);
    // The record keeps the show state and the normal rectangle apart. Storing the maximised
    // geometry as the rectangle would leave the user no size to restore to.
    QCOMPARE(stored->showCmd, WindowPlacement::kShowMaximized);
    QCOMPARE(stored->NormalRect(), QRect(50, 60, 640, 480));
    ShownFrame second;
    QVERIFY(second.frame.isMaximized());
    // While maximised, the second window still reports the old normal rectangle, so closing it
    // again would not lose it.
    QCOMPARE(second.frame.CurrentPlacement().NormalRect(), QRect(50, 60, 640, 480));
}

void TestMainFrameView::placementOffEveryScreenIsBroughtBack()
{
    WindowPlacement far;
    far.SetNormalRect(QRect(30000, 30000, 500, 400));
    // The layout is written straight to the settings, as no window could easily be dragged this
    // far out. 280 is the tree pane's width stored with it.
    framesettings::WriteFrameLayout(far, 280);
    ShownFrame shown;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(available.intersects(shown.frame.geometry()));
    // Only the position is corrected. A size that fits the screen is the user's and must come back
    // unchanged.
    QCOMPARE(shown.frame.geometry().size(), QSize(500, 400));
}

void TestMainFrameView::framedWindowIsBroughtOntoTheScreenTitleBarIncluded()
{
    // As at twice the scale on a small screen: the default window takes the whole available area,
    // and the window manager's frame then sticks out above and around it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ShownFrame shown;
    shown.frame.setGeometry(available);
    // Left, top, right, bottom, the 24 being the title bar's side. With an available area of
    // 1280x800 at 0,0 the client area becomes 1274x773 at 3,24.
    const QMargins frame(3, 24, 3, 3);
    // The margins are passed in rather than read from the window, so the result does not depend on
    // the frame the test platform happens to draw.
    shown.frame.FitToScreen(frame);
    QCOMPARE(shown.frame.geometry(), available.marginsRemoved(frame));
    // What the user chose and fits, frame and all, stays.
    const QRect chosen(available.left() + 40, available.top() + 50, 520, 380);
    // The 40 and 50 pixel offsets exceed the 3 and 24 of the frame, so the framed window lies
    // inside the area at the left and top. At the right and bottom this needs an area of at least
    // 563x433.
    shown.frame.setGeometry(chosen);
    shown.frame.FitToScreen(frame);
    QCOMPARE(shown.frame.geometry(), chosen);
    // Maximised, the window is the window manager's to place.
    shown.frame.showMaximized();
    QCoreApplication::processEvents();
    // Read after the events are handled, so that the comparison starts from the settled maximised
    // geometry and not from one still changing.
    const QRect maximised = shown.frame.geometry();
    shown.frame.FitToScreen(frame);
    QCOMPARE(shown.frame.geometry(), maximised);
}

void TestMainFrameView::placementLargerThanTheScreenIsCut_data()
{
    // The column holds the encoded record, so each row passes through the same decoding as a
    // record found in the settings.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<std::uint32_t>("showCmd");
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Takes edges, not a position and size, as the record does. Building it field by field allows
    // rectangles that no real window could have had.
    const auto withRect = [](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                             std::uint32_t showCmd) {
        WindowPlacement placement;
        placement.showCmd = showCmd;
        placement.left = left;
        placement.top = top;
        placement.right = right;
        placement.bottom = bottom;
        return EncodeWindowPlacement(placement);
    };
    // The largest extent that still fits 32 bits when left and top are 0, as the subtraction gives
    // INT_MAX itself.
    QTest::newRow("0,0 to INT_MAX,INT_MAX") << withRect(0, 0, kMax, kMax, WindowPlacement::kShowNormal)
                                            << WindowPlacement::kShowNormal;
    QTest::newRow("giant, maximised") << withRect(0, 0, kMax, kMax, WindowPlacement::kShowMaximized)
                                      << WindowPlacement::kShowMaximized;
    // From -100 to 40000 is 40100 across, while the height of 490 is ordinary: the width has to be
    // cut on its own.
    QTest::newRow("wider than the screen") << withRect(-100, 10, 40000, 500, WindowPlacement::kShowNormal)
                                           << WindowPlacement::kShowNormal;
    // From -30000 to 30000 is 60000 high, with a top edge far above the screen, so the position
    // has to be corrected as well as the height.
    QTest::newRow("taller than the screen, from above it") << withRect(10, -30000, 600, 30000, WindowPlacement::kShowNormal)
                                                           << WindowPlacement::kShowNormal;
}

void TestMainFrameView::placementLargerThanTheScreenIsCut()
{
    QFETCH(QByteArray, record);
    QFETCH(std::uint32_t, showCmd);
    // Written under the raw key and not through WriteFrameLayout, so the reading side meets the
    // record exactly as encoded.
    platform::OpenSettingsKey()->setValue("WindowPlacement", record);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        ShownFrame shown;
        QVERIFY(shown.created);
        // The normal rectangle is checked even in the maximised row, where the window's own
        // geometry would say nothing about the size it restores to.
        const QRect normal = shown.frame.CurrentPlacement().NormalRect();
        QVERIFY2(FitsOn(normal, available), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(normal.x()).arg(normal.y())
                                                            .arg(normal.width()).arg(normal.height())));
        // Cutting the rectangle must not touch the show state: a giant that was maximised still
        // starts maximised.
        QCOMPARE(shown.frame.isMaximized(), showCmd == WindowPlacement::kShowMaximized);
        QVERIFY(shown.frame.close());
    }
    // What is written back is what was shown, so the next start does not meet the giant again.
    const auto stored = framesettings::ReadWindowPlacement();
    QVERIFY(stored);
    QVERIFY(FitsOn(stored->NormalRect(), available));
}

void TestMainFrameView::toolbarButtonsImagesAndPrompts()
{
    ShownFrame shown;
    CMainToolBar* toolbar = shown.frame.ToolBar();
    // The order is read back as text, a bar for each separator and otherwise the action's object
    // name, which is its command id in decimal.
    QStringList buttons;
    for (QAction* action : toolbar->actions())
        buttons << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    QCOMPARE(buttons, (QStringList{"32775", "32776", "|", "32772", "32773", "32774", "|", "57664"}));
    QCOMPARE(toolbar->iconSize(), QSize(25, 25));
    // Six images of 25 pixels make 150, one for each button; separators take no place in the
    // strip.
    QCOMPARE(toolbar->Strip().size(), QSize(150, 25));

    // The first six are the toolbar's buttons. The last two have no button, but their actions
    // carry prompts all the same.
    const struct
    {
        unsigned id;
        const char* status;
        const char* tip;
    } prompts[] = {
        {32772, "Sort elements by host name", "Host sort"},
        {32773, "Sort elements by fabric ID", "Fabric sort"},
        {32774, "Discover Local HBAs Only", "Local HBAs Only"},
        {32775, "Re-execute discovery", "Rediscover"},
        {32776, "Reset the selected adapter", "Reset"},
        {57664, "Display program information, version number and copyright", "About"},
        {59392, "Show or hide the toolbar", "Toggle ToolBar"},
        {59393, "Show or hide the status bar", "Toggle StatusBar"},
    };
    for (const auto& prompt : prompts) {
        QAction* action = shown.frame.Action(prompt.id);
        QCOMPARE(action->statusTip(), QString::fromLatin1(prompt.status));
        QCOMPARE(action->toolTip(), QString::fromLatin1(prompt.tip));
    }
    // These two commands have no prompt of their own, and an empty status tip is the expected
    // state.
    for (const unsigned id : {ids::ID_APP_EXIT, ids::ID_HELP_CONTENTS})
        QVERIFY(shown.frame.Action(id)->statusTip().isEmpty());
    QCOMPARE(shown.frame.Action(ids::ID_HELP_CONTENTS)->shortcut(), QKeySequence(Qt::Key_F1));
    for (const unsigned id : {32775u, 32776u, 32772u, 32773u, 32774u, 57664u})
        QVERIFY(!shown.frame.Action(id)->icon().isNull());

    // The desktop's button face replaces the strip's light grey.
    QPalette palette = toolbar->palette();
    // An arbitrary colour that no default palette is likely to use, so the check cannot pass on a
    // strip left as it was. Pixel 0,0 is a background pixel, which is where the button face must
    // show.
    palette.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    toolbar->setPalette(palette);
    QCOMPARE(toolbar->Strip().pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
}

void TestMainFrameView::statusBarIdlesOnReady()
{
    ShownFrame shown;
    QCOMPARE(shown.frame.MessagePane()->text(), QStringLiteral("Ready"));
    QVERIFY(shown.frame.MessagePane()->isVisible());
    // A temporary message hides the ordinary widgets of a QStatusBar. Clearing it must bring the
    // pane back with its text unchanged, as happens when the mouse leaves a menu item.
    shown.frame.statusBar()->showMessage(shown.frame.Action(ids::ID_VIEW_REDISCOVER)->statusTip());
    shown.frame.statusBar()->clearMessage();
    QVERIFY(shown.frame.MessagePane()->isVisible());
    QCOMPARE(shown.frame.MessagePane()->text(), QStringLiteral("Ready"));
}

void TestMainFrameView::barsToggleWithTheirChecks()
{
    ShownFrame shown;
    QAction* toolbar = shown.frame.Action(ids::ID_VIEW_TOOLBAR_BAR);
    QAction* status = shown.frame.Action(ids::ID_VIEW_STATUS_BAR_BAR);
    // Both bars start shown and checked when the settings are empty; the steps below count on
    // that, since each trigger flips the state it finds.
    QVERIFY(toolbar->isChecked() && status->isChecked());
    QVERIFY(Trigger(shown.frame, ids::ID_VIEW_TOOLBAR_BAR));
    QVERIFY(!shown.frame.ToolBar()->isVisible() && !toolbar->isChecked());
    QVERIFY(Trigger(shown.frame, ids::ID_VIEW_STATUS_BAR_BAR));
    QVERIFY(!shown.frame.statusBar()->isVisible() && !status->isChecked());
    // The second trigger shows that the command is a toggle and that the check follows the bar in
    // both directions.
    QVERIFY(Trigger(shown.frame, ids::ID_VIEW_TOOLBAR_BAR));
    QVERIFY(shown.frame.ToolBar()->isVisible() && toolbar->isChecked());
}

void TestMainFrameView::adapterItemColours()
{
    ShownFrame shown;
    shown.Fill(1);
    CHBATreeCtrl& tree = *shown.frame.m_pTreeCtrl;
    const HTREEITEM item = FindItem(tree, QStringLiteral("adapter 0.0"));
    // The attention is set by hand so that the selection below has a value it could wrongly
    // overwrite.
    tree.ItemElement(item)->m_pAdapter->SetAttention(1);
    // With the flag true each channel is 255 minus its value with the flag false: 255,0,0 becomes
    // 0,255,255 and 0,144,0 becomes 255,111,255.
    QCOMPARE(CHBATreeCtrl::ItemTextColour(1, false), QColor(255, 0, 0));
    QCOMPARE(CHBATreeCtrl::ItemTextColour(1, true), QColor(0, 255, 255));
    QCOMPARE(CHBATreeCtrl::ItemTextColour(2, false), QColor(0, 144, 0));
    QCOMPARE(CHBATreeCtrl::ItemTextColour(2, true), QColor(255, 111, 255));
    // Selecting an adapter keeps its attention as it was, whatever the reads for the pages found,
    // and its image with it.
    QCOMPARE(tree.ItemImageId(item), 206);
    tree.SelectItem(item);
    QCOMPARE(tree.ItemElement(item)->Attention(), 1);
    QCOMPARE(tree.ItemImageId(item), 206);
}

void TestMainFrameView::reselectionKeepsTheScrollPositionWhenOnlyTheRootWasSelected()
{
    ShownFrame shown;
    // Low enough that the tree has to scroll: 40 hosts make 121 rows with the root.
    shown.frame.resize(700, 300);
    shown.Fill(40);
    CHBATreeCtrl& tree = *shown.frame.m_pTreeCtrl;
    // Root and twenty hosts of three rows put 61 rows above this one and leave 60 from it to the
    // end, enough for it to reach the top of the view.
    const HTREEITEM middle = FindItem(tree, QStringLiteral("host20"));
    tree.ScrollToTop(middle);
    QCoreApplication::processEvents();
    QCOMPARE(tree.FirstVisibleItem(), middle);
    // Marks the root's selection as not made by the user, the case in which the view must stay
    // where it is.
    shown.frame.Discovery().m_bUserSelected = false;

    shown.frame.ScheduleReselect();
    QCOMPARE(shown.frame.Timers().Period(CMainFrame::kReselectTimerId), std::optional<int>(10));
    // The timer is fired by hand instead of waited for, so the test does not depend on the clock.
    QVERIFY(shown.frame.Timers().Fire(CMainFrame::kReselectTimerId));
    QCoreApplication::processEvents();
    QCOMPARE(tree.CaretItem(), tree.RootItem());
    // The root is the caret again although it lies far above the view: selecting it must not
    // scroll back to it.
    QCOMPARE(tree.FirstVisibleItem(), middle);
    // The re-selection happens once. A timer still running here would repeat it and take the
    // selection from the user.
    QVERIFY(shown.frame.Timers().RunningIds().empty());
    QCOMPARE(TabTexts(*shown.frame.m_pTabbedWnd), QStringList{"Discovered Elements"});
}

void TestMainFrameView::anotherStartRestoresAndRaises_data()
{
    // The state travels as an int, a type the data table handles without registration, and is
    // turned back into window states in the test.
    QTest::addColumn<int>("state");
    QTest::newRow("maximised") << int(Qt::WindowMaximized);
    QTest::newRow("minimised") << int(Qt::WindowMinimized);
    QTest::newRow("normal") << int(Qt::WindowNoState);
}

void TestMainFrameView::anotherStartRestoresAndRaises()
{
    QFETCH(int, state);
    ShownFrame shown;
    shown.frame.setGeometry(100, 100, 640, 480);
    shown.frame.setWindowState(Qt::WindowStates(state));
    // The state has to take effect before the call under test, or there would be nothing to
    // restore from.
    QCoreApplication::processEvents();
    shown.frame.ActivateFromAnotherStart();
    QCoreApplication::processEvents();
    QVERIFY(shown.frame.isVisible());
    QVERIFY(!shown.frame.isMinimized());
    // Holds for the maximised row too: the window comes back at its normal size, not maximised.
    QVERIFY(!shown.frame.isMaximized());
}

void TestMainFrameView::tabMovesBetweenThePanes()
{
    ShownFrame shown;
    shown.Fill(1);
    // hasFocus() is true only in the active window, so the window is activated before focus is
    // given to the tree.
    shown.frame.activateWindow();
    CHBATreeCtrl& tree = *shown.frame.m_pTreeCtrl;
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Tab);
    QVERIFY(shown.frame.m_pTabbedWnd->hasFocus());
    // Two tabs bring the focus back to where it began, so the tree and the tabbed window are the
    // only stops on the way round here.
    QTest::keyClick(shown.frame.m_pTabbedWnd, Qt::Key_Tab);
    QVERIFY(tree.hasFocus());
}

// Makes a full QApplication, which widgets need. The moc file is included below because the class
// with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMainFrameView)
#include "tst_mainframeview.moc"
