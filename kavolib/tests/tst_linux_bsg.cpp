// CT requests through the FC transport's bsg nodes, against nodes the test answers as the kernel
// and the drivers would: the bytes the kernel gets, the route each driver's answers lead to and
// how it is remembered, and what each answer comes to.
#include "linux/bsgcttransport.h"
#include "hostilefiles.h"
#include "linux/fcbsg.h"
#include "tst_linux_sysfstree.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

using namespace kavo::fabric;
using namespace kavo::linux_fc;
using namespace linuxtest;
using namespace std::chrono_literals;

namespace {

// The low byte of each address is also the GS type byte of the CT_IU sent there: 0xFC at offset 4
// of kGidFt, 0xFA at offset 4 of kGrhl. hostRouteRequest relies on that pairing.
constexpr std::uint32_t kDirectoryServer = 0xFFFFFC;
constexpr std::uint32_t kManagementServer = 0xFFFFFA;
// The kernel uses this number internally and user space's errno.h does not define it, so it is
// spelled out here. A driver can still let it through to the caller.
constexpr int kKernelNotSupported = 524;  // ENOTSUPP
// These two go into transportStatus, the header's field, and not into the reply. An exchange can
// therefore fail here while the reply's result is 0.
constexpr std::uint32_t kHostTimeOut = 0x03;
constexpr std::uint32_t kHostError = 0x07;

using Stage = BsgNodeIo::Result::Stage;

// What the kernel hands back for one SG_IO.
struct KernelAnswer
{
    // Left at its defaults, an answer is a completed ioctl with a zeroed reply and no payload. The
    // helpers below change just what their case needs.
    Stage stage = Stage::Done;
    int error = 0;
    std::optional<std::int32_t> replyResult;  // the reply's result; on an error, only when set
    std::uint32_t replyBytes = sizeof(FcBsgReply);  // how much of the reply the kernel writes
    std::uint32_t transportStatus = 0;
    std::uint32_t ctelsStatus = 0;
    std::size_t payloadBytes = 0;                 // the answer's CT_IU, copied as far as it fits
    // The two claims are kept apart from payloadBytes so that a test can make the counts lie. What
    // is copied still depends on payloadBytes and the buffer alone.
    std::optional<std::uint32_t> receivedClaim;  // reply_payload_rcv_len; unset: what was copied
    std::optional<std::int32_t> residClaim;       // din_resid; unset: the room left
    std::chrono::milliseconds delay{0};
};

// With both claims unset the counts agree with the copy: answered(40) into 256 bytes reports 40
// received and a residual of 216.
KernelAnswer answered(std::size_t payloadBytes, std::uint32_t ctelsStatus = 0)
{
    KernelAnswer answer;
    answer.replyResult = 0;
    answer.payloadBytes = payloadBytes;
    answer.ctelsStatus = ctelsStatus;
    return answer;
}

// A failed ioctl; with the errno in the reply when the driver or the transport gave it.
KernelAnswer ioctlFailed(int error, bool inReply = true)
{
    // Without inReply the errno comes from the ioctl alone and the header is left as it was. That
    // is how outcomes_data tells the kernel's own EPERM, which means access denied, from a
    // driver's EACCES, which is a failed exchange.
    KernelAnswer answer;
    answer.stage = Stage::IoctlFailed;
    answer.error = error;
    if (inReply)
        answer.replyResult = -error;
    return answer;
}

// Kernels before 4.x: the ioctl succeeds and the errno is only in the reply.
KernelAnswer errorInReplyOnly(int error)
{
    // The stage stays Done, so nothing but the negative result shows the failure. The reply is cut
    // to its first 4 bytes, which means the counts and the CT/ELS status are not there to be read.
    KernelAnswer answer;
    answer.replyResult = -error;
    answer.replyBytes = sizeof(std::uint32_t);
    return answer;
}

// There is no reply to fill in: apply() returns this before it touches the header.
KernelAnswer openFailed(int error)
{
    KernelAnswer answer;
    answer.stage = Stage::OpenFailed;
    answer.error = error;
    return answer;
}

// One call of sgIo as it looked before the answer was written. The header still holds the caller's
// addresses, which are good for comparing but may point at freed memory once the exchange is over,
// so the request and the CT_IU are kept as copies.
struct Sent
{
    QString node;  // the node's file name
    sg_io_v4 header;
    std::vector<std::uint8_t> request;  // the fc_bsg_request's bytes
    std::vector<std::uint8_t> ctIu;
};

// sg_io_v4 carries pointers as 64-bit integers, so the address goes through uintptr_t to be usable
// on 32-bit builds too. The length is taken as given: it must not exceed what the caller really
// has at that address.
std::vector<std::uint8_t> bytesAt(std::uint64_t address, std::uint32_t length)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
    return {data, data + length};
}

// Seven is odd, so 256 positions in a row get 256 different values, and a shifted or missing byte
// shows up. Position 63 gives 442, which is 186 as a byte and differs from the zero a fresh buffer
// holds.
std::uint8_t payloadByte(std::size_t i)
{
    return static_cast<std::uint8_t>(i * 7 + 1);
}

// Answers each node by its name (fc_host3, rport-3:0-0); a node without an answer does not exist.
class FakeNodes : public BsgNodeIo
{
public:
    // A second call for the same node replaces the first answer, which lets a test change a
    // driver's behaviour between two exchanges.
    void answer(const QString& node, const KernelAnswer& answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[node] = answer;
    }

    // Hands out a copy, so that a test can walk through it without the lock while other threads
    // still send.
    std::vector<Sent> sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

    // Takes no lock of its own, because sent() does; the mutex is not recursive and locking it
    // here as well would deadlock.
    QStringList sentNodes() const
    {
        QStringList names;
        for (const Sent& s : sent())
            names << s.node;
        return names;
    }

    // The call is recorded before the answer is looked up, so an attempt on a node that does not
    // exist is listed too. Tests can thus count every try, not just those that reached a driver.
    Result sgIo(const QString& nodePath, sg_io_v4& header) override
    {
        // Only the last path component identifies the node, so the answers do not depend on where
        // the test's device directory lies.
        const QString node = nodePath.section(QLatin1Char('/'), -1);
        std::optional<KernelAnswer> answer;
        {
            const std::lock_guard lock(m_mutex);
            // The bytes have to be copied now: header.request and header.dout_xferp point into
            // memory that belongs to the caller and may be gone after the return.
            m_sent.push_back({node, header, bytesAt(header.request, header.request_len),
                              bytesAt(header.dout_xferp, header.dout_xfer_len)});
            if (const auto it = m_answers.find(node); it != m_answers.end())
                answer = it->second;
        }
        // The same errno that opening an absent device file gives.
        if (!answer)
            return {Stage::OpenFailed, ENOENT};
        // The delay runs outside the lock, on a copy of the answer. Sleeping with the mutex held
        // would stall other threads' requests and calls of answer().
        std::this_thread::sleep_for(answer->delay);
        return apply(*answer, header);
    }

private:
    // Goes through the stages in the kernel's order: a failed open leaves the header alone, a
    // failed ioctl writes at most the result, and a completed one fills payload, reply and counts.
    static Result apply(const KernelAnswer& answer, sg_io_v4& header)
    {
        if (answer.stage == Stage::OpenFailed)
            return {Stage::OpenFailed, answer.error};
        FcBsgReply reply;
        // Clears the whole reply so that unset fields read as zero; without a replyResult a
        // completed request therefore reports result 0.
        std::memset(&reply, 0, sizeof reply);
        if (answer.replyResult)
            reply.result = static_cast<std::uint32_t>(*answer.replyResult);
        // The result alone is written here. Payload, residual and transport status keep what the
        // caller put in the header.
        if (answer.stage == Stage::IoctlFailed) {
            if (answer.replyResult)
                writeReply(header, reply, sizeof reply.result);
            return {Stage::IoctlFailed, answer.error};
        }
        auto* din = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(header.din_xferp));
        // The fake must not write past the caller's buffer either: 1000 bytes offered to a 64-byte
        // buffer copy 64.
        const std::size_t copied = std::min<std::size_t>(answer.payloadBytes, header.din_xfer_len);
        for (std::size_t i = 0; i < copied; ++i)
            din[i] = payloadByte(i);
        // By default the reply counts what was copied, not what was offered. A test that wants the
        // larger number has to set receivedClaim.
        reply.replyPayloadReceivedLength = answer.receivedClaim.value_or(static_cast<std::uint32_t>(copied));
        reply.ctels.status = answer.ctelsStatus;
        writeReply(header, reply, answer.replyBytes);
        // The room left over, for example 256 - 48 = 208. A transport that has no count in the
        // reply gets the length back as 256 - 208.
        header.din_resid = answer.residClaim.value_or(static_cast<std::int32_t>(header.din_xfer_len - copied));
        header.transport_status = answer.transportStatus;
        return {};
    }

    // Writes the smallest of the wanted size, the caller's room and the structure itself, and
    // reports it in response_len. That length is the caller's sole means of knowing which reply
    // fields are valid.
    static void writeReply(sg_io_v4& header, const FcBsgReply& reply, std::uint32_t bytes)
    {
        const std::uint32_t length = std::min({bytes, header.max_response_len, std::uint32_t{sizeof reply}});
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(header.response)), &reply, length);
        header.response_len = length;
    }

    mutable std::mutex m_mutex;
    std::map<QString, KernelAnswer> m_answers;
    std::vector<Sent> m_sent;
};

// GID_FT for FCP to the directory server, and GRHL to FDMI.
const std::vector<std::uint8_t> kGidFt = {0x01, 0x00, 0x00, 0x00, 0xFC, 0x02, 0x00, 0x00, 0x01, 0x71,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08};
// Sixteen bytes, a bare preamble with no data after it, where kGidFt has four more. The two rows
// of hostRouteRequest thus also differ in the length of the CT_IU.
const std::vector<std::uint8_t> kGrhl = {0x01, 0x00, 0x00, 0x00, 0xFA, 0x10, 0x00, 0x00,
                                         0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};

// Reads a number in the machine's own byte order, as the kernel's request structure holds it,
// whereas the CT_IU is big-endian. The memcpy makes any offset usable regardless of alignment.
std::uint32_t nativeWord(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// The WWN is computed the same way as the first name makeTree() gives the host: host 3 has
// 0x2100000000000003 in both places. The two must be changed together.
LocalPortId localPort(std::uint32_t host)
{
    return {QStringLiteral("host%1").arg(host), host, wwnOf(0x2100000000000000 + host)};
}

// Attribute values end in a newline, as sysfs delivers them, so the code under test has to cope
// with it when it compares addresses and states.
Attributes rportAt(const QString& portId, const QString& state = QStringLiteral("Online"))
{
    return {{QStringLiteral("port_id"), portId + QLatin1Char('\n')},
            {QStringLiteral("port_state"), state + QLatin1Char('\n')}};
}

}  // namespace

// QFETCH and addColumn need both types known to Qt's meta-type system. The macro specialises a Qt
// template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(KernelAnswer)
Q_DECLARE_METATYPE(CtExchange::Outcome)

class TestLinuxBsg : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, and init() before each test function and each data row. A slot
    // ending in _data supplies the rows for the function of the same name.
    void initTestCase();
    void init();

    void hostRouteRequest_data();
    void hostRouteRequest();
    void remotePortRouteRequest();
    void refusedHostRouteFallsBackAndIsRemembered_data();
    void refusedHostRouteFallsBackAndIsRemembered();
    void notOfferedWithoutEitherRoute();
    void remotePortOfThatHostAndOnline();
    void routesRememberedPerHostAndAddress();
    void remotePortThatMovedIsFoundAgain();
    void unclearOutcomeIsNotRemembered();
    void outcomes_data();
    void outcomes();
    void failureAfterTheDeadlineIsTimeout();
    void requestWithoutPreambleIsNotSent();
    void concurrentCallersShareTheMemory();
    void systemNodesFailCleanly();

private:
    // The response buffer dies with the call, so this serves tests that look at outcome and
    // length. Those that check payload bytes call exchange() with a buffer of their own.
    CtExchange send(std::uint32_t host, std::uint32_t address, std::size_t room = 256,
                    const std::vector<std::uint8_t>& ctIu = kGidFt, std::chrono::milliseconds timeout = 3000ms)
    {
        std::vector<std::uint8_t> response(room);
        return m_transport->exchange(localPort(host), address, ctIu, response, timeout);
    }

    // The tree lives for the whole run, while the other two are replaced by init(). The test and
    // the transport share m_nodes, so answers can be changed after the transport was built.
    std::unique_ptr<SysfsTree> m_tree;
    std::shared_ptr<FakeNodes> m_nodes;
    std::unique_ptr<BsgCtTransport> m_transport;
};

namespace {

// Hosts 3 to 6; rports at the directory server's address: host 3 one, host 4 one, host 5 a
// blocked one and an online one, host 6 none.
std::unique_ptr<SysfsTree> makeTree()
{
    auto tree = std::make_unique<SysfsTree>();
    // The host number fills the last digit of the names and the port id, so a host added here
    // needs a single digit.
    for (int host : {3, 4, 5, 6}) {
        HostSpec spec;
        spec.host = host;
        spec.fcHost = onlineFabricPort(QStringLiteral("0x210000000000000%1").arg(host),
                                       QStringLiteral("0x200000000000000%1").arg(host),
                                       QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x01020%1").arg(host));
        tree->addHost(spec);
    }
    tree->addRemotePort(3, 0, QStringLiteral("0x20fc000dec1a2b3c"), QStringLiteral("Directory Server"),
                        rportAt(QStringLiteral("0xfffffc")));
    // A second rport on the same host at another address: the transport has to choose by port_id
    // and not just by host.
    tree->addRemotePort(3, 1, QStringLiteral("0x500601603ee0a1b2"), QStringLiteral("FCP Target"),
                        rportAt(QStringLiteral("0x010400")));
    tree->addRemotePort(4, 0, QStringLiteral("0x20fc000dec1a2b3c"), QStringLiteral("Directory Server"),
                        rportAt(QStringLiteral("0xfffffc")));
    // The blocked rport has the lower number and the same address as the online one, so taking the
    // first match by address would pick the wrong node.
    tree->addRemotePort(5, 0, QStringLiteral("0x20fc000dec1a2b3d"), QStringLiteral("Directory Server"),
                        rportAt(QStringLiteral("0xfffffc"), QStringLiteral("Blocked")));
    tree->addRemotePort(5, 1, QStringLiteral("0x20fc000dec1a2b3e"), QStringLiteral("Directory Server"),
                        rportAt(QStringLiteral("0xfffffc")));
    return tree;
}

}  // namespace

// One tree for all: building it is the slow part, and only remotePortThatMovedIsFoundAgain
// changes a tree (its own).
void TestLinuxBsg::initTestCase()
{
    m_tree = makeTree();
}

// A new transport starts with no remembered routes, and new nodes with an empty record. The exact
// lists of sent nodes in the tests depend on both.
void TestLinuxBsg::init()
{
    m_nodes = std::make_shared<FakeNodes>();
    m_transport = std::make_unique<BsgCtTransport>(std::make_shared<SysfsIo>(), SysfsLayout{m_tree->root()},
                                                   m_tree->deviceDir(), m_nodes);
}

void TestLinuxBsg::hostRouteRequest_data()
{
    QTest::addColumn<std::uint32_t>("address");
    QTest::addColumn<std::vector<std::uint8_t>>("ctIu");
    QTest::addColumn<std::uint8_t>("gsType");
    QTest::newRow("directory server") << kDirectoryServer << kGidFt << std::uint8_t{0xFC};
    QTest::newRow("management server") << kManagementServer << kGrhl << std::uint8_t{0xFA};
}

void TestLinuxBsg::hostRouteRequest()
{
    QFETCH(std::uint32_t, address);
    QFETCH(std::vector<std::uint8_t>, ctIu);
    QFETCH(std::uint8_t, gsType);
    m_nodes->answer(QStringLiteral("fc_host3"), answered(64));

    // The buffer is larger than the answer and of a size used nowhere else here, so 64 can come
    // only from the answer and 300 only from the buffer.
    std::vector<std::uint8_t> response(300);
    const CtExchange result = m_transport->exchange(localPort(3), address, ctIu, response, 2500ms);
    QCOMPARE(result.outcome, CtExchange::Outcome::Answered);
    QCOMPARE(result.responseLength, 64u);
    QCOMPARE(response[63], payloadByte(63));

    const std::vector<Sent> sent = m_nodes->sent();
    QCOMPARE(sent.size(), 1u);
    const Sent& s = sent.front();
    QCOMPARE(s.node, QStringLiteral("fc_host3"));
    // The letter Q is how the kernel recognises a version 4 header.
    QCOMPARE(s.header.guard, std::int32_t{'Q'});
    QCOMPARE(s.header.protocol, std::uint32_t{BSG_PROTOCOL_SCSI});
    QCOMPARE(s.header.subprotocol, std::uint32_t{BSG_SUB_PROTOCOL_SCSI_TRANSPORT});
    // The header's timeout counts milliseconds, so the caller's 2500ms has to arrive unscaled.
    QCOMPARE(s.header.timeout, 2500u);
    QCOMPARE(s.ctIu, ctIu);
    QCOMPARE(s.header.din_xfer_len, 300u);
    // The driver gets the caller's own buffer, with no copy in between. The address can be
    // compared because response is still alive here.
    QCOMPARE(s.header.din_xferp, reinterpret_cast<std::uintptr_t>(response.data()));
    // With less room the kernel would cut the reply, and the received length or the CT/ELS status
    // could be missing.
    QVERIFY(s.header.max_response_len >= sizeof(FcBsgReply));

    // The kernel's fc_bsg_request: msgcode, reserved byte, port id bits 23..16 first, then the
    // CT_IU's first three words as numbers.
    QCOMPARE(s.request.size(), 20u);
    // Four bytes of message code, one reserved, three of port id and three words of four bytes
    // make up the 20.
    QCOMPARE(nativeWord(s.request, 0), 0x80000004u);
    QCOMPARE(s.request[4], std::uint8_t{0});
    // For the directory server the three bytes are FF, FF, FC; the casts keep the low eight bits
    // of each shift.
    QCOMPARE(s.request[5], std::uint8_t(address >> 16));
    QCOMPARE(s.request[6], std::uint8_t(address >> 8));
    QCOMPARE(s.request[7], std::uint8_t(address));
    for (std::size_t word = 0; word < 3; ++word) {
        // Puts the big-endian bytes together as a number: FC 02 00 00 must become 0xFC020000.
        // Copying the bytes unchanged would pass on a big-endian machine and fail on a
        // little-endian one.
        const std::uint32_t expected = std::uint32_t{ctIu[word * 4]} << 24 | std::uint32_t{ctIu[word * 4 + 1]} << 16 |
                                       std::uint32_t{ctIu[word * 4 + 2]} << 8 | ctIu[word * 4 + 3];
        QCOMPARE(nativeWord(s.request, 8 + word * 4), expected);
    }
    // Where qla2xxx looks for the server it sends to.
    QCOMPARE(nativeWord(s.request, 12) >> 24, std::uint32_t{gsType});
}

// The message to an rport has no port id, since the node already names the destination. The
// CT_IU's words therefore start at offset 4 instead of 8, while the request keeps its 20 bytes.
void TestLinuxBsg::remotePortRouteRequest()
{
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));

    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Answered);
    const std::vector<Sent> sent = m_nodes->sent();
    QCOMPARE(sent.size(), 2u);
    const Sent& s = sent.back();
    QCOMPARE(s.node, QStringLiteral("rport-3:0-0"));
    QCOMPARE(s.header.subprotocol, std::uint32_t{BSG_SUB_PROTOCOL_SCSI_TRANSPORT});
    QCOMPARE(s.ctIu, kGidFt);
    QCOMPARE(s.request.size(), 20u);
    // A different message code from the host route's 0x80000004: reusing that one on an rport node
    // would ask for the wrong kind of request.
    QCOMPARE(nativeWord(s.request, 0), 0x40000002u);
    QCOMPARE(nativeWord(s.request, 4), 0x01000000u);
    QCOMPARE(nativeWord(s.request, 8), 0xFC020000u);
    QCOMPARE(nativeWord(s.request, 12), 0x01710000u);
}

void TestLinuxBsg::refusedHostRouteFallsBackAndIsRemembered_data()
{
    // Each row is a way of saying that the host route is not available, as opposed to a request
    // that was tried and failed. Errors of the second kind are in outcomes_data and must not lead
    // to the other route.
    QTest::addColumn<KernelAnswer>("refusal");
    QTest::newRow("EINVAL (lpfc)") << ioctlFailed(EINVAL);
    QTest::newRow("EOPNOTSUPP") << ioctlFailed(EOPNOTSUPP);
    QTest::newRow("ENOSYS") << ioctlFailed(ENOSYS);
    QTest::newRow("ENOTSUPP") << ioctlFailed(kKernelNotSupported);
    QTest::newRow("EBADR: unknown message code") << ioctlFailed(EBADR);
    QTest::newRow("EINVAL in the reply only") << errorInReplyOnly(EINVAL);
    QTest::newRow("no fc_host node") << openFailed(ENOENT);
}

void TestLinuxBsg::refusedHostRouteFallsBackAndIsRemembered()
{
    QFETCH(KernelAnswer, refusal);
    m_nodes->answer(QStringLiteral("fc_host3"), refusal);
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));

    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Answered);
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), BsgCtTransport::Route::RemotePort);
    QCOMPARE(send(3, kDirectoryServer).responseLength, 40u);
    // The first exchange tries the host node and then the rport; the second goes straight to the
    // rport. A forgotten route would show as a fourth entry.
    QCOMPARE(m_nodes->sentNodes(),
             QStringList({QStringLiteral("fc_host3"), QStringLiteral("rport-3:0-0"), QStringLiteral("rport-3:0-0")}));
}

void TestLinuxBsg::notOfferedWithoutEitherRoute()
{
    // Host 3 has no rport at the management server; the directory server's rport refuses too.
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-3:0-0"), ioctlFailed(EOPNOTSUPP));
    QCOMPARE(send(3, kManagementServer).outcome, CtExchange::Outcome::NotOffered);
    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::NotOffered);
    // The management server costs one attempt, as no rport exists there, and the directory server
    // two. The host node is asked again for the second address because a refusal for one address
    // says nothing about another.
    QCOMPARE(m_nodes->sentNodes(), QStringList({QStringLiteral("fc_host3"), QStringLiteral("fc_host3"),
                                                QStringLiteral("rport-3:0-0")}));
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), std::nullopt);
    // A driver without bsg support has no nodes at all.
    QCOMPARE(send(6, kDirectoryServer).outcome, CtExchange::Outcome::NotOffered);
}

void TestLinuxBsg::remotePortOfThatHostAndOnline()
{
    // Host 6 has no rport of its own at FFFFFC; host 4's is not its way to the fabric.
    m_nodes->answer(QStringLiteral("fc_host6"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-4:0-0"), answered(40));
    QCOMPARE(send(6, kDirectoryServer).outcome, CtExchange::Outcome::NotOffered);
    QVERIFY(!m_nodes->sentNodes().contains(QStringLiteral("rport-4:0-0")));

    // Host 5 has a blocked rport at the address and an online one.
    m_nodes->answer(QStringLiteral("fc_host5"), ioctlFailed(EINVAL));
    // EIO counts as a failure and not as a refusal, so asking the blocked rport would end the
    // exchange as Failed instead of moving on to the next.
    m_nodes->answer(QStringLiteral("rport-5:0-0"), ioctlFailed(EIO));
    m_nodes->answer(QStringLiteral("rport-5:0-1"), answered(40));
    QCOMPARE(send(5, kDirectoryServer).outcome, CtExchange::Outcome::Answered);
    QCOMPARE(m_nodes->sentNodes().last(), QStringLiteral("rport-5:0-1"));
}

void TestLinuxBsg::routesRememberedPerHostAndAddress()
{
    // Host 3 behaves as lpfc does, host 4 as qla2xxx does.
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));
    m_nodes->answer(QStringLiteral("fc_host4"), answered(40));
    // Set up to refuse, so that a mix-up of the two hosts' routes would be noticed. This node must
    // not appear in the list below.
    m_nodes->answer(QStringLiteral("rport-4:0-0"), ioctlFailed(EINVAL));
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Answered);
        QCOMPARE(send(4, kDirectoryServer).outcome, CtExchange::Outcome::Answered);
    }
    // Round one sends three requests, host 3's refusal among them; round two sends two, because
    // both routes are known by then.
    QCOMPARE(m_nodes->sentNodes(),
             QStringList({QStringLiteral("fc_host3"), QStringLiteral("rport-3:0-0"), QStringLiteral("fc_host4"),
                          QStringLiteral("rport-3:0-0"), QStringLiteral("fc_host4")}));
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), BsgCtTransport::Route::RemotePort);
    QCOMPARE(m_transport->rememberedRoute(4, kDirectoryServer), BsgCtTransport::Route::Host);
    // Host 4's route to the directory server must not be taken as known for an address that was
    // not asked for.
    QCOMPARE(m_transport->rememberedRoute(4, kManagementServer), std::nullopt);
}

void TestLinuxBsg::remotePortThatMovedIsFoundAgain()
{
    // A separate tree and transport, because the test rewrites port_id and adds an rport, which
    // would upset tests that share m_tree.
    const auto tree = makeTree();
    BsgCtTransport transport(std::make_shared<SysfsIo>(), SysfsLayout{tree->root()}, tree->deviceDir(), m_nodes);
    const auto send3 = [&] {
        std::vector<std::uint8_t> response(256);
        return transport.exchange(localPort(3), kDirectoryServer, kGidFt, response, 3000ms);
    };
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));
    QCOMPARE(send3().outcome, CtExchange::Outcome::Answered);

    // After a fabric event the old rport keeps another address and the transport makes a new one
    // for the server.
    tree->putFile(QStringLiteral("class/fc_remote_ports/rport-3:0-0/port_id"), QStringLiteral("0x010500\n"));
    // The remembered route is not enough on its own: the rport's address is read again, and a port
    // that now sits at 0x010500 must not get a request meant for the server. The entry has to be
    // dropped as well, or the new rport might not be looked for.
    QCOMPARE(send3().outcome, CtExchange::Outcome::NotOffered);
    QCOMPARE(transport.rememberedRoute(3, kDirectoryServer), std::nullopt);

    tree->addRemotePort(3, 7, QStringLiteral("0x20fc000dec1a2b3c"), QStringLiteral("Directory Server"),
                        rportAt(QStringLiteral("0xfffffc")));
    // The length of 48 instead of 40 shows which rport answered.
    m_nodes->answer(QStringLiteral("rport-3:0-7"), answered(48));
    QCOMPARE(send3().responseLength, 48u);
    QCOMPARE(m_nodes->sentNodes().last(), QStringLiteral("rport-3:0-7"));
    // The old rport got the first request and none of the later ones.
    QCOMPARE(m_nodes->sentNodes().count(QStringLiteral("rport-3:0-0")), 1);
}

void TestLinuxBsg::unclearOutcomeIsNotRemembered()
{
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    // A timeout leaves open whether the rport route works at all, so remembering it could tie
    // later requests to a dead route.
    m_nodes->answer(QStringLiteral("rport-3:0-0"), ioctlFailed(ETIMEDOUT));
    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Timeout);
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), std::nullopt);
    // A driver busy with itself may not have looked at the request at all.
    m_nodes->answer(QStringLiteral("rport-3:0-0"), ioctlFailed(EBUSY));
    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Busy);
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), std::nullopt);

    // A busy fabric shows the route works.
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(0, std::uint32_t(CtElsStatus::FabricBusy)));
    // The outcome is Busy as with EBUSY above, but this time it came as a CT/ELS status in a
    // completed reply, so the request did travel the route and the route is kept.
    QCOMPARE(send(3, kDirectoryServer).outcome, CtExchange::Outcome::Busy);
    QCOMPARE(m_transport->rememberedRoute(3, kDirectoryServer), BsgCtTransport::Route::RemotePort);
}

void TestLinuxBsg::outcomes_data()
{
    QTest::addColumn<KernelAnswer>("answer");
    // The size of the caller's buffer; the length column is what exchange() must report, which is
    // 0 for each outcome other than Answered.
    QTest::addColumn<int>("room");
    QTest::addColumn<CtExchange::Outcome>("outcome");
    QTest::addColumn<int>("length");
    using O = CtExchange::Outcome;
    const auto status = [](CtElsStatus s, std::size_t payload = 0) { return answered(payload, std::uint32_t(s)); };

    QTest::newRow("accept") << answered(120) << 256 << O::Answered << 120;
    QTest::newRow("accept filling the buffer") << answered(256) << 256 << O::Answered << 256;
    // Claims 1000 bytes received and nothing left over although 64 fit. The reported length has to
    // be held to the buffer, or the caller would read past its end.
    KernelAnswer longer = answered(1000);
    longer.receivedClaim = 1000;
    longer.residClaim = 0;
    QTest::newRow("answer longer than the buffer") << longer << 64 << O::Answered << 64;
    // The residual of 216 contradicts the claim of 4096, and 256 - 216 = 40 is the length that
    // holds.
    KernelAnswer overclaim = answered(40);
    overclaim.receivedClaim = 4096;
    QTest::newRow("reply claims more than arrived") << overclaim << 256 << O::Answered << 40;
    // Taken at face value the residual gives 256 + 5 = 261 bytes, more than the buffer has, so the
    // reply's count of 48 must win.
    KernelAnswer residualOnly = answered(48);
    residualOnly.receivedClaim = 48;
    residualOnly.residClaim = -5;
    QTest::newRow("negative residual") << residualOnly << 256 << O::Answered << 48;
    // Four bytes of reply hold the result alone. The length then comes from the residual: 256 -
    // 208 = 48.
    KernelAnswer shortReply = answered(48);
    shortReply.replyBytes = sizeof(std::uint32_t);
    QTest::newRow("reply without counts: the residual") << shortReply << 256 << O::Answered << 48;
    // An answer too short to be a CT_IU is still the fabric's answer to this one request: the
    // query set finds it malformed and skips that item, where a failure would end the service.
    QTest::newRow("answer shorter than a preamble") << answered(8) << 256 << O::Answered << 8;
    QTest::newRow("answer of 7 bytes") << answered(7) << 256 << O::Answered << 7;
    QTest::newRow("completed with nothing") << answered(0) << 256 << O::Answered << 0;

    // The payload decides: 16 bytes carry the server's own reject with its reason, which the
    // caller can parse, so it counts as an answer. In the next row there is nothing to parse and
    // the outcome itself must say Rejected.
    QTest::newRow("CT reject in the payload") << status(CtElsStatus::Reject, 16) << 256 << O::Answered << 16;
    QTest::newRow("reject without payload") << status(CtElsStatus::Reject) << 256 << O::Rejected << 0;
    QTest::newRow("P_RJT") << status(CtElsStatus::PortReject) << 256 << O::Rejected << 0;
    // Unlike the CT reject, this one stays Rejected even when bytes came with it, and their length
    // is not reported.
    QTest::newRow("F_RJT") << status(CtElsStatus::FabricReject, 16) << 256 << O::Rejected << 0;
    QTest::newRow("P_BSY") << status(CtElsStatus::PortBusy) << 256 << O::Busy << 0;
    QTest::newRow("F_BSY") << status(CtElsStatus::FabricBusy) << 256 << O::Busy << 0;
    QTest::newRow("unknown CT/ELS status") << answered(40, 5) << 256 << O::Failed << 0;

    KernelAnswer hostTimeout = answered(0);
    hostTimeout.transportStatus = kHostTimeOut;
    QTest::newRow("DID_TIME_OUT") << hostTimeout << 256 << O::Timeout << 0;
    // Forty bytes are in the buffer and the reply's result is 0, yet the transport status
    // overrides both.
    KernelAnswer hostError = answered(40);
    hostError.transportStatus = kHostError;
    QTest::newRow("DID_ERROR (qla2xxx)") << hostError << 256 << O::Failed << 0;
    QTest::newRow("driver's ETIMEDOUT") << ioctlFailed(ETIMEDOUT) << 256 << O::Timeout << 0;
    QTest::newRow("ETIMEDOUT in the reply only") << errorInReplyOnly(ETIMEDOUT) << 256 << O::Timeout << 0;
    QTest::newRow("chip resetting: EBUSY (qla2xxx)") << ioctlFailed(EBUSY) << 256 << O::Busy << 0;
    QTest::newRow("driver's EACCES (lpfc)") << ioctlFailed(EACCES) << 256 << O::Failed << 0;
    QTest::newRow("EACCES in the reply only") << errorInReplyOnly(EACCES) << 256 << O::Failed << 0;
    // A negative result past the kernel's errnos (1 to 4095) names no error: the exchange failed.
    KernelAnswer noErrno = errorInReplyOnly(EIO);
    // Negating this value overflows a 32-bit integer, so the range has to be checked before the
    // sign is turned.
    noErrno.replyResult = std::numeric_limits<std::int32_t>::min();
    QTest::newRow("reply result INT32_MIN") << noErrno << 256 << O::Failed << 0;
    // The first value past the range. The row above already holds its own copy, so noErrno can be
    // changed and used again.
    noErrno.replyResult = -4096;
    QTest::newRow("reply result -4096") << noErrno << 256 << O::Failed << 0;
    QTest::newRow("exchange aborted (libfc)") << ioctlFailed(ECONNABORTED) << 256 << O::Failed << 0;
    QTest::newRow("rport not online: EIO") << ioctlFailed(EIO) << 256 << O::Failed << 0;
    // No reply was written, so the refusal comes from the kernel's check and not from a driver.
    QTest::newRow("no CAP_SYS_RAWIO") << ioctlFailed(EPERM, false) << 256 << O::AccessDenied << 0;
    QTest::newRow("node EACCES") << openFailed(EACCES) << 256 << O::AccessDenied << 0;
    QTest::newRow("node EPERM") << openFailed(EPERM) << 256 << O::AccessDenied << 0;
    // ENOENT on the same open counts as a missing route in
    // refusedHostRouteFallsBackAndIsRemembered; ENODEV means that the node was there and its
    // device has gone, so no other route is tried.
    QTest::newRow("node gone: ENODEV") << openFailed(ENODEV) << 256 << O::Failed << 0;
}

void TestLinuxBsg::outcomes()
{
    QFETCH(KernelAnswer, answer);
    QFETCH(int, room);
    QFETCH(CtExchange::Outcome, outcome);
    QFETCH(int, length);
    m_nodes->answer(QStringLiteral("fc_host3"), answer);
    // Ready to answer with 40 bytes, so that a wrong fallback would succeed and show in the list
    // of sent nodes.
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));

    // Sixteen bytes of 0xEE follow the part the transport is told about; the last check finds any
    // write beyond the buffer.
    std::vector<std::uint8_t> response(static_cast<std::size_t>(room) + 16, 0xEE);
    const std::span<std::uint8_t> buffer(response.data(), static_cast<std::size_t>(room));
    const CtExchange result = m_transport->exchange(localPort(3), kDirectoryServer, kGidFt, buffer, 3000ms);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.responseLength, static_cast<std::size_t>(length));
    // None of these is a refusal: the other route is not tried, and nothing lands past the buffer.
    QCOMPARE(m_nodes->sentNodes(), QStringList{QStringLiteral("fc_host3")});
    QVERIFY(std::all_of(response.begin() + room, response.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

void TestLinuxBsg::failureAfterTheDeadlineIsTimeout()
{
    // A driver that aborts the exchange when the kernel's timer fires says so in its own words.
    KernelAnswer late = ioctlFailed(EIO);
    // Three times the 50ms the caller allows. The same EIO without delay is Failed in
    // outcomes_data, so the elapsed time alone makes the difference.
    late.delay = 150ms;
    m_nodes->answer(QStringLiteral("fc_host3"), late);
    QCOMPARE(send(3, kDirectoryServer, 256, kGidFt, 50ms).outcome, CtExchange::Outcome::Timeout);
}

void TestLinuxBsg::requestWithoutPreambleIsNotSent()
{
    m_nodes->answer(QStringLiteral("fc_host3"), answered(40));
    // Twelve bytes are enough for the three words of the bsg request but not for the 16-byte CT
    // preamble, so the length has to be checked before the request is built.
    const std::vector<std::uint8_t> truncated(kGidFt.begin(), kGidFt.begin() + 12);
    QCOMPARE(send(3, kDirectoryServer, 256, truncated).outcome, CtExchange::Outcome::Failed);
    // An empty response buffer is turned down in the same way, before any node is opened.
    QCOMPARE(send(3, kDirectoryServer, 0).outcome, CtExchange::Outcome::Failed);
    QVERIFY(m_nodes->sent().empty());
}

void TestLinuxBsg::concurrentCallersShareTheMemory()
{
    m_nodes->answer(QStringLiteral("fc_host3"), ioctlFailed(EINVAL));
    m_nodes->answer(QStringLiteral("rport-3:0-0"), answered(40));
    m_nodes->answer(QStringLiteral("fc_host4"), answered(48));
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    // Threads count their mismatches here and the main thread compares the total after joining,
    // because a failing QCOMPARE would just return from the lambda it stands in.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Each round has its own buffer, so the threads share the transport and the nodes
                // but no response memory.
                std::vector<std::uint8_t> response(128);
                const auto a = m_transport->exchange(localPort(3), kDirectoryServer, kGidFt, response, 3000ms);
                const auto b = m_transport->exchange(localPort(4), kDirectoryServer, kGidFt, response, 3000ms);
                // The lengths differ per host, so a route or an answer that went to the wrong
                // caller is noticed.
                if (a.responseLength != 40 || b.responseLength != 48)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    const QStringList nodes = m_nodes->sentNodes();
    // 8 threads of 25 rounds give exactly 200 requests on each working node: none is lost and none
    // is sent twice.
    QCOMPARE(nodes.count(QStringLiteral("rport-3:0-0")), kThreads * kRounds);
    QCOMPARE(nodes.count(QStringLiteral("fc_host4")), kThreads * kRounds);
    // Each thread probes the refusing route at most once before one of them has learned the way.
    QVERIFY(nodes.count(QStringLiteral("fc_host3")) >= 1);
    // A thread's first exchange with host 3 ends with the route remembered, so its later rounds do
    // not probe again. Threads that start together may each probe once, hence up to 8.
    QVERIFY(nodes.count(QStringLiteral("fc_host3")) <= kThreads);
}

void TestLinuxBsg::systemNodesFailCleanly()
{
    const auto nodes = makeSystemBsgNodeIo();
    sg_io_v4 header;
    std::memset(&header, 0, sizeof header);
    // Nothing has been created under that name in the device directory, so the real open fails
    // with ENOENT.
    const auto missing = nodes->sgIo(m_tree->deviceDir() + QStringLiteral("/bsg/fc_host3"), header);
    QCOMPARE(missing.stage, Stage::OpenFailed);
    QCOMPARE(missing.error, ENOENT);

    // What is no device node (a file, a FIFO nobody writes to, a directory) is refused unopened,
    // at once, as the ioctl would refuse it.
    const QString fifo = m_tree->deviceDir() + QStringLiteral("/bsg-fifo");
    // Opening a FIFO for reading blocks until someone writes to it. This one has no writer, so an
    // implementation that opens first and checks later would hang.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    for (const QString& notBsg : {m_tree->root() + QStringLiteral("/class/fc_host/host3/port_name"), fifo, m_tree->deviceDir()}) {
        // The time limit turns such a hang into a test failure. The lambda captures its values by
        // copy, so a call that outlives the limit does not refer to variables of this loop.
        const auto refused = hostile::callWithin<BsgNodeIo::Result>(10s, [nodes, notBsg] {
            sg_io_v4 request;
            std::memset(&request, 0, sizeof request);
            return nodes->sgIo(notBsg, request);
        }, fifo);
        // An empty result means the call did not come back in time; it has to be ruled out before
        // the result is read.
        QVERIFY2(refused, qPrintable(notBsg));
        QCOMPARE(refused->stage, Stage::OpenFailed);
        QCOMPARE(refused->error, ENOTTY);
    }

    // No fake nodes are passed, so this exchange goes to the file system. With neither an fc_host
    // nor an rport node there, the result is the same as for a driver without bsg support.
    BsgCtTransport real(nullptr, SysfsLayout{m_tree->root()}, m_tree->deviceDir());
    std::vector<std::uint8_t> response(64);
    QCOMPARE(real.exchange(localPort(3), kDirectoryServer, kGidFt, response, 1000ms).outcome,
             CtExchange::Outcome::NotOffered);
}

QTEST_GUILESS_MAIN(TestLinuxBsg)
#include "tst_linux_bsg.moc"
