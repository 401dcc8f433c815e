#include "libraryprobe.h"

#include "kavoapi.h"

#include <dlfcn.h>
#include <unistd.h>

LibraryProbe& Probe()
{
    static LibraryProbe probe;
    return probe;
}

namespace {

template <class Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

KAVO_STATUS Kavo_GetDiscoveredAdapterInfo(const AdapterQuery* query, AdapterRecord* record)
{
    static const auto next = Next<KAVO_STATUS (*)(const AdapterQuery*, AdapterRecord*)>("Kavo_GetDiscoveredAdapterInfo");
    LibraryProbe& probe = Probe();
    {
        std::lock_guard lock(probe.mutex);
        ++probe.discoveredCalls[{query->nLocalIndex, query->nDiscoveredIndex}];
        probe.discoveredCallers.insert(::gettid());
    }
    const int inFlight = ++probe.discoveredInFlight;
    int seen = probe.maxDiscoveredInFlight.load();
    while (inFlight > seen && !probe.maxDiscoveredInFlight.compare_exchange_weak(seen, inFlight)) {
    }
    const KAVO_STATUS status = next(query, record);
    --probe.discoveredInFlight;
    return status;
}

KAVO_STATUS Kavo_GetLocalAdapterInfo(AdapterQuery* query, AdapterRecord* record)
{
    static const auto next = Next<KAVO_STATUS (*)(AdapterQuery*, AdapterRecord*)>("Kavo_GetLocalAdapterInfo");
    ++Probe().localInfoCalls;
    return next(query, record);
}

KAVO_STATUS Kavo_CloseAdapter(uint32_t handle)
{
    static const auto next = Next<KAVO_STATUS (*)(uint32_t)>("Kavo_CloseAdapter");
    ++Probe().closeCalls;
    return next(handle);
}

}  // extern "C"
