#include "app/toolbarresource.h"

#include "kavobytes.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kMinInfoHeaderSize = 40;

// The four table colours the mapping replaces, 0xRRGGBB, in mapping order.
constexpr std::array<std::uint32_t, 4> kMappedColours = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};

// Little-endian, as the bitmap's headers; 0 past the end (the callers have checked the sizes).
template <typename T>
T LoadLe(const QByteArray& data, int offset)
{
    if (offset < 0 || data.size() - offset < qsizetype(sizeof(T)))
        return 0;
    return kavo::loadLe<T>(reinterpret_cast<const std::uint8_t*>(data.constData() + offset));
}

std::uint16_t Word(const QByteArray& data, int offset)
{
    return LoadLe<std::uint16_t>(data, offset);
}

std::uint32_t DoubleWord(const QByteArray& data, int offset)
{
    return LoadLe<std::uint32_t>(data, offset);
}

}  // namespace

std::optional<ToolBarResource> ParseToolBarResource(const QByteArray& words)
{
    if (words.size() < 8)
        return std::nullopt;
    ToolBarResource resource;
    resource.version = Word(words, 0);
    resource.imageWidth = Word(words, 2);
    resource.imageHeight = Word(words, 4);
    const int count = Word(words, 6);
    if (words.size() < 8 + 2 * count)
        return std::nullopt;
    for (int i = 0; i < count; ++i)
        resource.commands.push_back(Word(words, 8 + 2 * i));
    return resource;
}

QByteArray MapToolBarColours(const QByteArray& bitmapFile, const ButtonColours& colours)
{
    if (bitmapFile.size() < kFileHeaderSize + kMinInfoHeaderSize || !bitmapFile.startsWith("BM"))
        return {};
    const std::uint32_t infoSize = DoubleWord(bitmapFile, kFileHeaderSize);
    const std::uint16_t bitsPerPixel = Word(bitmapFile, kFileHeaderSize + 14);
    if (infoSize < kMinInfoHeaderSize || infoSize > std::uint32_t(bitmapFile.size()))
        return {};
    // Only bitmaps of 1 to 8 bits per pixel have a colour table: 2^bits entries.
    const int entries = bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    const qsizetype tableStart = kFileHeaderSize + qsizetype(infoSize);
    if (tableStart + 4 * entries > bitmapFile.size())
        return {};

    QByteArray mapped = bitmapFile;
    auto* table = reinterpret_cast<unsigned char*>(mapped.data() + tableStart);
    for (int i = 0; i < entries; ++i) {
        unsigned char* entry = table + 4 * i;  // blue, green, red, zero
        const std::uint32_t rgb = (std::uint32_t(entry[2]) << 16) | (std::uint32_t(entry[1]) << 8) | entry[0];
        for (std::size_t row = 0; row < kMappedColours.size(); ++row) {
            if (rgb != kMappedColours[row])
                continue;
            entry[0] = static_cast<unsigned char>(colours[row] & 0xFF);
            entry[1] = static_cast<unsigned char>((colours[row] >> 8) & 0xFF);
            entry[2] = static_cast<unsigned char>((colours[row] >> 16) & 0xFF);
            break;
        }
    }
    return mapped;
}
