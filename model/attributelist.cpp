/*
 * Splits a little-endian buffer into tagged entries, then decodes single values into numbers,
 * names or text. ParseAttributeList copies no value bytes: its entries point into the caller's
 * buffer, which must outlive them. The Read functions each take one such value.
 */
#include "model/attributelist.h"

#include <algorithm>

namespace {

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    // Runs from the last byte down, so 34 12 gives 0x12, then 0x1234; an empty span gives 0.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

AttributeList ParseAttributeList(std::span<const std::uint8_t> buffer)
{
    AttributeList list;
    if (buffer.size() < 4)
        return list;
    list.count = littleEndian(buffer.first(4));
    std::size_t offset = 4;
    // The subtraction cannot wrap, as offset never passes the buffer's end; a huge stated count
    // just runs out of bytes.
    while (list.entries.size() < list.count && buffer.size() - offset >= 4) {
        const auto tag = static_cast<std::uint16_t>(littleEndian(buffer.subspan(offset, 2)));
        const std::size_t length = littleEndian(buffer.subspan(offset + 2, 2));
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
    return littleEndian(value.first(4));
}

std::optional<std::uint64_t> ReadU64(std::span<const std::uint8_t> value)
{
    if (value.size() < 8)
        return std::nullopt;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return std::uint64_t{littleEndian(value.first(4))} | (std::uint64_t{littleEndian(value.subspan(4, 4))} << 32);
}

std::optional<WWN> ReadWwn(std::span<const std::uint8_t> value)
{
    const auto bytes = ReadBytes<8>(value);
    if (!bytes)
        return std::nullopt;
    WWN wwn;
    // Bytes keep their order here, unlike in the numbers.
    std::ranges::copy(*bytes, wwn.wwn);
    return wwn;
}

QString ReadText(std::span<const std::uint8_t> value)
{
    const auto end = std::ranges::find(value, std::uint8_t{0});
    const auto length = static_cast<qsizetype>(end - value.begin());
    return QString::fromUtf8(reinterpret_cast<const char*>(value.data()), length);
}
