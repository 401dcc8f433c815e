/*
 * Keeps one atomic countdown per resource, which failNext sets and consume lowers by one for each
 * failure it grants.
 */
#include "platform/faults.h"

#include <atomic>

namespace platform::faults {
namespace {
std::atomic<int> g_pending[2];

std::atomic<int>& pending(Resource resource)
{
    return g_pending[resource == Resource::Event ? 0 : 1];
}
}  // namespace

void failNext(Resource resource, int count)
{
    // Replaces what was pending; counts do not add up.
    pending(resource).store(count);
}

void clearAll()
{
    for (auto& count : g_pending)
        count.store(0);
}

bool consume(Resource resource)
{
    auto& count = pending(resource);
    int current = count.load();
    while (current > 0) {
        // A failed exchange reloads current, so two threads racing for the last failure cannot
        // both get it.
        if (count.compare_exchange_weak(current, current - 1))
            return true;
    }
    return false;
}

}  // namespace platform::faults
