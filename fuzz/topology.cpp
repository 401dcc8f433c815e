// The topology file loader: any bytes as a file's contents. It must refuse what the format does
// not allow with a message, never crash, and never both succeed and complain. It reads a file a
// piece at a time: the same bytes in pieces of any size must give the same answer as in one.
#include "fuzzcheck.h"
#include "sim/loadersource.h"
#include "sim/topologyloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kavo::LoadResult result = kavo::loadTopology(json, QStringLiteral("fuzz.json"), QStringLiteral("FUZZHOST"));
    Promise(result.topology.has_value() != !result.error.isEmpty(), "loaded, or refused with a message");
    // 1 to 16 bytes a piece, chosen by the input's length so that a finding repeats.
    kavo::loader::MemorySource pieces(json, static_cast<qsizetype>(size % 16) + 1);
    const kavo::LoadResult inPieces = kavo::loadTopology(pieces, QStringLiteral("fuzz.json"), QStringLiteral("FUZZHOST"));
    Promise(inPieces.error == result.error && inPieces.topology.has_value() == result.topology.has_value(),
            "the same answer in pieces as whole");
    return 0;
}
