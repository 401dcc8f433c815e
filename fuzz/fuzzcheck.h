// A promise of the parser under test: when it does not hold, the input is a finding. The line
// says which promise, so a crash report names it without a debugger.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Promise(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}
