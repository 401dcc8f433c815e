// SCSI data as the library delivers it: LUN addressing, INQUIRY, READ CAPACITY, REPORT LUNS and
// sense data. Pure functions over plain values.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavo {

// The 8-byte single-level SCSI LUN (SAM): peripheral addressing below 256, flat addressing from
// 256 to 16383; byte 0 of the SCSI form is the lowest byte of the result.
std::uint64_t fcpLunFromNumber(std::uint16_t lun);
// The LUN number of an 8-byte LUN in either form; none for any other form.
std::optional<std::uint16_t> lunNumberFromFcpLun(std::uint64_t fcpLun);

// Standard INQUIRY data, 36 bytes: direct-access block device, SPC-3, response data format 2,
// the texts space-padded into their fields.
std::vector<std::uint8_t> inquiryData(const QString& vendor, const QString& product, const QString& revision);
// 16 bytes: the 32-bit block count (0xFFFFFFFF when it does not fit), the block length and the
// 64-bit block count, little-endian.
std::vector<std::uint8_t> readCapacityData(std::uint64_t blocks, std::uint32_t blockLength);
// The list length (8 per LUN) and 4 zero bytes, then one 8-byte entry per LUN: its SCSI form in
// bytes 0-1, its number as a signed 16-bit value in bytes 2-3.
std::vector<std::uint8_t> reportLunsData(std::span<const std::uint16_t> luns);
// Fixed-format sense data (18 bytes): ILLEGAL REQUEST, LOGICAL UNIT NOT SUPPORTED.
std::vector<std::uint8_t> lunNotSupportedSense();

// Copies as much of data as fits; returns the bytes copied.
std::size_t copyTruncated(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

}  // namespace kavo
