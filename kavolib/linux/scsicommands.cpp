#include "scsicommands.h"

#include "kavobytes.h"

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
    storeBe(&cdb[10], allocationLength);
    return cdb;
}

std::array<std::uint8_t, 12> reportLunsCdb(std::uint32_t allocationLength)
{
    std::array<std::uint8_t, 12> cdb{};
    cdb[0] = kReportLuns;
    storeBe(&cdb[6], allocationLength);
    return cdb;
}

std::optional<Capacity> parseReadCapacity10(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return std::nullopt;
    return Capacity{loadBe<std::uint32_t>(&data[0]), loadBe<std::uint32_t>(&data[4])};
}

std::optional<Capacity> parseReadCapacity16(std::span<const std::uint8_t> data)
{
    if (data.size() < 12)
        return std::nullopt;
    return Capacity{loadBe<std::uint64_t>(&data[0]), loadBe<std::uint32_t>(&data[8])};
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
    list.listBytes = loadBe<std::uint32_t>(&data[0]);
    const std::size_t present = std::min<std::size_t>(list.listBytes, data.size() - kLunListHeader) / kLunEntry;
    list.luns.reserve(present);
    for (std::size_t i = 0; i < present; ++i)
        list.luns.push_back(fcpLunFromScsiBytes(data.subspan(kLunListHeader + i * kLunEntry).first<8>()));
    return list;
}

std::uint64_t fcpLunFromScsiBytes(std::span<const std::uint8_t, 8> bytes)
{
    return loadLe<std::uint64_t>(bytes.data());
}

std::uint64_t fcpLunFromKernelLun(std::uint64_t kernelLun)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t level = 0; level < 4; ++level) {
        storeBe(&bytes[2 * level], static_cast<std::uint16_t>(kernelLun >> (16 * level)));
    }
    return fcpLunFromScsiBytes(bytes);
}

}  // namespace kavo::linux_fc
