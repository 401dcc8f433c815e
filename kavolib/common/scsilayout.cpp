#include "scsilayout.h"

#include "kavoapi.h"
#include "kavobytes.h"

#include <algorithm>

namespace kavo {

namespace {

constexpr std::uint8_t kFlatAddressing = 0x40;
constexpr std::uint8_t kAddressMethodMask = 0xC0;
constexpr std::uint16_t kFirstFlatLun = 256;
constexpr std::uint16_t kLunLimit = 16384;  // flat addressing holds 14 bits

void putPadded(std::vector<std::uint8_t>& out, std::size_t offset, std::size_t width, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    for (std::size_t i = 0; i < width; ++i)
        out[offset + i] = i < static_cast<std::size_t>(latin.size()) ? static_cast<std::uint8_t>(latin[static_cast<qsizetype>(i)]) : ' ';
}

}  // namespace

std::uint64_t fcpLunFromNumber(std::uint16_t lun)
{
    if (lun < kFirstFlatLun)
        return static_cast<std::uint64_t>(lun) << 8;
    const auto byte0 = static_cast<std::uint64_t>(kFlatAddressing | ((lun >> 8) & 0x3F));
    const auto byte1 = static_cast<std::uint64_t>(lun & 0xFF);
    return byte0 | (byte1 << 8);
}

std::optional<std::uint16_t> lunNumberFromFcpLun(std::uint64_t fcpLun)
{
    if ((fcpLun >> 16) != 0)
        return std::nullopt;  // second to fourth levels are not used
    const auto byte0 = static_cast<std::uint8_t>(fcpLun & 0xFF);
    const auto byte1 = static_cast<std::uint8_t>(fcpLun >> 8);
    if (byte0 == 0)
        return byte1;
    if ((byte0 & kAddressMethodMask) == kFlatAddressing) {
        const auto lun = static_cast<std::uint16_t>(((byte0 & 0x3F) << 8) | byte1);
        if (lun < kLunLimit)
            return lun;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> inquiryData(const QString& vendor, const QString& product, const QString& revision)
{
    std::vector<std::uint8_t> data(KAVO_INQUIRY_SIZE, 0);
    data[0] = 0x00;  // peripheral qualifier 0, direct-access block device
    data[2] = 0x05;  // SPC-3
    data[3] = 0x02;  // response data format
    data[4] = KAVO_INQUIRY_SIZE - 5;
    putPadded(data, KAVO_INQUIRY_VENDOR_OFFSET, 8, vendor);
    putPadded(data, KAVO_INQUIRY_PRODUCT_OFFSET, 16, product);
    putPadded(data, KAVO_INQUIRY_REVISION_OFFSET, 4, revision);
    return data;
}

std::vector<std::uint8_t> readCapacityData(std::uint64_t blocks, std::uint32_t blockLength)
{
    std::vector<std::uint8_t> data(KAVO_READCAP_SIZE, 0);
    const std::uint32_t blocks32 = blocks >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(blocks);
    storeLe(&data[KAVO_READCAP_BLOCKS_OFFSET], blocks32);
    storeLe(&data[KAVO_READCAP_BLOCK_LENGTH_OFFSET], blockLength);
    storeLe(&data[KAVO_READCAP_BLOCKS64_OFFSET], blocks);
    return data;
}

std::vector<std::uint8_t> reportLunsData(std::span<const std::uint16_t> luns)
{
    std::vector<std::uint8_t> data(KAVO_REPORTLUNS_HEADER_SIZE + KAVO_REPORTLUNS_ENTRY_SIZE * luns.size(), 0);
    storeLe(data.data(), static_cast<std::uint32_t>(KAVO_REPORTLUNS_ENTRY_SIZE * luns.size()));
    std::size_t at = KAVO_REPORTLUNS_HEADER_SIZE;
    for (const std::uint16_t lun : luns) {
        const std::uint64_t scsiForm = fcpLunFromNumber(lun);
        storeLe(&data[at], static_cast<std::uint16_t>(scsiForm));
        storeLe(&data[at + KAVO_REPORTLUNS_NUMBER_OFFSET], static_cast<std::int16_t>(lun));
        at += KAVO_REPORTLUNS_ENTRY_SIZE;
    }
    return data;
}

std::vector<std::uint8_t> lunNotSupportedSense()
{
    std::vector<std::uint8_t> sense(18, 0);
    sense[0] = 0x70;   // current error, fixed format
    sense[2] = 0x05;   // ILLEGAL REQUEST
    sense[7] = 10;     // additional sense length
    sense[12] = 0x25;  // LOGICAL UNIT NOT SUPPORTED
    sense[13] = 0x00;
    return sense;
}

std::size_t copyTruncated(std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
{
    const std::size_t count = std::min(data.size(), out.size());
    std::copy_n(data.begin(), count, out.begin());
    return count;
}

}  // namespace kavo
