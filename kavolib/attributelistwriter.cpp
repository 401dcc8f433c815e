#include "attributelistwriter.h"

#include "lebytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavo {

namespace {

constexpr std::size_t kMaxValueLength = std::numeric_limits<std::uint16_t>::max();

}  // namespace

AttributeListWriter::AttributeListWriter() : m_bytes(KAVO_LIST_HEADER_SIZE, 0) {}

void AttributeListWriter::addText(std::uint16_t tag, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    utf8.truncate(static_cast<qsizetype>(kMaxValueLength - 1));
    std::vector<std::uint8_t> value(utf8.begin(), utf8.end());
    value.push_back(0);
    addBytes(tag, value);
}

void AttributeListWriter::addU32(std::uint16_t tag, std::uint32_t value)
{
    std::uint8_t raw[4];
    storeLe(raw, value);
    addBytes(tag, raw);
}

void AttributeListWriter::addU64(std::uint16_t tag, std::uint64_t value)
{
    std::uint8_t raw[8];
    storeLe(raw, value);
    addBytes(tag, raw);
}

void AttributeListWriter::addBytes(std::uint16_t tag, std::span<const std::uint8_t> value)
{
    const std::size_t length = std::min(value.size(), kMaxValueLength);
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + KAVO_ENTRY_HEADER_SIZE + length);
    storeLe(&m_bytes[at], tag);
    storeLe(&m_bytes[at + 2], static_cast<std::uint16_t>(length));
    std::copy_n(value.begin(), length, m_bytes.begin() + static_cast<std::ptrdiff_t>(at + KAVO_ENTRY_HEADER_SIZE));
    ++m_entryCount;
    storeLe(m_bytes.data(), m_entryCount);
}

KAVO_STATUS deliverList(const std::vector<std::uint8_t>& list, void* buffer, std::uint32_t& size)
{
    const auto needed = static_cast<std::uint32_t>(list.size());
    if (size < needed || buffer == nullptr) {
        size = needed;
        return KAVO_ERR_MORE_DATA;
    }
    std::memcpy(buffer, list.data(), list.size());
    size = needed;
    return KAVO_OK;
}

}  // namespace kavo
