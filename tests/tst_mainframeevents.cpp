// The main window following the adapters' FC events: the real management library on a simulated
// SAN whose topology posts them, the tree's adapter item and the status bar as the user sees them.
#include "app/eventfollower.h"
#include "mainframetestutil.h"
#include "model/element.h"
#include "model/treereport.h"
#include "sanfixture.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kPassTimeoutMs = 60000;
constexpr int kEventTimeoutMs = 20000;
// The events come after the pass has ended and the window has said "Ready" (a pass of this SAN
// takes a few milliseconds, and the window re-selects its tree 2 s after).

WWN Port(std::uint8_t last)
{
    return WWN{{0x10, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last}};
}

QJsonObject Adapter(std::uint8_t last)
{
    const QString wwn = QStringLiteral("10:00:00:00:c9:00:00:%1").arg(last, 2, 16, QLatin1Char('0'));
    return {{"portWwn", wwn}, {"nodeWwn", QString(wwn).replace(0, 2, QStringLiteral("20"))}, {"typeCode", 1},
            {"fabricWwn", "10:00:00:05:1e:00:00:01"}};
}

// LAB1 (this host) with adapters a1 and a2, and the events given.
QJsonObject LabWith(const QJsonArray& events)
{
    return {{"localHost", "LAB1"},
            {"adapterTypes", QJsonObject{{"1", "KV-2160"}}},
            {"hosts", QJsonArray{QJsonObject{{"name", "LAB1"}, {"adapters", QJsonArray{Adapter(0xa1), Adapter(0xa2)}}}}},
            {"events", events}};
}

QJsonObject Event(int afterMs, const char* event, std::uint8_t adapter)
{
    return {{"afterMs", afterMs}, {"event", event},
            {"adapter", QStringLiteral("10:00:00:00:c9:00:00:%1").arg(adapter, 2, 16, QLatin1Char('0'))}};
}

class Window
{
public:
    Window()
    {
        created = frame.Create();
        frame.LibraryStarted();
    }
    bool WaitForPass() const
    {
        return QTest::qWaitFor([&] { return frame.PassesEnded() >= 1 && !frame.IsDiscovering(); }, kPassTimeoutMs);
    }
    CHBATreeCtrl& Tree() const { return *frame.m_pTreeCtrl; }
    HTREEITEM Item(std::uint8_t last) const { return FindAdapterItem(Tree(), Port(last)); }
    CAdapterElement* Adapter(std::uint8_t last) const
    {
        CElement* element = Tree().ItemElement(Item(last));
        return element ? element->m_pAdapter : nullptr;
    }
    QString Status() const { return frame.MessagePane()->text(); }

    ScopedSettings settings;
    CMainFrame frame;
    bool created = false;
};

const QRegularExpression kClockTime(QStringLiteral(" at \\d\\d:\\d\\d:\\d\\d"));

}  // namespace

class TestMainFrameEvents : public QObject
{
    Q_OBJECT

private slots:
    void aLinkGoingDownAndUpShowsAtOnceWithoutAPass();
    void anRscnOffersARediscoveryAndStartsNone();
    void anEventOfAnUnknownHostNamesItsNumber();
    void aFloodShowsTheLatestStateOfEachAdapter();
    void aPortOfflineIsNoLinkDown();
    void changesDuringAPassWaitForItsEnd();
};

void TestMainFrameEvents::aLinkGoingDownAndUpShowsAtOnceWithoutAPass()
{
    SanFixture san(LabWith({Event(2500, "link_down", 0xa1), Event(5000, "link_up", 0xa1)}));
    Window w;
    QVERIFY(w.created);
    QVERIFY(w.WaitForPass());
    QVERIFY(w.Adapter(0xa1));
    QCOMPARE(w.Tree().ItemImageId(w.Item(0xa1)), 205);
    QCOMPARE(w.Adapter(0xa1)->Attention(), 0);

    QVERIFY(QTest::qWaitFor([&] { return w.Tree().ItemImageId(w.Item(0xa1)) == 206; }, kEventTimeoutMs));
    CAdapterElement& adapter = *w.Adapter(0xa1);
    QCOMPARE(adapter.m_nPortState, std::uint32_t{KAVO_PORT_STATE_LINK_DOWN});
    QCOMPARE(adapter.Attention(), 1);
    QCOMPARE(CHBATreeCtrl::ItemTextColour(adapter.Attention(), false), QColor(255, 0, 0));
    QVERIFY2(w.Status().startsWith(QStringLiteral("Link down on 10.00.00.00.C9.00.00.A1 at ")), qPrintable(w.Status()));
    QVERIFY(kClockTime.match(w.Status()).hasMatch());
    QCOMPARE(w.Tree().ItemImageId(w.Item(0xa2)), 205);  // the other adapter is left as it was

    // Back up: the port attributes read again say it is operational.
    QVERIFY(QTest::qWaitFor([&] { return w.Tree().ItemImageId(w.Item(0xa1)) == 205; }, kEventTimeoutMs));
    QCOMPARE(w.Adapter(0xa1)->m_nPortState, std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
    QCOMPARE(w.Adapter(0xa1)->Attention(), 0);
    QVERIFY2(w.Status().startsWith(QStringLiteral("Link up on 10.00.00.00.C9.00.00.A1 at ")), qPrintable(w.Status()));
    QCOMPARE(w.frame.PassesEnded(), 1);  // no rediscovery
}

void TestMainFrameEvents::anRscnOffersARediscoveryAndStartsNone()
{
    SanFixture san(LabWith({Event(4000, "rscn", 0xa2)}));
    Window w;
    QVERIFY(w.WaitForPass());
    QVERIFY(QTest::qWaitFor([&] { return w.Status().startsWith(QStringLiteral("RSCN on 10.00.00.00.C9.00.00.A2")); }, kEventTimeoutMs));
    QVERIFY2(w.Status().endsWith(QStringLiteral("Rediscover Adapters shows the change")), qPrintable(w.Status()));
    QTest::qWait(1500);
    QCOMPARE(w.frame.PassesEnded(), 1);
    QVERIFY(!w.frame.IsDiscovering());
    QCOMPARE(w.Adapter(0xa2)->Attention(), 0);
}

void TestMainFrameEvents::anEventOfAnUnknownHostNamesItsNumber()
{
    SanFixture san(LabWith({QJsonObject{{"afterMs", 4000}, {"event", "link_down"}, {"host", 9}}}));
    Window w;
    QVERIFY(w.WaitForPass());
    QVERIFY(QTest::qWaitFor([&] { return w.Status().startsWith(QStringLiteral("Link down on host9")); }, kEventTimeoutMs));
    QVERIFY2(w.Status().contains(QStringLiteral("an adapter this program does not know")), qPrintable(w.Status()));
    for (const std::uint8_t last : {0xa1, 0xa2}) {
        QCOMPARE(w.Tree().ItemImageId(w.Item(last)), 205);
        QCOMPARE(w.Adapter(last)->Attention(), 0);
    }
}

void TestMainFrameEvents::aFloodShowsTheLatestStateOfEachAdapter()
{
    SanFixture san(LabWith({}));
    Window w;
    QVERIFY(w.WaitForPass());
    CEventFollower* follower = w.frame.EventFollower();
    QVERIFY(follower);
    // 10,000 events: a1 flapping and ending down, a2 flapping and ending up. Only the last of
    // each counts; the link up of a2 is read again from the library (operational).
    std::vector<KavoFcEvent> flood;
    for (int i = 0; i < 5000; ++i) {
        for (const std::uint8_t last : {0xa1, 0xa2}) {
            KavoFcEvent event{};
            event.portWwn = Port(last);
            event.seconds = 1767225600;
            const bool endsUp = last == 0xa2;
            event.eventCode = (i % 2 == 0) == endsUp ? KAVO_FC_EVENT_LINK_DOWN : KAVO_FC_EVENT_LINK_UP;
            flood.push_back(event);
        }
    }
    QSignalSpy caughtUp(follower, &CEventFollower::caughtUp);
    follower->Receive(flood);
    QVERIFY(caughtUp.wait(kEventTimeoutMs) || caughtUp.count() > 0);
    QVERIFY(QTest::qWaitFor([&] { return w.Adapter(0xa1)->Attention() == 1; }, kEventTimeoutMs));
    QCOMPARE(w.Adapter(0xa1)->m_nPortState, std::uint32_t{KAVO_PORT_STATE_LINK_DOWN});
    QCOMPARE(w.Adapter(0xa2)->Attention(), 0);
    QCOMPARE(w.Adapter(0xa2)->m_nPortState, std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
    QVERIFY2(w.Status().contains(QStringLiteral("(and 9999 more events)")), qPrintable(w.Status()));
}

void TestMainFrameEvents::aPortOfflineIsNoLinkDown()
{
    SanFixture san(LabWith({Event(4000, "port_offline", 0xa2)}));
    Window w;
    QVERIFY(w.WaitForPass());
    QVERIFY(QTest::qWaitFor([&] { return w.Adapter(0xa2)->Attention() == 1; }, kEventTimeoutMs));
    QCOMPARE(w.Adapter(0xa2)->m_nPortState, std::uint32_t{KAVO_PORT_STATE_USER_OFFLINE});
    QCOMPARE(w.Tree().ItemImageId(w.Item(0xa2)), 206);
    QVERIFY2(w.Status().startsWith(QStringLiteral("Port offline on 10.00.00.00.C9.00.00.A2")), qPrintable(w.Status()));
}

void TestMainFrameEvents::changesDuringAPassWaitForItsEnd()
{
    // Slow local calls: the second pass takes seconds after it has inserted a1.
    QJsonObject lab = LabWith({});
    lab.insert("latencyMs", QJsonObject{{"local", 300}, {"remote", 0}});
    SanFixture san(lab);
    Window w;
    QVERIFY(w.WaitForPass());
    w.frame.OnRediscoverAdapters();
    // The new pass has cleared the tree (its root counts nothing yet), then inserted a1 again.
    const auto rootAdapters = [&w] {
        const auto* root = dynamic_cast<const CRootElement*>(w.Tree().ItemElement(w.Tree().RootItem()));
        return root ? root->m_nAdapters : -1;
    };
    QVERIFY(QTest::qWaitFor([&] { return w.frame.IsDiscovering() && rootAdapters() == 0; }, kPassTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return w.frame.IsDiscovering() && w.Adapter(0xa1); }, kPassTimeoutMs));
    KavoFcEvent down{};
    down.portWwn = Port(0xa1);
    down.eventCode = KAVO_FC_EVENT_LINK_DOWN;
    w.frame.EventFollower()->Receive(std::vector{down});
    QTest::qWait(100);
    QVERIFY(w.frame.IsDiscovering());
    QVERIFY2(w.Status().startsWith(QStringLiteral("Link down on 10.00.00.00.C9.00.00.A1")), qPrintable(w.Status()));
    QCOMPARE(w.Adapter(0xa1)->Attention(), 0);  // held while the pass builds the tree
    QVERIFY(QTest::qWaitFor([&] { return w.frame.PassesEnded() >= 2; }, kPassTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return w.Adapter(0xa1)->Attention() == 1; }, kEventTimeoutMs));
    QCOMPARE(w.Adapter(0xa1)->m_nPortState, std::uint32_t{KAVO_PORT_STATE_LINK_DOWN});
}

QTEST_MAIN(TestMainFrameEvents)
#include "tst_mainframeevents.moc"
