// velmora-cli list: one discovery pass, then one line per adapter (host, port WWN, model,
// firmware, state, speed), or the adapters as JSON.
#pragma once

#include "clioptions.h"

int RunListCommand(const CliOptions& options);
