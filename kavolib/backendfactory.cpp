#include "backendfactory.h"

#include "linux/linuxbackend.h"
#include "linux/localports.h"
#include "simulatedsan.h"
#include "topologyloader.h"

namespace kavo {

namespace {

std::function<BackendChoice()> g_testChooser;  // set by a test while the library is closed

QString environmentOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

linux_fc::LinuxBackendConfig linuxConfig()
{
    linux_fc::LinuxBackendConfig config;
    config.sysfsRoot = environmentOr("KAVO_SYSFS_ROOT", config.sysfsRoot);
    config.deviceDir = environmentOr("KAVO_DEV_DIR", config.deviceDir);
    config.hostName = defaultLocalHostName();
    return config;
}

bool hostHasFcAdapters(const linux_fc::LinuxBackendConfig& config)
{
    const linux_fc::SysfsIo io;
    return !linux_fc::listLocalPorts(io, linux_fc::SysfsLayout{config.sysfsRoot}).empty();
}

BackendChoice linuxBackend(linux_fc::LinuxBackendConfig config)
{
    // An empty SAN alone would not tell a wrong root or a missing driver from a host without
    // adapters: the library says why it found none.
    const linux_fc::SysfsIo io;
    const QString nothingFound = linux_fc::whyNoLocalPorts(io, linux_fc::SysfsLayout{config.sysfsRoot});
    BackendChoice choice{nullptr, KAVO_OK, nothingFound, KAVO_SAN_LOCAL_ADAPTERS, config.hostName};
    choice.backend = std::make_shared<linux_fc::LinuxBackend>(std::move(config));
    return choice;
}

BackendChoice simulatedBackend()
{
    const QString machineName = defaultLocalHostName();
    const QString path = qEnvironmentVariable("KAVO_TOPOLOGY");
    const std::uint32_t kind = path.isEmpty() ? KAVO_SAN_DEMO : KAVO_SAN_TOPOLOGY_FILE;
    LoadResult loaded = path.isEmpty() ? loadDemoSan(machineName) : loadTopologyFile(path, machineName);
    if (loaded.topology) {
        const QString name = path.isEmpty() ? loaded.topology->localHost : path;
        return {std::make_shared<SimulatedSan>(std::move(*loaded.topology)), KAVO_OK, {}, kind, name};
    }
    // A broken file still gives a working library: one that sees no adapters.
    Topology empty;
    empty.localHost = machineName;
    return {std::make_shared<SimulatedSan>(std::move(empty)), KAVO_ERR_BAD_DATA, loaded.error, kind, path};
}

}  // namespace

void setBackendChooserForTests(std::function<BackendChoice()> chooser)
{
    g_testChooser = std::move(chooser);
}

BackendChoice chooseBackend()
{
    if (g_testChooser)
        return g_testChooser();
    const QString kind = qEnvironmentVariable("KAVO_BACKEND");
    if (kind == QLatin1String("sim") || kind == QLatin1String("simulated"))
        return simulatedBackend();
    if (kind == QLatin1String("linux"))
        return linuxBackend(linuxConfig());
    if (!kind.isEmpty()) {
        return {nullptr, KAVO_ERR_NOT_SUPPORTED,
                QStringLiteral("unknown backend \"%1\" in KAVO_BACKEND (known: sim, linux)").arg(kind), 0, {}};
    }
    // A topology file asked for is what the user wants to see, even on a host with adapters.
    if (!qEnvironmentVariableIsEmpty("KAVO_TOPOLOGY"))
        return simulatedBackend();
    linux_fc::LinuxBackendConfig config = linuxConfig();
    if (hostHasFcAdapters(config))
        return linuxBackend(std::move(config));
    return simulatedBackend();
}

}  // namespace kavo
