// Builds a tagged attribute list: a 32-bit entry count, then entries of a 16-bit tag, a 16-bit
// value length and the value, all little-endian. Pure: it knows nothing of adapters.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace kavo {

class AttributeListWriter
{
public:
    AttributeListWriter();

    // UTF-8 with its NUL inside the value.
    void addText(std::uint16_t tag, const QString& text);
    void addU32(std::uint16_t tag, std::uint32_t value);
    void addU64(std::uint16_t tag, std::uint64_t value);
    void addBytes(std::uint16_t tag, std::span<const std::uint8_t> value);

    std::uint32_t entryCount() const { return m_entryCount; }
    // The whole list, count included.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    // Writes the entry's header; the value's length bytes are for the caller to fill.
    std::uint8_t* appendEntry(std::uint16_t tag, std::size_t length);

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_entryCount = 0;
};

// Hands a finished list to a caller's buffer: *size is the capacity on the way in. When the list
// does not fit nothing is written, *size becomes the bytes needed and the answer is
// KAVO_ERR_MORE_DATA; otherwise *size becomes the bytes written.
KAVO_STATUS deliverList(const std::vector<std::uint8_t>& list, void* buffer, std::uint32_t& size);

}  // namespace kavo
