// The product version, four 16-bit parts taken from the build's project version.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace platform {

using ProductVersion = std::array<std::uint16_t, 4>;

ProductVersion productVersion();
// "P1.P2.P3.P4"
QString productVersionText();

}  // namespace platform
