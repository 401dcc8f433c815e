// The values the main window keeps under the settings key: its placement, the tree pane's width
// and the installation directory (written at installation). Each read opens the key, reads and
// lets it go; a value that is missing or of the wrong size gives the default.
#pragma once

#include "app/windowplacement.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace framesettings {

inline constexpr std::uint32_t kDefaultTreePaneWidth = 280;

std::optional<WindowPlacement> ReadWindowPlacement();
// The tree pane's width in pixels, or `fallback` when none is stored or the stored one is below
// `narrowest` (a pane too narrow to use).
std::uint32_t ReadTreePaneWidth(std::uint32_t fallback = kDefaultTreePaneWidth, std::uint32_t narrowest = 0);
void WriteFrameLayout(const WindowPlacement& placement, std::uint32_t treePaneWidth);
// The installation directory, ending with a separator; nothing when the value is missing or empty.
std::optional<QString> ReadVelmoraDir();

// What the reads above make of a stored value.
std::uint32_t TreePaneWidthFrom(const QByteArray& value, std::uint32_t fallback = kDefaultTreePaneWidth,
                                std::uint32_t narrowest = 0);
std::optional<QString> VelmoraDirFrom(const QString& value);

}  // namespace framesettings
