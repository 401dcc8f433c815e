// The topology loader: a complete file loads as written, the local host is found, the built-in
// demo SAN has what it is there to show, and every kind of malformed file is refused with a
// message naming the file, the place and the problem.
#include "sim/topologyloader.h"

#include "hostilefiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTest>

#include <algorithm>
#include <functional>
#include <tuple>
#include <set>
#include <span>

using namespace kavo;

namespace {

// The build supplies both paths as macros: this fixture directory, which holds small.json, and the
// document read by docExampleIsTheFixtureAndLoads.
const QString kFixtures = QStringLiteral(KAVO_TOPOLOGY_FIXTURES);
// Handed to the loader as the machine's own name, so that no result depends on where the tests
// run. It turns up as localHost, or as a host's name, only where a file gives neither; the fixture
// writes its own and must not show it.
const QString kMachine = QStringLiteral("testhost");

// Bytes become two lower-case digits each, zero-padded and separated by spaces: {0x10, 0x0a} gives
// "10 0a". Comparing these texts rather than the arrays makes a failed QCOMPARE print both values.
// A span takes the eight-byte names and the 32-byte bitmaps alike.
QString hex(std::span<const std::uint8_t> bytes)
{
    QStringList parts;
    for (const std::uint8_t byte : bytes)
        parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check for
// emptiness before they rely on the content. Otherwise a missing fixture would let the truncation
// loop run zero times and pass.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Small documents for the refusal table: each differs from a valid one in one place.
constexpr char kIdentity[] =
    R"("portWwn": "10:00:00:00:c9:00:00:01", "nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1)";
// The one target of most small documents. Rows that map it, or that name it as the wrong kind of
// port, repeat its port WWN literally, so a change here must be made there too.
constexpr char kTargetIdentity[] = R"("portWwn": "50:00:00:00:00:00:00:01", "nodeWwn": "50:00:00:00:00:00:00:00")";
// LUNs 0 and 1 exist and no others; the mapping rows rely on this when they ask for LUN 5 or map
// LUN 1 twice.
constexpr char kTwoLuns[] = R"([{"lun": 0, "blocks": 100}, {"lun": 1, "blocks": 100}])";
// One operand of each + must be a QByteArray, because two character arrays cannot be added. The
// fields come without braces, so that a row can append another field before withTarget closes the
// object.
const QByteArray kTargetFields = kTargetIdentity + QByteArray(R"(, "luns": )") + kTwoLuns;

// The document is pasted together as text, so that rows can also write what a JSON builder would
// not, such as a key misspelt or a number out of range. hosts and targets are whole arrays;
// extraTopLevel follows the hosts value directly and so must be empty or start with a comma.
// adapterTypes has the single key 1, which makes 1 the only type code an adapter here may use.
QByteArray san(const QByteArray& hosts, const QByteArray& extraTopLevel = {},
               const QByteArray& targets = QByteArray("[{") + kTargetFields + "}]")
{
    return R"({"adapterTypes": {"1": "FC2-2100"}, "targets": )" + targets + R"(, "hosts": )" + hosts + extraTopLevel +
           "}";
}

// Takes all the fields of the adapter, identity included, for rows where a WWN or the type code
// itself is missing or wrong. Rows that only add a field use hostWithAdapter instead.
QByteArray hostWithAdapterFields(const QByteArray& fields)
{
    return R"([{"name": "h1", "adapters": [{)" + fields + "}]}]";
}

// extraFields comes after a complete identity, so it is empty or starts with a comma. Repeating an
// identity key here would write that key twice in one object.
QByteArray hostWithAdapter(const QByteArray& extraFields)
{
    return hostWithAdapterFields(kIdentity + extraFields);
}

// The adapter under test is at hosts[0].adapters[0], the prefix of the places that rows built on
// this function expect in the message.
QByteArray withAdapter(const QByteArray& extraFields)
{
    return san(hostWithAdapter(extraFields));
}

// The mappings are checked against san's default target, so a valid one names
// 50:00:00:00:00:00:00:01 and LUNs 0 or 1.
QByteArray withMappings(const QByteArray& mappings)
{
    return withAdapter(R"(, "mappings": )" + mappings);
}

// Replaces the default target altogether. The host has no adapters, so no mapping can refer to a
// target that the caller has changed.
QByteArray withTarget(const QByteArray& targetFields)
{
    return san(R"([{"name": "h1"}])", {}, "[{" + targetFields + "}]");
}

// Keeps the target's identity and swaps only the LUN array, so what is refused lies under
// targets[0].luns.
QByteArray withLuns(const QByteArray& luns)
{
    return withTarget(kTargetIdentity + QByteArray(R"(, "luns": )") + luns);
}

// One host with two adapters, each with its identity and the given fields.
QByteArray withTwoAdapters(const QByteArray& firstFields, const QByteArray& secondFields)
{
    // Both WWNs differ from those in kIdentity. A repeated port WWN is refused, and then the tests
    // of shared texts and counters would have no topology to look at.
    constexpr char kSecondIdentity[] =
        R"("portWwn": "10:00:00:00:c9:00:00:02", "nodeWwn": "20:00:00:00:c9:00:00:02", "typeCode": 1)";
    // firstFields and secondFields each follow an identity, so each is empty or starts with a
    // comma.
    return san(R"([{"name": "h1", "adapters": [{)" + QByteArray(kIdentity) + firstFields + "}, {" + kSecondIdentity +
               secondFields + "}]}]");
}

// The 21 counters of the only adapter of a file with the given adapter fields.
std::vector<std::tuple<quint64, double, bool>> countersLoadedAlone(const QByteArray& fields)
{
    // Loaded with no second adapter beside it, the set shows what the fields mean by themselves.
    // equalCounterSetsShareOneCopy uses it as the expected value, to prove that sharing changes no
    // counter.
    const LoadResult result = loadTopology(withAdapter(fields), "alone", kMachine);
    std::vector<std::tuple<quint64, double, bool>> counters;
    // A refused file gives an empty list, which cannot equal the counters of a loaded adapter, so
    // the caller's comparison fails instead of at(0) being reached without a topology.
    if (!result.topology)
        return counters;
    for (const CounterSpec& counter : result.topology->hosts.at(0).adapters.at(0).statistics)
        counters.emplace_back(counter.start, counter.ratePerSecond, counter.unsupported);
    return counters;
}

// Tuples compare field by field and exactly, so rates of 100 and 100.5 count as different sets.
// The result is a copy and stays as it is when the adapter's counters are written later.
std::vector<std::tuple<quint64, double, bool>> countersOf(const AdapterSpec& adapter)
{
    std::vector<std::tuple<quint64, double, bool>> counters;
    for (const CounterSpec& counter : adapter.statistics)
        counters.emplace_back(counter.start, counter.ratePerSecond, counter.unsupported);
    return counters;
}

// The host has no adapters, so extra settings are judged without any adapter that they could refer
// to. Rows that need one, such as those for zones, call san with hostWithAdapter.
QByteArray withTopLevel(const QByteArray& extra)
{
    return san(R"([{"name": "h1"}])", extra);
}

// Only the hosts array varies; adapterTypes and the default target remain, so a complaint about a
// host cannot come from their absence.
QByteArray withHosts(const QByteArray& hosts)
{
    return san(hosts);
}

// Every value in a document, each replaced in turn by each of a few values of other kinds.
void forEachMutant(const QJsonValue& value, const std::function<QJsonValue(const QJsonValue&)>& rebuild,
                   const std::function<void(const QJsonValue&)>& visit)
{
    // Null, a boolean, a negative, a fraction, a number far beyond any integer type, plain text, a
    // long hex text and two empty containers: whatever kind a field expects, several of these are
    // of another kind.
    static const QJsonValue kAliens[] = {QJsonValue(), QJsonValue(true), QJsonValue(-1), QJsonValue(1.5),
                                         QJsonValue(1e300), QJsonValue(QStringLiteral("x")),
                                         QJsonValue(QStringLiteral("0xFFFFFFFFFFFFFFFFF")), QJsonArray(),
                                         QJsonObject()};
    // rebuild puts a replacement at the present place and returns the whole document around it, so
    // visit sees a complete root at each depth. This value is replaced first and its children
    // after. For {"a": [1]} there are three values, the root, the array and the 1, which makes 27
    // visits with nine replacements each.
    for (const QJsonValue& alien : kAliens)
        visit(rebuild(alien));
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            // Each level wraps the rebuild of the level above: the changed object goes up as the
            // replacement for its own place in the parent. The captures are references, which is
            // sound because the recursion finishes before key, object or rebuild leaves scope.
            forEachMutant(it.value(), [&](const QJsonValue& replacement) {
                // A copy for each replacement, so that one mutant differs from the original in one
                // place only and the iterator over object stays valid.
                QJsonObject changed = object;
                changed[key] = replacement;
                return rebuild(changed);
            }, visit);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // As for objects, with the index in place of the key. The array keeps its length, so
            // the elements after i stay at their places.
            forEachMutant(array.at(i), [&](const QJsonValue& replacement) {
                QJsonArray changed = array;
                changed[i] = replacement;
                return rebuild(changed);
            }, visit);
        }
    }
}

// The first match in file order, or nullptr when there is none. The pointer leads into the given
// topology and is good only as long as that lives and its vectors are not changed.
const AdapterSpec* findAdapter(const Topology& topology, const std::function<bool(const AdapterSpec&)>& wanted)
{
    for (const HostSpec& host : topology.hosts) {
        for (const AdapterSpec& adapter : host.adapters) {
            if (wanted(adapter))
                return &adapter;
        }
    }
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot ending in _data
// before the slot of the same name, once for its whole table. A new test therefore needs no
// registration, but its table must match it in name, and its place here decides when it runs.
class TestTopologyLoader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name before all others, and if it fails, runs none of them. The
    // fixture tests depend on that, since they read m_small without asking whether it was loaded.
    void initTestCase();

    void fixtureTopLevel();
    void fixtureHbaAttributes();
    void fixturePortAttributes();
    void fixtureDefaults();
    void fixtureStatistics();
    void fixtureTargetsAndMappings();
    void fixtureFaults();
    void fixtureZones();
    void docExampleIsTheFixtureAndLoads();

    void wwnNotations_data();
    void wwnNotations();
    void integerNotations_data();
    void integerNotations();
    void fc4TypesBitmap_data();
    void fc4TypesBitmap();

    void localHost_data();
    void localHost();

    void demoSanLoadsOnAnyMachine_data();
    void demoSanLoadsOnAnyMachine();
    void demoSanShowsEveryFeature();

    // Declared ahead of the refusal table so that it also runs first: when a base document has
    // become invalid, this failure comes before the many rows built on it.
    void refusalBasesAreValid();
    void malformedInputsAreRefused_data();
    void malformedInputsAreRefused();
    void unreadableFilesAreNamed_data();
    void unreadableFilesAreNamed();
    void truncatedFilesAreRefused();
    void valuesOfTheWrongKindNeverCrash();

    void equalTextsShareOneCopy_data();
    void equalTextsShareOneCopy();
    void equalCounterSetsShareOneCopy_data();
    void equalCounterSetsShareOneCopy();
    void writingASharedCounterSetCopiesIt();

    void localHostNameRule_data();
    void localHostNameRule();
    void localHostNameOfThisMachine();

private:
    // The loaded small.json. initTestCase fills it once and the fixture tests only read it, so
    // they do not depend on each other's order. A test that wants to change a topology loads one
    // of its own.
    Topology m_small;
};

// Loads the fixture through the file path entry point, while most other tests hand bytes to
// loadTopology. A good load must also leave the error text empty.
void TestTopologyLoader::initTestCase()
{
    const LoadResult result = loadTopologyFile(kFixtures + QStringLiteral("/small.json"), kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    // A copy, because the result ends with this function.
    m_small = *result.topology;
    // The fixture tests index hosts 0 to 2 and both adapters of the first host with an unchecked
    // []. A fixture that has become shorter must fail here, before they read past the end.
    QCOMPARE(m_small.hosts.size(), std::size_t{3});
    QCOMPARE(m_small.hosts[0].adapters.size(), std::size_t{2});
}

void TestTopologyLoader::fixtureTopLevel()
{
    // The name written in the file wins over the kMachine that was passed in; had the loader
    // ignored the key, this would read "testhost".
    QCOMPARE(m_small.localHost, QStringLiteral("dbsrv-east01"));
    QCOMPARE(m_small.localLatencyMs, 1);
    QCOMPARE(m_small.remoteLatencyMs, 2);
    QCOMPARE(m_small.firmwareBytesPerSecond, 1000000u);
    QCOMPARE(m_small.resetLinkDownMs, 200);
    // JSON keys are texts, so the loader has to turn them into numbers. The whole map is compared,
    // which also catches an entry too many.
    QCOMPARE(m_small.adapterTypes, (std::map<std::uint32_t, QString>{{1, "FC2-2100"}, {0x1605, "FC2-4100"}}));

    const HostSpec& local = m_small.hosts[0];
    QCOMPARE(local.name, QStringLiteral("dbsrv-east01"));
    QVERIFY(local.managed);
    QCOMPARE(local.firmwareLocation, QStringLiteral("/lib/firmware/kavo"));
    QCOMPARE(local.driverLocation, QStringLiteral("/lib/modules/6.1.0-18-amd64/kernel/drivers/scsi/kvfc"));
    QCOMPARE(m_small.hosts[1].name, QStringLiteral("appsrv-west02"));
    QVERIFY(m_small.hosts[1].managed);
    // A location that a host does not give is an empty string, not a default path and not that of
    // the host before it.
    QVERIFY(m_small.hosts[1].firmwareLocation.isEmpty());
    QCOMPARE(m_small.hosts[2].name, QStringLiteral("bkpsrv-03"));
    QVERIFY(!m_small.hosts[2].managed);
}

// Goes through the fully written adapter field by field, with different values in neighbouring
// fields where possible, so that a value stored in the wrong member shows up.
void TestTopologyLoader::fixtureHbaAttributes()
{
    const AdapterSpec& adapter = m_small.hosts[0].adapters[0];
    QCOMPARE(hex(adapter.portWwn), QStringLiteral("10 00 00 00 c9 2a 3b 4c"));
    QCOMPARE(hex(adapter.nodeWwn), QStringLiteral("20 00 00 00 c9 2a 3b 4c"));
    // Checked before the next line takes the value out of the optional, which would be undefined
    // if it were empty.
    QVERIFY(adapter.fabricWwn);
    QCOMPARE(hex(*adapter.fabricWwn), QStringLiteral("10 00 00 05 1e 5a 00 01"));
    QCOMPARE(adapter.typeCode, 0x1605u);
    QCOMPARE(adapter.serialNumber, QStringLiteral("KV51234567"));
    QCOMPARE(adapter.model, QStringLiteral("FC2-4100"));
    QCOMPARE(adapter.description, QStringLiteral("Kavo FC2-4100 2Gb PCI-X Fibre Channel Adapter"));
    QCOMPARE(adapter.nodeSymbolicName, QStringLiteral("FC2-4100 FV1.90A4 DV8.2.0.1"));
    QCOMPARE(adapter.hardwareVersion, QStringLiteral("1001206d"));
    QCOMPARE(adapter.optionRomVersion, QStringLiteral("1.70a3"));
    QCOMPARE(adapter.firmwareVersion, QStringLiteral("1.90A4"));
    QCOMPARE(adapter.attr202, QStringLiteral("Kavo Systems"));
    QCOMPARE(adapter.driverName, QStringLiteral("kvfc"));
    QCOMPARE(adapter.driverVersion, QStringLiteral("8.2.0.1"));
    QCOMPARE(adapter.operationalFwName, QStringLiteral("FW1.90A4"));
    QCOMPARE(adapter.sli1FwName, QStringLiteral("SLI1-190A4"));
    QCOMPARE(adapter.sli2FwName, QStringLiteral("SLI2-190A4"));
    QCOMPARE(adapter.attr20B, 3u);
    QCOMPARE(adapter.numberOfPorts, 1u);
    QCOMPARE(adapter.deviceId, 0xf0a5u);
    QCOMPARE(hex(adapter.ieeeAddress), QStringLiteral("00 00 c9 2a 3b 4c 00 00"));  // six bytes, padded
    QVERIFY(adapter.bootBios);
}

void TestTopologyLoader::fixturePortAttributes()
{
    const AdapterSpec& adapter = m_small.hosts[0].adapters[0];
    QCOMPARE(adapter.portSymbolicName, QStringLiteral("dbsrv-east01 host3 port 0"));
    QCOMPARE(adapter.osDeviceName, QStringLiteral("host3"));
    QCOMPARE(adapter.fcId, 0x010200u);
    QCOMPARE(adapter.portType, 5u);
    QCOMPARE(adapter.portState, 2u);
    QCOMPARE(adapter.supportedCos, 6u);
    QCOMPARE(adapter.supportedSpeed, 3u);
    QCOMPARE(adapter.speed, 2u);
    QCOMPARE(adapter.maxFrameSize, 2048u);
    // An optional, because a port count that is not written has to stay distinguishable from a
    // count of zero; fixtureDefaults checks the empty case.
    QCOMPARE(adapter.discoveredPorts, std::optional<std::uint32_t>(3));
    // FCP (8) is bit 8 of word 0, big-endian: byte 2; FC-CT (0x20) is bit 0 of word 1: byte 7.
    QCOMPARE(hex(std::span(adapter.fc4Types).first<8>()), QStringLiteral("00 00 01 00 00 00 00 00"));
    QCOMPARE(hex(std::span(adapter.otherFc4Types).first<8>()), QStringLiteral("00 00 01 00 00 00 00 01"));
    // The two lines above cover the first eight bytes, words 0 and 1, which hold types 0 to 63.
    // The other 24 bytes must be zero, or the loader has set a bit for a type that the file does
    // not list.
    QVERIFY(std::all_of(adapter.otherFc4Types.begin() + 8, adapter.otherFc4Types.end(),
                        [](std::uint8_t byte) { return byte == 0; }));
}

// Looks at an adapter that leaves most keys out. Numbers such as the port count, port type and
// frame size then have set values, texts are empty, and what may be unknown is an empty optional.
void TestTopologyLoader::fixtureDefaults()
{
    const AdapterSpec& adapter = m_small.hosts[0].adapters[1];
    QCOMPARE(hex(adapter.portWwn), QStringLiteral("10 00 00 00 c9 2a 3b 4d"));
    QCOMPARE(hex(adapter.ieeeAddress), QStringLiteral("00 00 c9 2a 3b 4d 00 00"));  // eight bytes as written
    QCOMPARE(adapter.typeCode, 1u);
    QVERIFY(adapter.serialNumber.isEmpty());
    QCOMPARE(adapter.numberOfPorts, 1u);
    QCOMPARE(adapter.portType, 5u);
    QCOMPARE(adapter.portState, 2u);
    QCOMPARE(adapter.maxFrameSize, 2048u);
    QVERIFY(!adapter.bootBios);
    QVERIFY(!adapter.discoveredPorts);
    // Both sides go through hex, so a stray bit is shown at its byte in the failure message.
    QCOMPARE(hex(adapter.fc4Types), hex(std::array<std::uint8_t, 32>{}));
    QVERIFY(adapter.mappings.empty());

    const AdapterSpec& unattached = m_small.hosts[2].adapters[0];
    // No fabric is an empty optional rather than eight zero bytes. The demo SAN test uses the same
    // sign to find its unattached adapter.
    QVERIFY(!unattached.fabricWwn);
    QCOMPARE(unattached.portState, 6u);
    QCOMPARE(unattached.typeCode, 1u);  // written as the string "1"
}

// Counters are read by position in a fixed order, and the comments at the lines give the key
// behind each index. Three adapters are looked at: one with counters written in several forms, one
// with a single start value, and one whose first and last counters show the defaults.
void TestTopologyLoader::fixtureStatistics()
{
    const auto& written = m_small.hosts[0].adapters[0].statistics;
    QCOMPARE(written[0].start, std::uint64_t{86400});     // secondsSinceLastReset
    QCOMPARE(written[0].ratePerSecond, 1.0);
    // The short form, a bare number, sets the start and leaves the rate at zero. The object form
    // below can give both.
    QCOMPARE(written[5].start, std::uint64_t{1000});      // txFrames: a number is a start value
    QCOMPARE(written[5].ratePerSecond, 0.0);
    QCOMPARE(written[6].start, std::uint64_t{0x10000});   // rxFrames
    QCOMPARE(written[6].ratePerSecond, 250.5);
    QVERIFY(written[11].unsupported);                      // lipCount
    // Neighbour of the counter marked unsupported: the mark must stay on index 11 and not spread.
    QVERIFY(!written[12].unsupported);                     // nosCount: not written

    const auto& defaulted = m_small.hosts[0].adapters[1].statistics;
    QCOMPARE(defaulted[0].start, std::uint64_t{0});
    // The time since the last reset is the one counter that runs by default, at one per second
    // from zero. The others stand still unless the file gives them a rate.
    QCOMPARE(defaulted[0].ratePerSecond, 1.0);
    // These two are unsupported by default, so the loop below starts at 3; it stops before 20
    // because that counter is written in the file.
    QVERIFY(defaulted[1].unsupported && defaulted[2].unsupported);  // exCountOrig, exCountResp
    QCOMPARE(defaulted[20].start, std::uint64_t{7});                 // invalidCrcs
    for (std::size_t i = 3; i < 20; ++i) {
        QVERIFY(!defaulted[i].unsupported);
        QCOMPARE(defaulted[i].start, std::uint64_t{0});
        QCOMPARE(defaulted[i].ratePerSecond, 0.0);
    }
    const auto& untouched = m_small.hosts[1].adapters[0].statistics;
    QCOMPARE(untouched[0].ratePerSecond, 1.0);
    QCOMPARE(untouched[20].ratePerSecond, 0.0);
}

// Follows the targets first and then the mappings that point at them. A mapping names its target
// by port WWN, so the link between the two is equality of those bytes, not an index.
void TestTopologyLoader::fixtureTargetsAndMappings()
{
    QCOMPARE(m_small.targets.size(), std::size_t{2});
    const TargetSpec& array = m_small.targets[0];
    QCOMPARE(hex(array.portWwn), QStringLiteral("50 0a 09 81 00 00 00 01"));
    QCOMPARE(hex(array.nodeWwn), QStringLiteral("50 0a 09 80 00 00 00 01"));
    QCOMPARE(array.fcId, 0x010400u);
    QCOMPARE(array.vendor, QStringLiteral("KAVOSTOR"));
    QCOMPARE(array.product, QStringLiteral("KS2000 ARRAY"));
    QCOMPARE(array.revision, QStringLiteral("0420"));
    QCOMPARE(array.luns.size(), std::size_t{3});
    QCOMPARE(array.luns[0].blocks, std::uint64_t{2097152});
    QCOMPARE(array.luns[0].blockLength, 512u);
    // The value is 2^54 + 1. A double holds no odd number of that size and would round it to
    // 18014398509481984, so this line fails if the text ever passes through floating point.
    QCOMPARE(array.luns[1].blocks, std::uint64_t{18014398509481985});  // above 2^53, from a string
    // 16383 is the highest LUN that loads; the refusal table has 16384 as out of range.
    QCOMPARE(array.luns[2].lun, std::uint16_t{16383});
    QCOMPARE(array.luns[2].blocks, std::uint64_t{0x800000});
    // The same number as 0x010500, expected in decimal here.
    QCOMPARE(m_small.targets[1].fcId, 66816u);
    QCOMPARE(m_small.targets[1].luns[0].blockLength, 4096u);

    // The vector is bound by reference and its size checked before the unchecked indexing. Order
    // matters: mappings are expected as written, and so are the LUNs in each.
    const std::vector<MappingSpec>& mappings = m_small.hosts[0].adapters[0].mappings;
    QCOMPARE(mappings.size(), std::size_t{2});
    QCOMPARE(hex(mappings[0].target), hex(array.portWwn));
    QCOMPARE(mappings[0].scsiBus, 0u);
    QCOMPARE(mappings[0].scsiTarget, 1u);
    QCOMPARE(mappings[0].osDeviceName, QStringLiteral("/dev/sdc"));
    QCOMPARE(mappings[0].luns, (std::vector<std::uint16_t>{0, 1}));
    QCOMPARE(mappings[1].scsiTarget, 2u);
    const MappingSpec& remote = m_small.hosts[1].adapters[0].mappings.at(0);
    QCOMPARE(remote.scsiTarget, 0u);
    QCOMPARE(remote.luns, (std::vector<std::uint16_t>{16383}));
}

// A zone lists plain WWNs, and adapters and targets may be mixed in one zone. The members keep the
// order of the file, which the fixed indexes below rely on.
void TestTopologyLoader::fixtureZones()
{
    QCOMPARE(m_small.zones.size(), std::size_t{2});
    QCOMPARE(m_small.zones[0].name, QStringLiteral("db-to-arrays"));
    QCOMPARE(m_small.zones[0].members.size(), std::size_t{3});
    QCOMPARE(hex(m_small.zones[0].members[0]), QStringLiteral("10 00 00 00 c9 2a 3b 4c"));  // an adapter
    QCOMPARE(hex(m_small.zones[0].members[2]), QStringLiteral("50 0a 09 82 00 00 00 02"));  // a target
    QCOMPARE(m_small.zones[1].name, QStringLiteral("app"));
    QCOMPARE(m_small.zones[1].members.size(), std::size_t{2});
    // A file without zones has none: no zoning.
    const LoadResult plain = loadTopology(withAdapter({}), QStringLiteral("plain"), kMachine);
    QVERIFY2(plain.topology, qPrintable(plain.error));
    // An absent key gives an empty list and is no error, unlike a zone that is present but has no
    // members, which is refused.
    QVERIFY(plain.topology->zones.empty());
}

// Three loads besides the fixture cover what one fault entry cannot show at once: all defaults,
// the random settings with their extreme seed, and a fault that hangs.
void TestTopologyLoader::fixtureFaults()
{
    QCOMPARE(m_small.faults.size(), std::size_t{1});
    const FaultSpec& fault = m_small.faults[0];
    QCOMPARE(fault.op, QStringLiteral("ScsiReportLUNs"));
    QVERIFY(fault.wwn);
    // The WWN is that of a target because the operation is a SCSI one. For an adapter operation it
    // has to name an adapter; the refusal table holds both mix-ups.
    QCOMPARE(hex(*fault.wwn), QStringLiteral("50 0a 09 82 00 00 00 02"));
    QCOMPARE(fault.status, 0);
    QCOMPARE(fault.count, std::optional<int>(1));
    QCOMPARE(fault.delayMs, 1);
    QVERIFY(!fault.hang);

    // Only the operation is required. Without a WWN and a count both optionals stay empty, the
    // probability is 1 and the seed is the library's constant.
    const LoadResult minimal = loadTopology(withTopLevel(R"(, "faults": [{"op": "ResetHBA"}])"), "f", kMachine);
    QVERIFY2(minimal.topology, qPrintable(minimal.error));
    const FaultSpec& defaults = minimal.topology->faults.at(0);
    QVERIFY(!defaults.wwn);
    QVERIFY(!defaults.count);
    QCOMPARE(defaults.status, 0);
    QCOMPARE(defaults.delayMs, 0);
    QVERIFY(!defaults.hang);
    QCOMPARE(defaults.probability, 1.0);
    QCOMPARE(minimal.topology->faultSeed, kavo::kDefaultFaultSeed);

    // The seed is written as a text because a JSON number read as a double could not carry 2^64 -
    // 1 exactly. The probability of 0.25 has an exact binary form, so it can be compared without a
    // tolerance.
    const LoadResult random = loadTopology(
        withTopLevel(R"(, "faultSeed": "0xFFFFFFFFFFFFFFFF", "faults": [{"op": "ResetHBA", "probability": 0.25}])"),
        "f", kMachine);
    QVERIFY2(random.topology, qPrintable(random.error));
    QCOMPARE(random.topology->faults.at(0).probability, 0.25);
    QCOMPARE(random.topology->faultSeed, std::numeric_limits<std::uint64_t>::max());

    const LoadResult hanging = loadTopology(
        withTopLevel(R"(, "faults": [{"op": "DownloadFirmware", "status": "0xBE", "hang": true}])"), "f", kMachine);
    QVERIFY2(hanging.topology, qPrintable(hanging.error));
    // The hex text 0xBE is 11 * 16 + 14 = 190, so status accepts the same notations as the other
    // integers.
    QCOMPARE(hanging.topology->faults.at(0).status, 190);
    QVERIFY(hanging.topology->faults.at(0).hang);
}

// Keeps the documentation and the fixture the same: the example a reader copies is the file that
// the other tests load. Whoever changes one has to change the other.
void TestTopologyLoader::docExampleIsTheFixtureAndLoads()
{
    const QString doc = QString::fromUtf8(readFile(QStringLiteral(KAVO_TOPOLOGY_DOC)));
    QVERIFY(!doc.isEmpty());
    // Only the first block fenced in this way is taken, so the complete example has to come before
    // any other JSON block in the document.
    const QString opening = QStringLiteral("```json\n");
    const qsizetype start = doc.indexOf(opening);
    QVERIFY(start >= 0);
    // The search begins behind the opening fence, and the line break before the closing fence
    // belongs to the pattern, so it is not part of the example.
    const qsizetype end = doc.indexOf(QStringLiteral("\n```"), start + opening.size());
    QVERIFY(end > start);
    // With the fence found at 100, its 8 characters and the end at 150, this takes 42 characters
    // from 108 on. The positions count characters of the decoded text, hence the way back to UTF-8
    // only after the cut.
    const QByteArray example = doc.mid(start + opening.size(), end - start - opening.size()).toUtf8();

    const LoadResult result = loadTopology(example, QStringLiteral("docs/topology.md"), kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    // Compared as parsed documents, so indentation and the order of keys may differ but no value
    // may. The notation counts too: a number and the same number as a text are unequal here,
    // though the loader reads them alike.
    QCOMPARE(QJsonDocument::fromJson(example), QJsonDocument::fromJson(readFile(kFixtures + "/small.json")));
}

// Four spellings of the same eight bytes, so the test needs no column for the expected value.
// Mixing the two separators in one name is not among them; that is refused.
void TestTopologyLoader::wwnNotations_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("colons") << QByteArray("10:00:00:00:c9:2a:3b:4c");
    QTest::newRow("dots, upper case") << QByteArray("10.00.00.00.C9.2A.3B.4C");
    QTest::newRow("run together") << QByteArray("10000000c92a3b4c");
    QTest::newRow("mixed case") << QByteArray("10:00:00:00:C9:2a:3B:4c");
}

void TestTopologyLoader::wwnNotations()
{
    QFETCH(QByteArray, written);
    // One spelling goes into all three WWN fields of the adapter, which proves that each accepts
    // it. It also shows that a node or fabric WWN may equal the port WWN; only port WWNs have to
    // be unique.
    const QByteArray json = san(R"([{"name": "h1", "adapters": [{"portWwn": ")" + written +
                                R"(", "nodeWwn": ")" + written + R"(", "fabricWwn": ")" + written +
                                R"(", "typeCode": 1}]}])");
    const LoadResult result = loadTopology(json, "wwn", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    const AdapterSpec& adapter = result.topology->hosts.at(0).adapters.at(0);
    QCOMPARE(hex(adapter.portWwn), QStringLiteral("10 00 00 00 c9 2a 3b 4c"));
    QCOMPARE(hex(adapter.nodeWwn), QStringLiteral("10 00 00 00 c9 2a 3b 4c"));
    QCOMPARE(hex(adapter.fabricWwn.value()), QStringLiteral("10 00 00 00 c9 2a 3b 4c"));
}

// All rows go into fcId, so the largest one is the limit of that field, 24 bits, and not that of
// the type it is stored in.
void TestTopologyLoader::integerNotations_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("number") << QByteArray("66816") << 66816u;
    QTest::newRow("decimal string") << QByteArray("\"66816\"") << 66816u;
    QTest::newRow("hex string") << QByteArray("\"0x010500\"") << 0x010500u;
    QTest::newRow("hex string, upper case") << QByteArray("\"0X0105FF\"") << 0x0105FFu;
    // What counts is the value and not the spelling: 6.6816e4 is the whole number 66816, while 1.5
    // is refused elsewhere as not an integer.
    QTest::newRow("integral number with exponent") << QByteArray("6.6816e4") << 66816u;
    QTest::newRow("largest allowed") << QByteArray("\"0xFFFFFF\"") << 0xFFFFFFu;
    QTest::newRow("zero") << QByteArray("0") << 0u;
}

void TestTopologyLoader::integerNotations()
{
    QFETCH(QByteArray, written);
    QFETCH(quint32, expected);
    const LoadResult result = loadTopology(withAdapter(R"(, "fcId": )" + written), "int", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    QCOMPARE(result.topology->hosts.at(0).adapters.at(0).fcId, expected);
}

// The bitmap is eight 32-bit words, each stored with its high byte first. Type t sits in word t /
// 32, at byte 4 * (t / 32) + 3 - (t % 32) / 8, under the mask 1 << (t % 8). For 37 that is word 1,
// byte 4 + 3 - 0 = 7, mask 0x20. The rows take both ends of a word and the change from word 0 to
// word 1, where a mistake in byte order shows.
void TestTopologyLoader::fc4TypesBitmap_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("byteIndex");
    QTest::addColumn<int>("mask");
    QTest::newRow("0: lowest bit of word 0") << 0 << 3 << 0x01;
    QTest::newRow("8: FCP") << 8 << 2 << 0x01;
    QTest::newRow("5: IP") << 5 << 3 << 0x20;
    QTest::newRow("31: highest bit of word 0") << 31 << 0 << 0x80;
    QTest::newRow("32: FC-CT") << 32 << 7 << 0x01;
    QTest::newRow("37") << 37 << 7 << 0x20;
    QTest::newRow("255: highest bit of word 7") << 255 << 28 << 0x80;
}

void TestTopologyLoader::fc4TypesBitmap()
{
    QFETCH(int, type);
    QFETCH(int, byteIndex);
    QFETCH(int, mask);
    const LoadResult result =
        loadTopology(withAdapter(R"(, "fc4Types": [)" + QByteArray::number(type) + "]"), "fc4", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    // All 32 bytes are compared with an array that has one bit set, so a bit set at a second place
    // fails as well as a missing one.
    std::array<std::uint8_t, 32> expected{};
    expected[static_cast<std::size_t>(byteIndex)] = static_cast<std::uint8_t>(mask);
    QCOMPARE(hex(result.topology->hosts.at(0).adapters.at(0).fc4Types), hex(expected));
}

// The rows spell out the order of precedence: the localHost key first, then the name of the host
// marked local, then the machine's name. A host marked local without a name receives the name
// found in this way.
void TestTopologyLoader::localHost_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expectedLocalHost");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::newRow("localHost names a host")
        << QByteArray(R"({"localHost": "db1", "hosts": [{"name": "app2"}, {"name": "db1"}]})") << "db1"
        << QStringList{"app2", "db1"};
    // A localHost that matches no entry is accepted and kept, so code that looks up the local host
    // in the list has to expect finding none.
    QTest::newRow("localHost names no host") << QByteArray(R"({"localHost": "db9", "hosts": [{"name": "db1"}]})")
                                             << "db9" << QStringList{"db1"};
    QTest::newRow("no localHost: the machine's name")
        << QByteArray(R"({"hosts": [{"name": "testhost"}, {"name": "x"}]})") << "testhost"
        << QStringList{"testhost", "x"};
    QTest::newRow("marked local without a name: the machine's name")
        << QByteArray(R"({"hosts": [{"name": "app2"}, {"local": true}]})") << "testhost"
        << QStringList{"app2", "testhost"};
    QTest::newRow("marked local without a name: localHost")
        << QByteArray(R"({"localHost": "db1", "hosts": [{"local": true}]})") << "db1" << QStringList{"db1"};
    QTest::newRow("marked local with localHost's name")
        << QByteArray(R"({"localHost": "db1", "hosts": [{"name": "db1", "local": true}]})") << "db1"
        << QStringList{"db1"};
    // The first host has the machine's own name and still is not the local one: a mark in the file
    // outweighs a match with the machine.
    QTest::newRow("marked local with a name, no localHost: that name")
        << QByteArray(R"({"hosts": [{"name": "testhost"}, {"name": "db1", "local": true}]})") << "db1"
        << QStringList{"testhost", "db1"};
    QTest::newRow("marked not local") << QByteArray(R"({"hosts": [{"name": "db1", "local": false}]})")
                                      << "testhost" << QStringList{"db1"};
    // An empty list is a valid SAN, whereas a document without the hosts key is refused.
    QTest::newRow("no hosts at all") << QByteArray(R"({"hosts": []})") << "testhost" << QStringList{};
    // The mark's three bytes stand in an ordinary literal because a raw one would keep the
    // backslashes as text. The loader has to skip them, or the first character would already be a
    // syntax error.
    QTest::newRow("a byte order mark before the object")
        << QByteArray("\xEF\xBB\xBF" R"({"hosts": [{"name": "db1"}]})") << "testhost" << QStringList{"db1"};
}

void TestTopologyLoader::localHost()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expectedLocalHost);
    QFETCH(QStringList, expectedNames);
    const LoadResult result = loadTopology(json, "local", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    QCOMPARE(result.topology->localHost, expectedLocalHost);
    QStringList names;
    for (const HostSpec& host : result.topology->hosts)
        names << host.name;
    // The whole list is compared, so the hosts must keep the order of the file and a host named by
    // the loader must stay at its place.
    QCOMPARE(names, expectedNames);
}

// The machine's name reaches the loader from outside, so the table tries the present one, the
// substitute for a missing one, a common one, one of the full fifteen characters and one beyond
// ASCII.
void TestTopologyLoader::demoSanLoadsOnAnyMachine_data()
{
    QTest::addColumn<QString>("machine");
    QTest::newRow("this machine") << defaultLocalHostName();
    QTest::newRow("unnamed") << QStringLiteral("UNNAMED HOST");
    QTest::newRow("typical names") << QStringLiteral("localhost");
    QTest::newRow("fifteen characters") << QStringLiteral("WORKSTATION-042");
    QTest::newRow("non-ASCII") << QStringLiteral("büro-pc");
}

// The result must not vary with the row: the same fixed name is expected for each machine, and the
// first host of the list carries it.
void TestTopologyLoader::demoSanLoadsOnAnyMachine()
{
    QFETCH(QString, machine);
    const LoadResult result = loadDemoSan(machine);
    QVERIFY2(result.topology, qPrintable(result.error));
    // Whatever the machine is called, the demo's local host has a name of its own, so that
    // nobody takes the demo's adapters for this machine's.
    QCOMPARE(result.topology->localHost, QStringLiteral("demo-local-host"));
    QCOMPARE(result.topology->hosts.at(0).name, QStringLiteral("demo-local-host"));
}

// The demo data may be edited freely as long as these properties hold, which is why most checks
// are ranges or searches and few are exact values. The checks on the local host come first because
// later ones use it.
void TestTopologyLoader::demoSanShowsEveryFeature()
{
    const LoadResult result = loadDemoSan(kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    const Topology& demo = *result.topology;
    QCOMPARE(demo.localLatencyMs, 5);
    QCOMPARE(demo.remoteLatencyMs, 25);

    const auto local = std::find_if(demo.hosts.begin(), demo.hosts.end(),
                                    [&](const HostSpec& host) { return host.name == demo.localHost; });
    // Has to come before any use of local: the iterator is dereferenced from here on, also inside
    // the loops.
    QVERIFY(local != demo.hosts.end());
    QVERIFY(local->adapters.size() >= 2);
    // The unattached adapter is local: an adapter without fabric is discovered by nobody else.
    QVERIFY(std::any_of(local->adapters.begin(), local->adapters.end(),
                        [](const AdapterSpec& adapter) { return !adapter.fabricWwn; }));
    QVERIFY(demo.hosts.size() >= 4);
    QVERIFY(std::any_of(demo.hosts.begin(), demo.hosts.end(), [](const HostSpec& host) { return !host.managed; }));

    std::size_t adapterCount = 0;
    // A set, so that adapters on the same fabric count once. Those without a fabric are left out
    // and do not make a third one.
    std::set<WwnBytes> fabrics;
    for (const HostSpec& host : demo.hosts) {
        adapterCount += host.adapters.size();
        for (const AdapterSpec& adapter : host.adapters) {
            if (adapter.fabricWwn)
                fabrics.insert(*adapter.fabricWwn);
            QVERIFY(adapter.supportedCos <= 7);
            // Byte 2 of word 0 holds types 8 to 15. Equality with 1 demands type 8 and rules out
            // the other seven.
            QCOMPARE(adapter.fc4Types[2], std::uint8_t{0x01});  // FCP
            QVERIFY(adapter.osDeviceName.startsWith(QStringLiteral("host")));
            QVERIFY(demo.adapterTypes.contains(adapter.typeCode));
            // The speed is checked only for ports in state 2, the state that the fixture's
            // attached adapter has too; other ports may report any speed.
            if (adapter.portState == 2)
                QVERIFY(adapter.speed == 1 || adapter.speed == 2 || adapter.speed == 4);
            for (const MappingSpec& mapping : adapter.mappings)
                QVERIFY(mapping.osDeviceName.startsWith(QStringLiteral("/dev/sd")));
        }
    }
    QVERIFY(adapterCount >= 8 && adapterCount <= 12);
    QVERIFY(demo.targets.size() >= 4 && demo.targets.size() <= 6);
    QCOMPARE(fabrics.size(), std::size_t{2});
    QVERIFY(findAdapter(demo, [](const AdapterSpec& a) { return !a.fabricWwn; }));
    QVERIFY(findAdapter(demo, [](const AdapterSpec& a) { return a.portState == 6; }));
    QVERIFY(findAdapter(demo, [](const AdapterSpec& a) {
        return std::any_of(a.statistics.begin(), a.statistics.end(),
                           [](const CounterSpec& counter) { return counter.unsupported; });
    }));

    // A remote adapter seen by two local adapters: two local adapters share its fabric.
    bool seenTwice = false;
    for (const HostSpec& host : demo.hosts) {
        for (const AdapterSpec& remote : host.adapters) {
            // Counts the local adapters on the fabric of this adapter. The test for a fabric is
            // needed because two empty optionals compare equal: without it, adapters attached to
            // nothing would count as sharing a fabric.
            const auto sameFabric =
                std::count_if(local->adapters.begin(), local->adapters.end(), [&](const AdapterSpec& a) {
                    return a.fabricWwn && a.fabricWwn == remote.fabricWwn;
                });
            // local is an iterator into the same vector that the loop walks by reference, so
            // comparing addresses tells whether this is the local host itself, whose own adapters
            // must not count as remote.
            seenTwice = seenTwice || (&host != &*local && sameFabric >= 2);
        }
    }
    QVERIFY(seenTwice);

    const auto severalLuns = std::count_if(demo.targets.begin(), demo.targets.end(),
                                           [](const TargetSpec& t) { return t.luns.size() >= 2; });
    QVERIFY(severalLuns >= 2);
    // In bytes, 2 * 2^40. With blocks of 512 bytes that takes 2^32 blocks, one more than the
    // largest 32-bit number. The constant is widened before the shift because an int could not
    // hold the result.
    constexpr std::uint64_t kTwoTiB = std::uint64_t{2} << 40;
    QVERIFY(std::any_of(demo.targets.begin(), demo.targets.end(), [&](const TargetSpec& t) {
        return std::any_of(t.luns.begin(), t.luns.end(),
                           [&](const LunSpec& lun) { return lun.blocks * lun.blockLength >= kTwoTiB; });
    }));

    // Turns the mappings around, from adapter to targets into target to adapters. The inner set
    // keeps an adapter with two mappings to one target from counting twice, so the check below
    // finds a target that two different adapters reach.
    std::map<WwnBytes, std::set<WwnBytes>> adaptersByTarget;
    for (const HostSpec& host : demo.hosts)
        for (const AdapterSpec& adapter : host.adapters)
            for (const MappingSpec& mapping : adapter.mappings)
                adaptersByTarget[mapping.target].insert(adapter.portWwn);
    QVERIFY(std::any_of(adaptersByTarget.begin(), adaptersByTarget.end(),
                        [](const auto& entry) { return entry.second.size() >= 2; }));
}

void TestTopologyLoader::refusalBasesAreValid()
{
    // The refusal table changes these in one place each; they must load as they are.
    for (const QByteArray& json : {withAdapter({}), withTarget(kTargetFields), withTopLevel({}),
                                   withMappings(R"([{"target": "50:00:00:00:00:00:00:01", "luns": [0, 1]}])")}) {
        const LoadResult result = loadTopology(json, "base", kMachine);
        // The document goes into the message because it is assembled from pieces and stands
        // nowhere in the source in this form.
        QVERIFY2(result.topology, qPrintable(result.error + QLatin1Char('\n') + QString::fromUtf8(json)));
    }
}

// Each row gives a document, the exact place that the message must name and a part of the
// explanation. Places are paths such as hosts[0].adapters[0].fcId, or line, column and offset when
// the text is not JSON at all. A row should break one rule only, or the loader may report another
// one first.
void TestTopologyLoader::malformedInputsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("word");
    // Complete but for the LUNs, which the mapping rows add after it.
    const QByteArray target = R"("target": "50:00:00:00:00:00:00:01")";
    // The port WWN repeats that of kIdentity while the node WWN is new, so the duplicate can only
    // be the port WWN.
    const QByteArray secondAdapter =
        R"({"portWwn": "10:00:00:00:c9:00:00:01", "nodeWwn": "20:00:00:00:c9:00:00:02", "typeCode": 1})";

    // JSON syntax and shape
    QTest::newRow("empty file") << QByteArray() << "line 1, column 1 (offset 0)" << "not valid JSON";
    // Lines and columns count from 1, the offset from 0. The first line takes 2 bytes and the
    // second 15, and two spaces stand before the x: 2 + 15 + 2 = 19.
    QTest::newRow("syntax error on line 3")
        << QByteArray("{\n  \"hosts\": [],\n  x\n}") << "line 3, column 3 (offset 19)" << "not valid JSON";
    QTest::newRow("text after the object") << QByteArray("{\"hosts\": []} {}") << "line 1, column 15 (offset 14)"
                                           << "not valid JSON: more text after the top-level object";
    // The length is given because the array would otherwise end at the NUL and hold a valid
    // document. The object takes 13 bytes, so the NUL is at offset 13.
    QTest::newRow("a NUL byte after the object") << QByteArray("{\"hosts\": []}\0{}", 16)
                                                 << "line 1, column 14 (offset 13)" << "more text after";
    // The text is 22 bytes long and the offset is 22: what is missing is reported at the end of
    // the text, not where the open string begins.
    QTest::newRow("cut inside a string") << QByteArray("{\"hosts\": [{\"name\": \"h") << "line 1, column 23 (offset 22)"
                                         << "the text ends before the JSON is complete";
    // The place is that of the brace, where a key should have stood, and not that of the comma
    // before it.
    QTest::newRow("a comma before the closing brace") << QByteArray("{\"hosts\": [],\n}") << "line 2, column 1 (offset 14)"
                                                      << "expected a key in double quotes";
    // The offset points at the offending byte itself, so malformed encoding is reported and not
    // replaced by a substitute character.
    QTest::newRow("a text not UTF-8") << QByteArray("{\"hosts\": [{\"name\": \"\xff\"}]}")
                                      << "line 1, column 22 (offset 21)" << "not UTF-8";
    // A double ends near 1.8e308, and the place is the first digit of the number. The row after it
    // goes the other way: its exponent less the 11 digits of the fraction is -2147483639 - 11 =
    // -2147483650, two below INT_MIN.
    QTest::newRow("a number beyond a double") << QByteArray("{\"hosts\": [], \"faultSeed\": 1e400}")
                                              << "line 1, column 28 (offset 27)" << "number out of range";
    // Where the parser's own conversion would take exponent + fraction digits below INT_MIN.
    QTest::newRow("a number of a vast negative exponent")
        << QByteArray("{\"hosts\": [], \"faultSeed\": 0.00000000001e-2147483639}") << "line 1, column 28 (offset 27)"
        << "number out of range";
    // The object is level 1 and the first bracket, at offset 10, is level 2. Level 1025 is
    // therefore the bracket at offset 10 + 1023 = 1033, the first one too many. The brackets are
    // balanced, so only the depth can be at fault.
    QTest::newRow("nested more than 1024 levels")
        << QByteArray("{\"hosts\": ") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}"
        << "line 1, column 1034 (offset 1033)" << "nested more than 1024 levels deep";
    QTest::newRow("top level an array") << QByteArray("[]") << "top level" << "expected an object";
    QTest::newRow("top level a number") << QByteArray("5") << "top level" << "expected an object, found a number";
    QTest::newRow("hosts missing") << QByteArray("{}") << "hosts" << "missing";
    QTest::newRow("hosts not an array") << QByteArray(R"({"hosts": {}})") << "hosts" << "expected an array";
    QTest::newRow("unknown top-level key") << withTopLevel(R"(, "latency": 5)") << "latency" << "unknown key";
    // Keys are compared with case, and one that differs only in case is refused with the proper
    // spelling suggested, instead of being ignored.
    QTest::newRow("misspelt key") << withAdapter(R"(, "portwwn": "10:00:00:00:c9:00:00:09")")
                                  << "hosts[0].adapters[0].portwwn" << "did you mean portWwn";

    // Top-level settings
    QTest::newRow("localHost empty") << withTopLevel(R"(, "localHost": "")") << "localHost" << "empty";
    QTest::newRow("latency too long") << withTopLevel(R"(, "latencyMs": {"local": 60001})") << "latencyMs.local"
                                      << "out of range";
    QTest::newRow("latency unknown key") << withTopLevel(R"(, "latencyMs": {"locale": 1})") << "latencyMs.locale"
                                         << "unknown key";
    QTest::newRow("firmware rate zero") << withTopLevel(R"(, "firmwareBytesPerSecond": 0)") << "firmwareBytesPerSecond"
                                        << "out of range";
    QTest::newRow("link down too long") << withTopLevel(R"(, "resetLinkDownMs": 600001)") << "resetLinkDownMs"
                                        << "out of range";
    QTest::newRow("model text of 16 characters")
        << QByteArray(R"({"adapterTypes": {"7": "ABCDEFGHIJKLMNOP"}, "hosts": []})") << "adapterTypes.7" << "too long";
    QTest::newRow("model text empty") << QByteArray(R"({"adapterTypes": {"7": ""}, "hosts": []})") << "adapterTypes.7"
                                      << "empty";
    QTest::newRow("type code not a number") << QByteArray(R"({"adapterTypes": {"x7": "M"}, "hosts": []})")
                                            << "adapterTypes.x7" << "not an integer";
    QTest::newRow("type code above 32 bits") << QByteArray(R"({"adapterTypes": {"0x100000000": "M"}, "hosts": []})")
                                             << "adapterTypes.0x100000000" << "out of range";
    // Type codes are compared as numbers, and both keys mean 8. The message is expected at "8",
    // although it is written first; it sorts after "0x8".
    QTest::newRow("type code twice") << QByteArray(R"({"adapterTypes": {"8": "A", "0x8": "B"}, "hosts": []})")
                                     << "adapterTypes.8" << "duplicate";

    // Hosts
    QTest::newRow("host name missing") << withHosts(R"([{"managed": true}])") << "hosts[0].name" << "missing";
    QTest::newRow("host name a number") << withHosts(R"([{"name": 5}])") << "hosts[0].name" << "expected a string";
    QTest::newRow("host name empty") << withHosts(R"([{"name": ""}])") << "hosts[0].name" << "empty";
    // Counted in UTF-8 bytes: 24 + 2 + 22 = 48, while the name has only 47 characters. A limit
    // that counted characters would see one fewer.
    QTest::newRow("host name of 48 bytes") << withHosts(R"([{"name": ")" + QByteArray(24, 'a') + "\xc3\xa9" +
                                                        QByteArray(22, 'b') + R"("}])")
                                           << "hosts[0].name" << "too long";
    QTest::newRow("duplicate host name") << withHosts(R"([{"name": "h1"}, {"name": "h1"}])") << "hosts[1].name"
                                         << "duplicate";
    // The second host has no name and takes the machine's, testhost, which the first already has.
    // The check for duplicates must therefore also cover names that the loader fills in.
    QTest::newRow("local host takes a taken name") << withHosts(R"([{"name": "testhost"}, {"local": true}])")
                                                   << "hosts[1].name" << "duplicate";
    QTest::newRow("two local hosts") << withHosts(R"([{"local": true}, {"name": "h2", "local": true}])")
                                     << "hosts[1].local" << "second local host";
    // The key and the mark name different hosts. The loader refuses the contradiction instead of
    // letting one of them win.
    QTest::newRow("local host unlike localHost")
        << san(R"([{"name": "b", "local": true}])", R"(, "localHost": "a")") << "hosts[0].name" << "differs";
    QTest::newRow("managed not a boolean") << withHosts(R"([{"name": "h1", "managed": "yes"}])") << "hosts[0].managed"
                                           << "expected true or false";
    QTest::newRow("adapters not an array") << withHosts(R"([{"name": "h1", "adapters": {}}])") << "hosts[0].adapters"
                                           << "expected an array";

    // Adapter identity
    QTest::newRow("duplicate port WWN") << san(R"([{"name": "h1", "adapters": [{)" + QByteArray(kIdentity) + "}, " +
                                               secondAdapter + "]}]")
                                        << "hosts[0].adapters[1].portWwn" << "duplicate";
    QTest::newRow("duplicate port WWN on another host")
        << san(R"([{"name": "h1", "adapters": [{)" + QByteArray(kIdentity) + R"(}]}, {"name": "h2", "adapters": [)" +
               secondAdapter + "]}]")
        << "hosts[1].adapters[0].portWwn" << "duplicate";
    // The identity without its port WWN, for the rows that leave it out or give a bad one.
    const QByteArray nodeAndType = R"("nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1)";
    // Adapters and targets share one set of port WWNs. The adapter takes that of san's default
    // target, and the message names the adapter's entry.
    QTest::newRow("port WWN of a target")
        << san(hostWithAdapterFields(R"("portWwn": "50:00:00:00:00:00:00:01", )" + nodeAndType))
        << "hosts[0].adapters[0].portWwn" << "duplicate";
    QTest::newRow("port WWN missing") << san(hostWithAdapterFields(nodeAndType)) << "hosts[0].adapters[0].portWwn"
                                      << "missing";
    QTest::newRow("port WWN all zeros")
        << san(hostWithAdapterFields(R"("portWwn": "00:00:00:00:00:00:00:00", )" + nodeAndType))
        << "hosts[0].adapters[0].portWwn" << "all zeros";
    QTest::newRow("WWN of seven bytes") << withAdapter(R"(, "fabricWwn": "10:00:00:00:c9:00:00")")
                                        << "hosts[0].adapters[0].fabricWwn" << "not a valid WWN";
    QTest::newRow("WWN with mixed separators") << withAdapter(R"(, "fabricWwn": "10:00.00:00:c9:00:00:01")")
                                               << "hosts[0].adapters[0].fabricWwn" << "not a valid WWN";
    QTest::newRow("WWN not hex") << withAdapter(R"(, "fabricWwn": "10:00:00:00:c9:00:00:0g")")
                                 << "hosts[0].adapters[0].fabricWwn" << "not a valid WWN";
    // The 16 digits are all there, but the separator splits a byte in two, so stripping separators
    // and counting digits would not be enough.
    QTest::newRow("WWN with a stray separator") << withAdapter(R"(, "fabricWwn": "1000000:0c9000001")")
                                                << "hosts[0].adapters[0].fabricWwn" << "not a valid WWN";
    QTest::newRow("WWN a number") << withAdapter(R"(, "fabricWwn": 5)") << "hosts[0].adapters[0].fabricWwn"
                                  << "expected a WWN string";
    // The notation is fine and gives 2; what is refused is the missing entry, since san defines
    // type 1 only.
    QTest::newRow("type code not in adapterTypes")
        << san(hostWithAdapterFields(
               R"("portWwn": "10:00:00:00:c9:00:00:01", "nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": "0x2")"))
        << "hosts[0].adapters[0].typeCode" << "not a key of adapterTypes";

    // Adapter attributes
    QTest::newRow("fcId above 0xFFFFFF") << withAdapter(R"(, "fcId": 16777216)") << "hosts[0].adapters[0].fcId"
                                         << "out of range";
    QTest::newRow("negative number") << withAdapter(R"(, "portState": -1)") << "hosts[0].adapters[0].portState"
                                     << "out of range";
    QTest::newRow("fractional number") << withAdapter(R"(, "speed": 1.5)") << "hosts[0].adapters[0].speed"
                                       << "not an integer";
    QTest::newRow("above 32 bits") << withAdapter(R"(, "deviceId": "0x100000000")") << "hosts[0].adapters[0].deviceId"
                                   << "out of range";
    QTest::newRow("number text with junk") << withAdapter(R"(, "attr20B": "12abc")") << "hosts[0].adapters[0].attr20B"
                                           << "not an integer";
    QTest::newRow("number a boolean") << withAdapter(R"(, "numberOfPorts": true)")
                                      << "hosts[0].adapters[0].numberOfPorts" << "expected an integer";
    QTest::newRow("attribute text of 128 bytes") << withAdapter(R"(, "serialNumber": ")" + QByteArray(128, 'S') + "\"")
                                                 << "hosts[0].adapters[0].serialNumber" << "too long";
    QTest::newRow("device name of 256 bytes") << withAdapter(R"(, "osDeviceName": ")" + QByteArray(256, 'd') + "\"")
                                              << "hosts[0].adapters[0].osDeviceName" << "too long";
    // In a raw string the escape reaches the parser as written, so the JSON is valid and the NUL
    // appears only in the decoded text. The row with a NUL after the object tests the raw byte.
    QTest::newRow("text with a NUL") << withAdapter(R"(, "model": "a\u0000b")") << "hosts[0].adapters[0].model"
                                     << "NUL";
    // The fixture shows that six bytes, padded, and eight bytes load; seven lies between them and
    // is refused.
    QTest::newRow("IEEE address of 7 bytes") << withAdapter(R"(, "ieeeAddress": "00:00:c9:2a:3b:4c:01")")
                                             << "hosts[0].adapters[0].ieeeAddress" << "not a valid IEEE address";
    QTest::newRow("bootBios a number") << withAdapter(R"(, "bootBios": 1)") << "hosts[0].adapters[0].bootBios"
                                       << "expected true or false";
    // The bitmap has 32 * 8 = 256 bits, so 255 is the last type. The place carries the index of
    // the bad element, here the second.
    QTest::newRow("FC-4 type 256") << withAdapter(R"(, "fc4Types": [8, 256])") << "hosts[0].adapters[0].fc4Types[1]"
                                   << "out of range";
    QTest::newRow("FC-4 type twice") << withAdapter(R"(, "otherFc4Types": [8, 8])")
                                     << "hosts[0].adapters[0].otherFc4Types[1]" << "duplicate";
    QTest::newRow("FC-4 types not an array") << withAdapter(R"(, "fc4Types": 8)") << "hosts[0].adapters[0].fc4Types"
                                             << "expected an array";

    // Statistics
    QTest::newRow("unknown counter") << withAdapter(R"(, "statistics": {"txFrame": 5})")
                                     << "hosts[0].adapters[0].statistics.txFrame" << "unknown key";
    QTest::newRow("negative rate") << withAdapter(R"(, "statistics": {"txFrames": {"rate": -1}})")
                                   << "hosts[0].adapters[0].statistics.txFrames.rate" << "out of range";
    QTest::newRow("rate as text") << withAdapter(R"(, "statistics": {"txFrames": {"rate": "5"}})")
                                  << "hosts[0].adapters[0].statistics.txFrames.rate" << "expected a number";
    QTest::newRow("misspelt unsupported") << withAdapter(R"(, "statistics": {"lipCount": "unsuported"})")
                                          << "hosts[0].adapters[0].statistics.lipCount" << "\"unsupported\"";
    QTest::newRow("counter with unknown key") << withAdapter(R"(, "statistics": {"txFrames": {"start": 1, "step": 2}})")
                                              << "hosts[0].adapters[0].statistics.txFrames.step" << "unknown key";
    // 2^64, one more than a 64-bit counter holds. It is written as a text so that the digits reach
    // the loader unrounded.
    QTest::newRow("counter above 64 bits") << withAdapter(R"(, "statistics": {"rxWords": "18446744073709551616"})")
                                           << "hosts[0].adapters[0].statistics.rxWords" << "out of range";

    // Mappings
    QTest::newRow("unknown target") << withMappings(R"([{"target": "50:00:00:00:00:00:00:09", "luns": [0]}])")
                                    << "hosts[0].adapters[0].mappings[0].target" << "unknown target";
    // LUN 0 is valid and comes first, so the index in the place proves that the loader names the
    // element and not just the list.
    QTest::newRow("LUN not on the target") << withMappings("[{" + target + R"(, "luns": [0, 5]}])")
                                           << "hosts[0].adapters[0].mappings[0].luns[1]" << "not a LUN of target";
    QTest::newRow("LUN mapped twice") << withMappings("[{" + target + R"(, "luns": [1, 1]}])")
                                      << "hosts[0].adapters[0].mappings[0].luns[1]" << "duplicate";
    // Each mapping is valid by itself. Duplicates are looked for over all the mappings of the
    // adapter to that target, and the later one is reported.
    QTest::newRow("LUN mapped twice, two mappings")
        << withMappings("[{" + target + R"(, "luns": [0]}, {)" + target + R"(, "luns": [0]}])")
        << "hosts[0].adapters[0].mappings[1].luns[0]" << "duplicate";
    QTest::newRow("mapping without LUNs") << withMappings("[{" + target + R"(, "luns": []}])")
                                          << "hosts[0].adapters[0].mappings[0].luns" << "empty";
    QTest::newRow("mapping LUNs missing") << withMappings("[{" + target + "}]")
                                          << "hosts[0].adapters[0].mappings[0].luns" << "missing";

    // Targets
    QTest::newRow("duplicate target port WWN")
        << san(R"([])", {}, "[{" + kTargetFields + "}, {" + kTargetFields + "}]") << "targets[1].portWwn"
        << "duplicate";
    QTest::newRow("duplicate LUN on a target")
        << withLuns(R"([{"lun": 3, "blocks": 1}, {"lun": 3, "blocks": 1}])")
        << "targets[0].luns[1].lun" << "duplicate";
    QTest::newRow("LUN above 16383")
        << withLuns(R"([{"lun": 16384, "blocks": 1}])")
        << "targets[0].luns[0].lun" << "out of range";
    QTest::newRow("no blocks")
        << withLuns(R"([{"lun": 0, "blocks": 0}])")
        << "targets[0].luns[0].blocks" << "out of range";
    // The number is whole and fits a double, but doubles of that size no longer tell neighbouring
    // integers apart. The message leads the user to the string form, which the fixture uses for
    // 2^54 + 1 blocks.
    QTest::newRow("blocks beyond exact JSON numbers")
        << withLuns(R"([{"lun": 0, "blocks": 1e300}])")
        << "targets[0].luns[0].blocks" << "write it as a string";
    QTest::newRow("block length zero")
        << withLuns(R"([{"lun": 0, "blocks": 1, "blockLength": 0}])")
        << "targets[0].luns[0].blockLength" << "out of range";
    QTest::newRow("vendor of 9 characters") << withTarget(kTargetFields + R"(, "vendor": "ABCDEFGHI")")
                                            << "targets[0].vendor" << "too long";
    // The escape is left to the JSON parser, so the vendor decodes to a letter outside ASCII, and
    // the check has to look at the decoded text.
    QTest::newRow("vendor not ASCII") << withTarget(kTargetFields + R"(, "vendor": "B\u00fcro")")
                                      << "targets[0].vendor" << "not printable ASCII";
    QTest::newRow("revision of 5 characters") << withTarget(kTargetFields + R"(, "revision": "1.2.3")")
                                              << "targets[0].revision" << "too long";
    QTest::newRow("target fcId above 0xFFFFFF") << withTarget(kTargetFields + R"(, "fcId": "0x1000000")")
                                                << "targets[0].fcId" << "out of range";

    // Faults
    QTest::newRow("unknown fault op") << withTopLevel(R"(, "faults": [{"op": "InitLib"}])") << "faults[0].op"
                                      << "unknown operation";
    QTest::newRow("fault op missing") << withTopLevel(R"(, "faults": [{"status": 5}])") << "faults[0].op" << "missing";
    QTest::newRow("fault status 256") << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "status": 256}])")
                                      << "faults[0].status" << "out of range";
    QTest::newRow("fault count 0") << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "count": 0}])")
                                   << "faults[0].count" << "out of range";
    QTest::newRow("fault delay too long") << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "delayMs": 600001}])")
                                          << "faults[0].delayMs" << "out of range";
    // The range is open at zero and closed at one: 0 is refused here, while 1 is the default that
    // a plain fault gets.
    QTest::newRow("fault probability 0") << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "probability": 0}])")
                                         << "faults[0].probability" << "out of range";
    QTest::newRow("fault probability above 1")
        << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "probability": 1.5}])") << "faults[0].probability"
        << "out of range";
    QTest::newRow("fault probability a string")
        << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "probability": "0.5"}])") << "faults[0].probability"
        << "expected a number";
    QTest::newRow("fault seed negative") << withTopLevel(R"(, "faultSeed": -1)") << "faultSeed" << "out of range";
    QTest::newRow("fault seed a fraction") << withTopLevel(R"(, "faultSeed": 1.5)") << "faultSeed" << "not an integer";
    QTest::newRow("fault seed a boolean") << withTopLevel(R"(, "faultSeed": true)") << "faultSeed"
                                          << "expected an integer";
    QTest::newRow("fault hang a string") << withTopLevel(R"(, "faults": [{"op": "ResetHBA", "hang": "yes"}])")
                                         << "faults[0].hang" << "expected true or false";
    // The WWN exists in this SAN but belongs to the target, so a lookup over all ports would
    // accept it. The next row is the reverse case, a SCSI operation with an adapter's WWN.
    QTest::newRow("adapter fault naming no adapter")
        << withTopLevel(R"(, "faults": [{"op": "GetHBAAttributes", "wwn": "50:00:00:00:00:00:00:01"}])")
        << "faults[0].wwn" << "unknown adapter";
    QTest::newRow("SCSI fault naming no target")
        << san(hostWithAdapter({}), R"(, "faults": [{"op": "ScsiInquiry", "wwn": "10:00:00:00:c9:00:00:01"}])")
        << "faults[0].wwn" << "unknown target";

    // Zones
    const QByteArray member = R"("10:00:00:00:c9:00:00:01")";
    // The zone rows use a host with an adapter, so that the member they name exists and only the
    // zone can be at fault.
    QTest::newRow("zones not an array") << san(hostWithAdapter({}), R"(, "zones": {})") << "zones" << "expected an array";
    QTest::newRow("zone name missing") << san(hostWithAdapter({}), R"(, "zones": [{"members": [)" + member + "]}]")
                                       << "zones[0].name" << "missing";
    QTest::newRow("zone name empty") << san(hostWithAdapter({}), R"(, "zones": [{"name": "", "members": [)" + member + "]}]")
                                     << "zones[0].name" << "empty";
    QTest::newRow("zone name twice")
        << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "members": [)" + member + R"(]}, {"name": "z", "members": [)"
                                        + member + "]}]")
        << "zones[1].name" << "duplicate zone name";
    QTest::newRow("zone without members") << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "members": []}])")
                                          << "zones[0].members" << "empty";
    QTest::newRow("zone members missing") << san(hostWithAdapter({}), R"(, "zones": [{"name": "z"}])")
                                          << "zones[0].members" << "missing";
    QTest::newRow("zone member twice")
        << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "members": [)" + member + ", " + member + "]}]")
        << "zones[0].members[1]" << "duplicate member";
    QTest::newRow("zone member naming nothing")
        << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "members": ["10:00:00:00:c9:00:00:09"]}])")
        << "zones[0].members[0]" << "unknown port";
    QTest::newRow("zone member not a WWN")
        << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "members": ["zone-a"]}])") << "zones[0].members[0]"
        << "not a valid WWN";
    // The entry has an unknown key and also lacks the required one. The expected message is about
    // the misspelt key, which helps the user more than hearing that members is missing.
    QTest::newRow("zone key misspelt")
        << san(hostWithAdapter({}), R"(, "zones": [{"name": "z", "member": [)" + member + "]}]") << "zones[0].member"
        << "unknown key";
}

void TestTopologyLoader::malformedInputsAreRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, place);
    QFETCH(QString, word);
    const LoadResult result = loadTopology(json, QStringLiteral("bad.json"), kMachine);
    QVERIFY(!result.topology);
    // The colon and space after the place belong to the comparison. Without them "hosts[0].name"
    // would also accept a message about a longer path that begins the same way.
    const QString expectedStart = QStringLiteral("bad.json: ") + place + QStringLiteral(": ");
    QVERIFY2(result.error.startsWith(expectedStart), qPrintable(result.error));
    // The word is looked for only behind the place, since a path can contain the same word itself.
    // Rows give a fragment, so the rest of the wording may change.
    QVERIFY2(result.error.mid(expectedStart.size()).contains(word), qPrintable(result.error));
}

// The rows hold functions and not paths, because the temporary directory exists only once the test
// itself runs for a row. The reasons are the system's own texts where opening fails, and the
// loader's where the file is of the wrong kind or size.
void TestTopologyLoader::unreadableFilesAreNamed_data()
{
    QTest::addColumn<hostile::PathMaker>("makePath");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return dir.filePath(QStringLiteral("no-such-file.json"));
    }) << QStringLiteral("No such file or directory");
    QTest::newRow("a directory") << hostile::systemPath(kFixtures) << QStringLiteral("not a regular file");
    QTest::newRow("a FIFO nobody writes to") << hostile::inDir(hostile::fifo) << QStringLiteral("not a regular file");
    // Reading to the end would never finish here, so the kind of file has to be judged before its
    // content is read.
    QTest::newRow("a device without end") << hostile::systemPath(QStringLiteral("/dev/zero"))
                                          << QStringLiteral("not a regular file");
    QTest::newRow("a link to a FIFO") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return hostile::symlinkTo(dir, hostile::fifo(dir));
    }) << QStringLiteral("not a regular file");
    QTest::newRow("a link loop") << hostile::inDir(hostile::symlinkLoop)
                                 << QStringLiteral("Too many levels of symbolic links");
    QTest::newRow("unreadable") << hostile::inDir(hostile::unreadableFile) << QStringLiteral("Permission denied");
    // One byte past the limit: 256 * 1048576 + 1 = 268435457. The message states the actual size,
    // so the row is tied to the constant and has to follow when it changes.
    QTest::newRow("one byte over the limit") << hostile::PathMaker([](const QTemporaryDir& dir) {
        return hostile::sparseFile(dir, qint64(kMaxTopologyFileBytes) + 1);
    }) << QStringLiteral("larger than the 256 MiB a topology file may have (268435457 bytes)");
    QTest::newRow("far over the limit") << hostile::PathMaker([](const QTemporaryDir& dir) {
        // 64 GiB, 68719476736 bytes. The cast comes before the shift because 64 << 30 does not fit
        // an int.
        return hostile::sparseFile(dir, qint64(64) << 30);
    }) << QStringLiteral("larger than the 256 MiB a topology file may have (68719476736 bytes)");
}

void TestTopologyLoader::unreadableFilesAreNamed()
{
    QFETCH(hostile::PathMaker, makePath);
    QFETCH(QString, reason);
    // Permissions do not stop root from reading, so this one row would load a file it expects to
    // be refused. The tag is a C string; wrapping it compares the text and not the pointer.
    if (QByteArray(QTest::currentDataTag()) == "unreadable" && hostile::runsAsRoot())
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString path = makePath(dir);
    QVERIFY(!path.isEmpty());
    // Opening a FIFO that has no writer can block for good. The time limit turns that into a
    // failed row instead of a test program that hangs. The path is captured by value, so the call
    // does not lean on this function's variables.
    const auto result = hostile::callWithin<LoadResult>(std::chrono::seconds(5), [path] {
        return loadTopologyFile(path, kMachine);
    }, dir.filePath(QStringLiteral("image.fifo")));
    QVERIFY2(result, "the loader did not return");
    QVERIFY(!result->topology);
    // The whole message is compared. Unlike the refusals of content it has no place in the file,
    // only the path and the reason.
    QCOMPARE(result->error, path + QStringLiteral(": cannot be read: ") + reason);
}

// Cuts the fixture after each possible number of bytes, so the end of the text falls once into
// each kind of token.
void TestTopologyLoader::truncatedFilesAreRefused()
{
    const QByteArray whole = readFile(kFixtures + QStringLiteral("/small.json"));
    QVERIFY(!whole.isEmpty());
    // Trimmed, because without its final line break the file is still complete and would load.
    for (qsizetype length = 0; length < whole.trimmed().size(); ++length) {
        const LoadResult result = loadTopology(whole.left(length), QStringLiteral("cut"), kMachine);
        QVERIFY(!result.topology);
        // The message must give a line, which makes it a complaint about syntax. One about a
        // missing key would mean that the loader had taken half a document for a whole one.
        QVERIFY2(result.error.startsWith(QStringLiteral("cut: line ")), qPrintable(result.error));
    }
}

// Tries nine replacements for each value of the fixture. Which mutants load is left open; what
// counts is that the loader returns, with a topology and no error or with an error that names the
// file.
void TestTopologyLoader::valuesOfTheWrongKindNeverCrash()
{
    const QJsonObject fixture = QJsonDocument::fromJson(readFile(kFixtures + QStringLiteral("/small.json"))).object();
    QVERIFY(!fixture.isEmpty());
    int loaded = 0;
    int refused = 0;
    // The first function is the rebuild of the outermost level, where the replacement already is
    // the whole document.
    forEachMutant(fixture, [](const QJsonValue& root) { return root; }, [&](const QJsonValue& root) {
        // A QJsonDocument holds only an object or an array, so a root of another kind is wrapped
        // in an array to be written out at all.
        const QByteArray json = root.isObject() ? QJsonDocument(root.toObject()).toJson()
                                                : QJsonDocument(QJsonArray{root}).toJson();
        const LoadResult result = loadTopology(json, QStringLiteral("mutant"), kMachine);
        if (result.topology) {
            ++loaded;
            QVERIFY(result.error.isEmpty());
        } else {
            ++refused;
            // A failed check leaves only this lambda; the walk goes on, and Qt Test still counts
            // the failure.
            QVERIFY2(result.error.startsWith(QStringLiteral("mutant: ")), qPrintable(result.error));
        }
    });
    // Both counts guard the test itself. If the walk stopped near the root, or if each mutant were
    // refused for one common reason, the checks above would pass and prove little.
    QVERIFY(refused > 1000);
    QVERIFY(loaded > 0);  // e.g. a host name replaced by "x"
}

// Equal texts of a file are kept once, but only texts equal to the last bit.
void TestTopologyLoader::equalTextsShareOneCopy_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("equal") << QStringLiteral("KV-2160") << QStringLiteral("KV-2160");
    QTest::newRow("case differs") << QStringLiteral("KV-2160") << QStringLiteral("kv-2160");
    QTest::newRow("trailing space") << QStringLiteral("KV-2160") << QStringLiteral("KV-2160 ");
    QTest::newRow("prefix") << QStringLiteral("KV-2160") << QStringLiteral("KV-216");
    QTest::newRow("non-ASCII") << QStringLiteral("Kavo \u00e9") << QStringLiteral("Kavo e");
}

// Each text is written twice per adapter, as model and as description, so sharing is tested
// between different fields and between adapters.
void TestTopologyLoader::equalTextsShareOneCopy()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The text goes into the JSON unescaped, so the rows must not contain quotes or backslashes.
    const auto fields = [](const QString& text) {
        return R"(, "model": ")" + text.toUtf8() + R"(", "description": ")" + text.toUtf8() + '"';
    };
    const LoadResult result = loadTopology(withTwoAdapters(fields(first), fields(second)), "texts", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    const AdapterSpec& one = result.topology->hosts.at(0).adapters.at(0);
    const AdapterSpec& two = result.topology->hosts.at(0).adapters.at(1);
    QCOMPARE(one.model, first);
    QCOMPARE(one.description, first);
    QCOMPARE(two.model, second);
    QCOMPARE(two.description, second);
    // Compares the addresses of the character data: the same address exactly when the texts are
    // equal. constData never detaches a QString, so the look itself cannot separate two shared
    // copies.
    QCOMPARE(one.model.constData() == two.description.constData(), first == second);
    QCOMPARE(one.model.constData() == one.description.constData(), true);
}

// Counter sets that differ in any one value of any one counter keep their own values.
void TestTopologyLoader::equalCounterSetsShareOneCopy_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("equal");
    const QByteArray rate = R"({"txFrames": {"start": 1000, "rate": 100}})";
    QTest::newRow("both written alike") << rate << rate << true;
    QTest::newRow("neither written") << QByteArray() << QByteArray() << true;
    // Says in words what an adapter without statistics gets anyway, a rate of 1 for the first
    // counter. Sharing goes by the resulting values and not by what the file wrote.
    QTest::newRow("written as the defaults") << QByteArray(R"({"secondsSinceLastReset": {"rate": 1}})") << QByteArray()
                                             << true;
    QTest::newRow("start differs") << rate << QByteArray(R"({"txFrames": {"start": 1001, "rate": 100}})") << false;
    QTest::newRow("rate differs") << rate << QByteArray(R"({"txFrames": {"start": 1000, "rate": 100.5}})") << false;
    // Both have a value of zero and differ only in the mark, so a comparison of starts and rates
    // alone would wrongly merge them.
    QTest::newRow("unsupported or zero") << QByteArray(R"({"lipCount": "unsupported"})")
                                         << QByteArray(R"({"lipCount": 0})") << false;
    // The same numbers at a neighbouring counter: the position is part of the comparison.
    QTest::newRow("another counter") << rate << QByteArray(R"({"rxFrames": {"start": 1000, "rate": 100}})") << false;
    // The difference lies in the counter at index 20, the last one, and would be missed by a
    // comparison that ends one too early.
    QTest::newRow("last counter") << QByteArray(R"({"invalidCrcs": 1})") << QByteArray(R"({"invalidCrcs": 2})")
                                  << false;
}

void TestTopologyLoader::equalCounterSetsShareOneCopy()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, equal);
    // An empty row means that the key is left out altogether, not that an empty object is written.
    const auto fields = [](const QByteArray& statistics) {
        return statistics.isEmpty() ? QByteArray() : R"(, "statistics": )" + statistics;
    };
    const LoadResult result = loadTopology(withTwoAdapters(fields(first), fields(second)), "counters", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    const AdapterSpec& one = result.topology->hosts.at(0).adapters.at(0);
    const AdapterSpec& two = result.topology->hosts.at(0).adapters.at(1);
    // The values come before the sharing: each adapter must have what its fields give when loaded
    // alone. Sets merged by mistake fail here for at least one of the two.
    QCOMPARE(countersOf(one), countersLoadedAlone(fields(first)));
    QCOMPARE(countersOf(two), countersLoadedAlone(fields(second)));
    QCOMPARE(one.statistics.sharesWith(two.statistics), equal);
    // Checks the table as much as the loader, since a row whose equal column contradicts its two
    // texts fails here.
    QCOMPARE(countersOf(one) == countersOf(two), equal);
}

// Adapters built by hand share the all-zero set, and two loaded alike share theirs: a write to
// one must never show in the other.
void TestTopologyLoader::writingASharedCounterSetCopiesIt()
{
    AdapterSpec first;
    AdapterSpec second;
    // Without this the writes below would prove nothing, since separate sets never affect each
    // other. The loaded pair is checked in the same way before its write.
    QVERIFY(first.statistics.sharesWith(second.statistics));
    // Writing through the non-const [] has to give first a set of its own before the value is
    // stored.
    first.statistics[3] = {7, 2.5, false};
    QCOMPARE(first.statistics[3].start, quint64{7});
    QCOMPARE(second.statistics[3].start, quint64{0});
    // A new adapter starts from the common all-zero set, so this shows that the set itself was not
    // written to.
    QCOMPARE(AdapterSpec().statistics[3].ratePerSecond, 0.0);

    // Not const, because one of the adapters inside is written to below.
    LoadResult result = loadTopology(withTwoAdapters({}, {}), "counters", kMachine);
    QVERIFY2(result.topology, qPrintable(result.error));
    AdapterSpec& one = result.topology->hosts.at(0).adapters.at(0);
    // Bound as const, so reading it cannot go through the non-const access that may make a copy.
    const AdapterSpec& two = result.topology->hosts.at(0).adapters.at(1);
    QVERIFY(one.statistics.sharesWith(two.statistics));
    // Changes a single field through the returned reference. The other adapter must keep both its
    // mark and its default rate of 1, and from now on the two sets are separate.
    one.statistics[0].unsupported = true;
    QVERIFY(one.statistics[0].unsupported);
    QVERIFY(!two.statistics[0].unsupported);
    QCOMPARE(two.statistics[0].ratePerSecond, 1.0);
    QVERIFY(!one.statistics.sharesWith(two.statistics));
}

// The rule: at most fifteen characters, and a fixed substitute for a name that is empty or only
// blanks. "storage-admin-" has 14 characters, so the third row keeps one letter of the next word.
void TestTopologyLoader::localHostNameRule_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "db1" << "db1";
    QTest::newRow("fifteen characters") << "abcdefghijklmno" << "abcdefghijklmno";
    QTest::newRow("cut to fifteen") << "storage-admin-workstation-01" << "storage-admin-w";
    QTest::newRow("none") << "" << "UNNAMED HOST";
    QTest::newRow("blank") << "   " << "UNNAMED HOST";
    // The emoji takes two UTF-16 units, the 15th and 16th. A cut at fifteen would leave half of
    // it, so the whole character goes and 14 letters remain.
    QTest::newRow("no half characters") << QStringLiteral("abcdefghijklmn\U0001F600xyz") << "abcdefghijklmn";
}

// The rule is a function of the reported name alone, so it can be tested with names that this
// machine does not have.
void TestTopologyLoader::localHostNameRule()
{
    QFETCH(QString, reported);
    QFETCH(QString, expected);
    QCOMPARE(localHostNameFrom(reported), expected);
}

// Ties the two functions together: the default name is the rule applied to what Qt reports. The
// actual name differs between machines, so beyond that only the bounds can be checked.
void TestTopologyLoader::localHostNameOfThisMachine()
{
    const QString name = defaultLocalHostName();
    QCOMPARE(name, localHostNameFrom(QSysInfo::machineHostName()));
    QVERIFY(!name.isEmpty() && name.size() <= 15);
}

// Needs no display, since the main function it makes creates only a QCoreApplication. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTopologyLoader)
#include "tst_topologyloader.moc"
