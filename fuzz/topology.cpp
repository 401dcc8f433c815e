// The topology file loader: any bytes as a file's contents. It must refuse what the format does
// not allow with a message, never crash, and never both succeed and complain.
#include "sim/topologyloader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kavo::LoadResult result = kavo::loadTopology(json, QStringLiteral("fuzz.json"), QStringLiteral("FUZZHOST"));
    if (result.topology.has_value() == !result.error.isEmpty())
        std::abort();
    return 0;
}
