// What answers the library's calls: the simulated SAN today, real adapters later. One method per
// C entry point; the C layer has already checked the library state and every pointer, so buffers
// given with a nonzero size are valid for that size.
#pragma once

#include "kavoapi.h"

#include <cstdint>
#include <span>

namespace kavo {

class Backend
{
public:
    virtual ~Backend() = default;

    virtual std::uint32_t numberOfLocalAdapters() = 0;
    virtual KAVO_STATUS localAdapterInfo(AdapterQuery& query, AdapterRecord& record) = 0;
    virtual KAVO_STATUS discoveredAdapterInfo(const AdapterQuery& query, AdapterRecord& record) = 0;
    virtual KAVO_STATUS closeAdapter(std::uint32_t handle) = 0;
    virtual KAVO_STATUS adapterType(std::uint32_t typeCode, char (&model)[16]) = 0;

    // Attribute lists: size is the capacity on the way in, the bytes written or needed on the
    // way out (buffer may be null only with a capacity of 0).
    virtual KAVO_STATUS serverAttributes(const WWN& adapter, void* buffer, std::uint32_t& size) = 0;
    virtual KAVO_STATUS hbaAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) = 0;
    virtual KAVO_STATUS portAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) = 0;
    virtual KAVO_STATUS portStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) = 0;

    // mapping holds room for mapping.NumberOfEntries entries.
    virtual KAVO_STATUS fcpTargetMapping(const WWN& adapter, const WWN& port, KavoFcpTargetMapping& mapping) = 0;
    virtual KAVO_STATUS scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                    std::span<std::uint8_t> response, std::span<std::uint8_t> sense) = 0;
    virtual KAVO_STATUS scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target,
                                         std::uint64_t fcpLun, std::span<std::uint8_t> response,
                                         std::span<std::uint8_t> sense) = 0;
    virtual KAVO_STATUS scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                                       std::span<std::uint8_t> response, std::span<std::uint8_t> sense) = 0;

    virtual KAVO_STATUS resetHba(const WWN& adapter, const WWN& port) = 0;
    virtual KAVO_STATUS importFile(const char* path) = 0;
    virtual KAVO_STATUS verifyFirmware(const WWN& port, const char* path) = 0;
    // path2 may be null or empty.
    virtual KAVO_STATUS sendFile(const WWN& port, const char* path, const char* path2) = 0;
    virtual KAVO_STATUS downloadFirmware(const WWN& adapter, const WWN& port, const char* path) = 0;

    // Fabric notifications and paths (the FPIN lists as the header describes them).
    virtual KAVO_STATUS fpinStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) = 0;
    virtual KAVO_STATUS remotePortFpinStatistics(const WWN& adapter, const WWN& port, const WWN& remotePort,
                                                 void* buffer, std::uint32_t& size) = 0;
    virtual KAVO_STATUS targetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                        std::uint32_t& state) = 0;
    // state is KAVO_PATH_STATE_ONLINE or KAVO_PATH_STATE_MARGINAL.
    virtual KAVO_STATUS setTargetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                           std::uint32_t state) = 0;

    // The library is exiting: every call waiting now or later gives up with
    // KAVO_ERR_LINK_UNAVAILABLE. Calls already past their waits finish normally.
    virtual void releaseWaiters() = 0;

    // FC events. A backend without an event source keeps these defaults: nothing to read, and a
    // state that is not live and needs no explaining. count is the events written into `events`.
    virtual KAVO_STATUS readEvents(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs)
    {
        (void)events;
        (void)timeoutMs;
        count = 0;
        return KAVO_ERR_NOT_SUPPORTED;
    }
    virtual KAVO_STATUS eventSourceState(KavoEventSourceState& state)
    {
        state = {};
        return KAVO_OK;
    }
};

}  // namespace kavo
