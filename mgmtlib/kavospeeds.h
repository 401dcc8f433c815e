// The rate each speed bit of the port list stands for: the one table from which the library turns
// the FC transport's speed names into bits and the program turns bits into its texts.
#pragma once

#include "kavoapi.h"

#include <cstdint>

namespace kavo {

struct SpeedRate
{
    std::uint32_t bit;
    int gigabits;
};

// Ascending by rate, so that speeds listed from a mask read from slowest to fastest.
inline constexpr SpeedRate kSpeedRates[] = {
    {KAVO_SPEED_1G, 1},   {KAVO_SPEED_2G, 2},   {KAVO_SPEED_4G, 4},     {KAVO_SPEED_8G, 8},     {KAVO_SPEED_10G, 10},
    {KAVO_SPEED_16G, 16}, {KAVO_SPEED_20G, 20}, {KAVO_SPEED_25G, 25},   {KAVO_SPEED_32G, 32},   {KAVO_SPEED_40G, 40},
    {KAVO_SPEED_50G, 50}, {KAVO_SPEED_64G, 64}, {KAVO_SPEED_100G, 100}, {KAVO_SPEED_128G, 128}, {KAVO_SPEED_256G, 256},
};

}  // namespace kavo
