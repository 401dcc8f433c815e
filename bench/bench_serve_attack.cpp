// velmora-cli serve under attack on loopback: the latency of scrapes (as Prometheus makes them,
// one connection each) and the server's resident memory with no attack, under connections that
// trickle their request heads from several loopback addresses (the scraper's among them), and
// under a flood of wrong passwords; and the answer's size plain and gzip-compressed. Each phase
// is bounded: a fixed number of scrapes, each given at most 10 s.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kScrapeTimeoutMs = 10000;
// "s3cret" at cost 10, htpasswd -B's default.
const QByteArray kHash = "$2b$10$h41GHCiuf0ygf0wCEAK2Pev.pwPKPwZxNNn67Uo4AmU4qIMenkZY6";

QHostAddress Loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

struct Scraped
{
    QByteArray statusLine;
    qint64 bytes = 0;
    double ms = 0;
};

// One request on a connection of its own, from `from`, waited for in the event loop so that the
// attackers go on meanwhile.
Scraped Scrape(quint16 port, const QHostAddress& from, const QByteArray& request)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            loop.quit();
    });
    QTimer::singleShot(kScrapeTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    answer += socket.readAll();
    Scraped scraped;
    scraped.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    scraped.statusLine = answer.left(answer.indexOf("\r\n"));
    scraped.bytes = answer.size();
    return scraped;
}

// An attacker's connection: connects from `from`, sends what `Start` gives, then what `Trickle`
// gives every 100 ms, and connects again at once whenever the server closes it.
class Attacker : public QObject
{
public:
    Attacker(quint16 port, const QHostAddress& from, std::function<QByteArray()> start, QByteArray trickle)
        : m_port(port), m_from(from), m_start(std::move(start)), m_trickle(std::move(trickle))
    {
        m_socket.setProxy(QNetworkProxy::NoProxy);
        connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write(m_start()); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
        connect(&m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState) {
                ++m_connections;
                QTimer::singleShot(0, this, &Attacker::Connect);
            }
        });
        if (!m_trickle.isEmpty()) {
            connect(&m_timer, &QTimer::timeout, this, [this] {
                if (m_socket.state() == QAbstractSocket::ConnectedState)
                    m_socket.write(m_trickle);
            });
            m_timer.start(100);
        }
        Connect();
    }

    int Connections() const { return m_connections; }

private:
    void Connect()
    {
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        m_socket.bind(m_from);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    const quint16 m_port;
    const QHostAddress m_from;
    std::function<QByteArray()> m_start;
    const QByteArray m_trickle;
    QTcpSocket m_socket;
    QTimer m_timer;
    int m_connections = 0;
};

double StatusMb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.read(1 << 16).split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// velmora-cli serve on a free loopback port, once its first refresh has ended.
class Serve
{
public:
    bool Start(const QString& cli, const QString& topology, const QString& webConfig)
    {
        m_port = FreePort();
        QStringList arguments{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                              QStringLiteral("--interval"), QStringLiteral("3600"), QStringLiteral("--topology"), topology};
        if (!webConfig.isEmpty())
            arguments << QStringLiteral("--web-config") << webConfig;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(cli, arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        for (int i = 0; i < 600; ++i) {  // at most a minute for the first refresh
            if (Scrape(m_port, Loopback(1), Request(!webConfig.isEmpty())).statusLine == "HTTP/1.1 200 OK")
                return true;
            Pause(100);
        }
        return false;
    }
    ~Serve()
    {
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    static QByteArray Request(bool authenticated, bool gzip = false)
    {
        QByteArray request = "GET /metrics HTTP/1.1\r\nHost: bench\r\n";
        if (authenticated)
            request += "Authorization: Basic " + QByteArray("alice:s3cret").toBase64() + "\r\n";
        if (gzip)
            request += "Accept-Encoding: gzip\r\n";
        return request + "\r\n";
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// `scrapes` scrapes from the scraper's address, `gapMs` apart, on a thread of their own as
// Prometheus is a process of its own: the attackers' event loop does not delay its requests.
// One line of what they took.
void Measure(QTextStream& out, const QString& phase, const Serve& serve, bool authenticated, int scrapes, int gapMs)
{
    std::vector<double> times;
    int answered = 0, within2s = 0;
    QMap<QByteArray, int> failures;
    const quint16 port = serve.Port();
    std::unique_ptr<QThread> scraper(QThread::create([&] {
        for (int i = 0; i < scrapes; ++i) {
            const Scraped scraped = Scrape(port, Loopback(1), Serve::Request(authenticated));
            if (scraped.statusLine == "HTTP/1.1 200 OK") {
                ++answered;
                within2s += scraped.ms <= 2000;
                times.push_back(scraped.ms);
            } else {
                ++failures[(scraped.statusLine.isEmpty() ? QByteArray("no answer") : scraped.statusLine) + " after " +
                           QByteArray::number(qRound(scraped.ms / 1000)) + " s"];
            }
            QThread::msleep(static_cast<unsigned long>(gapMs));
        }
    }));
    QEventLoop loop;
    QObject::connect(scraper.get(), &QThread::finished, &loop, &QEventLoop::quit);
    scraper->start();
    loop.exec();
    scraper->wait();
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9\n")
               .arg(phase, -37)
               .arg(scrapes)
               .arg(answered)
               .arg(within2s)
               .arg(Percentile(times, 0.5), 0, 'f', 1)
               .arg(Percentile(times, 0.95), 0, 'f', 1)
               .arg(times.empty() ? 0 : *std::max_element(times.begin(), times.end()), 0, 'f', 1)
               .arg(StatusMb(serve.Pid(), "VmRSS:"), 0, 'f', 1)
               .arg(StatusMb(serve.Pid(), "VmHWM:"), 0, 'f', 1);
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        out << "  not answered: " << it.key() << " (" << it.value() << "x)\n";
    out.flush();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("velmora-cli serve under slowloris and password floods, on loopback."));
    parser.addHelpOption();
    const QCommandLineOption cli(QStringLiteral("cli"), QStringLiteral("velmora-cli to run."), QStringLiteral("PATH"));
    const QCommandLineOption topology(QStringLiteral("topology"), QStringLiteral("The SAN."), QStringLiteral("FILE"));
    const QCommandLineOption scrapes(QStringLiteral("scrapes"), QStringLiteral("Scrapes per phase (default 40)."),
                                     QStringLiteral("N"), QStringLiteral("40"));
    const QCommandLineOption gap(QStringLiteral("gap"), QStringLiteral("Milliseconds between scrapes (default 250)."),
                                 QStringLiteral("MS"), QStringLiteral("250"));
    parser.addOptions({cli, topology, scrapes, gap});
    parser.process(app);
    const int count = parser.value(scrapes).toInt();
    const int gapMs = parser.value(gap).toInt();
    QTextStream out(stdout);
    for (int i = 2; i <= 5; ++i) {
        QTcpSocket probe;
        if (!probe.bind(Loopback(i))) {
            out << "127.0.0." << i << " cannot be bound: the attacks need 127.0.0.1 to 127.0.0.5\n";
            return 1;
        }
    }
    out << "phase | scrapes | answered | within 2 s | p50 ms | p95 ms | max ms | serve RSS MB | serve peak MB\n";

    {
        Serve serve;
        if (!serve.Start(parser.value(cli), parser.value(topology), {}))
            return 1;
        const Scraped plain = Scrape(serve.Port(), Loopback(1), Serve::Request(false));
        const Scraped gzip = Scrape(serve.Port(), Loopback(1), Serve::Request(false, true));
        Measure(out, QStringLiteral("no attack"), serve, false, count, gapMs);
        std::vector<std::unique_ptr<Attacker>> tricklers;
        for (int i = 0; i < 80; ++i)
            tricklers.push_back(std::make_unique<Attacker>(serve.Port(), Loopback(1 + i % 5),
                                                           [] { return QByteArray("GET /metrics HTTP/1.1\r\n"); },
                                                           QByteArray("X-Trickle: a\r\n")));
        Pause(2000);
        Measure(out, QStringLiteral("80 tricklers from 5 addresses"), serve, false, count, gapMs);
        int reconnects = 0;
        for (const auto& trickler : tricklers)
            reconnects += trickler->Connections();
        tricklers.clear();
        out << "tricklers' connections closed by the server: " << reconnects << '\n';
        out << "answer " << plain.bytes << " bytes plain (" << QString::number(plain.ms, 'f', 1) << " ms), " << gzip.bytes
            << " bytes gzip (first, compressing: " << QString::number(gzip.ms, 'f', 1) << " ms)\n";
        const Scraped gzipAgain = Scrape(serve.Port(), Loopback(1), Serve::Request(false, true));
        out << "gzip again, from the compressed copy: " << QString::number(gzipAgain.ms, 'f', 1) << " ms\n";
    }
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("web.yml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write("basic_auth_users:\n  alice: " + kHash + "\n") <= 0)
            return 1;
        file.close();
        Serve serve;
        if (!serve.Start(parser.value(cli), parser.value(topology), config))
            return 1;
        Measure(out, QStringLiteral("basic auth, no attack"), serve, true, count, gapMs);
        int counter = 0;
        std::vector<std::unique_ptr<Attacker>> flood;
        for (int i = 0; i < 64; ++i)
            flood.push_back(std::make_unique<Attacker>(serve.Port(), Loopback(2 + i % 4), [&counter] {
                return "GET /metrics HTTP/1.1\r\nAuthorization: Basic " + ("alice:wrong" + QByteArray::number(++counter)).toBase64() +
                       "\r\n\r\n";
            }, QByteArray()));
        Pause(2000);
        Measure(out, QStringLiteral("64 wrong-password conns, 4 addrs"), serve, true, count, gapMs);
        flood.clear();
        out << "wrong passwords sent: " << counter << '\n';
        // The same flood with the scraper's own address among the attackers'.
        counter = 0;
        for (int i = 0; i < 64; ++i)
            flood.push_back(std::make_unique<Attacker>(serve.Port(), Loopback(1 + i % 4), [&counter] {
                return "GET /metrics HTTP/1.1\r\nAuthorization: Basic " + ("mallory:x" + QByteArray::number(++counter)).toBase64() +
                       "\r\n\r\n";
            }, QByteArray()));
        Pause(2000);
        Measure(out, QStringLiteral("64 unknown-user conns, scraper's addr"), serve, true, count, gapMs);
        flood.clear();
        out << "unknown users sent: " << counter << '\n';
    }
    return 0;
}
