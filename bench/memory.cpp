/*
 * Reads this process's memory figures from Linux's /proc files and restarts the peak there.
 */
#include "memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace bench {

namespace {

double StatusFieldMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        // Words are compared whole, so the field has to carry its colon, as in "VmRSS:"; a value
        // of 2048 kB gives 2.0.
        if (key == field) {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

}  // namespace

double ResidentMb()
{
    return StatusFieldMb("VmRSS:");
}

double PeakResidentMb()
{
    return StatusFieldMb("VmHWM:");
}

bool RestartPeak()
{
    // Comes first because the peak restarts from the current size, which should no longer include
    // freed pages.
    malloc_trim(0);
    // "5" resets the high-water mark of the resident set (Linux 4.0 and later).
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

}  // namespace bench
