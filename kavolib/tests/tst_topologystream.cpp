// The topology loader reads its file as a stream, a piece at a time, and each top-level value
// where it lies: any order of the top-level keys loads alike, a key given twice counts with its
// last value, a file read in pieces loads as it does from memory, a refusal deep in a large file
// or at its cut end still names its place, and a file that changes between the readings is
// refused rather than read as a mix of two files.
#include "sim/loadersource.h"
#include "sim/topologyloader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <span>

using namespace kavo;

namespace {

const QString kFixtures = QStringLiteral(KAVO_TOPOLOGY_FIXTURES);
const QString kMachine = QStringLiteral("testhost");

QString hex(std::span<const std::uint8_t> bytes)
{
    QString text;
    for (const std::uint8_t byte : bytes)
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return text;
}

// Everything a load gives, as text, so that two loads can be compared whole.
QString describe(const Topology& topology)
{
    QStringList lines;
    lines << QStringLiteral("local %1, latency %2/%3, firmware %4 B/s, link down %5 ms, seed %6")
                 .arg(topology.localHost)
                 .arg(topology.localLatencyMs)
                 .arg(topology.remoteLatencyMs)
                 .arg(topology.firmwareBytesPerSecond)
                 .arg(topology.resetLinkDownMs)
                 .arg(topology.faultSeed);
    for (const auto& [code, model] : topology.adapterTypes)
        lines << QStringLiteral("type %1 %2").arg(code).arg(model);
    for (const HostSpec& host : topology.hosts) {
        lines << QStringLiteral("host %1 managed %2 [%3] [%4]")
                     .arg(host.name)
                     .arg(host.managed)
                     .arg(host.firmwareLocation, host.driverLocation);
        for (const AdapterSpec& a : host.adapters) {
            lines << QStringLiteral(" adapter %1 %2 %3 type %4 ieee %5 boot %6 discovered %7")
                         .arg(hex(a.portWwn), hex(a.nodeWwn), a.fabricWwn ? hex(*a.fabricWwn) : QStringLiteral("-"))
                         .arg(a.typeCode)
                         .arg(hex(a.ieeeAddress))
                         .arg(a.bootBios)
                         .arg(a.discoveredPorts ? QString::number(*a.discoveredPorts) : QStringLiteral("-"));
            lines << QStringList{a.attr202,          a.serialNumber,      a.model,           a.description,
                                 a.nodeSymbolicName, a.hardwareVersion,   a.optionRomVersion, a.firmwareVersion,
                                 a.driverName,       a.operationalFwName, a.sli1FwName,      a.sli2FwName,
                                 a.driverVersion,    a.portSymbolicName,  a.osDeviceName,    a.pciAddress}
                         .join(QLatin1Char('|'));
            QStringList numbers;
            for (const std::uint32_t n : {a.attr20B, a.numberOfPorts, a.deviceId, a.fcId, a.portType, a.portState,
                                          a.supportedCos, a.supportedSpeed, a.speed, a.maxFrameSize})
                numbers << QString::number(n);
            lines << numbers.join(QLatin1Char(' ')) + QLatin1Char(' ') + hex(a.fc4Types) + QLatin1Char(' ') +
                         hex(a.otherFc4Types);
            for (const CounterSpec& counter : a.statistics)
                lines << QStringLiteral("  counter %1 %2 %3").arg(counter.start).arg(counter.ratePerSecond).arg(counter.unsupported);
            for (const MappingSpec& m : a.mappings) {
                QStringList luns;
                for (const std::uint16_t lun : m.luns)
                    luns << QString::number(lun);
                lines << QStringLiteral("  mapping %1 %2:%3 %4 luns %5")
                             .arg(hex(m.target))
                             .arg(m.scsiBus)
                             .arg(m.scsiTarget)
                             .arg(m.osDeviceName, luns.join(QLatin1Char(',')));
            }
        }
    }
    for (const TargetSpec& t : topology.targets) {
        lines << QStringLiteral("target %1 %2 %3 %4|%5|%6")
                     .arg(hex(t.portWwn), hex(t.nodeWwn))
                     .arg(t.fcId)
                     .arg(t.vendor, t.product, t.revision);
        for (const LunSpec& lun : t.luns)
            lines << QStringLiteral(" lun %1 %2 x %3").arg(lun.lun).arg(lun.blocks).arg(lun.blockLength);
    }
    for (const FaultSpec& f : topology.faults)
        lines << QStringLiteral("fault %1 %2 status %3 count %4 delay %5 hang %6 p %7")
                     .arg(f.op, f.wwn ? hex(*f.wwn) : QStringLiteral("-"))
                     .arg(f.status)
                     .arg(f.count ? QString::number(*f.count) : QStringLiteral("-"))
                     .arg(f.delayMs)
                     .arg(f.hang)
                     .arg(f.probability);
    for (const ZoneSpec& zone : topology.zones) {
        QStringList members;
        for (const WwnBytes& member : zone.members)
            members << hex(member);
        lines << QStringLiteral("zone %1: %2").arg(zone.name, members.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() ? path
                                                                                                       : QString();
}

QByteArray valueText(const QJsonValue& value)
{
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inArray.mid(1, inArray.size() - 2);
}

// The members of an object written in the order given (Qt writes keys in alphabetical order).
QByteArray inKeyOrder(const QJsonObject& object, const QStringList& keys)
{
    QByteArray text = "{";
    for (const QString& key : keys)
        text += (text.size() > 1 ? ",\n" : "") + valueText(key) + ": " + valueText(object.value(key));
    return text + "}";
}

// A SAN of one-adapter hosts, one host to a line (host i on line i + 3), the targets after the
// hosts; host i's text may have `from` replaced by `to`. Each adapter's description has a
// character of two bytes in UTF-8.
QByteArray largeSan(int hosts, int changedHost = -1, const QByteArray& from = {}, const QByteArray& to = {})
{
    QByteArray text = "{\"adapterTypes\": {\"1\": \"FC2-2100\"},\n\"hosts\": [\n";
    for (int i = 0; i < hosts; ++i) {
        const QByteArray wwnTail = QStringLiteral("%1:%2:%3")
                                       .arg((i >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                       .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                       .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                                       .toLatin1();
        QByteArray host = QStringLiteral(R"({"name": "host-%1", "adapters": [{"portWwn": "10:00:00:00:c9:%2", )"
                                         R"("nodeWwn": "20:00:00:00:c9:%2", "typeCode": 1, "fcId": %3, )"
                                         R"("description": "Kavo adaptateur à fibre n°%3", )"
                                         R"("mappings": [{"target": "50:00:00:00:00:00:00:01", "luns": [0, 1]}]}]})")
                              .arg(i, 5, 10, QLatin1Char('0'))
                              .arg(QString::fromLatin1(wwnTail))
                              .arg(i)
                              .toUtf8();
        if (i == changedHost) {
            Q_ASSERT(host.contains(from));
            host.replace(from, to);
        }
        text += host + (i + 1 < hosts ? ",\n" : "\n");
    }
    return text + "],\n\"targets\": [{\"portWwn\": \"50:00:00:00:00:00:00:01\", \"nodeWwn\": \"50:00:00:00:00:00:00:00\", "
                  "\"luns\": [{\"lun\": 0, \"blocks\": 100}, {\"lun\": 1, \"blocks\": 100}]}]}\n";
}

constexpr int kLargeSanHosts = 3000;  // about 770 KB: three pieces of the file's

}  // namespace

class TestTopologyStream : public QObject
{
    Q_OBJECT

private slots:
    void anyKeyOrderLoadsAlike_data();
    void anyKeyOrderLoadsAlike();
    void aKeyGivenTwiceCountsWithItsLastValue_data();
    void aKeyGivenTwiceCountsWithItsLastValue();
    void aFileReadInPiecesLoadsAsFromMemory();
    void piecesOfAnySizeReadAlike_data();
    void piecesOfAnySizeReadAlike();
    void refusalsDeepInALargeFileNameTheirPlace_data();
    void refusalsDeepInALargeFileNameTheirPlace();
    void aCutLargeFileIsRefusedAtItsEnd();
    void aFileThatChangesBetweenReadingsIsRefused_data();
    void aFileThatChangesBetweenReadingsIsRefused();
};

void TestTopologyStream::anyKeyOrderLoadsAlike_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("as written") << QStringList{"localHost", "latencyMs", "firmwareBytesPerSecond", "resetLinkDownMs",
                                               "adapterTypes", "hosts", "targets", "faults", "zones"};
    QTest::newRow("references first") << QStringList{"adapterTypes", "targets", "localHost", "hosts", "faults",
                                                     "zones", "latencyMs", "firmwareBytesPerSecond", "resetLinkDownMs"};
    QTest::newRow("reversed") << QStringList{"zones", "faults", "targets", "hosts", "adapterTypes", "resetLinkDownMs",
                                             "firmwareBytesPerSecond", "latencyMs", "localHost"};
    QTest::newRow("alphabetical") << QStringList{"adapterTypes", "faults", "firmwareBytesPerSecond", "hosts",
                                                 "latencyMs", "localHost", "resetLinkDownMs", "targets", "zones"};
    QTest::newRow("hosts first, localHost last") << QStringList{"hosts", "zones", "faults", "targets", "adapterTypes",
                                                                "latencyMs", "firmwareBytesPerSecond",
                                                                "resetLinkDownMs", "localHost"};
}

void TestTopologyStream::anyKeyOrderLoadsAlike()
{
    QFETCH(QStringList, keys);
    const QByteArray written = readFile(kFixtures + QStringLiteral("/small.json"));
    const LoadResult expected = loadTopology(written, QStringLiteral("small.json"), kMachine);
    QVERIFY2(expected.topology, qPrintable(expected.error));
    const QJsonObject fixture = QJsonDocument::fromJson(written).object();
    QCOMPARE(QStringList(keys).size(), fixture.keys().size());

    const QByteArray reordered = inKeyOrder(fixture, keys);
    const LoadResult fromMemory = loadTopology(reordered, QStringLiteral("reordered"), kMachine);
    QVERIFY2(fromMemory.topology, qPrintable(fromMemory.error));
    QCOMPARE(describe(*fromMemory.topology), describe(*expected.topology));

    QTemporaryDir dir;
    const LoadResult fromFile = loadTopologyFile(writeFile(dir, QStringLiteral("reordered.json"), reordered), kMachine);
    QVERIFY2(fromFile.topology, qPrintable(fromFile.error));
    QCOMPARE(describe(*fromFile.topology), describe(*expected.topology));
}

// Qt's reader, which the loader used before, kept the last value of a key given twice; a file
// that relied on it loads as it did. The value not kept is not read at all.
void TestTopologyStream::aKeyGivenTwiceCountsWithItsLastValue_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("sameAs");
    const QByteArray target = R"({"portWwn": "50:00:00:00:00:00:00:01", "nodeWwn": "50:00:00:00:00:00:00:00",)"
                              R"( "luns": [{"lun": 0, "blocks": 100}]})";
    const QByteArray otherTarget = R"({"portWwn": "50:00:00:00:00:00:00:09", "nodeWwn": "50:00:00:00:00:00:00:00"})";
    const QByteArray host = R"([{"name": "h1", "adapters": [{"portWwn": "10:00:00:00:c9:00:00:01", )"
                            R"("nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1, )"
                            R"("mappings": [{"target": "50:00:00:00:00:00:00:01", "luns": [0]}]}]}])";
    const QByteArray types = R"("adapterTypes": {"1": "FC2-2100"})";
    QTest::newRow("targets, then hosts that need the targets given again")
        << "{" + types + R"(, "targets": [)" + otherTarget + R"(], "hosts": )" + host + R"(, "targets": [)" + target +
               "]}"
        << "{" + types + R"(, "hosts": )" + host + R"(, "targets": [)" + target + "]}";
    QTest::newRow("hosts twice, the first refused alone")
        << QByteArray(R"({"hosts": [{"name": ""}], "hosts": [{"name": "b"}, {"name": "c"}]})")
        << QByteArray(R"({"hosts": [{"name": "b"}, {"name": "c"}]})");
    QTest::newRow("localHost twice, after the hosts")
        << QByteArray(R"({"hosts": [{"local": true}], "localHost": "a", "localHost": "b"})")
        << QByteArray(R"({"localHost": "b", "hosts": [{"local": true}]})");
    QTest::newRow("an adapter's key twice")
        << "{" + types + R"(, "hosts": [{"name": "h1", "adapters": [{"model": "A", "portWwn": "10:00:00:00:c9:00:00:01", )"
                         R"("nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1, "model": "B"}]}]})"
        << "{" + types + R"(, "hosts": [{"name": "h1", "adapters": [{"portWwn": "10:00:00:00:c9:00:00:01", )"
                         R"("nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1, "model": "B"}]}]})";
}

void TestTopologyStream::aKeyGivenTwiceCountsWithItsLastValue()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, sameAs);
    const LoadResult twice = loadTopology(json, QStringLiteral("twice"), kMachine);
    QVERIFY2(twice.topology, qPrintable(twice.error));
    const LoadResult once = loadTopology(sameAs, QStringLiteral("once"), kMachine);
    QVERIFY2(once.topology, qPrintable(once.error));
    QCOMPARE(describe(*twice.topology), describe(*once.topology));
}

void TestTopologyStream::aFileReadInPiecesLoadsAsFromMemory()
{
    // Put a two-byte character across the first boundary between pieces: blanks between two
    // hosts move it there.
    QByteArray text = largeSan(kLargeSanHosts);
    const QByteArray character = "\xC3\xA0";
    constexpr auto kBoundary = static_cast<qsizetype>(loader::FileSource::kPieceBytes);
    const qsizetype before = text.lastIndexOf(character, kBoundary - 2);
    QVERIFY(before > 0);
    text.insert(text.lastIndexOf('\n', before) + 1, QByteArray(kBoundary - 1 - before, ' '));
    QCOMPARE(text.mid(kBoundary - 1, 2), character);
    QVERIFY(text.size() > 2 * kBoundary);

    const LoadResult fromMemory = loadTopology(text, QStringLiteral("memory"), kMachine);
    QVERIFY2(fromMemory.topology, qPrintable(fromMemory.error));
    QCOMPARE(fromMemory.topology->hosts.size(), std::size_t{kLargeSanHosts});
    QCOMPARE(fromMemory.topology->hosts.back().adapters.at(0).description,
             QStringLiteral("Kavo adaptateur à fibre n°%1").arg(kLargeSanHosts - 1));
    QTemporaryDir dir;
    const LoadResult fromFile = loadTopologyFile(writeFile(dir, QStringLiteral("large.json"), text), kMachine);
    QVERIFY2(fromFile.topology, qPrintable(fromFile.error));
    QCOMPARE(describe(*fromFile.topology), describe(*fromMemory.topology));
}

// Every boundary between pieces falls somewhere: inside a key, a string, a number, a character
// of several bytes, the byte order mark, at a refusal's very place.
void TestTopologyStream::piecesOfAnySizeReadAlike_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray small = readFile(kFixtures + QStringLiteral("/small.json"));
    QTest::newRow("small.json") << small;
    QTest::newRow("small.json after a byte order mark") << "\xEF\xBB\xBF" + small;
    QTest::newRow("small.json cut") << small.left(small.size() / 2);
    QTest::newRow("a refusal in the hosts") << QByteArray(R"({"hosts": [{"name": "h1"}, {"name": "h1"}]})");
    QTest::newRow("a character of two bytes") << QByteArray("{\"hosts\": [{\"name\": \"b\xC3\xBCro\"}]}");
    QTest::newRow("bytes not UTF-8") << QByteArray("{\"hosts\": [{\"name\": \"b\xC3\"}]}");
    QTest::newRow("a NUL byte after the object") << QByteArray("{\"hosts\": []}\0", 14);
    QTest::newRow("a number beyond a double") << QByteArray(R"({"hosts": [], "faultSeed": 1.5e400})");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a byte order mark alone") << QByteArray("\xEF\xBB\xBF");
}

void TestTopologyStream::piecesOfAnySizeReadAlike()
{
    QFETCH(QByteArray, json);
    const LoadResult whole = loadTopology(json, QStringLiteral("san.json"), kMachine);
    for (const qsizetype pieceBytes : {1, 2, 3, 5, 64}) {
        loader::MemorySource source(json, pieceBytes);
        const LoadResult inPieces = loadTopology(source, QStringLiteral("san.json"), kMachine);
        QCOMPARE(inPieces.error, whole.error);
        QCOMPARE(inPieces.topology.has_value(), whole.topology.has_value());
        if (whole.topology)
            QCOMPARE(describe(*inPieces.topology), describe(*whole.topology));
    }
}

void TestTopologyStream::refusalsDeepInALargeFileNameTheirPlace_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a WWN with a letter not hex")
        << 1500 << QByteArray("\"20:00:00:00:c9:00:05:dc\"") << QByteArray("\"20:00:00:00:c9:00:05:zc\"")
        << R"(hosts[1500].adapters[0].nodeWwn: not a valid WWN: "20:00:00:00:c9:00:05:zc" (16 hex digits, optionally )"
           R"(in pairs separated by ":" or "."))";
    QTest::newRow("the port WWN of host 3 again")
        << 1500 << QByteArray("10:00:00:00:c9:00:05:dc") << QByteArray("10:00:00:00:c9:00:00:03")
        << "hosts[1500].adapters[0].portWwn: duplicate port WWN 10:00:00:00:c9:00:00:03: also hosts[3].adapters[0]";
    QTest::newRow("a target the later targets do not have")
        << 1500 << QByteArray("50:00:00:00:00:00:00:01") << QByteArray("50:00:00:00:00:00:00:09")
        << "hosts[1500].adapters[0].mappings[0].target: unknown target 50:00:00:00:00:00:00:09: no such portWwn in "
           "targets";
    QTest::newRow("the name of host 7 again, in the last host")
        << kLargeSanHosts - 1 << QByteArray("host-02999") << QByteArray("host-00007")
        << R"(hosts[2999].name: duplicate host name "host-00007": also hosts[7])";
}

void TestTopologyStream::refusalsDeepInALargeFileNameTheirPlace()
{
    QFETCH(int, host);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, refusal);
    const QByteArray text = largeSan(kLargeSanHosts, host, from, to);
    const LoadResult fromMemory = loadTopology(text, QStringLiteral("large.json"), kMachine);
    QVERIFY(!fromMemory.topology);
    QCOMPARE(fromMemory.error, QStringLiteral("large.json: ") + refusal);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("large.json"), text);
    const LoadResult fromFile = loadTopologyFile(path, kMachine);
    QVERIFY(!fromFile.topology);
    QCOMPARE(fromFile.error, path + QStringLiteral(": ") + refusal);
}

void TestTopologyStream::aCutLargeFileIsRefusedAtItsEnd()
{
    const QByteArray whole = largeSan(kLargeSanHosts);
    const QByteArray cut = whole.left(whole.indexOf("host-01500") + 7);  // inside host 1500's name
    const QString place = QStringLiteral("line 1503, column %1 (offset %2)")
                              .arg(cut.size() - cut.lastIndexOf('\n'))
                              .arg(cut.size());
    const QString problem = QStringLiteral("not valid JSON: the text ends before the JSON is complete");
    QCOMPARE(loadTopology(cut, QStringLiteral("cut.json"), kMachine).error,
             QStringLiteral("cut.json: %1: %2").arg(place, problem));
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("cut.json"), cut);
    const LoadResult fromFile = loadTopologyFile(path, kMachine);
    QVERIFY(!fromFile.topology);
    QCOMPARE(fromFile.error, QStringLiteral("%1: %2: %3").arg(path, place, problem));
}

void TestTopologyStream::aFileThatChangesBetweenReadingsIsRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    QTest::newRow("unchanged") << "none" << false;
    QTest::newRow("another file put in its place") << "replace" << true;
    QTest::newRow("rewritten longer") << "rewrite" << true;
}

// The loader reads the file again for the values it needs after the first reading (hosts before
// the targets they refer to, for one): starting over must find the same file.
void TestTopologyStream::aFileThatChangesBetweenReadingsIsRefused()
{
    QFETCH(QString, change);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QByteArray text = largeSan(kLargeSanHosts);
    const QString path = writeFile(dir, QStringLiteral("san.json"), text);
    auto opened = std::make_unique<RegularFile>(QFile::encodeName(path).constData());
    QCOMPARE(opened->outcome(), RegularFile::Outcome::Opened);
    loader::FileSource source(QFile::encodeName(path), std::move(opened), kMaxTopologyFileBytes);
    source.moveTo(loader::FileSource::kPieceBytes + 1);  // the second piece
    QCOMPARE(source.pieceOffset(), std::uint64_t{loader::FileSource::kPieceBytes});

    if (change == QLatin1StringView("replace")) {
        const QString other = writeFile(dir, QStringLiteral("other.json"), text);
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (change == QLatin1StringView("rewrite")) {
        QVERIFY(!writeFile(dir, QStringLiteral("san.json"), text + ' ').isEmpty());
    }
    try {
        source.moveTo(0);
        QVERIFY(!refused);
        QCOMPARE(source.pieceOffset(), std::uint64_t{0});
        QCOMPARE(QByteArray(source.piece().toByteArray()), text.left(loader::FileSource::kPieceBytes));
    } catch (const loader::SourceFailure& failure) {
        QVERIFY2(refused, qPrintable(failure.reason));
        QCOMPARE(failure.reason, QStringLiteral("it changed while it was read"));
    }
}

QTEST_GUILESS_MAIN(TestTopologyStream)
#include "tst_topologystream.moc"
