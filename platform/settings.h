// The program's settings key: one QSettings store for the organisation "Ostrel", in the user's
// configuration directory with the system-wide file (written at installation) as its fallback.
// Nothing is cached: each user opens the key, reads or writes, and lets it go.
#pragma once

#include <QSettings>

#include <memory>

namespace platform {

inline constexpr const char* kSettingsOrganization = "Ostrel";

std::unique_ptr<QSettings> OpenSettingsKey();

}  // namespace platform
