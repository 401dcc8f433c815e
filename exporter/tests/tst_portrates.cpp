// velmora-cli stats' arithmetic: changes, rates and errors between two readings.
#include "exporter/portrates.h"

#include <QTest>

namespace {

constexpr std::uint64_t kNotKept = ~std::uint64_t{0};

PortReading Reading(double at, std::initializer_list<std::pair<std::size_t, std::uint64_t>> counters)
{
    PortReading reading;
    reading.atSeconds = at;
    for (const auto& [index, value] : counters)
        reading.counters[index] = value;
    return reading;
}

}  // namespace

class TestPortRates : public QObject
{
    Q_OBJECT

private slots:
    void changesAndRates();
    void aResetGivesNoRates();
    void countersNotKeptStayUnknown();
    void lines();
};

void TestPortRates::changesAndRates()
{
    // Two seconds: 2000 frames out, 4000 in, 1953125 KB out (2,000 MB), link failures and CRC errors.
    const PortChange change = ChangeBetween(Reading(10, {{0, 100}, {5, 1000}, {6, 5000}, {9, 0}, {0xF, 1}, {0x14, 7}}),
                                            Reading(12, {{0, 102}, {5, 3000}, {6, 9000}, {9, 1953125}, {0xF, 3}, {0x14, 10}}));
    QVERIFY(!change.reset);
    QCOMPARE(change.seconds, 2.0);
    QCOMPARE(*change.changes[5], 2000u);
    QCOMPARE(*change.txFramesPerSecond, 1000.0);
    QCOMPARE(*change.rxFramesPerSecond, 2000.0);
    QCOMPARE(*change.txMegabytesPerSecond, 1000.0);
    QCOMPARE(*change.rxMegabytesPerSecond, 0.0);
    QCOMPARE(*change.errors, 5u);
}

void TestPortRates::aResetGivesNoRates()
{
    const PortChange change = ChangeBetween(Reading(10, {{0, 500}, {5, 1000}}), Reading(11, {{0, 1}, {5, 10}}));
    QVERIFY(change.reset);
    QVERIFY(!change.txFramesPerSecond);
    QVERIFY(!change.errors);
    QVERIFY(!change.changes[5]);
}

void TestPortRates::countersNotKeptStayUnknown()
{
    PortReading before = Reading(0, {}), after = Reading(1, {{0xF, 2}});
    for (std::size_t i = 0; i < 21; ++i) {
        if (i != 0xF) {
            before.counters[i] = kNotKept;
            after.counters[i] = kNotKept;
        }
    }
    const PortChange change = ChangeBetween(before, after);
    QVERIFY(!change.reset);
    QVERIFY(!change.txFramesPerSecond);
    QCOMPARE(*change.errors, 2u);
    QVERIFY(!change.changes[0x14]);
}

void TestPortRates::lines()
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 600));
    const PortChange change = ChangeBetween(Reading(0, {{5, 0}}), Reading(2, {{5, 3}, {0xF, 1}}));
    const QByteArray text = StatsTextLine(at, change);
    QVERIFY(text.startsWith("03:04:05"));
    QCOMPARE(text.size(), StatsTextHeader().size());
    QVERIFY(text.contains("     1.5 "));
    const QByteArray json = StatsJsonLine(at, change);
    QVERIFY(json.endsWith("}\n"));
    QVERIFY(!json.left(json.size() - 1).contains('\n'));
    QVERIFY(json.contains("\"txFramesPerSecond\":1.5"));
    QVERIFY(json.contains("\"linkFailures\":1"));
    QVERIFY(json.contains("\"errors\":1"));
    const QByteArray reset = StatsJsonLine(at, ChangeBetween(Reading(0, {{5, 9}}), Reading(1, {{5, 1}})));
    QVERIFY(reset.contains("\"reset\":true"));
    QVERIFY(reset.contains("\"txFramesPerSecond\":null"));
}

QTEST_GUILESS_MAIN(TestPortRates)
#include "tst_portrates.moc"
