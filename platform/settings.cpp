#include "platform/settings.h"

namespace platform {

std::unique_ptr<QSettings> OpenSettingsKey()
{
    return std::make_unique<QSettings>(QString::fromLatin1(kSettingsOrganization));
}

}  // namespace platform
