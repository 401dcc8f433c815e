// The SCSI commands the backend sends (SPC INQUIRY and REPORT LUNS, SBC READ CAPACITY (10) and
// (16)) and what their big-endian answers hold. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavo::linux_fc {

constexpr std::uint32_t kReadCapacity10Overflow = 0xFFFFFFFFu;  // "use READ CAPACITY (16)"

std::array<std::uint8_t, 6> inquiryCdb(std::uint8_t allocationLength);
std::array<std::uint8_t, 10> readCapacity10Cdb();
std::array<std::uint8_t, 16> readCapacity16Cdb(std::uint32_t allocationLength);
// SELECT REPORT 0: the logical units of the target, without well-known LUNs.
std::array<std::uint8_t, 12> reportLunsCdb(std::uint32_t allocationLength);

struct Capacity
{
    std::uint64_t lastLba = 0;
    std::uint32_t blockLength = 0;
};
// None when fewer bytes arrived than the answer's fixed part.
std::optional<Capacity> parseReadCapacity10(std::span<const std::uint8_t> data);
std::optional<Capacity> parseReadCapacity16(std::span<const std::uint8_t> data);
// The number of blocks: last LBA + 1, all ones when that does not fit.
std::uint64_t blockCount(std::uint64_t lastLba);

struct LunList
{
    std::uint32_t listBytes = 0;                  // what the device has, from the header
    std::vector<std::uint64_t> luns;              // those that arrived, in the library's LUN form
};
std::optional<LunList> parseReportLuns(std::span<const std::uint8_t> data);

// An 8-byte SCSI LUN as the bytes arrive, into the library's form (byte 0 as the lowest byte).
std::uint64_t fcpLunFromScsiBytes(std::span<const std::uint8_t, 8> bytes);
// The kernel's LUN number (the L of H:C:T:L) into the library's form: the kernel packs each
// 2-byte level of the SCSI LUN into 16 bits, first level lowest, first byte high.
std::uint64_t fcpLunFromKernelLun(std::uint64_t kernelLun);

}  // namespace kavo::linux_fc
