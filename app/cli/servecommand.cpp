#include "servecommand.h"

#include "clisession.h"
#include "exporter/exporterlog.h"
#include "exporter/eventmetrics.h"
#include "exporter/httpserver.h"
#include "exporter/passwordchecker.h"
#include "exporter/sanrefresher.h"
#include "exporter/webconfig.h"
#include "servesignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

namespace {

// How soon a scrape sees an event that came between passes.
constexpr int kEventsPublishMs = 1000;

QString ListenText(const ExporterOptions& e)
{
    const QString host = e.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(e.address.toString())
                             : e.address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(e.port);
}

// The server lives on this thread beside the pass: the pass waits in an event loop, so scrapes
// are answered from the cache while it runs; only the making of a refresh's text holds them.
// An empty text, or why the address cannot be listened on.
QString Listen(CMetricsHttpServer& server, const QHostAddress& address, quint16 port)
{
    if (server.Listen(address, port))
        return {};
    return server.serverError() == QAbstractSocket::AddressInUseError
               ? QStringLiteral("the port is taken: another program listens on it (choose another with --listen)")
               : server.errorString();
}

// Waits for the interval, or less when a stop is asked for.
void WaitForNextRefresh(std::int64_t intervalMs, const CStopSignals& stop)
{
    QEventLoop wait;
    QTimer::singleShot(std::chrono::milliseconds(intervalMs), &wait, &QEventLoop::quit);
    QObject::connect(&stop, &CStopSignals::StopRequested, &wait, &QEventLoop::quit);
    if (!stop.Requested())
        wait.exec();
}

void Warn(const QStringList& warnings)
{
    for (const QString& warning : warnings)
        QTextStream(stderr) << "velmora-cli: warning: " << warning << '\n';
}

// The web configuration as the file holds it now; an empty text, or why it cannot be used.
QString LoadWebConfig(const QString& path, WebConfig& web)
{
    if (QString problem = ReadWebConfig(path, web); !problem.isEmpty())
        return problem;
    if (web.tls && !QSslSocket::supportsSsl())
        return QStringLiteral("%1 asks for TLS, which Qt cannot offer here (no TLS backend)").arg(path);
    return {};
}

void Apply(const WebConfig& web, CMetricsHttpServer& server, CPasswordChecker& checker)
{
    server.SetTls(web.tls);
    server.SetExtraHeaders(web.headers);
    checker.SetUsers(web.users);
}

// SIGHUP: the file and the TLS files it names read again, for the connections to come; a file
// that cannot be used now leaves the previous configuration serving.
void Reload(const QString& path, CMetricsHttpServer& server, CPasswordChecker& checker)
{
    if (path.isEmpty()) {
        QTextStream(stderr) << "velmora-cli: SIGHUP: there is no web configuration to read again (no --web-config)\n";
        return;
    }
    WebConfig web;
    if (const QString problem = LoadWebConfig(path, web); !problem.isEmpty()) {
        QTextStream(stderr) << "velmora-cli: the web configuration was not reloaded, the previous one still serves: "
                            << problem << '\n';
        return;
    }
    Warn(web.warnings);
    Apply(web, server, checker);
    QTextStream(stderr) << "velmora-cli: reloaded " << path << " (" << (web.tls ? "https" : "http")
                        << (web.users.isEmpty() ? "" : ", basic authentication") << ")\n";
}

}  // namespace

int RunServeCommand(const CliOptions& options)
{
    InstallExporterLogHandler();
    CStopSignals stop;
    // A stop asked for in the middle of a pass ends the pass's own event loop too.
    QObject::connect(&stop, &CStopSignals::StopRequested, [] { QCoreApplication::exit(0); });
    const ExporterOptions& e = options.exporter;
    WebConfig web;
    if (!e.webConfig.isEmpty()) {
        if (const QString problem = ReadWebConfig(e.webConfig, web); !problem.isEmpty())
            return Fail(kExitUsage, problem);
        if (web.tls && !QSslSocket::supportsSsl())
            return Fail(kExitLibraryFailure, QStringLiteral("%1 asks for TLS, which Qt cannot offer here (no TLS backend)").arg(e.webConfig));
        Warn(web.warnings);
    }
    CCliSession session(options);
    if (!session.Open())
        return kExitLibraryFailure;
    CMetricsCache cache;
    CMetricsHttpServer server(cache, HttpServerLimits{});
    CPasswordChecker checker(web.users);
    server.SetPasswordChecker(&checker);
    Apply(web, server, checker);
    QObject::connect(&stop, &CStopSignals::ReloadRequested, &server, [&] { Reload(e.webConfig, server, checker); });
    if (const QString problem = Listen(server, e.address, e.port); !problem.isEmpty())
        return Fail(kExitLibraryFailure, QStringLiteral("cannot listen on %1: %2").arg(ListenText(e), problem));
    QTextStream(stderr) << "velmora-cli: serving metrics at " << (web.tls ? "https" : "http") << "://" << ListenText(e)
                        << "/metrics\n";
    CSanRefresher refresher(&session.Tree(), e.fabric ? FabricScope::WithFabric : FabricScope::ThisHost);
    if (!refresher.Start())
        return Fail(kExitLibraryFailure, QStringLiteral("the discovery threads could not be started"));
    // The FC events are counted from now on, and published between passes as they come.
    CEventMetricsFeed events;
    events.Start();
    QTimer eventsPublisher;
    QObject::connect(&eventsPublisher, &QTimer::timeout, [&] {
        if (const QString problem = events.TakeProblem(); !problem.isEmpty())
            Fail(0, problem);
        if (events.TakeChanged() && cache.Current().san)
            cache.Publish(events.WithEvents(refresher.San()), refresher.Record());
    });
    eventsPublisher.start(kEventsPublishMs);
    while (!stop.Requested()) {
        if (refresher.Refresh([&stop] { return stop.Requested(); }))
            cache.Publish(events.WithEvents(refresher.San()), refresher.Record());
        WaitForNextRefresh(e.intervalMs, stop);
    }
    eventsPublisher.stop();
    events.Stop();
    QTextStream(stderr) << "velmora-cli: stopped\n";
    return 0;
}
