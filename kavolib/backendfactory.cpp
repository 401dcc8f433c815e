#include "backendfactory.h"

#include "fabric/fabricemulator.h"
#include "linux/linuxbackend.h"
#include "linux/localports.h"
#include "sim/simulatedsan.h"
#include "sim/topologyloader.h"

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

// Why this host has no FC adapter to serve; empty when it has one.
QString whyNoFcAdapters(const linux_fc::LinuxBackendConfig& config)
{
    const linux_fc::SysfsIo io;
    return linux_fc::whyNoLocalPorts(io, linux_fc::SysfsLayout{config.sysfsRoot});
}

struct FabricChoice
{
    std::shared_ptr<fabric::CtTransport> fabric;     // null: the bsg nodes
    QString error;                                   // why the file named gives no fabric
};

// The emulated fabric's round trip and GHAT layout, for trying remote discovery as a slow or
// differently built fabric answers it: KAVO_FABRIC_LATENCY_MS (0 to 5000) and
// KAVO_FABRIC_GHAT_LAYOUT ("with-identifier", the default, or "without-identifier"). A value
// outside those leaves the default and says why, one line each.
fabric::FabricEmulatorOptions fabricOptionsFromEnvironment(QString& error)
{
    const auto tell = [&error](const QString& problem) {
        error += (error.isEmpty() ? QString() : QStringLiteral("\nkavoapi: ")) + problem;
    };
    fabric::FabricEmulatorOptions options;
    const QString latency = qEnvironmentVariable("KAVO_FABRIC_LATENCY_MS");
    if (!latency.isEmpty()) {
        bool ok = false;
        const uint ms = latency.toUInt(&ok);
        if (ok && ms <= 5000)
            options.latency = std::chrono::milliseconds(ms);
        else
            tell(QStringLiteral("KAVO_FABRIC_LATENCY_MS is not a number of milliseconds from 0 to 5000: %1").arg(latency.left(40)));
    }
    const QString layout = qEnvironmentVariable("KAVO_FABRIC_GHAT_LAYOUT");
    if (layout == QLatin1String("without-identifier"))
        options.ghatLayout = fcgs::fdmi::GhatLayout::WithoutIdentifier;
    else if (!layout.isEmpty() && layout != QLatin1String("with-identifier"))
        tell(QStringLiteral("KAVO_FABRIC_GHAT_LAYOUT is neither with-identifier nor without-identifier: %1").arg(layout.left(40)));
    return options;
}

// KAVO_FABRIC_TOPOLOGY: the fabrics' services answer from that topology file instead of through
// the bsg nodes. A file that does not load leaves an emulator of no fabric, so that nothing
// reaches a real fabric the user did not mean.
FabricChoice fabricFromEnvironment()
{
    const QString path = qEnvironmentVariable("KAVO_FABRIC_TOPOLOGY");
    if (path.isEmpty())
        return {};
    QString optionsError;
    const fabric::FabricEmulatorOptions options = fabricOptionsFromEnvironment(optionsError);
    LoadResult loaded = loadTopologyFile(path, defaultLocalHostName());
    if (loaded.topology)
        return {std::make_shared<fabric::FabricEmulator>(std::move(*loaded.topology), options), optionsError};
    return {std::make_shared<fabric::FabricEmulator>(Topology{}),
            QStringLiteral("no fabric answers from KAVO_FABRIC_TOPOLOGY: %1").arg(loaded.error)};
}

// kavoapi prints the choice's error after its own prefix; a second message gets one too.
QString joinMessages(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + QStringLiteral("\nkavoapi: ") + second;
}

BackendChoice linuxBackend(linux_fc::LinuxBackendConfig config)
{
    // An empty SAN alone would not tell a wrong root or a missing driver from a host without
    // adapters: the library says why it found none.
    const QString nothingFound = whyNoFcAdapters(config);
    FabricChoice fabric = fabricFromEnvironment();
    config.fabric = std::move(fabric.fabric);
    // As with a topology file that does not load: a working library, and a status that says so.
    const KAVO_STATUS status = fabric.error.isEmpty() ? KAVO_OK : KAVO_ERR_BAD_DATA;
    BackendChoice choice{nullptr, status, joinMessages(fabric.error, nothingFound), KAVO_SAN_LOCAL_ADAPTERS,
                         config.hostName, nothingFound};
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
    const QString whyNone = whyNoFcAdapters(config);
    if (whyNone.isEmpty())
        return linuxBackend(std::move(config));
    // Nothing on stderr (the demo is what such a host is meant to show), but said to whoever asks
    // which SAN this is, so the demo is not taken for this host's adapters.
    BackendChoice choice = simulatedBackend();
    choice.noLocalAdapters = whyNone;
    return choice;
}

}  // namespace kavo
