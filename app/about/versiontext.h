// The version as the About box shows it: "P1.P2", then, for a P3 other than 0, the letter 96 + P3
// and P4 ("1.0a8" for 1.0.1.8, "2.1" for 2.1.0.0).
#pragma once

#include "platform/productversion.h"

#include <QString>

QString AboutVersionText(const platform::ProductVersion& version);
