// bench_window: the real main window over a topology file, timed where it may keep the GUI
// thread from answering: the start (window shown, library read off the GUI thread, first pass),
// a second pass (which clears the full tree first) and the close. A 5 ms timer on the GUI thread
// notes the longest gap between its ticks (wall clock) and the most CPU time the thread used
// between two ticks. Settings go to a temporary folder. Not a test: nothing passes or fails.
#include "app/mainframe.h"
#include "blockwatch.h"
#include "memory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace {

constexpr int kTickMs = 5;
constexpr int kPassLimitMs = 600000;

std::uint64_t ClockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

double Ms(std::uint64_t fromNs, std::uint64_t toNs)
{
    return toNs >= fromNs ? static_cast<double>(toNs - fromNs) / 1e6 : 0.0;
}

// The peak is the whole process's so far, as /usr/bin/time gives it for velmora-cli.
QString BlockReport(bench::BlockWatch& watch)
{
    double blockMs = 0;
    double busyMs = 0;
    watch.Stop(blockMs, busyMs);
    return QStringLiteral("longest GUI block %1 ms, busy %2 ms; peak resident %3 MB")
        .arg(blockMs, 0, 'f', 1)
        .arg(busyMs, 0, 'f', 1)
        .arg(bench::PeakResidentMb(), 0, 'f', 1);
}

// When the window was hidden, from the frame's own hide event.
class HideWatch : public QObject
{
public:
    std::uint64_t hiddenNs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && hiddenNs == 0)
            hiddenNs = ClockNs(CLOCK_MONOTONIC);
        return QObject::eventFilter(watched, event);
    }
};

bool WaitForPasses(const CMainFrame& frame, int passes)
{
    const std::uint64_t limit = ClockNs(CLOCK_MONOTONIC) + std::uint64_t{kPassLimitMs} * 1000000u;
    while (frame.PassesEnded() < passes || frame.IsDiscovering()) {
        if (ClockNs(CLOCK_MONOTONIC) > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTickMs);
    }
    return true;
}

int Fail(const QString& reason)
{
    QTextStream(stderr) << "bench_window: " << reason << '\n';
    return 1;
}

int Run(const QString& topology)
{
    QTextStream out(stdout);
    CMainFrame frame;
    if (!frame.Create())
        return Fail(QStringLiteral("the window could not be built"));
    frame.resize(1000, 700);
    HideWatch hide;
    frame.installEventFilter(&hide);
    bench::BlockWatch watch;

    // Start: as the program does, the window first, then the library.
    const std::uint64_t startNs = ClockNs(CLOCK_MONOTONIC);
    frame.show();
    QCoreApplication::processEvents();
    watch.Start();
    std::uint64_t libraryUpNs = 0;
    QObject::connect(&frame, &QWidget::windowTitleChanged, &frame, [&] {
        if (libraryUpNs == 0)
            libraryUpNs = ClockNs(CLOCK_MONOTONIC);
    });
    const std::uint64_t libraryCallNs = ClockNs(CLOCK_MONOTONIC);
    frame.StartLibrary();
    const std::uint64_t libraryReturnNs = ClockNs(CLOCK_MONOTONIC);
    if (!WaitForPasses(frame, 1))
        return Fail(QStringLiteral("the first pass did not end"));
    out << QFileInfo(topology).fileName() << ": start: StartLibrary returned after "
        << Ms(libraryCallNs, libraryReturnNs) << " ms, library up after " << Ms(libraryCallNs, libraryUpNs)
        << " ms, first pass ended after " << Ms(startNs, ClockNs(CLOCK_MONOTONIC)) << " ms; " << BlockReport(watch)
        << '\n';
    out.flush();

    // A second pass clears the full tree first.
    watch.Start();
    const std::uint64_t secondNs = ClockNs(CLOCK_MONOTONIC);
    frame.OnSortByHost();
    if (!WaitForPasses(frame, 2))
        return Fail(QStringLiteral("the second pass did not end"));
    out << QFileInfo(topology).fileName() << ": second pass: ended after " << Ms(secondNs, ClockNs(CLOCK_MONOTONIC))
        << " ms; " << BlockReport(watch) << '\n';
    out.flush();

    // Close with the full tree: how long until the window is gone, and until close() returns.
    QCoreApplication::processEvents();
    const std::uint64_t closeNs = ClockNs(CLOCK_MONOTONIC);
    frame.close();
    const std::uint64_t closedNs = ClockNs(CLOCK_MONOTONIC);
    out << QFileInfo(topology).fileName() << ": close: window hidden after "
        << (hide.hiddenNs ? Ms(closeNs, hide.hiddenNs) : -1.0) << " ms, close returned after "
        << Ms(closeNs, closedNs) << " ms\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings go to a folder of their own, not to the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_window"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the main window's start, a second pass and its close."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("topology"), QStringLiteral("Topology file."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        return Fail(QStringLiteral("one topology file, please (see --help)"));
    const QString topology = parser.positionalArguments().front();
    qputenv("KAVO_BACKEND", "sim");
    qputenv("KAVO_TOPOLOGY", QFile::encodeName(topology));
    return Run(topology);
}
