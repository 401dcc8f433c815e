// velmora_soak: the main window offscreen against a simulated SAN with random faults, driven for
// a bounded time, then closed in the middle of a pass. Prints "SOAK key value" lines; exits
// non-zero when the window did not close or a check failed.
#include "fastpauseclock.h"
#include "soakdriver.h"
#include "soakoptions.h"
#include "soakstats.h"

#include "platform/settings.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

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
    SoakOptions chosen = *options;
    if (chosen.firmwareDir.isEmpty())
        chosen.firmwareDir = QStringLiteral(VELMORA_FIRMWARE_SAMPLE_DIR);
    qputenv("KAVO_TOPOLOGY", chosen.topology.toLocal8Bit());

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
    stats.Print();
    return exitCode == 0 && !stats.Failed() ? 0 : 1;
}
