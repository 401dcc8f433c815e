#include "memorysample.h"

#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void SampleHeap(MemorySample& sample)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizer builds allocate outside glibc's heap, so its figures would mean nothing there.
    const struct mallinfo2 info = mallinfo2();
    sample.heapInUseKb = static_cast<std::int64_t>((info.uordblks + info.hblkhd) / 1024);
    sample.heapHeldKb = static_cast<std::int64_t>((info.arena + info.hblkhd) / 1024);
#else
    (void)sample;
#endif
}

}  // namespace

MemorySample SampleMemory()
{
    MemorySample sample;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> sample.currentKb;
        else if (key == "VmHWM:")
            status >> sample.peakKb;
        else if (key == "Threads:")
            status >> sample.threads;
        status.ignore(1 << 12, '\n');
    }
    SampleHeap(sample);
    return sample;
}
