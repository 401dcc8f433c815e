// Resident memory of this process, from /proc/self/status.
#pragma once

namespace bench {

// Current and peak resident set in MiB; 0 when unknown.
double ResidentMb();
double PeakResidentMb();
// Lets go of freed heap and restarts the peak from the current size, so that the bench's own
// reading of the topology file does not count; false when the system refuses.
bool RestartPeak();

}  // namespace bench
