#include "firmware/downloadprogress.h"

#include <QDir>
#include <QFile>

std::int64_t EstimateDownloadMs(std::int64_t sizeBytes)
{
    if (sizeBytes <= 0)
        return 0;
    // 1000 / 16,000 is exactly 1/16: no product that could overflow for any size.
    static_assert(kAssumedDownloadBytesPerSecond == 16 * 1000);
    return sizeBytes / 16;
}

int DownloadProgressPosition(std::int64_t elapsedMs, std::int64_t estimateMs)
{
    if (elapsedMs < 0)
        elapsedMs = 0;
    if (elapsedMs >= estimateMs)
        return 99;
    __extension__ using Int128 = __int128;
    return static_cast<int>(Int128{elapsedMs} * 100 / estimateMs);
}

QString FirmwareDirectoryOf(const QString& path)
{
    const QString native = QDir::fromNativeSeparators(path);
    const qsizetype separator = native.lastIndexOf(QLatin1Char('/'));
    return separator < 0 ? QString() : path.left(separator);
}

bool FirmwarePathFits(const QString& path)
{
    return QFile::encodeName(path).size() <= kMaxFirmwarePathBytes;
}
