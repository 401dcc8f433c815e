// Stores and loads of integers in a byte order: little-endian for every integer that crosses the
// library boundary, big-endian for the SCSI and Fibre Channel frames the library exchanges. The
// one copy of them, plain C++, for the library, the program that reads its layouts and the tools
// that make firmware images.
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

template <typename T>
void storeBe(std::uint8_t* out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (sizeof(T) - 1 - i)));
}

// A big-endian field of `width` bytes, at most 8: FC and SCSI also carry 24-bit ones.
inline std::uint64_t loadBe(const std::uint8_t* in, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | in[i];
    return value;
}

template <typename T>
T loadBe(const std::uint8_t* in)
{
    return static_cast<T>(loadBe(in, sizeof(T)));
}

}  // namespace kavo
