// The toolbar's resources as stored: the word list (version, image width and height, item count,
// one command id per item, 0 for a separator; 16-bit little-endian) and a device-independent
// bitmap strip whose colour table is mapped onto the desktop's button colours.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct ToolBarResource
{
    std::uint16_t version = 0;
    std::uint16_t imageWidth = 0;
    std::uint16_t imageHeight = 0;
    std::vector<std::uint16_t> commands;  // 0: separator
};

// Nothing when the words are fewer than their count asks for.
std::optional<ToolBarResource> ParseToolBarResource(const QByteArray& words);

// The desktop colours, 0xRRGGBB, in the order of the mapping: button text, shadow, face, highlight.
using ButtonColours = std::array<std::uint32_t, 4>;

// A copy of the bitmap file (BMP) whose colour-table entries that are black, dark grey, light grey
// or white become the matching button colour. Empty when the file is not a bitmap it can map.
QByteArray MapToolBarColours(const QByteArray& bitmapFile, const ButtonColours& colours);
