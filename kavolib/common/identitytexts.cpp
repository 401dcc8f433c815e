#include "identitytexts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kavo {

bool isMeaningfulText(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("(null)")
           && text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) != 0;
}

std::optional<QString> modelFromSymbolicName(const QString& symbolicName)
{
    // qla2xxx: "FW:v", "DVR:v"; lpfc: "FV" and "DV" followed by the version's first digit.
    static const QRegularExpression versionTag(QStringLiteral("^(?:FW:|DVR:|FV\\d|DV\\d)"));
    const QStringList words = symbolicName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto firstTag = std::find_if(words.begin(), words.end(),
                                       [](const QString& word) { return versionTag.match(word).hasMatch(); });
    if (firstTag == words.begin() || firstTag == words.end())
        return std::nullopt;
    const QString& model = *(firstTag - 1);
    return isMeaningfulText(model) ? std::optional<QString>(model) : std::nullopt;
}

namespace {

// The rest of the first word that `tag` starts, without a full stop at its end.
std::optional<QString> taggedVersion(const QString& symbolicName, const QRegularExpression& tag)
{
    const QStringList words = symbolicName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QRegularExpressionMatch match = tag.match(word);
        if (!match.hasMatch())
            continue;
        QString version = match.captured(1);
        while (version.endsWith(QLatin1Char('.')))
            version.chop(1);
        return isMeaningfulText(version) ? std::optional<QString>(version) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> firmwareFromSymbolicName(const QString& symbolicName)
{
    static const QRegularExpression tag(QStringLiteral("^(?:FW:v?|FV(?=\\d))(.+)$"));
    return taggedVersion(symbolicName, tag);
}

std::optional<QString> driverVersionFromSymbolicName(const QString& symbolicName)
{
    static const QRegularExpression tag(QStringLiteral("^(?:DVR:v?|DV(?=\\d))(.+)$"));
    return taggedVersion(symbolicName, tag);
}

QString modelFromPciIds(std::uint32_t vendor, std::uint32_t device)
{
    return QStringLiteral("PCI %1:%2").arg(vendor, 4, 16, QLatin1Char('0')).arg(device, 4, 16, QLatin1Char('0'));
}

}  // namespace kavo
