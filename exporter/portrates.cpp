#include "exporter/portrates.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr std::uint64_t kNotKept = ~std::uint64_t{0};
constexpr std::size_t kTxFrames = 0x5, kRxFrames = 0x6, kTxKb = 0x9, kRxKb = 0xA;
// Error Frames, Dumped Frames, Link Failures, Loss of Sync, Loss of Signal, Prim Seq Prot Errs,
// Invalid Tx Words, Invalid CRCs.
constexpr std::size_t kErrorCounters[] = {0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x13, 0x14};

const char* const kNames[] = {
    "secondsSinceLastReset", "exCountOrig", "exCountResp", "txSequences", "rxSequences", "txFrames",
    "rxFrames", "txWords", "rxWords", "txKbCount", "rxKbCount", "lipCount", "nosCount", "errorFrames",
    "dumpedFrames", "linkFailures", "lossOfSync", "lossOfSignal", "primSeqProtErrs", "invalidTxWords",
    "invalidCrcs",
};

std::optional<double> PerSecond(const std::optional<std::uint64_t>& change, double seconds, double scale)
{
    if (!change || seconds <= 0)
        return std::nullopt;
    return static_cast<double>(*change) * scale / seconds;
}

QByteArray Column(const std::optional<double>& value, int width, int decimals)
{
    const QByteArray text = value ? QByteArray::number(*value, 'f', decimals) : QByteArray("-");
    return text.rightJustified(width);
}

QByteArray Column(const std::optional<std::uint64_t>& value, int width)
{
    const QByteArray text = value ? QByteArray::number(static_cast<qulonglong>(*value)) : QByteArray("-");
    return text.rightJustified(width);
}

QJsonValue JsonNumber(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

PortChange ChangeBetween(const PortReading& before, const PortReading& after)
{
    PortChange change;
    change.seconds = after.atSeconds - before.atSeconds;
    for (std::size_t i = 0; i < change.changes.size(); ++i) {
        const std::uint64_t a = before.counters[i], b = after.counters[i];
        if (a == kNotKept || b == kNotKept)
            continue;
        // A counter that went back was reset: the interval's changes are not known.
        if (b < a) {
            change.reset = true;
            break;
        }
        change.changes[i] = b - a;
    }
    if (change.reset) {
        change.changes = {};
        return change;
    }
    change.txFramesPerSecond = PerSecond(change.changes[kTxFrames], change.seconds, 1);
    change.rxFramesPerSecond = PerSecond(change.changes[kRxFrames], change.seconds, 1);
    change.txMegabytesPerSecond = PerSecond(change.changes[kTxKb], change.seconds, 1024.0 / 1e6);
    change.rxMegabytesPerSecond = PerSecond(change.changes[kRxKb], change.seconds, 1024.0 / 1e6);
    for (const std::size_t i : kErrorCounters) {
        if (change.changes[i])
            change.errors = change.errors.value_or(0) + *change.changes[i];
    }
    return change;
}

QByteArray StatsTextHeader()
{
    return "TIME        TX FRAMES/S  RX FRAMES/S    TX MB/S    RX MB/S   ERRORS  LINK FAIL   BAD CRC\n";
}

QByteArray StatsTextLine(const QDateTime& at, const PortChange& change)
{
    QByteArray line = at.toString(QStringLiteral("HH:mm:ss")).toLatin1().leftJustified(8);
    if (change.reset)
        return line + "    counters reset: no change this interval\n";
    line += Column(change.txFramesPerSecond, 15, 1) + Column(change.rxFramesPerSecond, 13, 1);
    line += Column(change.txMegabytesPerSecond, 11, 3) + Column(change.rxMegabytesPerSecond, 11, 3);
    line += Column(change.errors, 9) + Column(change.changes[0xF], 11) + Column(change.changes[0x14], 10);
    return line + '\n';
}

QByteArray StatsJsonLine(const QDateTime& at, const PortChange& change)
{
    QJsonObject changes;
    for (std::size_t i = 0; i < change.changes.size(); ++i) {
        changes.insert(QLatin1String(kNames[i]), change.changes[i] ? QJsonValue(static_cast<qint64>(*change.changes[i]))
                                                                   : QJsonValue(QJsonValue::Null));
    }
    const QJsonObject line{
        {QStringLiteral("time"), at.toString(Qt::ISODateWithMs)},
        {QStringLiteral("seconds"), change.seconds},
        {QStringLiteral("reset"), change.reset},
        {QStringLiteral("changes"), changes},
        {QStringLiteral("txFramesPerSecond"), JsonNumber(change.txFramesPerSecond)},
        {QStringLiteral("rxFramesPerSecond"), JsonNumber(change.rxFramesPerSecond)},
        {QStringLiteral("txMegabytesPerSecond"), JsonNumber(change.txMegabytesPerSecond)},
        {QStringLiteral("rxMegabytesPerSecond"), JsonNumber(change.rxMegabytesPerSecond)},
        {QStringLiteral("errors"), change.errors ? QJsonValue(static_cast<qint64>(*change.errors)) : QJsonValue(QJsonValue::Null)},
    };
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}
