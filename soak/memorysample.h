// The process's resident memory as Linux reports it, for watching growth over a long run, and the
// C library's heap figures beside it: resident memory that grows while the heap in use does not is
// memory the allocator keeps, not memory the program holds.
#pragma once

#include <cstdint>

struct MemorySample
{
    std::int64_t currentKb = -1;    // VmRSS; -1 when /proc cannot be read
    std::int64_t peakKb = -1;       // VmHWM
    std::int64_t heapInUseKb = -1;  // allocated and not freed (glibc); -1 elsewhere
    std::int64_t heapHeldKb = -1;   // taken from the system by the allocator (glibc); -1 elsewhere
    std::int64_t threads = -1;
};

MemorySample SampleMemory();
