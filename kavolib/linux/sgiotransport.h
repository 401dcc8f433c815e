// SCSI commands through the SG_IO ioctl: the sg v3 interface on an sg node, the v4 interface on
// a bsg node. Opens the node read-only for each command; the commands sent are all reads.
#pragma once

#include "scsitransport.h"

namespace kavo::linux_fc {

class SgIoTransport : public ScsiTransport
{
public:
    explicit SgIoTransport(unsigned timeoutMs = 20000) : m_timeoutMs(timeoutMs) {}

    ScsiResult execute(const DeviceNode& node, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                       std::span<std::uint8_t> sense) override;

private:
    unsigned m_timeoutMs;
};

}  // namespace kavo::linux_fc
