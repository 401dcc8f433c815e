#include "app/framesettings.h"

#include "platform/settings.h"

#include <QtEndian>

namespace framesettings {
namespace {

const QString kWindowPlacement = QStringLiteral("WindowPlacement");
const QString kTreePaneWidth = QStringLiteral("TreePaneWidth");
const QString kVelmoraDir = QStringLiteral("VelmoraDir");

}  // namespace

std::optional<WindowPlacement> ReadWindowPlacement()
{
    return DecodeWindowPlacement(platform::OpenSettingsKey()->value(kWindowPlacement).toByteArray());
}

std::uint32_t ReadTreePaneWidth(std::uint32_t fallback, std::uint32_t narrowest)
{
    return TreePaneWidthFrom(platform::OpenSettingsKey()->value(kTreePaneWidth).toByteArray(), fallback, narrowest);
}

std::uint32_t TreePaneWidthFrom(const QByteArray& value, std::uint32_t fallback, std::uint32_t narrowest)
{
    if (value.size() != 4)
        return fallback;
    const auto width = qFromLittleEndian<std::uint32_t>(value.constData());
    return width < narrowest ? fallback : width;
}

void WriteFrameLayout(const WindowPlacement& placement, std::uint32_t treePaneWidth)
{
    QByteArray width(4, '\0');
    qToLittleEndian<std::uint32_t>(treePaneWidth, width.data());
    const auto key = platform::OpenSettingsKey();
    key->setValue(kWindowPlacement, EncodeWindowPlacement(placement));
    key->setValue(kTreePaneWidth, width);
}

std::optional<QString> ReadVelmoraDir()
{
    return VelmoraDirFrom(platform::OpenSettingsKey()->value(kVelmoraDir).toString());
}

std::optional<QString> VelmoraDirFrom(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

}  // namespace framesettings
