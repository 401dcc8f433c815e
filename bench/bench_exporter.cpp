// velmora-cli serve's costs on a topology file: a refresh (a discovery pass and the metrics) beside
// what velmora-cli tree does with the same pass, and scrapes from the cache over loopback, timed
// by a client and with the resident memory they add.
#include "exporter/httpserver.h"
#include "exporter/sanrefresher.h"
#include "kavoapi.h"
#include "memory.h"
#include "model/elementtreemodel.h"
#include "model/jsonreport.h"
#include "model/treereport.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// One scrape as Prometheus makes it; the whole answer's size, 0 on failure.
qint64 Scrape(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return 0;
    socket.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
    qint64 size = 0;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        size += socket.readAll().size();
    return size + socket.readAll().size();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times velmora-cli serve's refresh and scrapes on a topology file."));
    parser.addHelpOption();
    const QCommandLineOption topology(QStringLiteral("topology"), QStringLiteral("The SAN."), QStringLiteral("FILE"));
    const QCommandLineOption scrapes(QStringLiteral("scrapes"), QStringLiteral("Scrapes to time (default 20)."),
                                     QStringLiteral("N"), QStringLiteral("20"));
    parser.addOptions({topology, scrapes});
    parser.process(app);
    qputenv("KAVO_BACKEND", "sim");
    qputenv("KAVO_TOPOLOGY", QFile::encodeName(parser.value(topology)));
    if (Kavo_InitLib() != KAVO_OK)
        return 1;
    QTextStream out(stdout);

    CElementTreeModel tree;
    CSanRefresher refresher(&tree);
    if (!refresher.Start())
        return 1;
    QElapsedTimer timer;
    timer.start();
    refresher.Refresh();
    const double refresh = Seconds(timer);
    // The same pass's two reports: the metrics again, and the tree as velmora-cli tree writes it.
    timer.restart();
    QByteArray metrics;
    const SanMetricsSummary summary = WriteSanMetrics(metrics, tree, refresher.LocalHostName(), CValueFormatter());
    const double metricsOnly = Seconds(timer);
    timer.restart();
    qint64 treeBytes = 0;
    CReportStream treeOut([&treeBytes](const QByteArray& piece) { treeBytes += piece.size(); return true; });
    WriteTreeText(treeOut, tree);
    treeOut.Finish();
    const double treeOnly = Seconds(timer);
    const int adapters = static_cast<CRootElement*>(tree.ItemElement(tree.RootItem()))->m_nAdapters;
    out << "adapters " << adapters << ", local " << summary.localAdapters << ", metrics " << refresher.San()->size()
        << " bytes\n";
    out << QStringLiteral("refresh (pass + metrics) %1 s; of it the metrics %2 s; the tree's text of the same pass %3 s\n")
               .arg(refresh, 0, 'f', 3).arg(metricsOnly, 0, 'f', 3).arg(treeOnly, 0, 'f', 3);

    CMetricsCache cache;
    cache.Publish(refresher.San(), refresher.Record());
    QThread serverThread;
    auto* server = new CMetricsHttpServer(cache, HttpServerLimits{});
    server->moveToThread(&serverThread);
    serverThread.start();
    QMetaObject::invokeMethod(server, [server] { server->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
    bench::RestartPeak();
    const double before = bench::ResidentMb();
    std::vector<double> times;
    for (int i = 0; i < parser.value(scrapes).toInt(); ++i) {
        timer.restart();
        if (Scrape(server->serverPort()) == 0)
            return 1;
        times.push_back(Seconds(timer) * 1000);
    }
    const double peak = bench::PeakResidentMb();
    std::sort(times.begin(), times.end());
    out << QStringLiteral("%1 scrapes: median %2 ms, slowest %3 ms; resident memory %4 MB before, peak %5 MB (+%6 MB)\n")
               .arg(times.size())
               .arg(times[times.size() / 2], 0, 'f', 1)
               .arg(times.back(), 0, 'f', 1)
               .arg(before, 0, 'f', 1)
               .arg(peak, 0, 'f', 1)
               .arg(peak - before, 0, 'f', 1);
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    refresher.Finish();
    return 0;
}
