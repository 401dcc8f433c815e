// CT requests through the FC transport's bsg nodes: what the kernel and the driver hand back for
// each SG_IO (the ioctl's errno, the fc_bsg_reply, the residual count, the status bytes, the
// payload) taken from the input, node by node, over a few exchanges on one transport so that
// the remembered route plays too. A small synthetic sysfs tree, made once, gives host 3 the
// directory server at FFFFFC and two management servers at FFFFFA, one of them blocked.
// The transport must send well-formed requests to the right node, never count more answer
// than the buffer holds or the kernel says arrived, and say nothing but Answered with bytes.
#include "fuzzcheck.h"
#include "inputreader.h"
#include "linux/bsgcttransport.h"
#include "linux/fcbsg.h"
#include "tst_linux_sysfstree.h"

#include <cerrno>
#include <cstring>
#include <memory>

using namespace kavo::fabric;
using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

constexpr std::uint32_t kHost = 3;
constexpr std::uint32_t kAddresses[] = {0xFFFFFC, 0xFFFFFA, 0xFFFFFD};  // the last has no remote port
// One input byte modulo the table's length picks an entry: with 18 entries, byte 20 gives index 2,
// EACCES. 524 is written as a number because user space headers have no name for it.
constexpr int kErrnos[] = {0, ENOENT, EACCES, EPERM, EINVAL, EOPNOTSUPP, ENOSYS, EBADR, 524 /* ENOTSUPP */,
                           ETIMEDOUT, EBUSY, EIO, ENODEV, ENXIO, EFAULT, ENOMEM, EAGAIN, EINTR};

// Reads four bytes from `at` on as a big-endian number: 01 02 03 04 gives 0x01020304. There is no
// bounds check, so the caller must know the bytes are there.
std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           std::uint32_t{bytes[at + 3]};
}

// What the kernel wrote for one SG_IO, as the transport may read it back.
struct Written
{
    // The numbers stay 0 when the node could not be opened, as nothing was written back then.
    BsgNodeIo::Result result;
    std::uint32_t responseLength = 0;
    std::int32_t resid = 0;
    std::uint32_t receivedClaim = 0;
};

// Stands in for the kernel: checks each request the transport sends, then answers from the input.
// The fuzz loop must set request, room and address and clear calls before each exchange, because
// CheckRequest compares against them. The request is a view, so its bytes must outlive the
// exchange; the input reader is borrowed too.
class InputNodes : public BsgNodeIo
{
public:
    InputReader* input = nullptr;
    std::span<const std::uint8_t> request;
    std::size_t room = 0;
    std::uint32_t address = 0;
    std::vector<Written> calls;

    Result sgIo(const QString& nodePath, sg_io_v4& header) override
    {
        // Checked before anything is answered, so even a request that meets an exhausted input
        // must be well formed.
        CheckRequest(nodePath, header);
        Written written;
        // A used-up input answers as a missing node, so the remaining exchanges still run to a
        // defined end.
        if (input->AtEnd()) {
            written.result = {Result::Stage::OpenFailed, ENOENT};  // no more nodes
            calls.push_back(written);
            return written.result;
        }
        // Stage and errno are drawn independently, so pairs a real kernel would hardly give, such
        // as a failed stage with error 0, occur as well.
        const auto stage = static_cast<Result::Stage>(input->Number(1) % 3);
        const int error = kErrnos[input->Number(1) % std::size(kErrnos)];
        FcBsgReply reply;
        // Clears the whole struct, including what the input does not set, because its raw bytes
        // are copied out below.
        std::memset(&reply, 0, sizeof reply);
        reply.result = static_cast<std::uint32_t>(input->Number(4));
        reply.replyPayloadReceivedLength = static_cast<std::uint32_t>(input->Number(4));
        reply.ctels.status = static_cast<std::uint32_t>(input->Number(1));
        // Gives 0 to 16 bytes, so the reply may be missing or end in the middle of a field. The
        // cap keeps the copy inside the transport's reply buffer.
        const auto replyBytes = std::min<std::uint32_t>(static_cast<std::uint32_t>(input->Number(1) % 17), header.max_response_len);
        // Taken as signed and unbounded: FF FF FF FF is -1, and a value above the buffer's size is
        // just as possible. The transport has to cope with both.
        const auto resid = static_cast<std::int32_t>(input->Number(4));
        header.transport_status = static_cast<std::uint32_t>(input->Number(1));
        header.driver_status = static_cast<std::uint32_t>(input->Number(1));
        header.device_status = static_cast<std::uint32_t>(input->Number(1));
        // Read whatever the stage is, so one call draws the same fields from the input in every
        // case.
        const std::vector<std::uint8_t> payload = input->Bytes(input->Number(2));

        written.result = {stage, error};
        // Without an open node the kernel writes nothing, so reply, lengths and payload are left
        // untouched.
        if (stage != Result::Stage::OpenFailed) {
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(header.response)), &reply, replyBytes);
            header.response_len = replyBytes;
            header.din_resid = resid;
            auto* din = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(header.din_xferp));
            // The payload may be longer than the buffer, so the copy stops at din_xfer_len. It may
            // also be shorter than the residual and the reply claim; the three are independent on
            // purpose of the test.
            std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), header.din_xfer_len), din);
            written.responseLength = replyBytes;
            written.resid = resid;
            written.receivedClaim = reply.replyPayloadReceivedLength;
        }
        calls.push_back(written);
        return written.result;
    }

private:
    void CheckRequest(const QString& nodePath, const sg_io_v4& header) const
    {
        Promise(header.guard == 'Q' && header.protocol == BSG_PROTOCOL_SCSI &&
                    header.subprotocol == BSG_SUB_PROTOCOL_SCSI_TRANSPORT,
                "an sg_io_v4 for the SCSI transport");
        Promise(header.request_len == sizeof(FcBsgRequest) && header.max_response_len == sizeof(FcBsgReply),
                "the request and the reply are the kernel's size");
        Promise(header.dout_xfer_len == request.size() &&
                    std::memcmp(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(header.dout_xferp)),
                                request.data(), request.size()) == 0,
                "the CT_IU goes out as it is");
        Promise(header.din_xfer_len == room, "the answer may fill the room and no more");
        FcBsgRequest sent;
        // Copied out of the raw address in the header, so the fields can be read without assuming
        // alignment.
        std::memcpy(&sent, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(header.request)), sizeof sent);
        if (sent.msgcode == kFcBsgHostCt) {
            Promise(nodePath == QStringLiteral("/dev/bsg/fc_host%1").arg(kHost), "a host request goes to the host's node");
            // The address goes out highest byte first: 0xFFFFFC must appear as FF, FF, FC.
            Promise(sent.data.hostCt.portId[0] == (address >> 16 & 0xFF) && sent.data.hostCt.portId[1] == (address >> 8 & 0xFF) &&
                        sent.data.hostCt.portId[2] == (address & 0xFF),
                    "a host request names the address");
            // Bytes 4 to 7 of the request, read as a big-endian number, must equal the field's
            // value in the machine's own order.
            Promise(sent.data.hostCt.preambleWord1 == WordAt(request, 4), "the preamble's words as numbers");
            return;
        }
        Promise(sent.msgcode == kFcBsgRportCt, "a host or a remote port request");
        // 0xFFFFFA has two remote ports, 0-1 and 0-2. The first is blocked, so a transport that
        // simply took the first match would fail here.
        const QString expected = address == 0xFFFFFC ? QStringLiteral("rport-3:0-0") : QStringLiteral("rport-3:0-2");
        Promise(address != 0xFFFFFD && nodePath == QStringLiteral("/dev/bsg/") + expected,
                "a remote port request goes to the live port at the address");
        Promise(sent.data.rportCt.preambleWord1 == WordAt(request, 4), "the preamble's words as numbers");
    }
};

// The sysfs tree that all inputs share. Its port numbers and states are what CheckRequest expects,
// so the two must change together.
struct Rig
{
    SysfsTree tree;

    Rig()
    {
        HostSpec host;
        host.host = kHost;
        host.fcHost = onlineFabricPort(QStringLiteral("0x21000024ff3dd4e2"), QStringLiteral("0x20000024ff3dd4e2"),
                                       QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x010200"));
        tree.addHost(host);
        tree.addRemotePort(kHost, 0, QStringLiteral("0x20fffc000001"), QStringLiteral("Directory Server"),
                           {{QStringLiteral("port_id"), QStringLiteral("0xfffffc\n")}});
        tree.addRemotePort(kHost, 1, QStringLiteral("0x20fffa000001"), QStringLiteral("Management Server"),
                           {{QStringLiteral("port_id"), QStringLiteral("0xfffffa\n")},
                            {QStringLiteral("port_state"), QStringLiteral("Blocked\n")}});
        tree.addRemotePort(kHost, 2, QStringLiteral("0x20fffa000002"), QStringLiteral("Management Server"),
                           {{QStringLiteral("port_id"), QStringLiteral("0xfffffa\n")}});
    }
};

// Set by LLVMFuzzerInitialize, which libFuzzer runs before the first input.
Rig* g_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static, so the tree is built once and stays for the whole run instead of being written again
    // for each input.
    static Rig rig;
    g_rig = &rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader in(data, size);
    const auto nodes = std::make_shared<InputNodes>();
    nodes->input = &in;
    // A new transport for each input, so a remembered route carries over between the exchanges of
    // one input but never into the next, and a finding can be repeated from its input alone.
    BsgCtTransport transport(nullptr, SysfsLayout{g_rig->tree.root()}, QStringLiteral("/dev"), nodes);
    LocalPortId port{QStringLiteral("host3"), kHost, linuxtest::wwnOf(0x21000024ff3dd4e2)};

    // Bit 0 chooses between no time at all and an hour, and bits 1 and 2 give one to four
    // exchanges. Flags 5 means a timeout of 0 and three exchanges.
    const auto flags = in.Number(1);
    const std::chrono::milliseconds timeout = (flags & 1) ? std::chrono::milliseconds(0) : std::chrono::hours(1);
    const int exchanges = 1 + static_cast<int>(flags >> 1 & 3);
    for (int n = 0; n < exchanges; ++n) {
        const std::uint32_t address = kAddresses[in.Number(1) % std::size(kAddresses)];
        const auto roomByte = static_cast<std::size_t>(in.Number(1));
        // Small rooms are tried byte by byte, larger ones in steps of 16: 63 stays 63, 64 becomes
        // 1024 and 255 becomes 4080. Room 0 is included.
        const std::size_t room = roomByte < 64 ? roomByte : roomByte * 16;
        // At most 63 bytes, so requests shorter than the 16-byte preamble come up often.
        const std::vector<std::uint8_t> request = in.Bytes(in.Number(1) % 64);
        std::vector<std::uint8_t> response(room, 0);
        nodes->request = request;
        nodes->room = room;
        nodes->address = address;
        // Emptied so that the counts below concern this exchange only.
        nodes->calls.clear();

        const CtExchange answer = transport.exchange(port, address, request, response, timeout);

        Promise(answer.outcome >= CtExchange::Outcome::Answered && answer.outcome <= CtExchange::Outcome::Failed,
                "an outcome of the list");
        Promise(answer.responseLength <= room, "never more answer than the room");
        Promise(answer.responseLength == 0 || answer.outcome == CtExchange::Outcome::Answered, "bytes only with an answer");
        if (request.size() < 16 || room == 0) {
            Promise(nodes->calls.empty() && answer.outcome == CtExchange::Outcome::Failed,
                    "without a whole preamble or room nothing is sent");
            // Nothing was sent, so there is no last call for the checks below to look at.
            continue;
        }
        Promise(!nodes->calls.empty() && nodes->calls.size() <= 2, "one node, or both routes, per exchange");
        // The answer is measured against the last node asked, since an earlier one was given up
        // for it.
        const Written& last = nodes->calls.back();
        if (answer.responseLength > 0) {
            // The residual is clamped to the room before it is subtracted: with room 1024, a
            // residual of 24 leaves 1000, -5 leaves 1024 and 5000 leaves 0.
            const std::int64_t arrived = static_cast<std::int64_t>(room) - std::clamp<std::int64_t>(last.resid, 0, static_cast<std::int64_t>(room));
            Promise(static_cast<std::int64_t>(answer.responseLength) <= arrived, "never more than the residual count leaves");
            // The received count lies before ctels, so only a reply that reaches that far holds it
            // whole. A shorter one is not held to the claim.
            if (last.responseLength >= offsetof(FcBsgReply, ctels))
                Promise(answer.responseLength <= last.receivedClaim, "never more than the reply says arrived");
        }
        if (transport.rememberedRoute(kHost, address) == BsgCtTransport::Route::RemotePort)
            Promise(address != 0xFFFFFD, "a remote port route is remembered only where there is a port");
    }
    return 0;
}
