// The page container: pages as tabs, the keyboard, re-reading an adapter on a tab change and
// keeping the shown page in the display area. The library is the scriptable fake.
#include "app/tabbedwnd.h"
#include "fakekavo.h"
#include "firmware/firmwarepage.h"
#include "model/element.h"
#include "pagetestutil.h"
#include "pages/detailspage.h"
#include "pages/elementpages.h"
#include "pages/generalpage.h"
#include "pages/portattributespage.h"
#include "pages/portstatisticspage.h"
#include "platform/clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <cstring>

namespace {

class FakeOwner : public CTabbedWndOwner
{
public:
    CElement* CurrentElement() const override { return element; }
    void SwitchFocus(QWidget* from) override { switchedFrom.append(from); }

    CElement* element = nullptr;
    QList<QWidget*> switchedFrom;
};

// An adapter with its five pages in a shown container.
class AdapterPages
{
public:
    AdapterPages() : adapter(nullptr)
    {
        adapter.m_nKind = kindAdapter;
        adapter.m_pAdapter = &adapter;
        owner.element = &adapter;
        container.m_pFrame = &owner;
        adapter.m_pGeneralPage = new CGeneralPage(&container, &adapter);
        adapter.m_pDetailsPage = new CDetailsPage(&container, &adapter);
        adapter.m_pPortAttributesPage = new CPortAttributesPage(&container, &adapter);
        adapter.m_pPortStatisticsPage = new CPortStatisticsPage(&container, &adapter);
        adapter.m_pFirmwarePage = new CFirmwarePage(&container, &adapter);
        container.AddPage(adapter.m_pGeneralPage);
        container.AddPage(adapter.m_pDetailsPage);
        container.AddPage(adapter.m_pPortAttributesPage);
        container.AddPage(adapter.m_pPortStatisticsPage);
        container.AddPage(adapter.m_pFirmwarePage);
        container.resize(600, 400);
        container.show();
        container.SelectPage(0);
    }
    ~AdapterPages() { container.RemoveAllPages(); }

    int VisiblePages() const
    {
        int visible = 0;
        for (int i = 0; i < container.PageCount(); ++i)
            visible += container.Page(i)->isVisible() ? 1 : 0;
        return visible;
    }

    CAdapterElement adapter;
    FakeOwner owner;
    CTabbedWnd container;
};

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, key, modifiers);
}

// Where the page lies in the container, whatever view holds it.
QRect PageRect(const CTabbedWnd& container, int index)
{
    const CTabPage* page = container.Page(index);
    return QRect(page->mapTo(&container, QPoint(0, 0)), page->size());
}

}  // namespace

class TestTabbedWnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::setClockSource(&m_clock); }
    void cleanupTestCase() { platform::setClockSource(nullptr); }
    void init() { fakekavo::reset(); }

    void pagesBecomeTabsByCaption();
    void pageThatCannotBeCreatedIsLeftOutAndReleased();
    void selectPageOutsideThePagesChangesNothing();
    void ctrlTabWraps_data();
    void ctrlTabWraps();
    void ctrlTabWithoutPagesDoesNothing();
    void enterAndEscapeLeaveThePageAlone();
    void tabGoesToTheTreeLettersToTheTabs();
    void tabChangeRereadsTheAdapterAndRefillsThePage();
    void tabChangeRefillsThePageWhateverItsCaption();
    void pagesTheContainerDeletesLeaveNoLinksBehind();
    void shownPageFillsTheDisplayArea();
    void minimumSizeDoesNotHangOnThePages();
    void keysScrollAPageThatDoesNotFit();
    void focusGivenToAPageComesToTheContainer();

private:
    platform::ManualClock m_clock;
};

void TestTabbedWnd::pagesBecomeTabsByCaption()
{
    CHostElement host(nullptr);
    host.m_nKind = kindHost;
    FakeOwner owner;
    owner.element = &host;
    CTabbedWnd container;
    container.m_pFrame = &owner;
    container.resize(400, 300);
    container.show();
    QCOMPARE(container.AddPage(new CHostPage(&container, &host)), 0);
    QCOMPARE(container.TabBar()->count(), 1);
    QCOMPARE(container.TabBar()->tabText(0), QStringLiteral("Host Attributes"));
    QVERIFY(!container.Page(0)->isVisibleTo(&container));  // shown once the frame chooses the tab
    QCOMPARE(container.SelectPage(0), 0);
    QVERIFY(container.Page(0)->isVisibleTo(&container));
    // The tabs show above the page, which fills the rest.
    QVERIFY(container.TabBar()->height() > 0);
    QCOMPARE(PageRect(container, 0).top(), container.TabBar()->geometry().bottom() + 1);
    QCOMPARE(PageRect(container, 0).bottom(), 299);
    QCOMPARE(fakekavo::calls().size(), std::size_t(0));  // no adapter: nothing is read

    QPointer<CTabPage> page = container.Page(0);
    container.RemoveAllPages();
    QVERIFY(page.isNull());
    QCOMPARE(container.PageCount(), 0);
    QCOMPARE(container.TabBar()->count(), 0);
    QCOMPARE(container.SelectPage(0), -1);
}

void TestTabbedWnd::pageThatCannotBeCreatedIsLeftOutAndReleased()
{
    CHostElement host(nullptr);
    CTabbedWnd container;
    QCOMPARE(container.AddPage(new CHostPage(&container, &host)), 0);
    QPointer<CTabPage> broken = new CTabPage(9999, &container);  // no such template
    QCOMPARE(container.AddPage(broken), -1);
    QVERIFY(broken.isNull());
    QCOMPARE(container.PageCount(), 1);
    QCOMPARE(container.TabBar()->count(), 1);
    QCOMPARE(container.AddPage(new CHostPage(&container, &host)), 1);
}

void TestTabbedWnd::selectPageOutsideThePagesChangesNothing()
{
    AdapterPages pages;
    pages.container.SelectPage(2);
    QCOMPARE(pages.container.SelectPage(-1), -1);
    QCOMPARE(pages.container.SelectPage(5), -1);
    QCOMPARE(pages.container.CurrentIndex(), 2);
    QCOMPARE(pages.container.SelectPage(4), 2);  // the previous tab
    QCOMPARE(pages.VisiblePages(), 1);
}

void TestTabbedWnd::ctrlTabWraps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("to");
    QTest::newRow("next") << 1 << false << 2;
    QTest::newRow("last to first") << 4 << false << 0;
    QTest::newRow("previous") << 3 << true << 2;
    QTest::newRow("first to last") << 0 << true << 4;
}

void TestTabbedWnd::ctrlTabWraps()
{
    QFETCH(int, from);
    QFETCH(bool, backwards);
    QFETCH(int, to);
    AdapterPages pages;
    pages.container.SelectPage(from);
    const Qt::KeyboardModifiers modifiers = backwards ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
    Press(&pages.container, backwards ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    QCOMPARE(pages.container.CurrentIndex(), to);
    QVERIFY(pages.container.Page(to)->isVisible());
    QCOMPARE(pages.VisiblePages(), 1);
    QVERIFY(pages.owner.switchedFrom.isEmpty());
}

void TestTabbedWnd::ctrlTabWithoutPagesDoesNothing()
{
    FakeOwner owner;
    CTabbedWnd container;
    container.m_pFrame = &owner;
    container.show();
    Press(&container, Qt::Key_Tab, Qt::ControlModifier);
    Press(&container, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(container.CurrentIndex(), -1);
    QVERIFY(owner.switchedFrom.isEmpty());
}

void TestTabbedWnd::enterAndEscapeLeaveThePageAlone()
{
    AdapterPages pages;
    pages.container.SelectPage(3);
    CTabPage* shown = pages.container.Page(3);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        Press(&pages.container, key);
        Press(shown, key);
        QCOMPARE(pages.container.CurrentIndex(), 3);
        QVERIFY(shown->isVisible());
        QCOMPARE(pages.container.PageCount(), 5);
    }
}

void TestTabbedWnd::tabGoesToTheTreeLettersToTheTabs()
{
    AdapterPages pages;
    pages.container.SelectPage(1);
    Press(&pages.container, Qt::Key_Tab);
    QCOMPARE(pages.owner.switchedFrom, QList<QWidget*>{&pages.container});
    QCOMPARE(pages.container.CurrentIndex(), 1);
    Press(&pages.container, Qt::Key_P);
    QCOMPARE(pages.owner.switchedFrom.size(), 1);
    QCOMPARE(pages.container.CurrentIndex(), 1);
}

void TestTabbedWnd::tabChangeRereadsTheAdapterAndRefillsThePage()
{
    AdapterPages pages;
    pages.adapter.m_wwnPort = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 7}};
    pages.adapter.m_bStatsValid = true;
    pages.adapter.m_pPortStatisticsPage->FillFields();
    fakekavo::reset();
    // A click on "Port Statistics": the three reads in order, all keyed by the port, then the page
    // shows what they found (here: nothing valid).
    pages.container.TabBar()->setCurrentIndex(3);
    QStringList ops;
    for (const fakekavo::Call& call : fakekavo::calls()) {
        if (ops.isEmpty() || ops.back() != QString::fromStdString(call.op))
            ops << QString::fromStdString(call.op);
        QVERIFY(std::memcmp(call.first.wwn, pages.adapter.m_wwnPort.wwn, sizeof(WWN)) == 0);
    }
    QCOMPARE(ops, (QStringList{"GetHBAAttributes", "GetPortAttributes", "GetPortStatistics"}));
    QVERIFY(!pages.adapter.m_bStatsValid);
    QCOMPARE(pages.container.CurrentIndex(), 3);
    QVERIFY(pages.container.Page(3)->isVisible());
    QCOMPARE(pages.VisiblePages(), 1);
    const QList<QLineEdit*> boxes = pages.container.Page(3)->findChildren<QLineEdit*>();
    QVERIFY(!boxes.isEmpty());
    for (const QLineEdit* box : boxes)
        QCOMPARE(box->text(), QStringLiteral("Unavailable"));

    // Every change reads again, including one made from the keyboard.
    const std::size_t before = fakekavo::calls().size();
    Press(&pages.container, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(fakekavo::calls().size() > before);
    QCOMPARE(fakekavo::callCount("GetPortStatistics") > 1, true);
}

// The page of the chosen tab refills itself: its caption plays no part.
void TestTabbedWnd::tabChangeRefillsThePageWhateverItsCaption()
{
    AdapterPages pages;
    pages.container.Page(1)->setWindowTitle(QStringLiteral("Adapter Details"));
    fakekavo::queue("GetHBAAttributes",
                    {KAVO_OK, fakekavo::ListBuilder(1).text(KAVO_HBA_SERIAL_NUMBER, "SN-AFTER").bytes()});
    pages.container.SelectPage(1);
    QVERIFY(pages.adapter.m_bHbaValid);
    QCOMPARE(BoxText(*pages.container.Page(1), ids::IDC_DETAILS_SERIAL_NUMBER), QStringLiteral("SN-AFTER"));
}

// Pages the container deletes by itself (not through the frame) take the adapter's links to them
// along; a later tab change refills the page it shows, not one that is gone.
void TestTabbedWnd::pagesTheContainerDeletesLeaveNoLinksBehind()
{
    AdapterPages pages;
    pages.container.RemoveAllPages();
    QVERIFY(pages.adapter.m_pGeneralPage.isNull());
    QVERIFY(pages.adapter.m_pDetailsPage.isNull());
    QVERIFY(pages.adapter.m_pPortAttributesPage.isNull());
    QVERIFY(pages.adapter.m_pPortStatisticsPage.isNull());
    QVERIFY(pages.adapter.m_pFirmwarePage.isNull());

    // A new Details page, not linked: the tab change reads the adapter and fills this page.
    QCOMPARE(pages.container.AddPage(new CDetailsPage(&pages.container, &pages.adapter)), 0);
    fakekavo::reset();
    fakekavo::queue("GetHBAAttributes",
                    {KAVO_OK, fakekavo::ListBuilder(1).text(KAVO_HBA_SERIAL_NUMBER, "SN-NEW").bytes()});
    pages.container.SelectPage(0);
    QCOMPARE(fakekavo::callCount("GetHBAAttributes"), 1);
    QCOMPARE(BoxText(*pages.container.Page(0), ids::IDC_DETAILS_SERIAL_NUMBER), QStringLiteral("SN-NEW"));
}

void TestTabbedWnd::shownPageFillsTheDisplayArea()
{
    AdapterPages pages;
    pages.container.SelectPage(2);
    const CTabPage* page = pages.container.Page(2);
    const QSize needed = page->minimumSizeHint();
    bool filled = false;
    bool scrolled = false;
    for (const QSize size : {QSize(640, 480), QSize(300, 200), QSize(900, 700)}) {
        pages.container.resize(size);
        QCoreApplication::processEvents();
        const QRect area = pages.container.DisplayArea();
        QCOMPARE(area.top(), pages.container.TabBar()->geometry().bottom() + 1);
        QCOMPARE(area.bottom(), size.height() - 1);
        QCOMPARE(area.width(), size.width());
        // The page's view takes the area; the page fills it where it has room, and otherwise keeps
        // the size it needs, its labels and values apart, and scrolls.
        const QScrollArea* view = pages.container.PageView(2);
        QCOMPARE(view->geometry(), area);
        QVERIFY(view->isVisible());
        if (needed.width() <= area.width() && needed.height() <= area.height()) {
            QCOMPARE(PageRect(pages.container, 2), area);
            filled = true;
        } else {
            QVERIFY(page->width() >= needed.width() && page->height() >= needed.height());
            QVERIFY(view->horizontalScrollBar()->maximum() > 0 || view->verticalScrollBar()->maximum() > 0);
            scrolled = true;
        }
    }
    QVERIFY(filled && scrolled);
}

void TestTabbedWnd::minimumSizeDoesNotHangOnThePages()
{
    // The window and its splitter keep the pane this big, so pages must not make it bigger.
    CTabbedWnd empty;
    const QSize least = empty.minimumSizeHint();
    QVERIFY(least.width() > 0 && least.height() > 0);
    AdapterPages pages;
    for (int i = 0; i < pages.container.PageCount(); ++i) {
        pages.container.SelectPage(i);
        QCOMPARE(pages.container.minimumSizeHint(), least);
        QVERIFY(pages.container.Page(i)->minimumSizeHint().width() > least.width());
    }
    pages.container.RemoveAllPages();
    QCOMPARE(pages.container.minimumSizeHint(), least);
}

void TestTabbedWnd::keysScrollAPageThatDoesNotFit()
{
    AdapterPages pages;
    pages.container.resize(300, 200);
    pages.container.SelectPage(3);
    QCoreApplication::processEvents();
    const QScrollBar* down = pages.container.PageView(3)->verticalScrollBar();
    const QScrollBar* across = pages.container.PageView(3)->horizontalScrollBar();
    QVERIFY(down->maximum() > 0 && across->maximum() > 0);
    Press(&pages.container, Qt::Key_PageDown);
    const int paged = down->value();
    QVERIFY(paged > 0);
    Press(&pages.container, Qt::Key_Down);
    QVERIFY(down->value() > paged || down->value() == down->maximum());
    Press(&pages.container, Qt::Key_PageUp);
    Press(&pages.container, Qt::Key_PageUp);
    QCOMPARE(down->value(), 0);
    Press(&pages.container, Qt::Key_Right);
    QVERIFY(across->value() > 0);
    Press(&pages.container, Qt::Key_Left);
    QCOMPARE(across->value(), 0);
    // The keys scroll the page; they do not change the tab or leave the container.
    QCOMPARE(pages.container.CurrentIndex(), 3);
    QVERIFY(pages.owner.switchedFrom.isEmpty());
}

void TestTabbedWnd::focusGivenToAPageComesToTheContainer()
{
    AdapterPages pages;
    pages.container.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&pages.container));
    pages.container.SelectPage(1);
    pages.container.Page(1)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &pages.container);
}

QTEST_MAIN(TestTabbedWnd)
#include "tst_tabbedwnd.moc"
