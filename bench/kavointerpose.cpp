// The management library calls discovery makes, defined in the bench executable so that every
// call is counted and timed per thread, then forwarded to the library (the next definition in
// the lookup order). Kavo_InitLib and Kavo_ExitLib are not defined here: the bench calls them
// straight, which also keeps the library a dependency of the executable.
#include "probes.h"

#include "kavoapi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace bench {
namespace {

std::unordered_set<std::uint64_t> g_localAdapters;

bool IsLocal(const WWN& adapter)
{
    return g_localAdapters.contains(WwnNumber(adapter));
}

template <typename Function>
Function Next(const char* name)
{
    void* address = dlsym(RTLD_NEXT, name);
    if (!address) {
        std::fprintf(stderr, "bench_discovery: the library has no %s\n", name);
        std::abort();
    }
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// Counts one call on the calling thread, with the time it took.
template <typename Call>
auto Timed(Op op, bool local, Call&& call)
{
    ThreadStats& stats = CurrentThreadStats();
    const std::uint64_t start = NowNs();
    auto result = std::forward<Call>(call)();
    const std::uint64_t elapsed = NowNs() - start;
    AddRelaxed(stats.libraryNs, elapsed);
    AddRelaxed(stats.callNs[static_cast<std::size_t>(op)], elapsed);
    AddRelaxed(stats.calls[static_cast<std::size_t>(op)], 1);
    AddRelaxed(local ? stats.localCalls : stats.remoteCalls, 1);
    return result;
}

}  // namespace

std::uint64_t WwnNumber(const WWN& wwn)
{
    std::uint64_t number = 0;
    for (const std::uint8_t byte : wwn.wwn)
        number = (number << 8) | byte;
    return number;
}

void SetLocalAdapters(std::unordered_set<std::uint64_t> wwns)
{
    g_localAdapters = std::move(wwns);
}

}  // namespace bench

using bench::IsLocal;
using bench::Next;
using bench::Op;
using bench::Timed;

// Each forwards to the library's own definition, found once.
#define BENCH_NEXT(name) static const auto next = Next<decltype(&name)>(#name)

extern "C" {

uint32_t Kavo_GetNumberOfLocalAdapters(void)
{
    BENCH_NEXT(Kavo_GetNumberOfLocalAdapters);
    return Timed(Op::GetNumberOfLocalAdapters, true, [&] { return next(); });
}

KAVO_STATUS Kavo_GetLocalAdapterInfo(AdapterQuery* query, AdapterRecord* record)
{
    BENCH_NEXT(Kavo_GetLocalAdapterInfo);
    return Timed(Op::GetLocalAdapterInfo, true, [&] { return next(query, record); });
}

KAVO_STATUS Kavo_GetDiscoveredAdapterInfo(const AdapterQuery* query, AdapterRecord* record)
{
    BENCH_NEXT(Kavo_GetDiscoveredAdapterInfo);
    // Which adapter was asked about is known only from the answer; local ones are rare here.
    return Timed(Op::GetDiscoveredAdapterInfo, false, [&] { return next(query, record); });
}

KAVO_STATUS Kavo_CloseAdapter(uint32_t hAdapter)
{
    BENCH_NEXT(Kavo_CloseAdapter);
    return Timed(Op::CloseAdapter, true, [&] { return next(hAdapter); });
}

KAVO_STATUS Kavo_GetAdapterType(uint32_t typeCode, char model[16])
{
    BENCH_NEXT(Kavo_GetAdapterType);
    return Timed(Op::GetAdapterType, true, [&] { return next(typeCode, model); });
}

KAVO_STATUS Kavo_GetServerAttributes(WWN adapterWwn, void* buffer, uint32_t* size)
{
    BENCH_NEXT(Kavo_GetServerAttributes);
    return Timed(Op::GetServerAttributes, IsLocal(adapterWwn), [&] { return next(adapterWwn, buffer, size); });
}

KAVO_STATUS Kavo_GetHBAAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    BENCH_NEXT(Kavo_GetHBAAttributes);
    return Timed(Op::GetHBAAttributes, IsLocal(adapterWwn), [&] { return next(adapterWwn, portWwn, buffer, size); });
}

KAVO_STATUS Kavo_GetPortAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    BENCH_NEXT(Kavo_GetPortAttributes);
    return Timed(Op::GetPortAttributes, IsLocal(adapterWwn), [&] { return next(adapterWwn, portWwn, buffer, size); });
}

KAVO_STATUS Kavo_GetPortStatistics(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    BENCH_NEXT(Kavo_GetPortStatistics);
    return Timed(Op::GetPortStatistics, IsLocal(adapterWwn), [&] { return next(adapterWwn, portWwn, buffer, size); });
}

KAVO_STATUS Kavo_GetFcpTargetMapping(WWN adapterWwn, WWN portWwn, KavoFcpTargetMapping* mapping)
{
    BENCH_NEXT(Kavo_GetFcpTargetMapping);
    const KAVO_STATUS status =
        Timed(Op::GetFcpTargetMapping, IsLocal(adapterWwn), [&] { return next(adapterWwn, portWwn, mapping); });
    // What the pass saw of the SCSI devices, to set beside other tools' counts.
    if (status == KAVO_OK && mapping != nullptr)
        bench::AddRelaxed(bench::CurrentThreadStats().mappedEntries, mapping->NumberOfEntries);
    return status;
}

KAVO_STATUS Kavo_ScsiInquiry(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun, void* response,
                             uint32_t responseSize, void* sense, uint32_t senseSize)
{
    BENCH_NEXT(Kavo_ScsiInquiry);
    return Timed(Op::ScsiInquiry, IsLocal(adapterWwn), [&] {
        return next(adapterWwn, portWwn, targetPortWwn, fcpLun, response, responseSize, sense, senseSize);
    });
}

KAVO_STATUS Kavo_ScsiReadCapacity(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun, void* response,
                                  uint32_t responseSize, void* sense, uint32_t senseSize)
{
    BENCH_NEXT(Kavo_ScsiReadCapacity);
    return Timed(Op::ScsiReadCapacity, IsLocal(adapterWwn), [&] {
        return next(adapterWwn, portWwn, targetPortWwn, fcpLun, response, responseSize, sense, senseSize);
    });
}

KAVO_STATUS Kavo_ScsiReportLUNs(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, void* response,
                                uint32_t responseSize, void* sense, uint32_t senseSize)
{
    BENCH_NEXT(Kavo_ScsiReportLUNs);
    return Timed(Op::ScsiReportLUNs, IsLocal(adapterWwn), [&] {
        return next(adapterWwn, portWwn, targetPortWwn, response, responseSize, sense, senseSize);
    });
}

}  // extern "C"
