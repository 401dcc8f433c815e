#include "servecommand.h"

#include "clisession.h"
#include "exporter/httpserver.h"
#include "exporter/sanrefresher.h"
#include "exporter/webconfig.h"
#include "servesignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace {

QString ListenText(const ExporterOptions& e)
{
    const QString host = e.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(e.address.toString())
                             : e.address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(e.port);
}

// The server on a thread of its own: a scrape is answered while a pass runs or its metrics are made.
class CServerThread
{
public:
    CServerThread(const CMetricsCache& cache, const WebConfig& web)
    {
        m_server = new CMetricsHttpServer(cache, HttpServerLimits{});
        if (web.tls)
            m_server->SetTls(*web.tls);
        if (!web.users.isEmpty())
            m_server->SetAuthorizer(MakeBasicAuthorizer(web.users));
        m_server->moveToThread(&m_thread);
        m_thread.start();
    }
    ~CServerThread()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // An empty text, or why the address cannot be listened on.
    QString Listen(const QHostAddress& address, quint16 port)
    {
        QString problem;
        QMetaObject::invokeMethod(
            m_server,
            [&] {
                if (m_server->listen(address, port))
                    return;
                problem = m_server->serverError() == QAbstractSocket::AddressInUseError
                              ? QStringLiteral("the port is taken: another program listens on it (choose another with --listen)")
                              : m_server->errorString();
            },
            Qt::BlockingQueuedConnection);
        return problem;
    }

private:
    QThread m_thread;
    CMetricsHttpServer* m_server = nullptr;
};

// Waits for the interval, or less when a stop is asked for.
void WaitForNextRefresh(std::int64_t intervalMs, const CStopSignals& stop)
{
    QEventLoop wait;
    QTimer::singleShot(std::chrono::milliseconds(intervalMs), &wait, &QEventLoop::quit);
    QObject::connect(&stop, &CStopSignals::StopRequested, &wait, &QEventLoop::quit);
    if (!stop.Requested())
        wait.exec();
}

}  // namespace

int RunServeCommand(const CliOptions& options)
{
    CStopSignals stop;
    // A stop asked for in the middle of a pass ends the pass's own event loop too.
    QObject::connect(&stop, &CStopSignals::StopRequested, [] { QCoreApplication::exit(0); });
    const ExporterOptions& e = options.exporter;
    WebConfig web;
    if (!e.webConfig.isEmpty()) {
        const QString problem = ReadWebConfig(e.webConfig, web);
        if (!problem.isEmpty())
            return Fail(kExitUsage, QStringLiteral("%1: %2").arg(e.webConfig, problem));
        if (web.tls && !QSslSocket::supportsSsl())
            return Fail(kExitLibraryFailure, QStringLiteral("%1 asks for TLS, which Qt cannot offer here (no TLS backend)").arg(e.webConfig));
    }
    CCliSession session(options);
    if (!session.Open())
        return kExitLibraryFailure;
    CMetricsCache cache;
    CServerThread server(cache, web);
    if (const QString problem = server.Listen(e.address, e.port); !problem.isEmpty())
        return Fail(kExitLibraryFailure, QStringLiteral("cannot listen on %1: %2").arg(ListenText(e), problem));
    QTextStream(stderr) << "velmora-cli: serving metrics at " << (web.tls ? "https" : "http") << "://" << ListenText(e)
                        << "/metrics\n";
    CSanRefresher refresher(&session.Tree());
    if (!refresher.Start())
        return Fail(kExitLibraryFailure, QStringLiteral("the discovery threads could not be started"));
    while (!stop.Requested()) {
        if (refresher.Refresh([&stop] { return stop.Requested(); }))
            cache.Publish(refresher.San(), refresher.Record());
        WaitForNextRefresh(e.intervalMs, stop);
    }
    QTextStream(stderr) << "velmora-cli: stopped\n";
    return 0;
}
