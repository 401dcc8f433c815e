// The name of this computer, as the tree shows it for the local host.
#pragma once

#include <QString>

namespace platform {

inline constexpr const char* kUnnamedHost = "UNNAMED HOST";

// The host name the system reports, or "UNNAMED HOST" when it reports none.
QString computerName();
// The rule behind computerName(), for a name as the system reported it.
QString computerNameFrom(const QString& reported);

}  // namespace platform
