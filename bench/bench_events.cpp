// bench_events: the real main window (off screen unless a display is asked for) following a flood
// of FC events from a simulated SAN: by default 1,000 events a second for 10 s, link downs and
// ups of 100 flapping local adapters in a tree of 2,100 adapters. A 5 ms timer on the GUI thread
// notes the longest gap between its ticks (wall clock) and the most CPU time the thread used
// between two ticks. Not a test: nothing passes or fails.
#include "app/eventfollower.h"
#include "app/mainframe.h"
#include "blockwatch.h"
#include "memory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <thread>

namespace {

constexpr int kFirstEventMs = 6000;  // after the pass and the window's re-selection
constexpr int kPassLimitMs = 600000;

struct Plan
{
    int flapping = 100;   // local adapters that flap
    int others = 2000;    // adapters of other hosts, so that the tree is not a small one
    int rate = 1000;      // events a second, all adapters together
    int seconds = 10;
};

QString Wwn(int kind, int number)
{
    return QStringLiteral("%1:00:00:00:c9:%2:%3:%4")
        .arg(kind, 2, 16, QLatin1Char('0'))
        .arg((number >> 16) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((number >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(number & 0xff, 2, 16, QLatin1Char('0'));
}

QJsonObject Adapter(int number, bool onFabric)
{
    QJsonObject adapter{{"portWwn", Wwn(0x10, number)}, {"nodeWwn", Wwn(0x20, number)}, {"typeCode", 1}};
    if (onFabric)
        adapter.insert(QStringLiteral("fabricWwn"), QStringLiteral("10:00:00:05:1e:00:00:01"));
    return adapter;
}

// Each flapping adapter posts a link down and a link up per period; their starts are spread over
// one period so that the events come evenly.
QByteArray Topology(const Plan& plan, int& events)
{
    const int perAdapterPerSecond = std::max(1, plan.rate / plan.flapping);
    const int periodMs = std::max(2, 2000 / perAdapterPerSecond);
    const int flaps = plan.seconds * 1000 / periodMs;
    QJsonArray local;
    QJsonArray schedule;
    for (int i = 0; i < plan.flapping; ++i) {
        local.append(Adapter(i + 1, i == 0));  // one of them discovers the others
        schedule.append(QJsonObject{{"afterMs", kFirstEventMs + i * periodMs / plan.flapping},
                                    {"adapter", Wwn(0x10, i + 1)},
                                    {"event", "flap"},
                                    {"periodMs", periodMs},
                                    {"count", flaps}});
    }
    events = plan.flapping * flaps * 2;
    QJsonArray hosts{QJsonObject{{"name", "BENCH"}, {"adapters", local}}};
    for (int i = 0; i < plan.others; ++i)
        hosts.append(QJsonObject{{"name", QStringLiteral("host%1").arg(i, 5, 10, QLatin1Char('0'))},
                                 {"adapters", QJsonArray{Adapter(0x10000 + i, true)}}});
    const QJsonObject topology{{"localHost", "BENCH"}, {"adapterTypes", QJsonObject{{"1", "KV-2160"}}}, {"hosts", hosts},
                               {"events", schedule}};
    return QJsonDocument(topology).toJson(QJsonDocument::Compact);
}

bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

int Run(const Plan& plan)
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    int events = 0;
    const QString path = dir.filePath(QStringLiteral("flood.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Topology(plan, events)) < 0)
        return 1;
    file.close();
    qputenv("KAVO_BACKEND", "sim");
    qputenv("KAVO_TOPOLOGY", QFile::encodeName(path));

    CMainFrame frame;
    if (!frame.Create())
        return 1;
    frame.show();
    frame.StartLibrary();
    if (!WaitUntil([&] { return frame.PassesEnded() >= 1 && !frame.IsDiscovering(); }, kPassLimitMs))
        return 1;
    out << "tree: " << plan.flapping + plan.others << " adapters; " << events << " events at " << plan.rate
        << " a second from " << kFirstEventMs / 1000 << " s after the start" << Qt::endl;

    bench::BlockWatch watch;
    watch.Start();
    QElapsedTimer flood;
    flood.start();
    int turns = 0;
    QObject::connect(frame.EventFollower(), &CEventFollower::caughtUp, [&turns] { ++turns; });
    KavoEventSourceState state{};
    const bool allCame = WaitUntil([&] {
        return Kavo_GetEventSourceState(&state) == KAVO_OK && state.received >= static_cast<std::uint64_t>(events);
    }, (kFirstEventMs / 1000 + plan.seconds) * 1000 * 3);
    WaitUntil([] { return false; }, 500);  // the last of them applied
    double blockMs = 0;
    double busyMs = 0;
    watch.Stop(blockMs, busyMs);
    out << "flood: " << state.received << " events read in " << flood.elapsed() / 1000.0 << " s"
        << (allCame ? "" : " (not all came)") << ", " << state.dropped << " dropped, " << turns
        << " catch-ups; longest GUI block " << QString::number(blockMs, 'f', 1) << " ms, busy "
        << QString::number(busyMs, 'f', 1) << " ms; peak resident " << QString::number(bench::PeakResidentMb(), 'f', 1)
        << " MB" << Qt::endl;
    // A burst: 50,000 events handed over at once (a source that read a backlog), on every local
    // adapter and on host numbers nobody knows; the GUI thread takes them in turns.
    std::vector<KavoFcEvent> burst;
    for (int i = 0; i < 50000; ++i) {
        KavoFcEvent event{};
        const int adapter = i % (plan.flapping + 50);
        if (adapter < plan.flapping) {
            const QByteArray wwn = QByteArray::fromHex(Wwn(0x10, adapter + 1).remove(QLatin1Char(':')).toLatin1());
            std::copy(wwn.begin(), wwn.end(), event.portWwn.wwn);
        }
        event.hostNumber = static_cast<std::uint32_t>(adapter);
        event.eventCode = (i / (plan.flapping + 50)) % 2 == 0 ? KAVO_FC_EVENT_LINK_DOWN : KAVO_FC_EVENT_LINK_UP;
        burst.push_back(event);
    }
    watch.Start();
    QElapsedTimer taken;
    taken.start();
    turns = 0;
    // From a thread of its own, as the reader hands them over.
    std::thread reader([&frame, &burst] { frame.EventFollower()->Receive(burst); });
    WaitUntil([&turns] { return turns > 0; }, 60000);
    const qint64 burstMs = taken.elapsed();
    reader.join();
    watch.Stop(blockMs, busyMs);
    out << "burst: " << burst.size() << " events taken in " << burstMs << " ms; longest GUI block "
        << QString::number(blockMs, 'f', 1) << " ms, busy " << QString::number(busyMs, 'f', 1) << " ms" << Qt::endl;
    frame.close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_events"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the main window's GUI thread under a flood of FC events."));
    parser.addHelpOption();
    const QCommandLineOption flapping(QStringLiteral("flapping"), QStringLiteral("Flapping local adapters (100)."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption others(QStringLiteral("others"), QStringLiteral("Adapters of other hosts (2000)."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Events a second (1000)."), QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long (10)."), QStringLiteral("N"), QStringLiteral("10"));
    parser.addOptions({flapping, others, rate, seconds});
    parser.process(app);
    Plan plan;
    plan.flapping = std::max(1, parser.value(flapping).toInt());
    plan.others = std::max(0, parser.value(others).toInt());
    plan.rate = std::max(1, parser.value(rate).toInt());
    plan.seconds = std::max(1, parser.value(seconds).toInt());
    return Run(plan);
}
