// velmora-cli metrics: one discovery pass, then the SAN's metrics in Prometheus' text format, on
// standard output or written atomically to a file (for node_exporter's textfile collector).
#pragma once

#include "clioptions.h"

int RunMetricsCommand(const CliOptions& options);
