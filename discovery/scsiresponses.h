// Reading the answers target discovery gets from the management library: the FCP target mapping
// and the INQUIRY, READ CAPACITY and REPORT LUNS responses. Pure functions of the bytes: none reads
// outside the buffer it is given, whatever the counts and lengths inside it say. Integers are
// little-endian, as the library writes them.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using Bytes8 = std::array<std::uint8_t, 8>;

// The mapping's entries: as many as its count states, cut to those the buffer has room for.
std::vector<KavoFcpScsiEntry> MappingEntries(std::span<const std::uint8_t> buffer);
// The entry count the mapping states, or 0 when the buffer cannot hold one.
std::uint32_t MappingCount(std::span<const std::uint8_t> buffer);

struct InquiryIds
{
    QString vendorId;   // 8 bytes at 8
    QString productId;  // 16 bytes at 16
    QString revision;   // 4 bytes at 32
};

// Standard INQUIRY data's identification fields, as Latin-1 text of their full width (padding
// kept); a field the response does not reach is cut to the bytes it has.
InquiryIds ParseInquiry(std::span<const std::uint8_t> response);

struct Capacity
{
    std::uint64_t blocks = 0;
    std::uint32_t blockLength = 0;
};

// The block count and block length. An all-ones 32-bit count means the count does not fit 32 bits
// and the full 64-bit count follows at byte 8. Nothing when the response is too short for either.
std::optional<Capacity> ParseReadCapacity(std::span<const std::uint8_t> response);

// REPORT LUNS: the LUN list length of the header (bytes of entries that follow it), or nothing
// when the response is shorter than the length field.
std::optional<std::uint32_t> ReportLunsListLength(std::span<const std::uint8_t> response);
// The 8-byte LUN entries. A list whose stated length runs past the response yields no LUNs: a
// response cut short is not believed in part.
std::vector<Bytes8> ReportLunsEntries(std::span<const std::uint8_t> response);
// The LUN number a REPORT LUNS entry carries: the signed 16-bit value at byte 2.
std::int16_t ReportedLunNumber(const Bytes8& entry);
// The LUN a REPORT LUNS entry names as the library's SCSI commands take it: its first level in
// SCSI form, byte 0 lowest, as in the FCP target mapping's FcpLun.
std::uint64_t ReportedFcpLun(const Bytes8& entry);
