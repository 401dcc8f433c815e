// Little-endian stores and loads: every integer that crosses the library boundary is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo {

template <typename T>
void storeLe(std::uint8_t* out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <typename T>
T loadLe(const std::uint8_t* in)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return static_cast<T>(value);
}

}  // namespace kavo
