// velmora_soak: the main window offscreen against a simulated SAN with random faults (or, with
// --fabric, the Linux backend on a synthetic host whose emulated fabric fails at random), driven
// for a bounded time, then closed in the middle of a pass. Prints "SOAK key value" lines (the
// faults injected into the SAN or the fabric among them); exits non-zero when the window did not
// close or a check failed.
#include "fabriclab.h"
#include "fastpauseclock.h"
#include "soakdriver.h"
#include "soakoptions.h"
#include "soakstats.h"

#include "platform/settings.h"
#include "sim/simulatedsan.h"
#include "sim/topologyloader.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// The library each window starts serves the lab's Linux backend instead of the simulated SAN.
std::unique_ptr<FabricLab> OpenFabricLab(const SoakOptions& options)
{
    kavo::LoadResult loaded = kavo::loadTopologyFile(options.topology, kavo::defaultLocalHostName());
    if (!loaded.topology) {
        QTextStream(stderr) << loaded.error << '\n';
        return nullptr;
    }
    auto lab = std::make_unique<FabricLab>(*loaded.topology, options.fabricFaultRate, options.seed);
    kavo::setBackendChooserForTests([lab = lab.get()] { return lab->Choose(); });
    SoakStats::PrintLine(QStringLiteral("fabric_lab"), QStringLiteral("local_ports=%1 luns=%2 zones=%3 fault_rate=%4")
                                                          .arg(lab->LocalPorts())
                                                          .arg(lab->Luns())
                                                          .arg(loaded.topology->zones.size())
                                                          .arg(options.fabricFaultRate));
    return lab;
}

// The library each window starts serves the SAN file as the library itself would (a new SAN at
// each start), with one tally of the faults injected over all of them.
bool ServeCountedSan(const SoakOptions& options, const std::shared_ptr<kavo::FaultTally>& tally)
{
    kavo::LoadResult loaded = kavo::loadTopologyFile(options.topology, kavo::defaultLocalHostName());
    if (!loaded.topology) {
        QTextStream(stderr) << loaded.error << '\n';
        return false;
    }
    kavo::setBackendChooserForTests([topology = std::move(*loaded.topology), path = options.topology, tally] {
        return kavo::BackendChoice{std::make_shared<kavo::SimulatedSan>(topology, std::make_shared<kavo::SteadySimClock>(), tally),
                                   KAVO_OK, {}, KAVO_SAN_TOPOLOGY_FILE, path};
    });
    return true;
}

void NoteSanFaults(const kavo::FaultTally& tally, SoakStats& stats)
{
    using Kind = kavo::FaultTally::Kind;
    std::uint64_t faults = 0;
    for (const Kind kind : {Kind::Error, Kind::Wait, Kind::Hang}) {
        faults += tally.faults(kind);
        stats.Note(QStringLiteral("san_fault.") + QLatin1StringView(kavo::FaultTally::name(kind)),
                   QString::number(tally.faults(kind)));
    }
    stats.Note(QStringLiteral("san_faults"), QString::number(faults));
    stats.Note(QStringLiteral("san_calls"), QString::number(tally.calls()));
}

void NoteFabric(const FabricLab& lab, SoakStats& stats)
{
    const auto counts = lab.Faults().counts();
    std::uint64_t requests = 0;
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
        requests += counts[kind];
        stats.Note(QStringLiteral("fabric.") + QLatin1StringView(FabricFaults::name(static_cast<FabricFaults::Fault>(kind))),
                   QString::number(counts[kind]));
    }
    stats.Note(QStringLiteral("fabric.requests"), QString::number(requests));
}

}  // namespace

int main(int argc, char* argv[])
{
    // The window runs on no display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velmora_soak"));
    // The driver closes and opens windows; it, not the last close, ends the run.
    app.setQuitOnLastWindowClosed(false);

    const std::optional<SoakOptions> options = ParseSoakOptions(QApplication::arguments());
    if (!options)
        return 2;
    if (options->helpOnly)
        return 0;
    SoakOptions chosen = *options;
    if (chosen.firmwareDir.isEmpty())
        chosen.firmwareDir = QStringLiteral(VELMORA_FIRMWARE_SAMPLE_DIR);
    qputenv("KAVO_TOPOLOGY", chosen.topology.toLocal8Bit());
    std::unique_ptr<FabricLab> lab;
    const auto sanFaults = std::make_shared<kavo::FaultTally>();
    if (chosen.fabric) {
        lab = OpenFabricLab(chosen);
        if (!lab)
            return 2;
    } else if (!ServeCountedSan(chosen, sanFaults)) {
        return 2;
    }

    // The user's settings stay untouched: the window reads and writes a directory of its own.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path() + "/user");
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settingsDir.path() + "/system");

    std::unique_ptr<FastPauseClock> clock;
    if (chosen.fastPausesMs >= 0) {
        clock = std::make_unique<FastPauseClock>(chosen.fastPausesMs);
        platform::setClockSource(clock.get());
    }

    SoakStats stats;
    int exitCode = 0;
    {
        SoakDriver driver(chosen, stats);
        driver.Start();
        exitCode = QApplication::exec();
        if (exitCode == 0)
            exitCode = driver.ExitCode();
    }
    platform::setClockSource(nullptr);
    kavo::setBackendChooserForTests({});
    if (lab)
        NoteFabric(*lab, stats);
    else
        NoteSanFaults(*sanFaults, stats);
    stats.Print();
    return exitCode == 0 && !stats.Failed() ? 0 : 1;
}
