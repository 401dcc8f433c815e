// The process's resident memory as Linux reports it, for watching growth over a long run.
#pragma once

#include <cstdint>

struct MemorySample
{
    std::int64_t currentKb = -1;  // VmRSS; -1 when /proc cannot be read
    std::int64_t peakKb = -1;     // VmHWM
};

MemorySample SampleMemory();
