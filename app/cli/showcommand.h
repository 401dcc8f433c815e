// velmora-cli show PORT_WWN: one discovery pass, then one adapter as its pages show it.
#pragma once

#include "clioptions.h"

int RunShowCommand(const CliOptions& options);
