// The firmware image format (docs/firmware-image.md): a 256-byte header, then the payload.
// Plain C++ without Qt, so the image generator tool can share it.
#pragma once

#include "kavoapi.h"
#include "regularfile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavo::fw {

inline constexpr std::array<std::uint8_t, 8> kMagic{'K', 'A', 'V', 'O', 'F', 'W', 'I', 'M'};
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::size_t kVersionFieldSize = 32;  // text of at most 31 bytes and its NUL
inline constexpr std::size_t kModelFieldSize = 16;    // text of at most 15 bytes and its NUL
inline constexpr std::size_t kMaxModels = 8;
// The adapter's flash window: an image loads at a 4 KiB boundary and must end inside it.
inline constexpr std::uint32_t kFlashStart = 0x00100000;
inline constexpr std::uint32_t kFlashEnd = 0x01000000;
inline constexpr std::uint32_t kBaseAlignment = 0x1000;
inline constexpr std::size_t kMaxImageSize = 4 * 1024 * 1024;

// Header field offsets.
inline constexpr std::size_t kOffsetMagic = 0;
inline constexpr std::size_t kOffsetFormatVersion = 8;
inline constexpr std::size_t kOffsetHeaderSize = 10;
inline constexpr std::size_t kOffsetLoadBase = 12;
inline constexpr std::size_t kOffsetPayloadLength = 16;
inline constexpr std::size_t kOffsetPayloadCrc = 20;
inline constexpr std::size_t kOffsetVersion = 24;
inline constexpr std::size_t kOffsetModelCount = 56;
inline constexpr std::size_t kOffsetModels = 60;

struct ImageHeader
{
    std::string version;
    std::vector<std::string> models;
    std::uint32_t loadBase = kFlashStart;
    std::uint32_t payloadLength = 0;
    std::uint32_t payloadCrc = 0;
};

// CRC-32 as in IEEE 802.3 (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::uint8_t> data);

bool isValidLoadBase(std::uint32_t base, std::uint32_t payloadLength);

// Header and payload; length and CRC are taken from the payload. Texts are cut to their fields.
std::vector<std::uint8_t> buildImage(const std::string& version, const std::vector<std::string>& models,
                                     std::uint32_t loadBase, std::span<const std::uint8_t> payload);

struct ImageCheck
{
    KAVO_STATUS status = KAVO_OK;
    ImageHeader header;
};

// Every check that needs no adapter: sizes, header, load base, checksum.
ImageCheck checkImage(std::span<const std::uint8_t> file);
// KAVO_ERR_IMAGE_INCOMPATIBLE unless one of the image's models equals the adapter's.
KAVO_STATUS checkModel(const ImageHeader& header, const std::string& adapterModel);

struct FileContents
{
    KAVO_STATUS status = KAVO_OK;     // KAVO_ERR_OPENING_FILE, KAVO_ERR_READING_FILE or 0
    std::vector<std::uint8_t> bytes;  // at most limit + 1 bytes
    std::uint64_t totalSize = 0;      // what the file holds, even where that is more than was read
    FileIdentity identity;            // set when the file could be opened
};

// Reads the start of a file, at most limit + 1 bytes (enough to tell an oversized file). What is
// not a regular file (a directory, FIFO or device) is refused with KAVO_ERR_READING_FILE without
// being opened; a file that cannot be looked at or opened gives KAVO_ERR_OPENING_FILE.
FileContents readFile(const char* path, std::size_t limit);

}  // namespace kavo::fw
