#include "firmwareimage.h"

#include "kavobytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavo::fw {

namespace {

void putText(std::vector<std::uint8_t>& out, std::size_t offset, std::size_t field, const std::string& text)
{
    const std::size_t length = std::min(text.size(), field - 1);
    std::memcpy(&out[offset], text.data(), length);
}

// A NUL-terminated, non-empty text inside its field; none otherwise.
bool readText(std::span<const std::uint8_t> field, std::string& text)
{
    const auto nul = std::find(field.begin(), field.end(), 0);
    if (nul == field.end() || nul == field.begin())
        return false;
    text.assign(field.begin(), nul);
    return true;
}

bool parseHeader(std::span<const std::uint8_t> file, ImageHeader& header)
{
    if (!std::equal(kMagic.begin(), kMagic.end(), file.begin()))
        return false;
    if (loadLe<std::uint16_t>(&file[kOffsetFormatVersion]) != kFormatVersion
        || loadLe<std::uint16_t>(&file[kOffsetHeaderSize]) != kHeaderSize)
        return false;
    header.loadBase = loadLe<std::uint32_t>(&file[kOffsetLoadBase]);
    header.payloadLength = loadLe<std::uint32_t>(&file[kOffsetPayloadLength]);
    header.payloadCrc = loadLe<std::uint32_t>(&file[kOffsetPayloadCrc]);
    if (!readText(file.subspan(kOffsetVersion, kVersionFieldSize), header.version))
        return false;
    const auto modelCount = loadLe<std::uint32_t>(&file[kOffsetModelCount]);
    if (modelCount == 0 || modelCount > kMaxModels)
        return false;
    header.models.resize(modelCount);
    for (std::size_t i = 0; i < modelCount; ++i) {
        if (!readText(file.subspan(kOffsetModels + i * kModelFieldSize, kModelFieldSize), header.models[i]))
            return false;
    }
    return true;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool isValidLoadBase(std::uint32_t base, std::uint32_t payloadLength)
{
    if (base % kBaseAlignment != 0 || base < kFlashStart || base >= kFlashEnd)
        return false;
    return payloadLength <= kFlashEnd - base;
}

std::vector<std::uint8_t> buildImage(const std::string& version, const std::vector<std::string>& models,
                                     std::uint32_t loadBase, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> image(kHeaderSize, 0);
    std::copy(kMagic.begin(), kMagic.end(), image.begin());
    storeLe(&image[kOffsetFormatVersion], kFormatVersion);
    storeLe(&image[kOffsetHeaderSize], static_cast<std::uint16_t>(kHeaderSize));
    storeLe(&image[kOffsetLoadBase], loadBase);
    storeLe(&image[kOffsetPayloadLength], static_cast<std::uint32_t>(payload.size()));
    storeLe(&image[kOffsetPayloadCrc], crc32(payload));
    putText(image, kOffsetVersion, kVersionFieldSize, version);
    const std::size_t modelCount = std::min(models.size(), kMaxModels);
    storeLe(&image[kOffsetModelCount], static_cast<std::uint32_t>(modelCount));
    for (std::size_t i = 0; i < modelCount; ++i)
        putText(image, kOffsetModels + i * kModelFieldSize, kModelFieldSize, models[i]);
    image.insert(image.end(), payload.begin(), payload.end());
    return image;
}

ImageCheck checkImage(std::span<const std::uint8_t> file)
{
    ImageCheck check;
    if (file.size() > kMaxImageSize)
        check.status = KAVO_ERR_IMAGE_TOO_LONG;
    else if (file.size() < kHeaderSize)
        check.status = KAVO_ERR_IMAGE_TOO_SHORT;
    else if (!parseHeader(file, check.header))
        check.status = KAVO_ERR_IMAGE_INCOMPATIBLE;
    else if (kHeaderSize + check.header.payloadLength > file.size())
        check.status = KAVO_ERR_IMAGE_TOO_SHORT;
    else if (kHeaderSize + check.header.payloadLength < file.size())
        check.status = KAVO_ERR_IMAGE_TOO_LONG;
    else if (!isValidLoadBase(check.header.loadBase, check.header.payloadLength))
        check.status = KAVO_ERR_INVALID_BASE_ADDRESS;
    else if (crc32(file.subspan(kHeaderSize)) != check.header.payloadCrc)
        check.status = KAVO_ERR_BAD_CHECKSUM;
    return check;
}

KAVO_STATUS checkModel(const ImageHeader& header, const std::string& adapterModel)
{
    const bool fits = std::find(header.models.begin(), header.models.end(), adapterModel) != header.models.end();
    return fits ? KAVO_OK : KAVO_ERR_IMAGE_INCOMPATIBLE;
}

FileContents readFile(const char* path, std::size_t limit)
{
    FileContents contents;
    RegularFile file(path);
    if (file.outcome() == RegularFile::Outcome::CannotOpen) {
        contents.status = KAVO_ERR_OPENING_FILE;
        return contents;
    }
    // A directory, FIFO or device is no image, and reading one may never end.
    if (file.outcome() == RegularFile::Outcome::NotRegular) {
        contents.status = KAVO_ERR_READING_FILE;
        return contents;
    }
    contents.identity = file.identity();
    const std::size_t wanted = limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : limit;
    if (!file.appendAtMost(contents.bytes, wanted)) {
        contents.status = KAVO_ERR_READING_FILE;
        contents.bytes.clear();
        return contents;
    }
    contents.totalSize = std::max<std::uint64_t>(file.size(), contents.bytes.size());
    return contents;
}

}  // namespace kavo::fw
