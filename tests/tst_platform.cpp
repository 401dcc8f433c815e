// The clock with its test seam, the computer name and the product version.
#include "platform/clock.h"
#include "platform/computername.h"
#include "platform/productversion.h"
#include "testutil.h"

#include <QTest>

using namespace platform;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void realClockCountsFromProgramStart();
    void manualClockDrivesTicksAndPauses();
    void computerNameRule_data();
    void computerNameRule();
    void computerNameOfThisMachine();
    void versionComesFromTheProject();
};

void TestPlatform::realClockCountsFromProgramStart()
{
    const std::int64_t first = tickCountMs();
    QVERIFY(first >= 0);
    QVERIFY(first < 60 * 60 * 1000);  // counted from this program's start, not the machine's
    sleepMs(50);
    const std::int64_t second = tickCountMs();
    QVERIFY(second - first >= 45);
}

void TestPlatform::manualClockDrivesTicksAndPauses()
{
    ManualClock clock(1000);
    {
        ScopedClockSource useManual(clock);
        QCOMPARE(tickCountMs(), std::int64_t{1000});
        clock.advance(5000);
        QCOMPARE(tickCountMs(), std::int64_t{6000});
        Stopwatch watch;
        sleepMs(2000);  // a pause moves the manual clock instead of waiting
        QVERIFY(watch.elapsedMs() < 1000);
        QCOMPARE(tickCountMs(), std::int64_t{8000});
    }
    QVERIFY(tickCountMs() < 60 * 60 * 1000);  // back on the real clock
}

void TestPlatform::computerNameRule_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a name") << "storage-admin-01" << "storage-admin-01";
    QTest::newRow("none") << "" << "UNNAMED HOST";
    QTest::newRow("blank") << "  " << "UNNAMED HOST";
    QTest::newRow("long names are kept whole") << "averyveryverylonghostname" << "averyveryverylonghostname";
}

void TestPlatform::computerNameRule()
{
    QFETCH(QString, reported);
    QFETCH(QString, expected);
    QCOMPARE(computerNameFrom(reported), expected);
}

void TestPlatform::computerNameOfThisMachine()
{
    QVERIFY(!computerName().isEmpty());
}

void TestPlatform::versionComesFromTheProject()
{
    // The project version may give fewer than four parts; the missing ones are 0.
    QStringList expected = QStringLiteral(VELMORA_EXPECTED_VERSION).split(QLatin1Char('.'));
    while (expected.size() < 4)
        expected << QStringLiteral("0");
    QCOMPARE(productVersionText(), expected.join(QLatin1Char('.')));
    const ProductVersion version = productVersion();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int{version[static_cast<std::size_t>(i)]}, expected[i].toInt());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
