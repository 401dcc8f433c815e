// The arithmetic of a firmware download as the Firmware page shows it: an estimate from the
// image size alone, the bar position from the time elapsed, and the folder remembered for the
// next file dialog.
#pragma once

#include <QString>

#include <cstdint>

// The library gives no progress; the page assumes this rate.
inline constexpr std::int64_t kAssumedDownloadBytesPerSecond = 16000;
// The longest image path the adapter element and the job hold, in bytes of the local encoding.
inline constexpr int kMaxFirmwarePathBytes = 255;

// Size x 1000 / 16,000 in milliseconds, truncated; 0 for an unknown (negative) or empty size.
std::int64_t EstimateDownloadMs(std::int64_t sizeBytes);
// Elapsed x 100 / estimate while that is below the estimate, otherwise 99: the bar reaches 100
// only when the library has returned.
int DownloadProgressPosition(std::int64_t elapsedMs, std::int64_t estimateMs);
// The folder part of a chosen path, without a trailing separator; empty when it has none.
QString FirmwareDirectoryOf(const QString& path);
// Whether the path fits the 255 bytes the element and the job keep.
bool FirmwarePathFits(const QString& path);
