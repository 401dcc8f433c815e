// The library's C entry points: the library state, argument checks, then the backend.
#include "kavoapi.h"

#include "backendfactory.h"
#include "common/utf8text.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <span>

namespace {

using kavo::Backend;

// Guards only the pointer and the start's state: each call takes its own reference at its start,
// so an exit never pulls the backend from under a call, and no call waits while holding this lock.
std::mutex g_libraryMutex;
std::shared_ptr<Backend> g_backend;
std::uint32_t g_sanKind = 0;  // with g_backend: what it serves
QString g_sanName;
QString g_noLocalAdapters;     // with g_backend: why this host's adapters are not served
QString g_startProblem;        // why the last start did not go well; empty when it did
bool g_starting = false;       // a Kavo_InitLib is choosing and loading its backend
std::uint64_t g_exits = 0;     // Kavo_ExitLib calls so far: a start that sees this change is abandoned

// Held by Kavo_InitLib for the whole of its choice, which may read a big topology for seconds:
// a second start waits for the first, while every other call, Kavo_ExitLib included, goes on.
std::mutex g_startMutex;

std::shared_ptr<Backend> currentBackend()
{
    std::lock_guard lock(g_libraryMutex);
    return g_backend;
}

template <typename Call>
KAVO_STATUS withBackend(Call&& call)
{
    const std::shared_ptr<Backend> backend = currentBackend();
    if (!backend)
        return KAVO_ERR_LINK_UNAVAILABLE;
    return call(*backend);
}

// A nonzero size needs a buffer.
bool isValidBuffer(const void* buffer, std::uint32_t size)
{
    return buffer != nullptr || size == 0;
}

std::span<std::uint8_t> bytes(void* buffer, std::uint32_t size)
{
    return buffer == nullptr ? std::span<std::uint8_t>() : std::span(static_cast<std::uint8_t*>(buffer), size);
}

// The largest room whose block size still fits in 32 bits.
constexpr std::uint32_t kMaxMappingRoom = (0xFFFFFFFFu - 8u) / sizeof(KavoFcpScsiEntry);

}  // namespace

extern "C" {

KAVO_STATUS Kavo_InitLib(void)
{
    std::lock_guard start(g_startMutex);
    std::uint64_t exitsBefore = 0;
    {
        std::lock_guard lock(g_libraryMutex);
        if (g_backend)
            return KAVO_OK;
        g_starting = true;
        exitsBefore = g_exits;
    }
    kavo::BackendChoice choice = kavo::chooseBackend();
    if (!choice.error.isEmpty())
        std::fprintf(stderr, "kavoapi: %s\n", choice.error.toLocal8Bit().constData());
    std::lock_guard lock(g_libraryMutex);
    g_starting = false;
    // A message of several lines (two bad settings) reads as one in a status bar.
    g_startProblem = choice.status == KAVO_OK ? QString() : QString(choice.error).replace(QStringLiteral("\nkavoapi: "), QStringLiteral("; "));
    // Closed while it started: whoever closed it is gone or going, and must not find it served.
    // The backend goes with `choice`, nobody having seen it.
    if (g_exits != exitsBefore)
        return KAVO_ERR_LINK_UNAVAILABLE;
    g_backend = std::move(choice.backend);
    g_sanKind = g_backend ? choice.sanKind : 0;
    g_sanName = choice.sanName;
    g_noLocalAdapters = choice.noLocalAdapters;
    return choice.status;
}

KAVO_STATUS Kavo_ExitLib(void)
{
    std::shared_ptr<Backend> backend;
    bool abandonedStart = false;
    {
        std::lock_guard lock(g_libraryMutex);
        ++g_exits;
        abandonedStart = g_starting;
        backend = std::move(g_backend);
        g_backend.reset();
    }
    if (!backend)
        return abandonedStart ? KAVO_OK : KAVO_ERR_LINK_UNAVAILABLE;
    backend->releaseWaiters();
    return KAVO_OK;
}

KAVO_STATUS Kavo_GetSanSource(KavoSanSource* source)
{
    std::lock_guard lock(g_libraryMutex);
    if (!g_backend)
        return KAVO_ERR_LINK_UNAVAILABLE;
    if (source == nullptr)
        return KAVO_ERR_ARGUMENT;
    *source = {};
    source->kind = g_sanKind;
    kavo::copyTextField(source->name, sizeof source->name, g_sanName);
    kavo::copyTextField(source->noLocalAdapters, sizeof source->noLocalAdapters, g_noLocalAdapters);
    return KAVO_OK;
}

KAVO_STATUS Kavo_GetStartProblem(char* text, uint32_t size)
{
    if (text == nullptr || size == 0)
        return KAVO_ERR_ARGUMENT;
    std::lock_guard lock(g_libraryMutex);
    kavo::copyTextField(text, size, g_startProblem);
    return KAVO_OK;
}

uint32_t Kavo_GetNumberOfLocalAdapters(void)
{
    const std::shared_ptr<Backend> backend = currentBackend();
    return backend ? backend->numberOfLocalAdapters() : 0;
}

KAVO_STATUS Kavo_GetLocalAdapterInfo(AdapterQuery* query, AdapterRecord* record)
{
    return withBackend([&](Backend& backend) {
        if (query == nullptr || record == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.localAdapterInfo(*query, *record);
    });
}

KAVO_STATUS Kavo_GetDiscoveredAdapterInfo(const AdapterQuery* query, AdapterRecord* record)
{
    return withBackend([&](Backend& backend) {
        if (query == nullptr || record == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.discoveredAdapterInfo(*query, *record);
    });
}

KAVO_STATUS Kavo_CloseAdapter(uint32_t hAdapter)
{
    return withBackend([&](Backend& backend) { return backend.closeAdapter(hAdapter); });
}

KAVO_STATUS Kavo_GetAdapterType(uint32_t typeCode, char model[16])
{
    return withBackend([&](Backend& backend) {
        if (model == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.adapterType(typeCode, *reinterpret_cast<char(*)[16]>(model));
    });
}

KAVO_STATUS Kavo_GetServerAttributes(WWN adapterWwn, void* buffer, uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.serverAttributes(adapterWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetHBAAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.hbaAttributes(adapterWwn, portWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetPortAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.portAttributes(adapterWwn, portWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetPortStatistics(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.portStatistics(adapterWwn, portWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetFcpTargetMapping(WWN adapterWwn, WWN portWwn, KavoFcpTargetMapping* mapping)
{
    return withBackend([&](Backend& backend) {
        if (mapping == nullptr || mapping->NumberOfEntries > kMaxMappingRoom)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.fcpTargetMapping(adapterWwn, portWwn, *mapping);
    });
}

KAVO_STATUS Kavo_ScsiInquiry(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun, void* response,
                             uint32_t responseSize, void* sense, uint32_t senseSize)
{
    return withBackend([&](Backend& backend) {
        if (!isValidBuffer(response, responseSize) || !isValidBuffer(sense, senseSize))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.scsiInquiry(adapterWwn, portWwn, targetPortWwn, fcpLun, bytes(response, responseSize),
                                   bytes(sense, senseSize));
    });
}

KAVO_STATUS Kavo_ScsiReadCapacity(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun,
                                  void* response, uint32_t responseSize, void* sense, uint32_t senseSize)
{
    return withBackend([&](Backend& backend) {
        if (!isValidBuffer(response, responseSize) || !isValidBuffer(sense, senseSize))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.scsiReadCapacity(adapterWwn, portWwn, targetPortWwn, fcpLun, bytes(response, responseSize),
                                        bytes(sense, senseSize));
    });
}

KAVO_STATUS Kavo_ScsiReportLUNs(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, void* response,
                                uint32_t responseSize, void* sense, uint32_t senseSize)
{
    return withBackend([&](Backend& backend) {
        if (!isValidBuffer(response, responseSize) || !isValidBuffer(sense, senseSize))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.scsiReportLuns(adapterWwn, portWwn, targetPortWwn, bytes(response, responseSize),
                                      bytes(sense, senseSize));
    });
}

KAVO_STATUS Kavo_ResetHBA(WWN adapterWwn, WWN portWwn)
{
    return withBackend([&](Backend& backend) { return backend.resetHba(adapterWwn, portWwn); });
}

KAVO_STATUS Kavo_ImportHBAFile(const char* path)
{
    return withBackend([&](Backend& backend) {
        if (path == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.importFile(path);
    });
}

KAVO_STATUS Kavo_VerifyFirmware(WWN portWwn, const char* path)
{
    return withBackend([&](Backend& backend) {
        if (path == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.verifyFirmware(portWwn, path);
    });
}

KAVO_STATUS Kavo_SendHBAFile(WWN portWwn, const char* path, const char* path2)
{
    return withBackend([&](Backend& backend) {
        if (path == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.sendFile(portWwn, path, path2);
    });
}

KAVO_STATUS Kavo_DownloadFirmware(WWN adapterWwn, WWN portWwn, const char* path)
{
    return withBackend([&](Backend& backend) {
        if (path == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.downloadFirmware(adapterWwn, portWwn, path);
    });
}

KAVO_STATUS Kavo_GetFpinStatistics(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.fpinStatistics(adapterWwn, portWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetRemotePortFpinStatistics(WWN adapterWwn, WWN portWwn, WWN remotePortWwn, void* buffer,
                                             uint32_t* size)
{
    return withBackend([&](Backend& backend) {
        if (size == nullptr || !isValidBuffer(buffer, *size))
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.remotePortFpinStatistics(adapterWwn, portWwn, remotePortWwn, buffer, *size);
    });
}

KAVO_STATUS Kavo_GetTargetPathState(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint32_t* state)
{
    return withBackend([&](Backend& backend) {
        if (state == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.targetPathState(adapterWwn, portWwn, targetPortWwn, *state);
    });
}

KAVO_STATUS Kavo_SetTargetPathState(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint32_t state)
{
    return withBackend([&](Backend& backend) {
        if (state != KAVO_PATH_STATE_ONLINE && state != KAVO_PATH_STATE_MARGINAL)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.setTargetPathState(adapterWwn, portWwn, targetPortWwn, state);
    });
}

// Events the caller has no room for stay queued for its next call.
KAVO_STATUS Kavo_ReadEvents(KavoFcEvent* events, uint32_t room, uint32_t* count, uint32_t timeoutMs)
{
    if (count != nullptr)
        *count = 0;
    return withBackend([&](Backend& backend) {
        if (events == nullptr || count == nullptr || room == 0)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.readEvents(std::span(events, room), *count, timeoutMs);
    });
}

KAVO_STATUS Kavo_GetEventSourceState(KavoEventSourceState* state)
{
    return withBackend([&](Backend& backend) {
        if (state == nullptr)
            return KAVO_STATUS{KAVO_ERR_ARGUMENT};
        return backend.eventSourceState(*state);
    });
}

}  // extern "C"
