#include "attributelistwriter.h"

#include "kavobytes.h"
#include "utf8text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavo {

namespace {

constexpr std::size_t kMaxValueLength = std::numeric_limits<std::uint16_t>::max();
// Room for the usual HBA or port list, so that building one rarely grows the buffer.
constexpr std::size_t kTypicalListBytes = 512;

// The longest text each field holds, its NUL included, as the HBA API's fixed-length fields have
// it: a driver's longer text is cut rather than making the whole list too long for the buffer a
// caller passes. With every text at its longest, an HBA list stays within 3000 bytes and a port
// list within 1000.
std::size_t fieldBytes(std::uint16_t tag)
{
    switch (tag) {
    case KAVO_HBA_ATTR_202:  // the manufacturer
    case KAVO_HBA_SERIAL_NUMBER:
    case KAVO_HBA_OPERATIONAL_FW_NAME:
    case KAVO_HBA_SLI1_FW_NAME:
    case KAVO_HBA_SLI2_FW_NAME:
    case KAVO_PORT_PCI_ADDRESS:
        return 64;
    default:
        return 256;
    }
}

}  // namespace

AttributeListWriter::AttributeListWriter() : m_bytes(KAVO_LIST_HEADER_SIZE, 0)
{
    m_bytes.reserve(kTypicalListBytes);
}

void AttributeListWriter::addText(std::uint16_t tag, const QString& text)
{
    const QByteArray utf8 = utf8Prefix(text, fieldBytes(tag) - 1);
    const auto length = static_cast<std::size_t>(utf8.size());
    std::uint8_t* value = appendEntry(tag, length + 1);
    std::copy_n(utf8.constData(), length, value);
    value[length] = 0;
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
    std::copy_n(value.begin(), length, appendEntry(tag, length));
}

std::uint8_t* AttributeListWriter::appendEntry(std::uint16_t tag, std::size_t length)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + KAVO_ENTRY_HEADER_SIZE + length);
    storeLe(&m_bytes[at], tag);
    storeLe(&m_bytes[at + 2], static_cast<std::uint16_t>(length));
    ++m_entryCount;
    storeLe(m_bytes.data(), m_entryCount);
    return m_bytes.data() + at + KAVO_ENTRY_HEADER_SIZE;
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
