/*
 * Decodes little-endian attribute data in two steps. ParseAttributeList cuts a list into entries
 * that point into the caller's buffer, so that buffer must outlive them. The Read functions then
 * decode one entry's value from its leading bytes; the numeric and WWN forms ignore surplus bytes.
 */
#include "model/attributelist.h"

#include "kavobytes.h"

#include <algorithm>

AttributeList ParseAttributeList(std::span<const std::uint8_t> buffer)
{
    AttributeList list;
    if (buffer.size() < 4)
        return list;
    list.count = kavo::loadLe<std::uint32_t>(buffer.data());
    std::size_t offset = 4;
    // The offset never passes the buffer's size, so the unsigned subtraction cannot wrap. In a
    // 10-byte buffer, a first entry of length 2 ends at offset 10 and stops the loop, whatever the
    // count.
    while (list.entries.size() < list.count && buffer.size() - offset >= 4) {
        const auto tag = kavo::loadLe<std::uint16_t>(&buffer[offset]);
        const std::size_t length = kavo::loadLe<std::uint16_t>(&buffer[offset + 2]);
        offset += 4;
        if (buffer.size() - offset < length)
            break;  // the value runs past the buffer: nothing from here on is trustworthy
        list.entries.push_back({tag, buffer.subspan(offset, length)});
        offset += length;
    }
    return list;
}

std::optional<std::uint32_t> ReadU32(std::span<const std::uint8_t> value)
{
    if (value.size() < 4)
        return std::nullopt;
    return kavo::loadLe<std::uint32_t>(value.data());
}

std::optional<std::uint64_t> ReadU64(std::span<const std::uint8_t> value)
{
    if (value.size() < 8)
        return std::nullopt;
    return kavo::loadLe<std::uint64_t>(value.data());
}

std::optional<WWN> ReadWwn(std::span<const std::uint8_t> value)
{
    const auto bytes = ReadBytes<8>(value);
    if (!bytes)
        return std::nullopt;
    WWN wwn;
    std::ranges::copy(*bytes, wwn.wwn);
    return wwn;
}

QString ReadText(std::span<const std::uint8_t> value)
{
    const auto end = std::ranges::find(value, std::uint8_t{0});
    const auto length = static_cast<qsizetype>(end - value.begin());
    return QString::fromUtf8(reinterpret_cast<const char*>(value.data()), length);
}
