// velmora-cli stats PORT_WWN: one adapter's counters over time, a line per interval with the
// change and the rate, as an administrator watches a link while replacing a cable.
#pragma once

#include "clioptions.h"

int RunStatsCommand(const CliOptions& options);
