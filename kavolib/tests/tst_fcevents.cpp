// The FC transport's netlink messages as the kernel writes them (struct nlmsghdr, then struct
// fc_nl_event of <scsi/scsi_netlink_fc.h>, host byte order), built here byte by byte at the
// header's offsets, through the parser and the feed into the bounded queue.
#include "common/fceventqueue.h"
#include "linux/fcevents.h"
#include "linux/fceventsocket.h"

#include <QTest>

#include <cstring>
#include <thread>

using namespace kavo;
using namespace kavo::linux_fc;

namespace {

// Writes in host byte order and at any alignment. The width is that of T, so callers cast: a plain
// int would write four bytes over a two-byte field's neighbour. The buffer must already reach
// offset + sizeof(T).
template <typename T>
void put(QByteArray& bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The defaults make one valid message, so a test changes only the field it is about. The three
// lengths can be set apart from each other, which lets a message claim a size it doesn't have.
struct EventBytes
{
    std::uint8_t version = 1;
    std::uint8_t transport = 1;
    std::uint16_t magic = 0xA1B2;
    std::uint16_t msgtype = 0x0100;
    // -1: as fc_host_post_fc_event computes it, FC_NL_MSGALIGN(sizeof(struct fc_nl_event) + data):
    // 48 for the plain events' 4 bytes (older kernels sent 40), 144 for 100 bytes.
    int msglen = -1;
    std::uint64_t seconds = 1767225600;
    std::uint64_t vendorId = 0;
    std::uint16_t hostNo = 3;
    int datalen = -1;  // -1: the data's size
    std::uint32_t eventNum = 17;
    std::uint32_t eventCode = 0x3;
    // The explicit length makes the array independent of a terminating zero. Read as a 32-bit
    // number on a little-endian host, these bytes are 0x04030201, the value the tests expect.
    QByteArray data = QByteArray("\x01\x02\x03\x04", 4);
    int payloadBytes = -1;  // -1: msglen
};

// The fc_nl_event payload: the 40-byte structure with the data from offset 36 (event_data).
QByteArray eventPayload(const EventBytes& e)
{
    // Rounds up to a multiple of 8: for 4 bytes of data 40 + 4 + 7 = 51, and clearing the low
    // three bits gives 48.
    const int msglen = e.msglen >= 0 ? e.msglen : ((40 + static_cast<int>(e.data.size())) + 7) & ~7;
    // Large enough for the structure and the data even when msglen claims less, so that the writes
    // below stay inside. With msglen 32 and 4 bytes of data it is max(32, 40, 40) = 40.
    QByteArray bytes(std::max({msglen, 40, 36 + static_cast<int>(e.data.size())}), '\0');
    bytes[0] = static_cast<char>(e.version);
    bytes[1] = static_cast<char>(e.transport);
    put(bytes, 2, e.magic);
    put(bytes, 4, e.msgtype);
    put(bytes, 6, static_cast<std::uint16_t>(msglen));
    put(bytes, 8, e.seconds);
    put(bytes, 16, e.vendorId);
    put(bytes, 24, e.hostNo);
    // The claimed length goes only into the field; the copy below uses the data's real size.
    put(bytes, 26, static_cast<std::uint16_t>(e.datalen >= 0 ? e.datalen : e.data.size()));
    put(bytes, 28, e.eventNum);
    put(bytes, 32, e.eventCode);
    std::memcpy(bytes.data() + 36, e.data.constData(), static_cast<std::size_t>(e.data.size()));
    // Cut last, once all fields are written: with msglen 48 and payloadBytes 40 the header
    // promises 8 bytes more than the payload has.
    bytes.truncate(e.payloadBytes >= 0 ? e.payloadBytes : msglen);
    return bytes;
}

// One netlink message: nlmsghdr (len, type SCSI_TRANSPORT_MSG 0x11, flags, seq, pid), payload,
// padded to 4 bytes as NLMSG_ALIGN does.
QByteArray netlinkMessage(const QByteArray& payload, std::uint16_t type = 0x11, int length = -1)
{
    QByteArray bytes(16, '\0');
    // The length counts header and payload but not the padding: 16 + 48 = 64 for a default event.
    // A given length changes this field alone, not the bytes that follow.
    put(bytes, 0, static_cast<std::uint32_t>(length >= 0 ? length : 16 + payload.size()));
    put(bytes, 4, type);
    bytes += payload;
    // A following message must start on a 4-byte boundary, since a reader steps from one to the
    // next by the aligned length.
    while (bytes.size() % 4 != 0)
        bytes += '\0';
    return bytes;
}

// The span borrows the bytes. A temporary array passed here lives until the end of the full
// expression, which suffices for a parse call but not for a span kept in a variable.
std::span<const std::uint8_t> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// One fc_host with a port name, as sysfs shows it.
class OneHostSysfs : public SysfsIo
{
public:
    // Only host3 has a port name. Every other path is missing, so an event from another host
    // number finds no adapter.
    SysfsText read(const QString& path) const override
    {
        if (path == QStringLiteral("/sys/class/fc_host/host3/port_name"))
            return {SysfsText::State::Ok, QStringLiteral("0x21000024ff3c11a0")};
        return {SysfsText::State::Missing, {}};
    }
};

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name, which then runs once per row.
class TestFcEvents : public QObject
{
    Q_OBJECT

private slots:
    void everyEventCodeIsTaken_data();
    void everyEventCodeIsTaken();
    void malformedMessagesAreDropped_data();
    void malformedMessagesAreDropped();
    void aLongPayloadKeepsItsLengthAndFirstBytes();
    void anOlderKernelsShorterMessageIsTaken();
    void datagramsCountWhatTheyDrop_data();
    void datagramsCountWhatTheyDrop();
    void theFeedNamesTheAdapterOfTheHostNumber();
    void aFloodKeepsTheNewestAndCountsTheRest();
    void aReleasedQueueWakesItsReader();
    void theSocketListensOrSaysWhyNot();
};

void TestFcEvents::everyEventCodeIsTaken_data()
{
    QTest::addColumn<std::uint32_t>("code");
    for (const std::uint32_t code : {0x1u, 0x2u, 0x3u, 0x4u, 0x5u, 0x103u, 0x200u, 0x201u, 0x202u, 0x204u, 0x500u,
                                     0x501u, 0x502u, 0xFFFFu})
        QTest::addRow("0x%x", code) << code;
}

void TestFcEvents::everyEventCodeIsTaken()
{
    QFETCH(std::uint32_t, code);
    EventBytes e;
    e.eventCode = code;
    // 258 is 0x0102, so a parser that took only one byte of the field would report 1 or 2.
    e.hostNo = 258;  // both bytes count
    e.vendorId = 0x010000000000ABCDULL;  // SCSI_NL_VID_TYPE_PCI with an invented id
    const FcMessageParse parse = parseFcEvent(span(eventPayload(e)));
    QCOMPARE(parse.problem, FcMessageProblem::None);
    QVERIFY(parse.event);
    QCOMPARE(parse.event->eventCode, code);
    QCOMPARE(parse.event->hostNumber, 258u);
    QCOMPARE(parse.event->seconds, e.seconds);
    QCOMPARE(parse.event->vendorId, e.vendorId);
    QCOMPARE(parse.event->eventNumber, 17u);
    QCOMPARE(parse.event->dataLength, 4u);
    QCOMPARE(parse.event->eventData, 0x04030201u);
}

// Resetting e before each new fault leaves one thing wrong per row, so the expected problem
// doesn't depend on the order of the parser's checks.
void TestFcEvents::malformedMessagesAreDropped_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<FcMessageProblem>("problem");
    EventBytes e;
    // One byte less than the 40 of the structure.
    QTest::newRow("short of the structure") << eventPayload(e).left(39) << FcMessageProblem::Short;
    e = {};
    // The right magic with its two bytes swapped, as a reader of the opposite byte order would see
    // it.
    e.magic = 0xB2A1;
    QTest::newRow("bad magic") << eventPayload(e) << FcMessageProblem::BadMagic;
    e = {};
    e.version = 2;
    QTest::newRow("another version") << eventPayload(e) << FcMessageProblem::BadVersion;
    e = {};
    e.transport = 0;
    QTest::newRow("not the FC transport") << eventPayload(e) << FcMessageProblem::NotFc;
    e = {};
    e.msgtype = 1;
    QTest::newRow("not an async event") << eventPayload(e) << FcMessageProblem::NotAsyncEvent;
    e = {};
    e.msglen = 48;
    e.payloadBytes = 40;
    QTest::newRow("msglen beyond the bytes") << eventPayload(e) << FcMessageProblem::BadLength;
    e = {};
    // All 40 bytes are present here; only the claim is too small.
    e.msglen = 32;
    e.payloadBytes = 40;
    QTest::newRow("msglen below the structure") << eventPayload(e) << FcMessageProblem::BadLength;
    e = {};
    e.datalen = 16;  // 36 + 16 > 48
    QTest::newRow("datalen beyond msglen") << eventPayload(e) << FcMessageProblem::DataBeyondMessage;
    e = {};
    // The largest value the field holds. In 16 bits 36 + 65535 would wrap to 35 and seem to fit
    // into 48, so the sum has to be made in a wider type.
    e.datalen = 0xFFFF;
    QTest::newRow("datalen of 64 KiB") << eventPayload(e) << FcMessageProblem::DataBeyondMessage;
}

void TestFcEvents::malformedMessagesAreDropped()
{
    QFETCH(QByteArray, payload);
    QFETCH(FcMessageProblem, problem);
    const FcMessageParse parse = parseFcEvent(span(payload));
    QCOMPARE(parse.problem, problem);
    // A refused message must give no event along with its problem.
    QVERIFY(!parse.event);
}

void TestFcEvents::aLongPayloadKeepsItsLengthAndFirstBytes()
{
    EventBytes e;
    e.eventCode = 0xFFFF;
    e.data.clear();
    // Each byte equals its index, so a copy from a wrong offset shows at the first comparison.
    for (int i = 0; i < 100; ++i)
        e.data += static_cast<char>(i);
    const QByteArray payload = eventPayload(e);
    QCOMPARE(payload.size(), 144);  // FC_NL_MSGALIGN(40 + 100)
    const FcMessageParse parse = parseFcEvent(span(payload));
    QVERIFY(parse.event);
    QCOMPARE(parse.event->dataLength, 100u);
    // Bounded by the event's own array: only the bytes it can hold are compared, while dataLength
    // still tells the full 100.
    for (std::size_t i = 0; i < sizeof parse.event->data; ++i)
        QCOMPARE(parse.event->data[i], static_cast<std::uint8_t>(i));
}

void TestFcEvents::anOlderKernelsShorterMessageIsTaken()
{
    EventBytes e;
    // The limit case: the data ends at 36 + 4 = 40, exactly msglen, and must still be accepted.
    e.msglen = 40;  // FC_NL_MSGALIGN(sizeof(struct fc_nl_event)): event_data inside the structure
    const FcMessageParse parse = parseFcEvent(span(eventPayload(e)));
    QVERIFY(parse.event);
    QCOMPARE(parse.event->eventData, 0x04030201u);
}

// Each row gives a datagram, the events expected from it and the count of malformed pieces.
void TestFcEvents::datagramsCountWhatTheyDrop_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("malformed");
    EventBytes good;
    EventBytes bad;
    bad.magic = 0;
    const QByteArray one = netlinkMessage(eventPayload(good));
    QTest::newRow("one event") << one << 1 << 0;
    QTest::newRow("two events") << one + one << 2 << 0;
    // The bad message has a correct nlmsg_len, so the parser can step over it and still find the
    // event behind it.
    QTest::newRow("a good and a bad one") << one + netlinkMessage(eventPayload(bad)) + one << 2 << 1;
    // Type 3 counts neither as an event nor as malformed, and the event after it is still read.
    QTest::newRow("NLMSG_DONE is no event") << netlinkMessage({}, 3) + one << 1 << 0;
    QTest::newRow("another type") << netlinkMessage(eventPayload(good), 0x12) << 0 << 1;
    // A length of 8 is less than the 16-byte header and gives no usable step to a next message, so
    // the whole rest counts as one malformed piece.
    QTest::newRow("nlmsg_len below its header") << netlinkMessage(eventPayload(good), 0x11, 8) << 0 << 1;
    QTest::newRow("nlmsg_len beyond the datagram") << netlinkMessage(eventPayload(good), 0x11, 4096) << 0 << 1;
    // Ten bytes can't hold a header; they count as malformed without costing the event before
    // them.
    QTest::newRow("a torn header after an event") << one + QByteArray(10, '\x7f') << 1 << 1;
    QTest::newRow("nothing") << QByteArray() << 0 << 0;
}

void TestFcEvents::datagramsCountWhatTheyDrop()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, events);
    QFETCH(int, malformed);
    const DatagramParse parse = parseNetlinkDatagram(span(datagram));
    QCOMPARE(static_cast<int>(parse.events.size()), events);
    QCOMPARE(static_cast<int>(parse.malformed), malformed);
}

void TestFcEvents::theFeedNamesTheAdapterOfTheHostNumber()
{
    auto queue = std::make_shared<FcEventQueue>();
    FcEventFeed feed(std::make_shared<OneHostSysfs>(), SysfsLayout{QStringLiteral("/sys")}, queue);
    EventBytes known;
    EventBytes unknown;
    unknown.hostNo = 9;
    EventBytes bad;
    // 36 + 200 is beyond the msglen of 48, so the feed has to drop this message.
    bad.datalen = 200;
    // One datagram carries all three messages. The joined array is a temporary that lives until
    // feed() returns.
    feed.feed(span(netlinkMessage(eventPayload(known)) + netlinkMessage(eventPayload(unknown)) + netlinkMessage(eventPayload(bad))));
    KavoFcEvent out[4]{};
    // The feed has already queued its events when it returns, so a take without waiting must find
    // both.
    QCOMPARE(queue->take(out, std::chrono::milliseconds(0)), std::size_t{2});
    const std::uint8_t port[8] = {0x21, 0x00, 0x00, 0x24, 0xff, 0x3c, 0x11, 0xa0};
    QVERIFY(std::memcmp(out[0].portWwn.wwn, port, 8) == 0);
    QCOMPARE(out[1].hostNumber, 9u);
    const std::uint8_t zeros[8] = {};
    // An event from a host without a known port is still delivered, with a zero name, and its host
    // number tells where it came from.
    QVERIFY(std::memcmp(out[1].portWwn.wwn, zeros, 8) == 0);
    const KavoEventSourceState state = queue->state();
    // The malformed message is counted on its own and not among those received.
    QCOMPARE(state.received, 2u);
    QCOMPARE(state.malformed, 1u);
}

void TestFcEvents::aFloodKeepsTheNewestAndCountsTheRest()
{
    // With room for 8, twenty pushes displace the oldest 12, which leaves 13 to 20 in order. The
    // received count includes the displaced ones.
    FcEventQueue queue(8);
    for (std::uint32_t i = 1; i <= 20; ++i) {
        KavoFcEvent event{};
        event.eventNumber = i;
        queue.push(event);
    }
    KavoFcEvent out[16]{};
    QCOMPARE(queue.take(out, std::chrono::milliseconds(0)), std::size_t{8});
    QCOMPARE(out[0].eventNumber, 13u);
    QCOMPARE(out[7].eventNumber, 20u);
    QCOMPARE(queue.state().dropped, 12u);
    QCOMPARE(queue.state().received, 20u);
}

void TestFcEvents::aReleasedQueueWakesItsReader()
{
    FcEventQueue queue;
    std::thread releaser([&queue] {
        // The pause gives the reader time to be waiting inside take() before the release comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.release();
    });
    KavoFcEvent out[1]{};
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(queue.take(out, std::chrono::milliseconds(60000)), std::size_t{0});
    // The thread holds a reference to the queue, so it must end before the queue goes out of
    // scope.
    releaser.join();
    // Far above the 50 ms of the release and far below the 60 s timeout, so a slow machine passes
    // but a reader that slept through the release does not.
    QVERIFY(waited.elapsed() < 30000);
}

// Without the right (or without the FC transport in the kernel) the source says why and gives
// nothing; with it, it listens until released. Either way no read hangs.
void TestFcEvents::theSocketListensOrSaysWhyNot()
{
    LinuxEventSource source(std::make_shared<OneHostSysfs>(), SysfsLayout{QStringLiteral("/sys")});
    KavoFcEvent out[4]{};
    // A value no read into four slots could give, so the check for 0 proves that read() sets the
    // count even when it fails.
    std::uint32_t count = 99;
    const KAVO_STATUS status = source.read(out, count, 0);
    QCOMPARE(count, 0u);
    const KavoEventSourceState state = source.state();
    // The machine decides which branch runs: the source opens a real socket, though its sysfs is
    // the fake one.
    if (status == KAVO_ERR_NOT_SUPPORTED) {
        QCOMPARE(state.live, 0u);
        QVERIFY2(QByteArray(state.problem).startsWith("no live FC events: "), state.problem);
        QCOMPARE(source.read(out, count, 0), KAVO_STATUS{KAVO_ERR_NOT_SUPPORTED});  // said once, asked again: the same
        return;
    }
    QCOMPARE(status, KAVO_STATUS{KAVO_OK});
    QCOMPARE(state.live, 1u);
    std::thread releaser([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source.release();
    });
    QElapsedTimer waited;
    waited.start();
    // No further event can come after a release, so the waiting read ends with an error status
    // rather than an empty success.
    QCOMPARE(source.read(out, count, 60000), KAVO_STATUS{KAVO_ERR_LINK_UNAVAILABLE});
    releaser.join();
    QVERIFY(waited.elapsed() < 30000);
}

// Runs the tests with a QCoreApplication and no display. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFcEvents)
#include "tst_fcevents.moc"
