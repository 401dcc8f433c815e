// The firmware download job against the simulated library, and the arithmetic the Firmware page
// shows it with.
#include "firmware/downloadprogress.h"
#include "firmware/firmwaredownloadthread.h"
#include "model/adapterimageupdater.h"
#include "model/element.h"
#include "platform/faults.h"
#include "sanfixture.h"

#include <QTest>

#include <limits>
#include <thread>

using namespace san;

namespace {

const QString kSampleDir = QStringLiteral(KAVO_FIRMWARE_SAMPLE_DIR);
const QString kAdapter = Wwn(0x10, 1);

struct CountingUpdater : CAdapterImageUpdater
{
    int updates = 0;
    void UpdateAdapterImage(CAdapterElement*) override { ++updates; }
};

// One local adapter whose downloads run at the given rate.
QJsonObject OneAdapterSan(int bytesPerSecond)
{
    return Topology(QStringLiteral("here"), {Host(QStringLiteral("here"), {Adapter(kAdapter, Wwn(0x20, 1))})},
                    {{QStringLiteral("firmwareBytesPerSecond"), bytesPerSecond}});
}

WWN PortWwn()
{
    WWN wwn{};
    const QByteArray bytes = QByteArray::fromHex(kAdapter.toLatin1().replace(':', ""));
    std::copy(bytes.begin(), bytes.end(), wwn.wwn);
    return wwn;
}

// Verifies and stages the image as Browse does; the path goes twice, so it counts twice.
QString StagedImage()
{
    const QString path = kSampleDir + QStringLiteral("/kv2160-2.20A1.awc");
    const QByteArray local = QFile::encodeName(path);
    if (Kavo_VerifyFirmware(PortWwn(), local.constData()) != KAVO_OK
        || Kavo_SendHBAFile(PortWwn(), local.constData(), local.constData()) != KAVO_OK)
        return {};
    return path;
}

}  // namespace

class TestFirmwareDownload : public QObject
{
    Q_OBJECT

private slots:
    void estimate_data();
    void estimate();
    void progressPosition_data();
    void progressPosition();
    void directoryOfAPath_data();
    void directoryOfAPath();
    void pathLength();

    void downloadChangesTheFirmwareAndClearsAttention();
    void jobReleasedWhileRunningLeavesTheAdapterAlone();
    void jobThatCannotStartHasFinished_data();
    void jobThatCannotStartHasFinished();
};

void TestFirmwareDownload::estimate_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("expectedMs");
    QTest::newRow("160,000 bytes") << qint64{160000} << qint64{10000};
    QTest::newRow("3,000,000 bytes") << qint64{3000000} << qint64{187500};
    QTest::newRow("truncated toward zero") << qint64{15} << qint64{0};
    QTest::newRow("empty") << qint64{0} << qint64{0};
    QTest::newRow("size unknown") << qint64{-1} << qint64{0};
    QTest::newRow("largest size, no overflow") << std::numeric_limits<qint64>::max()
                                               << std::numeric_limits<qint64>::max() / 16;
}

void TestFirmwareDownload::estimate()
{
    QFETCH(qint64, size);
    QFETCH(qint64, expectedMs);
    QCOMPARE(EstimateDownloadMs(size), expectedMs);
}

void TestFirmwareDownload::progressPosition_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("estimateMs");
    QTest::addColumn<int>("position");
    QTest::newRow("start") << qint64{0} << qint64{10000} << 0;
    QTest::newRow("after 5 s of 10 s") << qint64{5000} << qint64{10000} << 50;
    QTest::newRow("just before the estimate") << qint64{9999} << qint64{10000} << 99;
    QTest::newRow("at the estimate") << qint64{10000} << qint64{10000} << 99;
    QTest::newRow("beyond the estimate") << qint64{60000} << qint64{10000} << 99;
    QTest::newRow("no estimate") << qint64{0} << qint64{0} << 99;
    const qint64 huge = std::numeric_limits<qint64>::max() / 16;
    QTest::newRow("huge image, half way, no overflow") << huge / 2 << huge << 49;
}

void TestFirmwareDownload::progressPosition()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, estimateMs);
    QFETCH(int, position);
    QCOMPARE(DownloadProgressPosition(elapsedMs, estimateMs), position);
}

void TestFirmwareDownload::directoryOfAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::newRow("folder") << "/srv/fw/img.all" << "/srv/fw";
    QTest::newRow("file at the root") << "/img.all" << "";
    QTest::newRow("no separator") << "img.all" << "";
}

void TestFirmwareDownload::directoryOfAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QCOMPARE(FirmwareDirectoryOf(path), directory);
}

void TestFirmwareDownload::pathLength()
{
    QVERIFY(FirmwarePathFits(QString(255, QLatin1Char('a'))));
    QVERIFY(!FirmwarePathFits(QString(256, QLatin1Char('a'))));
    // Bytes count, not characters: 128 two-byte characters are 256 bytes.
    QVERIFY(!FirmwarePathFits(QString(128, QChar(0x00E9))));
}

void TestFirmwareDownload::downloadChangesTheFirmwareAndClearsAttention()
{
    // 96,000 bytes at 96,000 bytes per second: about a second.
    SanFixture sanFixture(OneAdapterSan(96000));
    QCOMPARE(sanFixture.initStatus(), KAVO_OK);
    CAdapterElement adapter(nullptr);
    CountingUpdater updater;
    adapter.m_pImageUpdater = &updater;
    adapter.RefreshHbaAttributes(PortWwn());
    const QString before = adapter.m_strFirmwareVersion;
    const QString image = StagedImage();
    QVERIFY(!image.isEmpty());

    adapter.SetAttention(1);
    updater.updates = 0;  // from here on only the download's end counts
    adapter.m_pDownloadThread = std::make_unique<CFirmwareDownloadThread>(&adapter, PortWwn(), image);
    CFirmwareDownloadThread& job = *adapter.m_pDownloadThread;
    QVERIFY(job.Start());
    job.Resume();
    QVERIFY(!job.HasFinished());
    QCOMPARE(job.Status(), CFirmwareDownloadThread::kRunning);

    QTRY_VERIFY_WITH_TIMEOUT(job.HasFinished(), 20000);
    QCOMPARE(job.Status(), int(KAVO_OK));
    QTRY_COMPARE(updater.updates, 1);
    QCOMPARE(adapter.Attention(), 0);
    adapter.RefreshHbaAttributes(PortWwn());
    QCOMPARE(adapter.m_strFirmwareVersion, QStringLiteral("2.20A1"));
    QVERIFY(adapter.m_strFirmwareVersion != before);
}

void TestFirmwareDownload::jobReleasedWhileRunningLeavesTheAdapterAlone()
{
    SanFixture sanFixture(OneAdapterSan(1));  // would take more than a day
    CAdapterElement adapter(nullptr);
    CountingUpdater updater;
    adapter.m_pImageUpdater = &updater;
    const QString image = StagedImage();
    QVERIFY(!image.isEmpty());
    adapter.SetAttention(1);
    updater.updates = 0;
    auto job = std::make_unique<CFirmwareDownloadThread>(&adapter, PortWwn(), image);
    QVERIFY(job->Start());
    job->Resume();

    // Closing the library is what ends a download cut short; the job is released meanwhile.
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Kavo_ExitLib();
    });
    job.reset();
    closer.join();
    QTest::qWait(50);
    QCOMPARE(updater.updates, 0);
    QCOMPARE(adapter.Attention(), 1);
}

void TestFirmwareDownload::jobThatCannotStartHasFinished_data()
{
    QTest::addColumn<int>("resource");
    QTest::newRow("no thread") << int(platform::faults::Resource::Thread);
    QTest::newRow("no event") << int(platform::faults::Resource::Event);
}

void TestFirmwareDownload::jobThatCannotStartHasFinished()
{
    QFETCH(int, resource);
    CAdapterElement adapter(nullptr);
    CFirmwareDownloadThread job(&adapter, PortWwn(), QStringLiteral("/tmp/image.awc"));
    platform::faults::failNext(static_cast<platform::faults::Resource>(resource));
    QVERIFY(!job.Start());
    platform::faults::clearAll();
    QVERIFY(job.HasFinished());
    QCOMPARE(job.Status(), CFirmwareDownloadThread::kDownloadNotStarted);
}

QTEST_GUILESS_MAIN(TestFirmwareDownload)
#include "tst_firmwaredownload.moc"
