#include "sgiotransport.h"

#include "common/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/bsg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kavo::linux_fc {

namespace {

constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr unsigned kHostTimeOut = 0x03;  // DID_TIME_OUT
constexpr unsigned kDriverTimeOut = 0x06;  // DRIVER_TIMEOUT, in the low nibble of driver_status
constexpr unsigned kDriverSense = 0x08;    // DRIVER_SENSE: status and sense are valid

ScsiResult::Outcome openFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ScsiResult::Outcome::AccessDenied;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return ScsiResult::Outcome::NoDevice;
    default:
        return ScsiResult::Outcome::TransportError;
    }
}

// What a finished command came to, from the SCSI status and the host's and driver's verdicts.
ScsiResult::Outcome completion(std::uint8_t scsiStatus, unsigned hostStatus, unsigned driverStatus)
{
    if (hostStatus == kHostTimeOut || (driverStatus & 0x0F) == kDriverTimeOut)
        return ScsiResult::Outcome::Timeout;
    if (hostStatus != 0 || (driverStatus & ~kDriverSense) != 0)
        return ScsiResult::Outcome::TransportError;
    if (scsiStatus == kStatusGood)
        return ScsiResult::Outcome::Good;
    if (scsiStatus == kStatusCheckCondition)
        return ScsiResult::Outcome::CheckCondition;
    return ScsiResult::Outcome::OtherStatus;
}

ScsiResult executeV3(int fd, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                     std::span<std::uint8_t> sense, unsigned timeoutMs)
{
    sg_io_hdr_t io;
    std::memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.dxfer_direction = dataIn.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(cdb.size());
    io.cmdp = const_cast<unsigned char*>(cdb.data());  // the kernel only reads it
    io.dxfer_len = static_cast<unsigned>(dataIn.size());
    io.dxferp = dataIn.data();
    io.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), 255));
    io.sbp = sense.data();
    io.timeout = timeoutMs;
    if (::ioctl(fd, SG_IO, &io) < 0)
        return {ScsiResult::Outcome::TransportError, 0, 0};
    const std::size_t received = dataIn.size() - static_cast<std::size_t>(std::max(io.resid, 0));
    return {completion(io.status, io.host_status, io.driver_status), std::min(received, dataIn.size()), io.sb_len_wr};
}

ScsiResult executeV4(int fd, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                     std::span<std::uint8_t> sense, unsigned timeoutMs)
{
    sg_io_v4 io;
    std::memset(&io, 0, sizeof io);
    io.guard = 'Q';
    io.protocol = BSG_PROTOCOL_SCSI;
    io.subprotocol = BSG_SUB_PROTOCOL_SCSI_CMD;
    io.request_len = static_cast<std::uint32_t>(cdb.size());
    io.request = reinterpret_cast<std::uintptr_t>(cdb.data());
    io.din_xfer_len = static_cast<std::uint32_t>(dataIn.size());
    io.din_xferp = reinterpret_cast<std::uintptr_t>(dataIn.data());
    io.max_response_len = static_cast<std::uint32_t>(sense.size());
    io.response = reinterpret_cast<std::uintptr_t>(sense.data());
    io.timeout = timeoutMs;
    if (::ioctl(fd, SG_IO, &io) < 0)
        return {ScsiResult::Outcome::TransportError, 0, 0};
    const std::size_t received = dataIn.size() - static_cast<std::size_t>(std::max(io.din_resid, 0));
    return {completion(static_cast<std::uint8_t>(io.device_status), io.transport_status, io.driver_status),
            std::min(received, dataIn.size()), std::min<std::size_t>(io.response_len, sense.size())};
}

}  // namespace

ScsiResult SgIoTransport::execute(const DeviceNode& node, std::span<const std::uint8_t> cdb,
                                  std::span<std::uint8_t> dataIn, std::span<std::uint8_t> sense)
{
    const QByteArray path = QFile::encodeName(node.path);
    // Non-blocking so that the open does not wait for a device another program holds; only a
    // character device, so that a FIFO or a file in the node's place is never waited on.
    const int fd = OpenCharacterDevice(path.constData(), O_RDONLY);
    if (fd < 0)
        return {openFailure(errno), 0, 0};
    const ScsiResult result = node.kind == DeviceNode::Kind::Bsg ? executeV4(fd, cdb, dataIn, sense, m_timeoutMs)
                                                                 : executeV3(fd, cdb, dataIn, sense, m_timeoutMs);
    ::close(fd);
    return result;
}

}  // namespace kavo::linux_fc
