#include "discovery/scsiresponses.h"

#include "kavobytes.h"

#include <algorithm>
#include <cstring>

namespace {

QString LatinField(std::span<const std::uint8_t> response, std::size_t offset, std::size_t width)
{
    if (offset >= response.size())
        return {};
    const std::size_t length = std::min(width, response.size() - offset);
    return QString::fromLatin1(reinterpret_cast<const char*>(response.data() + offset),
                               static_cast<qsizetype>(length));
}

}  // namespace

std::uint32_t MappingCount(std::span<const std::uint8_t> buffer)
{
    return buffer.size() < KAVO_FCP_MAPPING_SIZE(0) ? 0 : kavo::loadLe<std::uint32_t>(&buffer[0]);
}

std::vector<KavoFcpScsiEntry> MappingEntries(std::span<const std::uint8_t> buffer)
{
    if (buffer.size() < KAVO_FCP_MAPPING_SIZE(0))
        return {};
    const std::size_t room = (buffer.size() - KAVO_FCP_MAPPING_SIZE(0)) / sizeof(KavoFcpScsiEntry);
    const std::size_t count = std::min<std::size_t>(MappingCount(buffer), room);
    std::vector<KavoFcpScsiEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&entries[i], buffer.data() + KAVO_FCP_MAPPING_SIZE(i), sizeof(KavoFcpScsiEntry));
    return entries;
}

InquiryIds ParseInquiry(std::span<const std::uint8_t> response)
{
    return {LatinField(response, KAVO_INQUIRY_VENDOR_OFFSET, 8), LatinField(response, KAVO_INQUIRY_PRODUCT_OFFSET, 16),
            LatinField(response, KAVO_INQUIRY_REVISION_OFFSET, 4)};
}

std::optional<Capacity> ParseReadCapacity(std::span<const std::uint8_t> response)
{
    if (response.size() < KAVO_READCAP_BLOCK_LENGTH_OFFSET + 4)
        return std::nullopt;
    Capacity capacity{kavo::loadLe<std::uint32_t>(&response[KAVO_READCAP_BLOCKS_OFFSET]),
                      kavo::loadLe<std::uint32_t>(&response[KAVO_READCAP_BLOCK_LENGTH_OFFSET])};
    if (capacity.blocks == 0xFFFFFFFFu) {
        if (response.size() < KAVO_READCAP_BLOCKS64_OFFSET + 8)
            return std::nullopt;
        capacity.blocks = kavo::loadLe<std::uint64_t>(&response[KAVO_READCAP_BLOCKS64_OFFSET]);
    }
    return capacity;
}

std::optional<std::uint32_t> ReportLunsListLength(std::span<const std::uint8_t> response)
{
    if (response.size() < 4)
        return std::nullopt;
    return kavo::loadLe<std::uint32_t>(&response[0]);
}

std::vector<Bytes8> ReportLunsEntries(std::span<const std::uint8_t> response)
{
    const auto length = ReportLunsListLength(response);
    if (!length || response.size() < std::uint64_t{*length} + KAVO_REPORTLUNS_HEADER_SIZE)
        return {};
    const std::size_t count = *length / KAVO_REPORTLUNS_ENTRY_SIZE;
    std::vector<Bytes8> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = response.subspan(KAVO_REPORTLUNS_HEADER_SIZE + i * KAVO_REPORTLUNS_ENTRY_SIZE, 8);
        std::ranges::copy(entry, entries[i].begin());
    }
    return entries;
}

std::int16_t ReportedLunNumber(const Bytes8& entry)
{
    return kavo::loadLe<std::int16_t>(&entry[KAVO_REPORTLUNS_NUMBER_OFFSET]);
}

std::uint64_t ReportedFcpLun(const Bytes8& entry)
{
    return kavo::loadLe<std::uint16_t>(entry.data());
}
