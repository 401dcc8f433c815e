// Big-endian fields of FC-GS payloads, read from and appended to byte buffers. Internal to the
// codec: the readers expect the caller to have checked the bytes are there.
#pragma once

#include "kavobytes.h"
#include "kavotypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kavo::fcgs::wire {

// The most ids, names or attribute entries one answer may carry: far above any real fabric, low
// enough that a hostile count cannot make us allocate without bound.
inline constexpr std::size_t kMaxEntries = 65536;

inline std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return loadBe<std::uint16_t>(bytes.data() + at);
}

inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return loadBe<std::uint32_t>(bytes.data() + at);
}

inline std::uint32_t be24(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(loadBe(bytes.data() + at, 3));
}

inline WWN wwnAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    WWN wwn{};
    std::memcpy(wwn.wwn, bytes.data() + at, sizeof wwn.wwn);
    return wwn;
}

inline void appendBe16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.resize(out.size() + 2);
    storeBe(&out[out.size() - 2], value);
}

inline void appendBe24(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // The low three bytes of the 32-bit value.
    std::uint8_t bytes[4];
    storeBe(bytes, value);
    out.insert(out.end(), bytes + 1, bytes + 4);
}

inline void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.resize(out.size() + 4);
    storeBe(&out[out.size() - 4], value);
}

inline void appendWwn(std::vector<std::uint8_t>& out, const WWN& wwn)
{
    out.insert(out.end(), std::begin(wwn.wwn), std::end(wwn.wwn));
}

// Zero bytes up to the next 4-byte boundary: CT payloads are counted in words.
inline void padToWord(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

}  // namespace kavo::fcgs::wire
