// Reading the tagged attribute lists the management library writes: a 32-bit entry count, then
// entries of a 16-bit tag, a 16-bit value length and the value, packed back to back.
#pragma once

#include "kavotypes.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct AttributeEntry
{
    std::uint16_t tag = 0;
    std::span<const std::uint8_t> value;
};

struct AttributeList
{
    std::uint32_t count = 0;               // as the list states it
    std::vector<AttributeEntry> entries;   // at most `count`: those lying wholly inside the buffer
};

// Pure function of the buffer: never reads outside it. A list whose count or entries run past
// the buffer yields the entries that fit.
AttributeList ParseAttributeList(std::span<const std::uint8_t> buffer);

// Value forms. Each returns nothing when the value is shorter than its form.
std::optional<std::uint32_t> ReadU32(std::span<const std::uint8_t> value);
std::optional<std::uint64_t> ReadU64(std::span<const std::uint8_t> value);
std::optional<WWN> ReadWwn(std::span<const std::uint8_t> value);
// The characters up to the first zero byte, or the whole value when it holds none.
QString ReadText(std::span<const std::uint8_t> value);

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ReadBytes(std::span<const std::uint8_t> value)
{
    if (value.size() < N)
        return std::nullopt;
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = value[i];
    return bytes;
}
