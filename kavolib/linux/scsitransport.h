// How a SCSI command reaches a logical unit: the seam between the backend and SG_IO. A command
// here only ever reads data from the device.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo::linux_fc {

struct DeviceNode
{
    enum class Kind { Sg, Bsg };
    QString path;  // "/dev/sg3" or "/dev/bsg/3:0:1:5"
    Kind kind = Kind::Sg;
};

struct ScsiResult
{
    enum class Outcome {
        Good,            // status GOOD; dataLength bytes arrived
        CheckCondition,  // the device answered with sense data (senseLength bytes)
        OtherStatus,     // BUSY, RESERVATION CONFLICT, ...
        AccessDenied,    // the node would not open: EACCES or EPERM
        NoDevice,        // the node is gone (ENOENT, ENXIO, ENODEV)
        Timeout,         // no answer within the command's time
        TransportError,  // the host or the driver failed the command, or the ioctl did
    };
    Outcome outcome = Outcome::TransportError;
    std::size_t dataLength = 0;
    std::size_t senseLength = 0;
};

class ScsiTransport
{
public:
    virtual ~ScsiTransport() = default;
    // Sends cdb to the node, reading at most dataIn.size() bytes into dataIn and at most
    // sense.size() bytes of sense data into sense.
    virtual ScsiResult execute(const DeviceNode& node, std::span<const std::uint8_t> cdb,
                               std::span<std::uint8_t> dataIn, std::span<std::uint8_t> sense) = 0;
};

}  // namespace kavo::linux_fc
