// The firmware image format: its header as bytes, and every check an image goes through.
#include "common/firmwareimage.h"
#include "hostilefiles.h"
#include "santestutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace kavo::fw;
using santest::readLe;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Damage = std::function<void(Bytes&)>;

Bytes payload(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

Bytes goodImage(std::uint32_t base = 0x00200000)
{
    return buildImage("3.02a1", {"KV-1000", "KV-2000"}, base, payload(5000));
}

void put32(Bytes& image, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Q_DECLARE_METATYPE(Damage)

class TestFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    void crcIsTheIeeeOne();
    void headerLayout();
    void checksCatchEachFault_data();
    void checksCatchEachFault();
    void loadBaseRule_data();
    void loadBaseRule();
    void modelMustBeListed();
    void filesThatCannotBeRead_data();
    void filesThatCannotBeRead();
    void readFileKeepsOnlyWhatItNeeds_data();
    void readFileKeepsOnlyWhatItNeeds();
    void hugeFileIsNotReadToItsEnd();
    void namesOfOneFileShareItsIdentity();
};

void TestFirmwareImage::crcIsTheIeeeOne()
{
    const std::string check = "123456789";
    QCOMPARE(crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    QCOMPARE(crc32({}), 0u);
}

void TestFirmwareImage::headerLayout()
{
    const Bytes image = goodImage();
    QCOMPARE(image.size(), 256u + 5000u);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), 8), QByteArray("KAVOFWIM"));
    QCOMPARE(readLe(&image[8], 2), 1u);            // format version
    QCOMPARE(readLe(&image[10], 2), 256u);         // header size
    QCOMPARE(readLe(&image[12], 4), 0x00200000u);  // load base
    QCOMPARE(readLe(&image[16], 4), 5000u);        // payload length
    const Bytes body = payload(5000);
    QCOMPARE(readLe(&image[20], 4), std::uint64_t{crc32(body)});
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[24])), QByteArray("3.02a1"));
    QCOMPARE(image[24 + 31], 0);
    QCOMPARE(readLe(&image[56], 4), 2u);  // model count
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[60])), QByteArray("KV-1000"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[76])), QByteArray("KV-2000"));
    QVERIFY(std::all_of(image.begin() + 92, image.begin() + 256, [](std::uint8_t b) { return b == 0; }));
    QVERIFY(std::equal(body.begin(), body.end(), image.begin() + 256));

    const ImageCheck check = checkImage(image);
    QCOMPARE(check.status, KAVO_OK);
    QCOMPARE(check.header.version, std::string("3.02a1"));
    QCOMPARE(check.header.models, (std::vector<std::string>{"KV-1000", "KV-2000"}));
}

void TestFirmwareImage::checksCatchEachFault_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("status");
    QTest::newRow("intact") << Damage([](Bytes&) {}) << int(KAVO_OK);
    QTest::newRow("empty") << Damage([](Bytes& b) { b.clear(); }) << int(KAVO_ERR_IMAGE_TOO_SHORT);
    QTest::newRow("shorter than its header") << Damage([](Bytes& b) { b.resize(255); }) << int(KAVO_ERR_IMAGE_TOO_SHORT);
    QTest::newRow("payload one byte short") << Damage([](Bytes& b) { b.pop_back(); }) << int(KAVO_ERR_IMAGE_TOO_SHORT);
    QTest::newRow("one byte too many") << Damage([](Bytes& b) { b.push_back(0); }) << int(KAVO_ERR_IMAGE_TOO_LONG);
    QTest::newRow("above the maximum size")
        << Damage([](Bytes& b) { b.resize(kMaxImageSize + 1); }) << int(KAVO_ERR_IMAGE_TOO_LONG);
    QTest::newRow("bad magic") << Damage([](Bytes& b) { b[0] = 'X'; }) << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("unknown format version") << Damage([](Bytes& b) { b[8] = 2; }) << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("no model") << Damage([](Bytes& b) { put32(b, 56, 0); }) << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("nine models") << Damage([](Bytes& b) { put32(b, 56, 9); }) << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("version without NUL")
        << Damage([](Bytes& b) { std::fill_n(b.begin() + 24, 32, 'v'); }) << int(KAVO_ERR_IMAGE_INCOMPATIBLE);
    QTest::newRow("unaligned base") << Damage([](Bytes& b) { put32(b, 12, 0x00200800); })
                                    << int(KAVO_ERR_INVALID_BASE_ADDRESS);
    QTest::newRow("base below the window") << Damage([](Bytes& b) { put32(b, 12, 0x000FF000); })
                                           << int(KAVO_ERR_INVALID_BASE_ADDRESS);
    QTest::newRow("payload ends past the window")
        << Damage([](Bytes& b) { put32(b, 12, 0x00FFF000); }) << int(KAVO_ERR_INVALID_BASE_ADDRESS);
    QTest::newRow("payload byte flipped") << Damage([](Bytes& b) { b[300] ^= 1; }) << int(KAVO_ERR_BAD_CHECKSUM);
    QTest::newRow("checksum field changed") << Damage([](Bytes& b) { b[20] ^= 0x80; }) << int(KAVO_ERR_BAD_CHECKSUM);
}

void TestFirmwareImage::checksCatchEachFault()
{
    QFETCH(Damage, damage);
    QFETCH(int, status);
    Bytes image = goodImage();
    damage(image);
    QCOMPARE(checkImage(image).status, status);
}

void TestFirmwareImage::loadBaseRule_data()
{
    QTest::addColumn<quint32>("base");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("valid");
    QTest::newRow("start of the window") << 0x00100000u << 100u << true;
    QTest::newRow("fills the window exactly") << 0x00100000u << 0x00F00000u << true;
    QTest::newRow("last page, one page long") << 0x00FFF000u << 0x1000u << true;
    QTest::newRow("last page, one byte too long") << 0x00FFF000u << 0x1001u << false;
    QTest::newRow("zero") << 0u << 100u << false;
    QTest::newRow("end of the window") << 0x01000000u << 0u << false;
    QTest::newRow("unaligned") << 0x00100004u << 100u << false;
    QTest::newRow("far above") << 0xFFFFF000u << 100u << false;
}

void TestFirmwareImage::loadBaseRule()
{
    QFETCH(quint32, base);
    QFETCH(quint32, length);
    QFETCH(bool, valid);
    QCOMPARE(isValidLoadBase(base, length), valid);
}

void TestFirmwareImage::modelMustBeListed()
{
    const ImageCheck check = checkImage(goodImage());
    QCOMPARE(checkModel(check.header, "KV-2000"), KAVO_OK);
    QCOMPARE(checkModel(check.header, "KV-1000"), KAVO_OK);
    QCOMPARE(checkModel(check.header, "KV-200"), KAVO_ERR_IMAGE_INCOMPATIBLE);
    QCOMPARE(checkModel(check.header, ""), KAVO_ERR_IMAGE_INCOMPATIBLE);
}

void TestFirmwareImage::filesThatCannotBeRead_data()
{
    QTest::addColumn<hostile::PathMaker>("makePath");
    QTest::addColumn<int>("status");
    const auto named = [](const char* name) {
        return hostile::PathMaker([name](const QTemporaryDir& dir) { return dir.filePath(QString::fromLatin1(name)); });
    };
    QTest::newRow("missing") << named("no-such-file.awc") << int(KAVO_ERR_OPENING_FILE);
    QTest::newRow("in a missing folder") << named("no-such-folder/image.awc") << int(KAVO_ERR_OPENING_FILE);
    QTest::newRow("a directory") << named(".") << int(KAVO_ERR_READING_FILE);
    QTest::newRow("a FIFO nobody writes to") << hostile::inDir(hostile::fifo) << int(KAVO_ERR_READING_FILE);
    QTest::newRow("a device without end") << hostile::systemPath(QStringLiteral("/dev/zero"))
                                          << int(KAVO_ERR_READING_FILE);
    QTest::newRow("a link to a device") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return hostile::symlinkTo(dir, QStringLiteral("/dev/zero"));
    }) << int(KAVO_ERR_READING_FILE);
    QTest::newRow("a link to a FIFO") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return hostile::symlinkTo(dir, hostile::fifo(dir));
    }) << int(KAVO_ERR_READING_FILE);
    QTest::newRow("a link loop") << hostile::inDir(hostile::symlinkLoop) << int(KAVO_ERR_OPENING_FILE);
    QTest::newRow("unreadable") << hostile::inDir(hostile::unreadableFile) << int(KAVO_ERR_OPENING_FILE);
}

void TestFirmwareImage::filesThatCannotBeRead()
{
    QFETCH(hostile::PathMaker, makePath);
    QFETCH(int, status);
    if (QByteArray(QTest::currentDataTag()) == "unreadable" && hostile::runsAsRoot())
        QSKIP("root reads every file");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makePath(dir);
    QVERIFY(!path.isEmpty());
    const QByteArray local = QFile::encodeName(path);
    for (const std::size_t limit : {std::size_t{0}, kMaxImageSize}) {
        const auto answer = hostile::callWithin<KAVO_STATUS>(
            std::chrono::seconds(5), [local, limit] { return readFile(local.constData(), limit).status; },
            dir.filePath(QStringLiteral("image.fifo")));
        QVERIFY2(answer, "the read did not return");
        QCOMPARE(*answer, status);
    }
}

void TestFirmwareImage::readFileKeepsOnlyWhatItNeeds_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("kept");
    QTest::newRow("empty") << qint64(0) << 1000 << 0;
    QTest::newRow("below the limit") << qint64(999) << 1000 << 999;
    QTest::newRow("at the limit") << qint64(1000) << 1000 << 1000;
    QTest::newRow("one byte over") << qint64(1001) << 1000 << 1001;
    QTest::newRow("far over") << qint64(200000) << 1000 << 1001;
    QTest::newRow("only to see that it reads") << qint64(200000) << 0 << 1;
}

void TestFirmwareImage::readFileKeepsOnlyWhatItNeeds()
{
    QFETCH(qint64, size);
    QFETCH(int, limit);
    QFETCH(int, kept);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    const FileContents contents = readFile(file.fileName().toUtf8().constData(), static_cast<std::size_t>(limit));
    QCOMPARE(contents.status, KAVO_OK);
    QCOMPARE(contents.bytes.size(), std::size_t(kept));
    QVERIFY(std::all_of(contents.bytes.begin(), contents.bytes.end(), [](std::uint8_t b) { return b == 'x'; }));
    QCOMPARE(contents.totalSize, std::uint64_t(size));
}

void TestFirmwareImage::hugeFileIsNotReadToItsEnd()
{
    // 64 GiB that take no disk space; reading them all takes minutes, the limit a moment.
    QTemporaryDir dir;
    const qint64 size = qint64(64) << 30;
    const QString path = hostile::sparseFile(dir, size);
    if (path.isEmpty())
        QSKIP("this file system cannot hold a sparse file of 64 GiB");
    const QByteArray local = QFile::encodeName(path);
    const auto contents = hostile::callWithin<FileContents>(
        std::chrono::seconds(5), [local] { return readFile(local.constData(), kMaxImageSize); });
    QVERIFY2(contents, "the whole file was read");
    QCOMPARE(contents->status, KAVO_OK);
    QCOMPARE(contents->bytes.size(), kMaxImageSize + 1);
    QCOMPARE(contents->totalSize, std::uint64_t(size));
    QCOMPARE(checkImage(contents->bytes).status, KAVO_ERR_IMAGE_TOO_LONG);
}

void TestFirmwareImage::namesOfOneFileShareItsIdentity()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.awc"));
    const QString other = dir.filePath(QStringLiteral("other.awc"));
    for (const QString& path : {image, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("same bytes");
    }
    const QString link = hostile::symlinkTo(dir, image);
    QVERIFY(!link.isEmpty());
    const auto identity = [](const QString& path) { return readFile(QFile::encodeName(path).constData(), 0).identity; };
    QVERIFY(identity(image) == identity(link));
    QVERIFY(identity(image) == identity(QDir(dir.path()).filePath(QStringLiteral("./image.awc"))));
    QVERIFY(!(identity(image) == identity(other)));
}

QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_firmware_image.moc"
