// A WWN as a 64-bit number and back, the first byte most significant: keys for maps and sets.
#pragma once

#include "kavotypes.h"

#include <cstdint>

namespace kavo {

WWN wwnFromU64(std::uint64_t value);
std::uint64_t wwnToU64(const WWN& wwn);

}  // namespace kavo
