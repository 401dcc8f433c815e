// FDMI payloads: lists of 8-byte names behind a 4-byte count (GRHL, GRPL), and attribute blocks
// (a 4-byte count, then entries of type, length and value, the length counting the 4-byte
// entry header and a multiple of 4).
#include "fdmi.h"

#include "wirebytes.h"

#include <algorithm>

namespace kavo::fcgs::fdmi {

namespace {

constexpr std::size_t kCountSize = 4;
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kEntryHeaderSize = 4;
constexpr std::size_t kFc4TypesSize = 32;
// FC-GS's longest attribute value (the texts, NUL included); the builders cut there.
constexpr std::size_t kMaxValueSize = 256;
// The longest value a 16-bit entry length can carry, header included, in whole words.
constexpr std::size_t kMaxEncodableValue = 0xFFFC - kEntryHeaderSize;

struct NameList
{
    std::vector<WWN> names;
    std::size_t consumed = 0;
};

// A count, then that many names; refused when the count is past the cap or past the bytes.
std::optional<NameList> parseNameList(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kCountSize)
        return std::nullopt;
    const std::size_t count = wire::be32(bytes, 0);
    if (count > wire::kMaxEntries || count > (bytes.size() - kCountSize) / kNameSize)
        return std::nullopt;
    NameList list;
    list.names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        list.names.push_back(wire::wwnAt(bytes, kCountSize + i * kNameSize));
    list.consumed = kCountSize + count * kNameSize;
    return list;
}

void appendNameList(std::vector<std::uint8_t>& out, std::span<const WWN> names)
{
    wire::appendBe32(out, static_cast<std::uint32_t>(names.size()));
    for (const WWN& name : names)
        wire::appendWwn(out, name);
}

std::vector<std::uint8_t> paddedValue(std::span<const std::uint8_t> value)
{
    std::vector<std::uint8_t> padded(value.begin(), value.end());
    wire::padToWord(padded);
    return padded;
}

}  // namespace

const Attribute* AttributeBlock::find(std::uint16_t type) const
{
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [type](const Attribute& entry) { return entry.type == type; });
    return it == entries.end() ? nullptr : &*it;
}

std::optional<QByteArray> AttributeBlock::text(std::uint16_t type) const
{
    const Attribute* entry = find(type);
    if (!entry)
        return std::nullopt;
    const auto nul = std::find(entry->value.begin(), entry->value.end(), std::uint8_t{0});
    if (nul == entry->value.end())
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(entry->value.data()), nul - entry->value.begin());
}

std::optional<std::uint32_t> AttributeBlock::u32(std::uint16_t type) const
{
    const Attribute* entry = find(type);
    if (!entry || entry->value.size() != 4)
        return std::nullopt;
    return wire::be32(entry->value, 0);
}

std::optional<WWN> AttributeBlock::wwn(std::uint16_t type) const
{
    const Attribute* entry = find(type);
    if (!entry || entry->value.size() != kNameSize)
        return std::nullopt;
    return wire::wwnAt(entry->value, 0);
}

std::optional<std::array<std::uint8_t, 32>> AttributeBlock::fc4Types(std::uint16_t type) const
{
    const Attribute* entry = find(type);
    if (!entry || entry->value.size() != kFc4TypesSize)
        return std::nullopt;
    std::array<std::uint8_t, 32> types{};
    std::copy(entry->value.begin(), entry->value.end(), types.begin());
    return types;
}

void AttributeBlock::addText(std::uint16_t type, const QByteArray& text)
{
    const QByteArray cut = text.left(static_cast<qsizetype>(kMaxValueSize - 1));
    std::vector<std::uint8_t> value(cut.begin(), cut.end());
    value.push_back(0);
    wire::padToWord(value);
    entries.push_back({type, std::move(value)});
}

void AttributeBlock::addU32(std::uint16_t type, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes;
    wire::appendBe32(bytes, value);
    entries.push_back({type, std::move(bytes)});
}

void AttributeBlock::addWwn(std::uint16_t type, const WWN& value)
{
    std::vector<std::uint8_t> bytes;
    wire::appendWwn(bytes, value);
    entries.push_back({type, std::move(bytes)});
}

void AttributeBlock::addBytes(std::uint16_t type, std::span<const std::uint8_t> value)
{
    entries.push_back({type, paddedValue(value.first(std::min(value.size(), kMaxValueSize)))});
}

std::vector<std::uint8_t> hbaIdentifierRequest(const WWN& hbaId)
{
    std::vector<std::uint8_t> payload;
    wire::appendWwn(payload, hbaId);
    return payload;
}

std::vector<std::uint8_t> portNameRequest(const WWN& portName)
{
    return hbaIdentifierRequest(portName);
}

std::optional<std::vector<WWN>> parseGrhl(std::span<const std::uint8_t> payload)
{
    std::optional<NameList> list = parseNameList(payload);
    if (!list)
        return std::nullopt;
    return std::move(list->names);
}

std::optional<std::vector<WWN>> parseGrpl(std::span<const std::uint8_t> payload)
{
    return parseGrhl(payload);
}

GhatLayout ghatLayoutOf(std::span<const std::uint8_t> payload, const WWN& asked)
{
    // A port count never passes 65,536, so its first byte is zero; a WWN's first byte holds its
    // NAA, never zero: the two layouts cannot be taken for each other.
    const bool named = payload.size() >= kNameSize && std::equal(asked.wwn, asked.wwn + kNameSize, payload.begin());
    return named ? GhatLayout::WithIdentifier : GhatLayout::WithoutIdentifier;
}

std::optional<HbaAttributes> parseGhat(std::span<const std::uint8_t> payload, const WWN& asked)
{
    const std::size_t listAt = ghatLayoutOf(payload, asked) == GhatLayout::WithIdentifier ? kNameSize : 0;
    HbaAttributes hba;
    hba.hbaId = asked;
    std::optional<NameList> ports = parseNameList(payload.subspan(listAt));
    if (!ports)
        return std::nullopt;
    hba.ports = std::move(ports->names);
    std::size_t consumed = 0;
    std::optional<AttributeBlock> attributes = parseAttributeBlock(payload.subspan(listAt + ports->consumed), consumed);
    if (!attributes)
        return std::nullopt;
    hba.attributes = std::move(*attributes);
    return hba;
}

std::optional<AttributeBlock> parseGpat(std::span<const std::uint8_t> payload)
{
    std::size_t consumed = 0;
    return parseAttributeBlock(payload, consumed);
}

std::optional<AttributeBlock> parseAttributeBlock(std::span<const std::uint8_t> bytes, std::size_t& consumed)
{
    if (bytes.size() < kCountSize)
        return std::nullopt;
    const std::size_t count = wire::be32(bytes, 0);
    // Every entry takes at least its header, so a count the bytes cannot hold is refused before
    // anything is allocated for it.
    if (count > wire::kMaxEntries || count > (bytes.size() - kCountSize) / kEntryHeaderSize)
        return std::nullopt;
    AttributeBlock block;
    block.entries.reserve(count);
    std::size_t at = kCountSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes.size() - at < kEntryHeaderSize)
            return std::nullopt;
        const std::uint16_t type = wire::be16(bytes, at);
        const std::size_t length = wire::be16(bytes, at + 2);
        if (length < kEntryHeaderSize || length % 4 != 0 || length > bytes.size() - at)
            return std::nullopt;
        const std::span<const std::uint8_t> value = bytes.subspan(at + kEntryHeaderSize, length - kEntryHeaderSize);
        block.entries.push_back({type, std::vector<std::uint8_t>(value.begin(), value.end())});
        at += length;
    }
    consumed = at;
    return block;
}

std::optional<WWN> parseWwnRequest(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kNameSize)
        return std::nullopt;
    return wire::wwnAt(payload, 0);
}

std::vector<std::uint8_t> encodeGrhl(std::span<const WWN> hbaIds)
{
    std::vector<std::uint8_t> payload;
    appendNameList(payload, hbaIds);
    return payload;
}

std::vector<std::uint8_t> encodeGrpl(std::span<const WWN> portNames)
{
    return encodeGrhl(portNames);
}

std::vector<std::uint8_t> encodeGhat(const HbaAttributes& hba, GhatLayout layout)
{
    std::vector<std::uint8_t> payload;
    if (layout == GhatLayout::WithIdentifier)
        wire::appendWwn(payload, hba.hbaId);
    appendNameList(payload, hba.ports);
    const std::vector<std::uint8_t> block = encodeAttributeBlock(hba.attributes);
    payload.insert(payload.end(), block.begin(), block.end());
    return payload;
}

std::vector<std::uint8_t> encodeGpat(const AttributeBlock& attributes)
{
    return encodeAttributeBlock(attributes);
}

std::vector<std::uint8_t> encodeAttributeBlock(const AttributeBlock& attributes)
{
    std::vector<std::uint8_t> payload;
    wire::appendBe32(payload, static_cast<std::uint32_t>(attributes.entries.size()));
    for (const Attribute& entry : attributes.entries) {
        // An entry built by hand may lack its padding or be longer than a length can say; the
        // length must stay a multiple of 4 and true.
        const std::span<const std::uint8_t> whole(entry.value);
        const std::vector<std::uint8_t> value = paddedValue(whole.first(std::min(whole.size(), kMaxEncodableValue)));
        wire::appendBe16(payload, entry.type);
        wire::appendBe16(payload, static_cast<std::uint16_t>(kEntryHeaderSize + value.size()));
        payload.insert(payload.end(), value.begin(), value.end());
    }
    return payload;
}

}  // namespace kavo::fcgs::fdmi
