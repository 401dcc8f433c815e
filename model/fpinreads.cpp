// The library's FPIN calls, apart from the counters' own code so that what only formats them
// links without the library.
#include "model/fpincounters.h"

#include <vector>

namespace {

template <typename Call>
std::int32_t ReadInto(CFpinCounters& counters, Call call)
{
    counters.Invalidate();
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    const std::int32_t status = call(buffer.data(), &size);
    if (status == KAVO_OK)
        counters.Store(buffer);
    return status;
}

}  // namespace

std::int32_t ReadAdapterFpin(const WWN& adapterWwn, CFpinCounters& counters)
{
    return ReadInto(counters, [&](void* buffer, std::uint32_t* size) {
        return Kavo_GetFpinStatistics(adapterWwn, adapterWwn, buffer, size);
    });
}

std::int32_t ReadRemotePortFpin(const WWN& adapterWwn, const WWN& remotePortWwn, CFpinCounters& counters)
{
    return ReadInto(counters, [&](void* buffer, std::uint32_t* size) {
        return Kavo_GetRemotePortFpinStatistics(adapterWwn, adapterWwn, remotePortWwn, buffer, size);
    });
}
