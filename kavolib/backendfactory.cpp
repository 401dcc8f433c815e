#include "backendfactory.h"

#include "simulatedsan.h"
#include "topologyloader.h"

namespace kavo {

namespace {

BackendChoice simulatedBackend()
{
    const QString machineName = defaultLocalHostName();
    const QString path = qEnvironmentVariable("KAVO_TOPOLOGY");
    LoadResult loaded = path.isEmpty() ? loadDemoSan(machineName) : loadTopologyFile(path, machineName);
    if (loaded.topology)
        return {std::make_shared<SimulatedSan>(std::move(*loaded.topology)), KAVO_OK, {}};
    // A broken file still gives a working library: one that sees no adapters.
    Topology empty;
    empty.localHost = machineName;
    return {std::make_shared<SimulatedSan>(std::move(empty)), KAVO_ERR_BAD_DATA, loaded.error};
}

}  // namespace

BackendChoice chooseBackend()
{
    const QString kind = qEnvironmentVariable("KAVO_BACKEND");
    if (kind.isEmpty() || kind == QLatin1String("simulated"))
        return simulatedBackend();
    return {nullptr, KAVO_ERR_NOT_SUPPORTED,
            QStringLiteral("unknown backend \"%1\" in KAVO_BACKEND (known: simulated)").arg(kind)};
}

}  // namespace kavo
