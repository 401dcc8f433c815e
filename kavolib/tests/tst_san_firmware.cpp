// Firmware through the simulated SAN: checking the sample images, staging, downloading, and the
// adapter's state while a download runs.
#include "hostilefiles.h"
#include "santestutil.h"
#include "sim/simulatedsan.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <memory>

using namespace santest;
using namespace santest::fixture;
using kavo::SimulatedSan;
using kavo::WwnBytes;

Q_DECLARE_METATYPE(kavo::WwnBytes)

namespace {

const QString kSampleDir = QStringLiteral(KAVO_FIRMWARE_SAMPLE_DIR);

std::string sample(const char* name)
{
    return QDir(kSampleDir).filePath(QString::fromLatin1(name)).toStdString();
}

const char* kGoodImage = "kv2160-2.20A1.awc";  // 48,000 bytes, for KV-2160 (A1, B1) and KV-2162D
constexpr const char* kGoodVersion = "2.20A1";

kavo::Topology withRate(std::uint32_t bytesPerSecond)
{
    kavo::Topology t = topology();
    t.firmwareBytesPerSecond = bytesPerSecond;
    return t;
}

QByteArray hbaAttribute(SimulatedSan& san, const WwnBytes& adapter, std::uint16_t tag)
{
    std::vector<std::uint8_t> buffer(4096);
    auto size = static_cast<std::uint32_t>(buffer.size());
    if (san.hbaAttributes(wwn(adapter), wwn(adapter), buffer.data(), size) != KAVO_OK)
        return {};
    const auto entries = parseList(buffer.data(), size);
    const ListEntry* entry = entries ? findEntry(*entries, tag) : nullptr;
    return entry ? entry->value : QByteArray();
}

// Waits until a download to the adapter is seen running: staging again is refused then.
bool waitForRunningDownload(SimulatedSan& san, const WwnBytes& adapter, const std::string& path)
{
    Stopwatch watch;
    while (watch.elapsedMs() < 30000) {
        if (san.sendFile(wwn(adapter), path.c_str(), nullptr) == KAVO_ERR_DOWNLOAD_IN_PROGRESS)
            return true;
        QTest::qSleep(5);
    }
    return false;
}

}  // namespace

class TestSanFirmware : public QObject
{
    Q_OBJECT

private slots:
    void verifyChecksTheSamples_data();
    void verifyChecksTheSamples();
    void verifyRefusesBadAdapters_data();
    void verifyRefusesBadAdapters();
    void importOnlyReadsTheFile_data();
    void importOnlyReadsTheFile();
    void sendRefusesWhatVerifyRefuses();
    void downloadChangesTheFirmwareVersion();
    void downloadNeedsTheStagedImage_data();
    void downloadNeedsTheStagedImage();
    void downloadTakesTheImageSizeOverTheRate_data();
    void downloadTakesTheImageSizeOverTheRate();
    void hostileFilesEndInTheFileStatus_data();
    void hostileFilesEndInTheFileStatus();
    void hugeFileIsRefusedAtOnce();
    void secondDownloadAndResetAreRefusedWhileOneRuns();
    void exitInterruptsADownload();
};

void TestSanFirmware::verifyChecksTheSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<WwnBytes>("adapter");
    QTest::addColumn<int>("status");
    QTest::newRow("good") << QString::fromLatin1(kGoodImage) << A1 << int(KAVO_OK);
    QTest::newRow("good, remote adapter") << QString::fromLatin1(kGoodImage) << B1 << int(KAVO_OK);
    QTest::newRow("good, other model") << QString::fromLatin1(kGoodImage) << A2 << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("image for several models") << QStringLiteral("kv-all-2.20A1.all") << A2 << int(KAVO_OK);
    QTest::newRow("wrong model") << QStringLiteral("bad-model.awc") << A1 << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("corrupt checksum") << QStringLiteral("bad-checksum.awc") << A1 << int(KAVO_ERR_BAD_CHECKSUM);
    QTest::newRow("truncated") << QStringLiteral("truncated.awc") << A1 << int(KAVO_ERR_IMAGE_TOO_SHORT);
    QTest::newRow("bad base address") << QStringLiteral("bad-base.awc") << A1 << int(KAVO_ERR_INVALID_BASE_ADDRESS);
    QTest::newRow("too long") << QStringLiteral("too-long.awc") << A1 << int(KAVO_ERR_IMAGE_TOO_LONG);
    QTest::newRow("missing") << QStringLiteral("no-such-image.awc") << A1 << int(KAVO_ERR_OPENING_FILE);
    QTest::newRow("directory") << QStringLiteral(".") << A1 << int(KAVO_ERR_READING_FILE);
}

void TestSanFirmware::verifyChecksTheSamples()
{
    QFETCH(QString, file);
    QFETCH(WwnBytes, adapter);
    QFETCH(int, status);
    SimulatedSan san(topology());
    const std::string path = QDir(kSampleDir).filePath(file).toStdString();
    QCOMPARE(san.verifyFirmware(wwn(adapter), path.c_str()), status);
}

void TestSanFirmware::verifyRefusesBadAdapters_data()
{
    QTest::addColumn<WwnBytes>("adapter");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown") << wwnBytes(0x66) << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("unmanaged") << C1 << int(KAVO_ERR_NOT_MANAGED_PORT);
}

void TestSanFirmware::verifyRefusesBadAdapters()
{
    QFETCH(WwnBytes, adapter);
    QFETCH(int, status);
    SimulatedSan san(topology());
    const std::string path = sample(kGoodImage);
    QCOMPARE(san.verifyFirmware(wwn(adapter), path.c_str()), status);
    QCOMPARE(san.sendFile(wwn(adapter), path.c_str(), nullptr), status);
    QCOMPARE(san.downloadFirmware(wwn(adapter), wwn(adapter), path.c_str()), status);
}

void TestSanFirmware::importOnlyReadsTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::newRow("good") << QString::fromLatin1(kGoodImage) << int(KAVO_OK);
    QTest::newRow("broken image, readable file") << QStringLiteral("bad-checksum.awc") << int(KAVO_OK);
    QTest::newRow("missing") << QStringLiteral("no-such-image.awc") << int(KAVO_ERR_OPENING_FILE);
    QTest::newRow("directory") << QStringLiteral(".") << int(KAVO_ERR_READING_FILE);
}

void TestSanFirmware::importOnlyReadsTheFile()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    SimulatedSan san(topology());
    QCOMPARE(san.importFile(QDir(kSampleDir).filePath(file).toUtf8().constData()), status);
}

void TestSanFirmware::sendRefusesWhatVerifyRefuses()
{
    SimulatedSan san(topology());
    const std::string bad = sample("bad-checksum.awc");
    QCOMPARE(san.sendFile(wwn(A1), bad.c_str(), nullptr), KAVO_ERR_BAD_CHECKSUM);
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), bad.c_str()), KAVO_ERR_SEND_SOFTWARE);
    const std::string good = sample(kGoodImage);
    QCOMPARE(san.sendFile(wwn(A1), good.c_str(), "/no/such/companion"), KAVO_ERR_OPENING_FILE);
}

void TestSanFirmware::downloadChangesTheFirmwareVersion()
{
    SimulatedSan san(topology());
    const std::string path = sample(kGoodImage);
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_FIRMWARE_VERSION), text("1.00a1"));
    QCOMPARE(san.sendFile(wwn(A1), path.c_str(), ""), KAVO_OK);
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()), KAVO_OK);
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_FIRMWARE_VERSION), text(kGoodVersion));
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_OPERATIONAL_FW_NAME), text(kGoodVersion));
    QCOMPARE(hbaAttribute(san, B1, KAVO_HBA_FIRMWARE_VERSION), text("1.00a1"));  // only that adapter
    // The image stays staged: writing it again needs no new transfer.
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()), KAVO_OK);
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_FIRMWARE_VERSION), text(kGoodVersion));
}

void TestSanFirmware::downloadNeedsTheStagedImage_data()
{
    QTest::addColumn<bool>("stage");
    QTest::addColumn<WwnBytes>("stagedFor");
    QTest::addColumn<QString>("downloaded");
    QTest::newRow("nothing staged") << false << A1 << QString::fromLatin1(kGoodImage);
    QTest::newRow("staged for another adapter") << true << B1 << QString::fromLatin1(kGoodImage);
    QTest::newRow("another file staged") << true << A1 << QStringLiteral("bad-model.awc");
}

void TestSanFirmware::downloadNeedsTheStagedImage()
{
    QFETCH(bool, stage);
    QFETCH(WwnBytes, stagedFor);
    QFETCH(QString, downloaded);
    SimulatedSan san(topology());
    const std::string good = sample(kGoodImage);
    if (stage)
        QCOMPARE(san.sendFile(wwn(stagedFor), good.c_str(), nullptr), KAVO_OK);
    const std::string path = QDir(kSampleDir).filePath(downloaded).toStdString();
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()), KAVO_ERR_SEND_SOFTWARE);
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_FIRMWARE_VERSION), text("1.00a1"));
}

void TestSanFirmware::downloadTakesTheImageSizeOverTheRate_data()
{
    // The image, 48,000 bytes, at 32,000 bytes a second: 1.5 s. The page names the image again as
    // its companion, which must not make it 3 s: the bar it shows would sit at 99 % for half of it.
    QTest::addColumn<QString>("companion");  // "image": the image's own path again
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("no companion") << QString() << 1500;
    QTest::newRow("the image's own path, as the page passes it") << QStringLiteral("image") << 1500;
    QTest::newRow("the image by another name") << QStringLiteral("link") << 1500;
    QTest::newRow("the image by a longer path") << QStringLiteral("dotted") << 1500;
    QTest::newRow("another file of 16,000 bytes") << QStringLiteral("other") << 2000;
}

void TestSanFirmware::downloadTakesTheImageSizeOverTheRate()
{
    QFETCH(QString, companion);
    QFETCH(int, expectedMs);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.awc"));
    QVERIFY(QFile::copy(QString::fromStdString(sample(kGoodImage)), image));
    QFile other(dir.filePath(QStringLiteral("other.bin")));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(QByteArray(16000, 'c')) == 16000);
    other.close();
    const QMap<QString, QString> companions{
        {QStringLiteral("image"), image},
        {QStringLiteral("link"), hostile::symlinkTo(dir, image)},
        {QStringLiteral("dotted"), dir.path() + QStringLiteral("/./image.awc")},
        {QStringLiteral("other"), other.fileName()},
    };
    const QByteArray imagePath = QFile::encodeName(image);
    const QByteArray companionPath = QFile::encodeName(companions.value(companion));

    SimulatedSan san(withRate(32000));
    QCOMPARE(san.sendFile(wwn(A1), imagePath.constData(), companionPath.constData()), KAVO_OK);
    Stopwatch watch;
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), imagePath.constData()), KAVO_OK);
    // Generous above: a sleep may end late on a busy machine, but not by the half a wrong size adds.
    const auto elapsed = watch.elapsedMs();
    QVERIFY2(elapsed >= expectedMs - 20 && elapsed < expectedMs + 700, qPrintable(QString::number(elapsed)));
}

void TestSanFirmware::hostileFilesEndInTheFileStatus_data()
{
    QTest::addColumn<hostile::PathMaker>("makePath");
    QTest::newRow("a FIFO nobody writes to") << hostile::inDir(hostile::fifo);
    QTest::newRow("a device without end") << hostile::systemPath(QStringLiteral("/dev/zero"));
    QTest::newRow("a directory") << hostile::PathMaker([](const QTemporaryDir& dir) { return dir.path(); });
    QTest::newRow("a link to a FIFO") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return hostile::symlinkTo(dir, hostile::fifo(dir));
    });
}

void TestSanFirmware::hostileFilesEndInTheFileStatus()
{
    // The calls of one Browse on the Firmware page, in its order; each must come back at once.
    QFETCH(hostile::PathMaker, makePath);
    QTemporaryDir dir;
    const QString path = makePath(dir);
    QVERIFY(!path.isEmpty());
    const QByteArray local = QFile::encodeName(path);
    auto san = std::make_shared<SimulatedSan>(topology());
    const auto answers = hostile::callWithin<std::vector<KAVO_STATUS>>(std::chrono::seconds(5), [san, local] {
        const char* p = local.constData();
        return std::vector<KAVO_STATUS>{san->importFile(p), san->verifyFirmware(wwn(A1), p),
                                        san->sendFile(wwn(A1), p, p)};
    }, dir.filePath(QStringLiteral("image.fifo")));
    QVERIFY2(answers, "a call did not return");
    QCOMPARE(*answers, std::vector<KAVO_STATUS>(3, KAVO_ERR_READING_FILE));
    QCOMPARE(san->downloadFirmware(wwn(A1), wwn(A1), local.constData()), KAVO_ERR_SEND_SOFTWARE);
}

void TestSanFirmware::hugeFileIsRefusedAtOnce()
{
    // 5 GiB that take no disk space; read to their end they take seconds per call.
    QTemporaryDir dir;
    const QString path = hostile::sparseFile(dir, qint64(5) << 30);
    if (path.isEmpty())
        QSKIP("this file system cannot hold a sparse file of 5 GiB");
    const QByteArray local = QFile::encodeName(path);
    auto san = std::make_shared<SimulatedSan>(topology());
    Stopwatch watch;
    const auto answers = hostile::callWithin<std::vector<KAVO_STATUS>>(std::chrono::seconds(10), [san, local] {
        const char* p = local.constData();
        return std::vector<KAVO_STATUS>{san->importFile(p), san->verifyFirmware(wwn(A1), p),
                                        san->sendFile(wwn(A1), p, p)};
    });
    QVERIFY2(answers, "the calls read the whole file");
    QCOMPARE(*answers, (std::vector<KAVO_STATUS>{KAVO_OK, KAVO_ERR_IMAGE_TOO_LONG, KAVO_ERR_IMAGE_TOO_LONG}));
    // Well under a second on a quiet machine; generous for a busy one.
    QVERIFY2(watch.elapsedMs() < 3000, qPrintable(QString::number(watch.elapsedMs())));
}

void TestSanFirmware::secondDownloadAndResetAreRefusedWhileOneRuns()
{
    SimulatedSan san(withRate(48000));  // about a second
    const std::string path = sample(kGoodImage);
    QCOMPARE(san.sendFile(wwn(A1), path.c_str(), nullptr), KAVO_OK);
    auto first = std::async(std::launch::async, [&] { return san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()); });
    QVERIFY(waitForRunningDownload(san, A1, path));
    QCOMPARE(san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()), KAVO_ERR_DOWNLOAD_IN_PROGRESS);
    QCOMPARE(san.resetHba(wwn(A1), wwn(A1)), KAVO_ERR_DOWNLOAD_IN_PROGRESS);
    QCOMPARE(san.resetHba(wwn(A2), wwn(A2)), KAVO_OK);  // other adapters are free
    QCOMPARE(first.get(), KAVO_OK);
    QCOMPARE(hbaAttribute(san, A1, KAVO_HBA_FIRMWARE_VERSION), text(kGoodVersion));
    QCOMPARE(san.resetHba(wwn(A1), wwn(A1)), KAVO_OK);
}

void TestSanFirmware::exitInterruptsADownload()
{
    SimulatedSan san(withRate(100));  // many minutes
    const std::string path = sample(kGoodImage);
    QCOMPARE(san.sendFile(wwn(A1), path.c_str(), nullptr), KAVO_OK);
    auto download = std::async(std::launch::async, [&] { return san.downloadFirmware(wwn(A1), wwn(A1), path.c_str()); });
    QVERIFY(waitForRunningDownload(san, A1, path));
    san.releaseWaiters();
    QCOMPARE(download.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCOMPARE(download.get(), KAVO_ERR_LINK_UNAVAILABLE);
}

QTEST_GUILESS_MAIN(TestSanFirmware)
#include "tst_san_firmware.moc"
