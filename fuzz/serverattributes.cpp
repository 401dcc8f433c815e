// The server attribute list: the host's name and the firmware and driver locations read from it.
#include "discovery/treebuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<ServerAttributes> attributes = ServerAttributesFromList({data, size});
    if (attributes)
        (void)(attributes->name.size() + attributes->firmwareLocation.size() + attributes->driverLocation.size());
    return 0;
}
