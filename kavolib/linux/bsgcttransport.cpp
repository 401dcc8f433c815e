#include "bsgcttransport.h"

#include "common/regularfile.h"
#include "fcbsg.h"
#include "kavobytes.h"
#include "sysfsformats.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kavo::linux_fc {

using Outcome = fabric::CtExchange::Outcome;

namespace {

constexpr std::size_t kCtPreambleBytes = 16;  // the CT_IU's basic preamble: four words
constexpr int kKernelNotSupported = 524;      // ENOTSUPP, the kernel's own code, not in libc
constexpr unsigned kHostTimeOut = 0x03;       // DID_TIME_OUT
constexpr unsigned kDriverTimeOut = 0x06;     // DRIVER_TIMEOUT, in the low nibble of driver_status
constexpr std::int32_t kMaxErrno = 4095;      // MAX_ERRNO

class SystemBsgNodeIo : public BsgNodeIo
{
public:
    Result sgIo(const QString& nodePath, sg_io_v4& header) override
    {
        const QByteArray path = QFile::encodeName(nodePath);
        // Read-only is enough: the transport checks CAP_SYS_RAWIO, not the open mode. Only a
        // character device, and without waiting in open(): a FIFO in its place must not hang.
        const int fd = OpenCharacterDevice(path.constData(), O_RDONLY);
        if (fd < 0)
            return {Result::Stage::OpenFailed, errno};
        const int rc = ::ioctl(fd, SG_IO, &header);
        const int error = errno;
        ::close(fd);
        return rc < 0 ? Result{Result::Stage::IoctlFailed, error} : Result{};
    }
};

// The errors by which a driver or the transport says it takes no request of this kind here.
bool refusesKind(int error)
{
    switch (error) {
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
    case EBADR:  // the transport's answer to a message code it does not know
    case kKernelNotSupported:
        return true;
    default:
        return false;
    }
}

std::uint32_t bigEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return loadBe<std::uint32_t>(&bytes[offset]);
}

FcBsgRequest makeRequest(std::uint32_t msgcode, std::uint32_t address, std::span<const std::uint8_t> ctIu)
{
    FcBsgRequest request;
    std::memset(&request, 0, sizeof request);
    request.msgcode = msgcode;
    // Drivers read the preamble words as numbers: qla2xxx takes the GS type from bits 31..24 of
    // word 1.
    const std::uint32_t word0 = bigEndianWord(ctIu, 0);
    const std::uint32_t word1 = bigEndianWord(ctIu, 4);
    const std::uint32_t word2 = bigEndianWord(ctIu, 8);
    if (msgcode == kFcBsgHostCt) {
        request.data.hostCt.portId[0] = static_cast<std::uint8_t>(address >> 16);
        request.data.hostCt.portId[1] = static_cast<std::uint8_t>(address >> 8);
        request.data.hostCt.portId[2] = static_cast<std::uint8_t>(address);
        request.data.hostCt.preambleWord0 = word0;
        request.data.hostCt.preambleWord1 = word1;
        request.data.hostCt.preambleWord2 = word2;
    } else {
        request.data.rportCt.preambleWord0 = word0;
        request.data.rportCt.preambleWord1 = word1;
        request.data.rportCt.preambleWord2 = word2;
    }
    return request;
}

std::uint32_t kernelTimeout(std::chrono::milliseconds timeout)
{
    // 0 would ask for the queue's default; the kernel raises anything below its minimum itself.
    return static_cast<std::uint32_t>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, UINT32_MAX));
}

sg_io_v4 makeHeader(const FcBsgRequest& request, std::span<const std::uint8_t> ctIu, std::span<std::uint8_t> response,
                    FcBsgReply& reply, std::chrono::milliseconds timeout)
{
    sg_io_v4 header;
    std::memset(&header, 0, sizeof header);
    header.guard = 'Q';
    header.protocol = BSG_PROTOCOL_SCSI;
    header.subprotocol = BSG_SUB_PROTOCOL_SCSI_TRANSPORT;
    header.request_len = sizeof request;
    header.request = reinterpret_cast<std::uintptr_t>(&request);
    header.dout_xfer_len = static_cast<std::uint32_t>(ctIu.size());
    header.dout_xferp = reinterpret_cast<std::uintptr_t>(ctIu.data());
    header.din_xfer_len = static_cast<std::uint32_t>(response.size());
    header.din_xferp = reinterpret_cast<std::uintptr_t>(response.data());
    header.max_response_len = sizeof reply;
    header.response = reinterpret_cast<std::uintptr_t>(&reply);
    header.timeout = kernelTimeout(timeout);
    return header;
}

struct KernelError
{
    int number = 0;
    bool byDriver = false;  // the reply's result carried it: the driver's or the transport's verdict
};

// The errno of a failed exchange: the ioctl's, or (older kernels) only the reply's result.
std::optional<KernelError> kernelError(const BsgNodeIo::Result& result, const sg_io_v4& header,
                                       const FcBsgReply& reply)
{
    const auto replyResult = static_cast<std::int32_t>(reply.result);
    if (result.stage == BsgNodeIo::Result::Stage::IoctlFailed)
        return KernelError{result.error, replyResult == -result.error};
    // The kernel's errnos run from 1 to 4095; a result below that is no errno (and -INT32_MIN
    // does not even negate): the exchange failed, for no reason to read from it.
    if (header.response_len >= sizeof reply.result && replyResult < 0)
        return KernelError{replyResult >= -kMaxErrno ? -replyResult : EIO, true};
    return std::nullopt;
}

// A permission error from the driver is its verdict on the exchange (lpfc's EACCES), not ours on
// the node; only the kernel's own check (EPERM without CAP_SYS_RAWIO) says we are not root.
Outcome errorOutcome(const KernelError& error)
{
    if (error.number == ETIMEDOUT)
        return Outcome::Timeout;
    if (error.number == EBUSY)  // qla2xxx while its chip resets
        return Outcome::Busy;
    if (!error.byDriver && (error.number == EPERM || error.number == EACCES))
        return Outcome::AccessDenied;
    return Outcome::Failed;
}

// A driver that aborts the exchange when the kernel's timer fires reports it in its own words.
Outcome lateFailureIsTimeout(Outcome outcome, bool timeUp)
{
    return outcome == Outcome::Failed && timeUp ? Outcome::Timeout : outcome;
}

// The payload bytes that arrived, from the residual count and the reply's own count where the
// reply holds one; never more than the buffer, whatever the driver claims.
std::size_t receivedBytes(const sg_io_v4& header, const FcBsgReply& reply, std::size_t capacity)
{
    const auto resid = std::clamp<std::int64_t>(header.din_resid, 0, header.din_xfer_len);
    std::size_t received = static_cast<std::size_t>(header.din_xfer_len - resid);
    if (header.response_len >= offsetof(FcBsgReply, ctels))
        received = std::min<std::size_t>(received, reply.replyPayloadReceivedLength);
    return std::min(received, capacity);
}

// A completed exchange, from the transport's status bytes and the CT/ELS status of the reply.
fabric::CtExchange completedOutcome(const sg_io_v4& header, const FcBsgReply& reply, std::size_t capacity)
{
    if (header.transport_status == kHostTimeOut || (header.driver_status & 0x0F) == kDriverTimeOut)
        return {Outcome::Timeout, 0};
    if (header.transport_status != 0 || header.driver_status != 0 || header.device_status != 0)
        return {Outcome::Failed, 0};
    const std::size_t received = receivedBytes(header, reply, capacity);
    const auto status = header.response_len >= sizeof reply ? static_cast<CtElsStatus>(reply.ctels.status)
                                                             : CtElsStatus::Ok;
    switch (status) {
    case CtElsStatus::Ok:
        // What came is the fabric's answer, even when it is too short to be a CT_IU: the reader
        // finds it malformed and skips that one item, where a failure would end the service.
        return {Outcome::Answered, received};
    case CtElsStatus::Reject:
        // A CT reject comes as a CT_IU too (libfc reports it so); it is the service's answer. Without
        // one there is nothing to read it from.
        if (received >= kCtPreambleBytes)
            return {Outcome::Answered, received};
        return {Outcome::Rejected, 0};
    case CtElsStatus::PortReject:
    case CtElsStatus::FabricReject:
        return {Outcome::Rejected, 0};
    case CtElsStatus::PortBusy:
    case CtElsStatus::FabricBusy:
        return {Outcome::Busy, 0};
    }
    return {Outcome::Failed, 0};
}

// Only an exchange the driver carried out shows the route is its way; an error may come before
// the driver looked at the request at all.
bool routeWorks(bool completed, Outcome outcome)
{
    return completed && (outcome == Outcome::Answered || outcome == Outcome::Rejected || outcome == Outcome::Busy);
}

}  // namespace

std::shared_ptr<BsgNodeIo> makeSystemBsgNodeIo()
{
    return std::make_shared<SystemBsgNodeIo>();
}

BsgCtTransport::BsgCtTransport(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout, QString deviceDir,
                               std::shared_ptr<BsgNodeIo> nodes)
    : m_sysfs(sysfs ? std::move(sysfs) : std::make_shared<SysfsIo>()),
      m_layout(std::move(layout)),
      m_deviceDir(std::move(deviceDir)),
      m_nodes(nodes ? std::move(nodes) : makeSystemBsgNodeIo())
{
}

fabric::CtExchange BsgCtTransport::exchange(const fabric::LocalPortId& port, std::uint32_t wellKnownAddress,
                                            std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                            std::chrono::milliseconds timeout)
{
    // Without a whole preamble there are no words for the driver; without room, no answer.
    if (request.size() < kCtPreambleBytes || response.empty())
        return {Outcome::Failed, 0};
    const std::uint32_t address = wellKnownAddress & 0xFFFFFF;
    const Key key{port.hostNumber, address};
    const std::optional<Memory> memory = recall(key);
    const Route first = memory ? memory->route : Route::Host;
    const Route second = first == Route::Host ? Route::RemotePort : Route::Host;
    for (const Route route : {first, second}) {
        const Attempt attempt = send(route, port, address, memory, request, response, timeout);
        if (attempt.refused)
            continue;
        if (routeWorks(attempt.completed, attempt.exchange.outcome))
            remember(key, route, attempt.remotePort);
        return attempt.exchange;
    }
    // Neither route, now: what was remembered no longer holds.
    if (memory)
        forget(key);
    return {Outcome::NotOffered, 0};
}

std::optional<BsgCtTransport::Route> BsgCtTransport::rememberedRoute(std::uint32_t hostNumber,
                                                                     std::uint32_t address) const
{
    const auto memory = recall({hostNumber, address & 0xFFFFFF});
    return memory ? std::optional(memory->route) : std::nullopt;
}

BsgCtTransport::Attempt BsgCtTransport::send(Route route, const fabric::LocalPortId& port, std::uint32_t address,
                                             const std::optional<Memory>& memory, std::span<const std::uint8_t> request,
                                             std::span<std::uint8_t> response, std::chrono::milliseconds timeout)
{
    const QString bsgDir = m_deviceDir + QStringLiteral("/bsg/");
    if (route == Route::Host) {
        return sendOnNode(bsgDir + QStringLiteral("fc_host%1").arg(port.hostNumber), kFcBsgHostCt, address, request,
                          response, timeout);
    }
    const auto remotePort = remotePortAt(port.hostNumber, address, memory);
    if (!remotePort)
        return Attempt::refusal();
    Attempt attempt = sendOnNode(bsgDir + *remotePort, kFcBsgRportCt, address, request, response, timeout);
    attempt.remotePort = *remotePort;
    return attempt;
}

BsgCtTransport::Attempt BsgCtTransport::sendOnNode(const QString& node, std::uint32_t msgcode,
                                                   std::uint32_t address, std::span<const std::uint8_t> request,
                                                   std::span<std::uint8_t> response,
                                                   std::chrono::milliseconds timeout)
{
    const FcBsgRequest bsgRequest = makeRequest(msgcode, address, request);
    FcBsgReply reply;
    std::memset(&reply, 0, sizeof reply);
    sg_io_v4 header = makeHeader(bsgRequest, request, response, reply, timeout);

    const auto started = std::chrono::steady_clock::now();
    const BsgNodeIo::Result result = m_nodes->sgIo(node, header);
    const bool timeUp = std::chrono::steady_clock::now() - started >= timeout;

    if (result.stage == BsgNodeIo::Result::Stage::OpenFailed) {
        if (result.error == ENOENT)  // no such node: the driver offers no bsg requests there
            return Attempt::refusal();
        return Attempt::failure(result.error == EACCES || result.error == EPERM ? Outcome::AccessDenied
                                                                                : Outcome::Failed);
    }
    if (const auto error = kernelError(result, header, reply)) {
        if (refusesKind(error->number))
            return Attempt::refusal();
        return Attempt::failure(lateFailureIsTimeout(errorOutcome(*error), timeUp));
    }
    fabric::CtExchange exchange = completedOutcome(header, reply, response.size());
    exchange.outcome = lateFailureIsTimeout(exchange.outcome, timeUp);
    return Attempt::completion(exchange);
}

std::optional<QString> BsgCtTransport::remotePortAt(std::uint32_t hostNumber, std::uint32_t address,
                                                    const std::optional<Memory>& memory) const
{
    if (memory && !memory->remotePort.isEmpty() && remotePortHasAddress(memory->remotePort, address) &&
        remotePortOnline(memory->remotePort))
        return memory->remotePort;
    std::optional<QString> notOnline;
    for (const QString& name : m_sysfs->entries(m_layout.remotePorts())) {
        const auto id = parseRemotePortName(name);
        if (!id || id->host != hostNumber || !remotePortHasAddress(name, address))
            continue;
        // A port the transport holds blocked or gone keeps its address; prefer the live one.
        if (remotePortOnline(name))
            return name;
        if (!notOnline)
            notOnline = name;
    }
    return notOnline;
}

bool BsgCtTransport::remotePortHasAddress(const QString& name, std::uint32_t address) const
{
    const SysfsText portId = m_sysfs->read(m_layout.remotePort(name) + QStringLiteral("/port_id"));
    if (!portId.ok())
        return false;
    const auto value = parsePortId(portId.text);
    return value && *value == address;
}

bool BsgCtTransport::remotePortOnline(const QString& name) const
{
    const SysfsText state = m_sysfs->read(m_layout.remotePort(name) + QStringLiteral("/port_state"));
    return state.ok() && state.text == QLatin1String("Online");
}

std::optional<BsgCtTransport::Memory> BsgCtTransport::recall(const Key& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_memory.find(key);
    return it == m_memory.end() ? std::nullopt : std::optional(it->second);
}

void BsgCtTransport::remember(const Key& key, Route route, const QString& remotePort)
{
    const std::lock_guard lock(m_mutex);
    m_memory[key] = {route, remotePort};
}

void BsgCtTransport::forget(const Key& key)
{
    const std::lock_guard lock(m_mutex);
    m_memory.erase(key);
}

}  // namespace kavo::linux_fc
