#include "wwnnumbers.h"

namespace kavo {

WWN wwnFromU64(std::uint64_t value)
{
    WWN wwn{};
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    return wwn;
}

std::uint64_t wwnToU64(const WWN& wwn)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : wwn.wwn)
        value = (value << 8) | byte;
    return value;
}

}  // namespace kavo
