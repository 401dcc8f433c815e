// Reads a simulated SAN from its JSON description (see docs/topology.md). Strict: anything the
// format does not allow is refused with one message naming the file, the place and the problem.
#pragma once

#include "topology.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kavo {

namespace loader {
class ByteSource;
}

// About ten times the 10,000-adapter SAN of the benchmarks (docs/topology.md).
inline constexpr std::uint64_t kMaxTopologyFileBytes = 256 * 1024 * 1024;

struct LoadResult
{
    std::optional<Topology> topology;
    QString error;  // "<source>: <place>: <problem>"; empty on success
};

// json: the file's contents; sourceName: what messages call the file; machineName: the local
// host's name when the file names none. Depends on nothing but its arguments.
LoadResult loadTopology(const QByteArray& json, const QString& sourceName, const QString& machineName);
// The same from any source of bytes (loadersource.h), which it may read more than once.
LoadResult loadTopology(loader::ByteSource& source, const QString& sourceName, const QString& machineName);
// Only a regular file of at most kMaxTopologyFileBytes is read; anything else is refused with
// "<path>: cannot be read: <reason>".
LoadResult loadTopologyFile(const QString& path, const QString& machineName);
// The demo SAN built into the library: its local host is always machineName.
LoadResult loadDemoSan(const QString& machineName);

// The name the local host goes by when a file does not say: the system's host name cut to 15
// characters, or "UNNAMED HOST".
QString defaultLocalHostName();
QString localHostNameFrom(const QString& reported);

}  // namespace kavo
