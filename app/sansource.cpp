#include "sansource.h"

#include <QFileInfo>

#include <cstring>

QString SanSourceDocumentName(const KavoSanSource& source)
{
    // The name may fill its field without a terminator only if the library misbehaves; never read past it.
    const QString name = QString::fromUtf8(source.name, static_cast<qsizetype>(strnlen(source.name, sizeof source.name)));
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
