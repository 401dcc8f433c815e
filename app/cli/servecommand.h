// velmora-cli serve: answers Prometheus' scrapes from a cache that a discovery pass refreshes
// every --interval seconds; read-only, it resets nothing and downloads no firmware.
#pragma once

#include "clioptions.h"

int RunServeCommand(const CliOptions& options);
