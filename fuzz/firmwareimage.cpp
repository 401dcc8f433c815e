// The firmware image check: any bytes as an image file, then the model check against the demo
// SAN's models. An image that passes must have a header whose stated payload is the rest.
#include "common/firmwareimage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kavo::fw::ImageCheck check = kavo::fw::checkImage({data, size});
    if (check.status != KAVO_OK)
        return 0;
    if (kavo::fw::kHeaderSize + check.header.payloadLength != size || check.header.models.empty())
        std::abort();
    for (const char* model : {"KV-1050", "KV-2160", "KV-2162D", ""})
        (void)kavo::fw::checkModel(check.header, model);
    return 0;
}
