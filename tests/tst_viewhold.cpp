// The tree builder's hold on the view: redrawing stays off across records that follow each other
// closely, and the view is put back where the user has it at most every interval, or at once when
// nothing more is queued; the user scrolls freely meanwhile.
#include "discovery/viewhold.h"
#include "model/hbatreectrl.h"
#include "platform/clock.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <utility>

namespace {

// A tree whose held items take long to enter the view, as on a big tree: 1 ms for each item held.
class SlowToShowTree : public CHBATreeCtrl
{
public:
    HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) override
    {
        if (!viewport()->updatesEnabled())
            ++m_held;
        return CHBATreeCtrl::InsertHost(text, isLocalHost, expandDepth);
    }
    void ShowHeldItems() override
    {
        QTest::qSleep(m_held);
        m_held = 0;
        CHBATreeCtrl::ShowHeldItems();
    }

private:
    int m_held = 0;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}  // namespace

class TestViewHold : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heldAcrossRecordsUntilTheIntervalEnds();
    void putBackAtOnceWhenNothingIsQueued();
    void selectionDoesNotMoveTheView();
    void userScrollDuringAHoldIsKept_data();
    void userScrollDuringAHoldIsKept();
    void forgetTurnsRedrawingOn();
    void manyHeldRecordsEndTheHoldEarly();
    void scrollBarIsDrawnWhileRecordsKeepComing();

private:
    // One record: the hold begins, a host is inserted above everything, the record ends.
    void Record(bool nothingQueued);
    HTREEITEM Host(int i) const { return m_hosts.at(i); }

    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::ScopedClockSource> m_clockScope;
    std::unique_ptr<CHBATreeCtrl> m_tree;
    QList<HTREEITEM> m_hosts;
    CViewHold m_hold;
    int m_inserted = 0;
    bool m_slowToShow = false;  // the next init() makes a SlowToShowTree
};

void TestViewHold::init()
{
    // Each test starts at the moment the view was last put back.
    m_clock = std::make_unique<platform::ManualClock>();
    m_clockScope = std::make_unique<platform::ScopedClockSource>(*m_clock);
    if (std::exchange(m_slowToShow, false))
        m_tree = std::make_unique<SlowToShowTree>();
    else
        m_tree = std::make_unique<CHBATreeCtrl>();
    m_tree->resize(200, 120);
    m_tree->ResetTree(QStringLiteral("root"));
    m_hosts.clear();
    for (int i = 0; i < 40; ++i)
        m_hosts.append(m_tree->InsertHost(QStringLiteral("m%1").arg(i, 2, 10, QChar('0')), false, 1));
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    m_tree->ScrollToTop(Host(20));
    m_hold = CViewHold();
    m_inserted = 0;
}

void TestViewHold::cleanup()
{
    m_tree.reset();
    m_clockScope.reset();
    m_clock.reset();
}

void TestViewHold::Record(bool nothingQueued)
{
    m_hold.Begin(*m_tree);
    // Sorts before every "m" host: pushes the rows the user was looking at down.
    m_tree->InsertHost(QStringLiteral("a%1").arg(m_inserted++, 2, 10, QChar('0')), false, 1);
    m_hold.End(*m_tree, nothingQueued);
}

void TestViewHold::heldAcrossRecordsUntilTheIntervalEnds()
{
    Record(false);
    QVERIFY(m_hold.IsHeld());
    QVERIFY(!m_tree->viewport()->updatesEnabled());
    m_clock->advance(CViewHold::kRestoreIntervalMs - 1);
    Record(false);
    QVERIFY(m_hold.IsHeld());
    QVERIFY(!m_tree->viewport()->updatesEnabled());

    m_clock->advance(1);
    Record(false);
    QVERIFY(!m_hold.IsHeld());
    QVERIFY(m_tree->viewport()->updatesEnabled());
    QCOMPARE(m_tree->FirstVisibleItem(), Host(20));

    // The next interval starts at that moment.
    m_clock->advance(CViewHold::kRestoreIntervalMs - 1);
    Record(false);
    QVERIFY(m_hold.IsHeld());
}

// Records that come faster than the interval: once those held would take the budget to enter the
// view (as the last release measured), the hold ends before the interval, and the view is back
// where it was.
void TestViewHold::manyHeldRecordsEndTheHoldEarly()
{
    cleanup();
    m_slowToShow = true;
    init();  // the same hosts and view, on the slow tree
    Record(false);
    Record(true);  // measures: about 1 ms a record
    QVERIFY(!m_hold.IsHeld());
    for (int i = 0; i < 3; ++i) {
        Record(false);
        QVERIFY(m_hold.IsHeld());
    }
    int records = 3;
    while (m_hold.IsHeld() && records < 40) {
        Record(false);
        ++records;
    }
    QVERIFY2(!m_hold.IsHeld(), qPrintable(QString::number(records)));
    QCOMPARE(m_clock->elapsedMs(), std::int64_t{0});  // the interval never ended
    QCOMPARE(m_tree->FirstVisibleItem(), Host(20));
}

void TestViewHold::putBackAtOnceWhenNothingIsQueued()
{
    Record(false);
    QVERIFY(m_hold.IsHeld());
    Record(true);
    QVERIFY(!m_hold.IsHeld());
    QVERIFY(m_tree->viewport()->updatesEnabled());
    QCOMPARE(m_tree->FirstVisibleItem(), Host(20));

    // Releasing an idle hold changes nothing.
    m_tree->ScrollToTop(Host(5));
    m_hold.Release(*m_tree);
    QCOMPARE(m_tree->FirstVisibleItem(), Host(5));
}

// A selection made during a pass does not pull the view to it with each record.
void TestViewHold::selectionDoesNotMoveTheView()
{
    m_tree->SelectItem(Host(21));
    m_tree->ScrollToTop(Host(20));
    Record(false);
    m_hold.Release(*m_tree);
    QCOMPARE(m_tree->FirstVisibleItem(), Host(20));
    QCOMPARE(m_tree->CaretItem(), Host(21));
}

void TestViewHold::userScrollDuringAHoldIsKept_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("scroll bar") << "scroll bar";
    QTest::newRow("keyboard") << "keyboard";
}

// The user scrolls while records keep the view held: the records that follow keep the view where
// the user took it instead of putting it back where it was.
void TestViewHold::userScrollDuringAHoldIsKept()
{
    QFETCH(QString, how);
    Record(false);
    QVERIFY(m_hold.IsHeld());
    if (how == QLatin1String("wheel")) {
        const QPointF at(10, 10);
        QWheelEvent down(at, m_tree->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_tree->viewport(), &down);
    } else if (how == QLatin1String("scroll bar")) {
        m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        m_tree->setFocus();
        m_tree->setCurrentIndex(m_tree->IndexOf(Host(20)));
        QTest::keyClick(m_tree.get(), Qt::Key_PageDown);
    }
    const HTREEITEM scrolledTo = m_tree->ItemAt(QPoint(0, 0));
    QVERIFY(scrolledTo != Host(20));
    Record(false);
    m_clock->advance(CViewHold::kRestoreIntervalMs);
    Record(false);
    QVERIFY(!m_hold.IsHeld());
    QCOMPARE(m_tree->FirstVisibleItem(), scrolledTo);
    // The next record keeps that view too.
    Record(true);
    QCOMPARE(m_tree->FirstVisibleItem(), scrolledTo);
}

void TestViewHold::forgetTurnsRedrawingOn()
{
    Record(false);
    QVERIFY(!m_tree->viewport()->updatesEnabled());
    m_hold.Forget(*m_tree);
    QVERIFY(m_tree->viewport()->updatesEnabled());
    QVERIFY(!m_hold.IsHeld());
    // The tree may now drop its items: nothing noted is used afterwards.
    m_tree->ResetTree(QStringLiteral("root"));
    m_hold.Release(*m_tree);
    QCOMPARE(m_tree->FirstVisibleItem(), m_tree->RootItem());
}

void TestViewHold::scrollBarIsDrawnWhileRecordsKeepComing()
{
    // A busy pass: each GUI call puts the view back and holds it again for the next record, so
    // the event loop only ever turns while the view is held.
    QScrollBar* bar = m_tree->verticalScrollBar();
    const int maximumBefore = bar->maximum();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    m_hold.Begin(*m_tree);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j)
            m_tree->InsertHost(QStringLiteral("a%1").arg(m_inserted++, 3, 10, QChar('0')), false, 1);
        m_clock->advance(CViewHold::kRestoreIntervalMs);
        m_hold.End(*m_tree, false);
        QVERIFY(!m_hold.IsHeld());
        m_hold.Begin(*m_tree);
        QTest::qWait(10);
    }
    QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > maximumBefore && counter.paints > 0; }, 5000));
    QVERIFY(m_hold.IsHeld());
    // Only whole records show: the first visible row is still the one the user was looking at.
    QCOMPARE(m_tree->FirstVisibleItem(), Host(20));
    m_hold.Release(*m_tree);
}

QTEST_MAIN(TestViewHold)
#include "tst_viewhold.moc"
