// Counts calls into the management library as discovery makes them: this test defines the
// entry points below, which forward to the real library, so every call passes through here.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <utility>

struct LibraryProbe
{
    std::atomic<int> discoveredInFlight{0};
    std::atomic<int> maxDiscoveredInFlight{0};
    std::atomic<int> localInfoCalls{0};
    std::atomic<int> closeCalls{0};
    std::mutex mutex;
    std::map<std::pair<unsigned, unsigned>, int> discoveredCalls;  // (local, discovered) index
    std::set<pid_t> discoveredCallers;  // the kernel's ids of the threads that asked: never reused soon

    void reset()
    {
        discoveredInFlight = maxDiscoveredInFlight = localInfoCalls = closeCalls = 0;
        std::lock_guard lock(mutex);
        discoveredCalls.clear();
        discoveredCallers.clear();
    }
    std::size_t discoveredCallerCount()
    {
        std::lock_guard lock(mutex);
        return discoveredCallers.size();
    }
    int discoveredCallsFor(unsigned local, unsigned index)
    {
        std::lock_guard lock(mutex);
        const auto it = discoveredCalls.find({local, index});
        return it == discoveredCalls.end() ? 0 : it->second;
    }
    int totalDiscoveredCalls()
    {
        std::lock_guard lock(mutex);
        int total = 0;
        for (const auto& [key, count] : discoveredCalls)
            total += count;
        return total;
    }
};

LibraryProbe& Probe();
