#include "memorysample.h"

#include <fstream>
#include <string>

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
        status.ignore(1 << 12, '\n');
    }
    return sample;
}
