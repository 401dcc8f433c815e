#include "scsicommands.h"

#include <algorithm>
#include <limits>

namespace kavo::linux_fc {

namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kServiceActionIn16 = 0x9E;
constexpr std::uint8_t kReadCapacity16Action = 0x10;
constexpr std::uint8_t kReportLuns = 0xA0;
constexpr std::size_t kLunListHeader = 8;
constexpr std::size_t kLunEntry = 8;

std::uint64_t loadBe(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

void storeBe32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

std::array<std::uint8_t, 6> inquiryCdb(std::uint8_t allocationLength)
{
    return {kInquiry, 0, 0, 0, allocationLength, 0};
}

std::array<std::uint8_t, 10> readCapacity10Cdb()
{
    return {kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

std::array<std::uint8_t, 16> readCapacity16Cdb(std::uint32_t allocationLength)
{
    std::array<std::uint8_t, 16> cdb{};
    cdb[0] = kServiceActionIn16;
    cdb[1] = kReadCapacity16Action;
    storeBe32(&cdb[10], allocationLength);
    return cdb;
}

std::array<std::uint8_t, 12> reportLunsCdb(std::uint32_t allocationLength)
{
    std::array<std::uint8_t, 12> cdb{};
    cdb[0] = kReportLuns;
    storeBe32(&cdb[6], allocationLength);
    return cdb;
}

std::optional<Capacity> parseReadCapacity10(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return std::nullopt;
    return Capacity{loadBe(data.subspan(0, 4)), static_cast<std::uint32_t>(loadBe(data.subspan(4, 4)))};
}

std::optional<Capacity> parseReadCapacity16(std::span<const std::uint8_t> data)
{
    if (data.size() < 12)
        return std::nullopt;
    return Capacity{loadBe(data.subspan(0, 8)), static_cast<std::uint32_t>(loadBe(data.subspan(8, 4)))};
}

std::uint64_t blockCount(std::uint64_t lastLba)
{
    return lastLba == std::numeric_limits<std::uint64_t>::max() ? lastLba : lastLba + 1;
}

std::optional<LunList> parseReportLuns(std::span<const std::uint8_t> data)
{
    if (data.size() < kLunListHeader)
        return std::nullopt;
    LunList list;
    list.listBytes = static_cast<std::uint32_t>(loadBe(data.subspan(0, 4)));
    const std::size_t present = std::min<std::size_t>(list.listBytes, data.size() - kLunListHeader) / kLunEntry;
    list.luns.reserve(present);
    for (std::size_t i = 0; i < present; ++i)
        list.luns.push_back(fcpLunFromScsiBytes(data.subspan(kLunListHeader + i * kLunEntry).first<8>()));
    return list;
}

std::uint64_t fcpLunFromScsiBytes(std::span<const std::uint8_t, 8> bytes)
{
    std::uint64_t lun = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        lun |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return lun;
}

std::uint64_t fcpLunFromKernelLun(std::uint64_t kernelLun)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t level = 0; level < 4; ++level) {
        const auto word = static_cast<std::uint16_t>(kernelLun >> (16 * level));
        bytes[2 * level] = static_cast<std::uint8_t>(word >> 8);
        bytes[2 * level + 1] = static_cast<std::uint8_t>(word);
    }
    return fcpLunFromScsiBytes(bytes);
}

}  // namespace kavo::linux_fc
