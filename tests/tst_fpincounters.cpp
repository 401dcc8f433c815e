// The FPIN list as the element stores it: which counters are kept, which had a source without a
// number, and how the JSON and the path state texts give them.
#include "fakekavo.h"
#include "model/fpincounters.h"
#include "model/treejson.h"

#include <QCborMap>
#include <QtTest>

using fakekavo::ListBuilder;

namespace {

// Builds a list of one entry whose tag is present but whose value is four bytes long, which the
// store must report as unreadable and not as absent.
std::vector<std::uint8_t> Short(std::uint16_t tag)
{
    return ListBuilder(1).entry(tag, {1, 2, 3, 4}).bytes();  // 4 bytes: no u64
}

}  // namespace

class TestFpinCounters : public QObject
{
    Q_OBJECT

private slots:
    void store_data();
    void store();
    void notReadIsNotNoneKept();
    void json();
    void pathStateTexts_data();
    void pathStateTexts();
};

void TestFpinCounters::store_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<quint64>("value");
    // The number after the list is the slot looked up in the store, so the rows pair a tag with
    // its slot: credit stall with 3, the signal alarm with 21.
    QTest::newRow("a count") << ListBuilder(1).u64(KAVO_FPIN_CN_CREDIT_STALL, 9).bytes() << 3 << true << false << quint64(9);
    // No value is reserved to mean "missing": whether a counter is kept is a flag of its own, so
    // 64 set bits come back unchanged.
    QTest::newRow("all ones is a count") << ListBuilder(1).u64(KAVO_CN_SIGNAL_ALARM, ~0ull).bytes() << 21 << true << false
                                         << ~quint64(0);
    // The list carries a counter for slot 0 and the row asks for slot 6. An entry that is not
    // there leaves both flags false.
    QTest::newRow("absent") << ListBuilder(1).u64(KAVO_FPIN_CN, 9).bytes() << 6 << false << false << quint64(0);
    QTest::newRow("no value") << ListBuilder(1).entry(KAVO_FPIN_LI, {}).bytes() << 6 << false << true << quint64(0);
    QTest::newRow("value too short") << Short(KAVO_FPIN_DN) << 15 << false << true << quint64(0);
    // The empty entry alone would leave slot 0 unreadable. The later entry with 4 must both set
    // the value and clear that mark.
    QTest::newRow("the last of two wins") << ListBuilder(2).entry(KAVO_FPIN_CN, {}).u64(KAVO_FPIN_CN, 4).bytes() << 0 << true
                                          << false << quint64(4);
    QTest::newRow("a port statistic is no notification")
        << ListBuilder(2).u64(KAVO_STAT_FIRST, 5).u64(0x517, 5).bytes() << 0 << false << false << quint64(0);
    // The list announces two entries but the second stops after three bytes. The entry read before
    // the break stays kept.
    QTest::newRow("entry past the buffer") << ListBuilder(2).u64(KAVO_FPIN_CN, 4).raw({0x02, 0x05, 0x08}).bytes() << 0 << true
                                           << false << quint64(4);
}

void TestFpinCounters::store()
{
    QFETCH(std::vector<std::uint8_t>, list);
    QFETCH(int, index);
    QFETCH(bool, kept);
    QFETCH(bool, unreadable);
    QFETCH(quint64, value);
    CFpinCounters counters;
    counters.Store(list);
    QVERIFY(counters.IsValid());
    QCOMPARE(counters.IsKept(std::size_t(index)), kept);
    QCOMPARE(counters.IsUnreadable(std::size_t(index)), unreadable);
    if (kept)
        QCOMPARE(counters.Value(std::size_t(index)), value);
}

void TestFpinCounters::notReadIsNotNoneKept()
{
    CFpinCounters counters;
    QVERIFY(!counters.IsValid());
    QVERIFY(FpinAsJson(counters, false).isNull());
    counters.Store(ListBuilder(0).bytes());
    QVERIFY(counters.IsValid());
    QVERIFY(!counters.AnyKept());
    // A count is stored first, so that Invalidate has something to drop.
    counters.Store(ListBuilder(1).u64(KAVO_FPIN_CN, 1).bytes());
    counters.Invalidate();
    QVERIFY(!counters.IsKept(0));
}

void TestFpinCounters::json()
{
    CFpinCounters counters;
    // The second value is above the largest signed 64-bit number, so the test asks just that it is
    // not given as null.
    counters.Store(ListBuilder(2).u64(KAVO_FPIN_CN, 0).u64(KAVO_CN_SIGNAL_WARNING, 0xFFFFFFFFFFFFFFF0ull).bytes());
    const QCborMap adapter = FpinAsJson(counters, false).toMap();
    QCOMPARE(adapter.size(), qsizetype(22));
    QCOMPARE(adapter.value(QStringLiteral("cn")).toInteger(), 0);
    // A key missing from a QCborMap reads as undefined, not null, so this also proves that the key
    // is there.
    QVERIFY(adapter.value(QStringLiteral("li")).isNull());
    QVERIFY(!adapter.value(QStringLiteral("cnSignalWarning")).isNull());
    const QCborMap remote = FpinAsJson(counters, true).toMap();
    QCOMPARE(remote.size(), qsizetype(20));
    QVERIFY(!remote.contains(QStringLiteral("cnSignalWarning")));
}

void TestFpinCounters::pathStateTexts_data()
{
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("not read") << 0u << "Unavailable" << "";
    QTest::newRow("online") << uint(KAVO_PATH_STATE_ONLINE) << "Online" << "online";
    QTest::newRow("marginal") << uint(KAVO_PATH_STATE_MARGINAL) << "Marginal" << "marginal";
    QTest::newRow("not present") << uint(KAVO_PATH_STATE_NOT_PRESENT) << "Not Present" << "not-present";
    // A code that matches no state keeps its number in the text and has an empty name.
    QTest::newRow("a code of no state") << 99u << "Unknown (99)" << "";
}

void TestFpinCounters::pathStateTexts()
{
    QFETCH(uint, state);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(PathStateText(state), text);
    QCOMPARE(QLatin1String(PathStateName(state)), name);
}

QTEST_GUILESS_MAIN(TestFpinCounters)
#include "tst_fpincounters.moc"
