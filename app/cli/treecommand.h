// velmora-cli tree: one discovery pass, then the element tree as text or JSON.
#pragma once

#include "clioptions.h"

int RunTreeCommand(const CliOptions& options);
