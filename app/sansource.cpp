#include "sansource.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// A text field may fill its room without a terminator only if the library misbehaves; never read past it.
template <std::size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

}  // namespace

QString SanSourceDocumentName(const KavoSanSource& source)
{
    const QString name = FieldText(source.name);
    switch (source.kind) {
    case KAVO_SAN_DEMO:
        return QStringLiteral("Demo SAN (simulated)");
    case KAVO_SAN_TOPOLOGY_FILE:
        return QStringLiteral("%1 (simulated)").arg(QFileInfo(name).fileName());
    case KAVO_SAN_LOCAL_ADAPTERS:
        return QStringLiteral("Adapters of %1").arg(name);
    default:
        return {};
    }
}

QString FrameTitle(const QString& documentName, const QString& programTitle)
{
    return documentName.isEmpty() ? programTitle : QStringLiteral("%1 - %2").arg(documentName, programTitle);
}

QString SanSourceNoLocalAdapters(const KavoSanSource& source)
{
    return FieldText(source.noLocalAdapters);
}

QString PassEndMessage(int adaptersFound, const QString& noLocalAdapters, const QString& ready,
                       const QString& startProblem)
{
    if (!startProblem.isEmpty())
        return startProblem;
    if (adaptersFound > 0 || noLocalAdapters.isEmpty())
        return ready;
    return QStringLiteral("No adapters: %1").arg(noLocalAdapters);
}

QString PassOverdueMessage(int overdueMs)
{
    const bool inMinutes = overdueMs >= 60000;
    const int count = std::max(1, inMinutes ? overdueMs / 60000 : overdueMs / 1000);
    const QString unit = inMinutes ? QStringLiteral("minute") : QStringLiteral("second");
    return QStringLiteral("Discovery has not ended after %1 %2%3: an adapter or the management library is not answering")
        .arg(count)
        .arg(unit, count == 1 ? QString() : QStringLiteral("s"));
}
