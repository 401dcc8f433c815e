// The metrics server over real loopback sockets: answers, bounds, and the next scrape after a bad client.
#include "exporter/gzipbody.h"
#include "exporter/httpserver.h"
#include "exporter/passwordchecker.h"
#include "exporter/webconfig.h"

#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QByteArray kDocument = "velmora_port_up{port_wwn=\"10:00:00:00:c9:00:00:01\"} 1\n";

// The server on the test's thread, as velmora-cli serve runs it beside its pass: the clients
// below wait by running the event loop, never by blocking it.
class TestServer
{
public:
    explicit TestServer(HttpServerLimits limits, const WebConfig& web = {})
        : m_checker(web.users), m_server(m_cache, limits)
    {
        m_server.SetTls(web.tls);
        m_server.SetPasswordChecker(&m_checker);
        m_server.SetExtraHeaders(web.headers);
        m_server.Listen(QHostAddress::LocalHost, 0);
    }

    void Publish(const QByteArray& document = kDocument)
    {
        m_cache.Publish(std::make_shared<const QByteArray>(document), RefreshRecord{1.5, 0.25, 1, 0});
    }
    quint16 Port() const { return m_server.serverPort(); }
    CMetricsHttpServer& Server() { return m_server; }
    CPasswordChecker& Checker() { return m_checker; }

private:
    CMetricsCache m_cache;
    CPasswordChecker m_checker;
    CMetricsHttpServer m_server;
};

constexpr int kWaitMs = 10000;

bool Connected(QAbstractSocket& socket)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
}

// What arrives until the server closes the connection (up to 10 s).
QByteArray ReadToClose(QAbstractSocket& socket)
{
    QByteArray answer;
    // A server that keeps it open past the wait: what came is returned, the caller judges it.
    [[maybe_unused]] const bool closed = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        kWaitMs);
    return answer + socket.readAll();
}

// Connects and sends `request`; the whole answer once the server closes.
QByteArray Exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!Connected(socket))
        return "not connected";
    socket.write(request);
    return ReadToClose(socket);
}

QByteArray Scrape(quint16 port)
{
    return Exchange(port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
}

QByteArray Gunzip(const QByteArray& compressed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "no inflater";
    QByteArray out(64 * 1024 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : "not one whole gzip member";
}

// The text without the process metrics, which change from one scrape to the next.
QByteArray WithoutProcessMetrics(const QByteArray& text)
{
    QByteArray kept;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("process_") && !line.startsWith("# HELP process_") && !line.startsWith("# TYPE process_"))
            kept += line + '\n';
    }
    return kept;
}

// Whether the server ends the connection within 10 s.
bool ClosedByServer(QTcpSocket& socket)
{
    ReadToClose(socket);
    return socket.state() != QAbstractSocket::ConnectedState;
}

}  // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void notReadyBeforeTheFirstRefresh();
    void aCompressedStartFinishesAsOneMember_data();
    void aCompressedStartFinishesAsOneMember();
    void aLargeDocumentArrivesWhole();
    void aSlowClientIsCutOffAndOthersAreServed();
    void idleConnectionsMakeRoomForAScrape_data();
    void idleConnectionsMakeRoomForAScrape();
    void silentConnectionsTakeNoPlace();
    void connectionsBeingAnsweredAreNotTakenAway();
    void scrapesAreAnsweredWhileTricklersHoldTheConnections();
    void aFloodOfWrongPasswordsLeavesTheScraperServed();
    void headGzipAndConfiguredHeaders();
    void tlsSettingsChangeForNewConnections();
    void tlsWithBasicAuthentication();
};

void TestHttpServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("scrape") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("unknown path") << QByteArray("GET /metricsx HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("post") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed");
    QTest::newRow("header too long") << "GET /metrics HTTP/1.1\r\nCookie: " + QByteArray(20000, 'c') + "\r\n\r\n"
                                     << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
}

void TestHttpServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    TestServer server(HttpServerLimits{});
    server.Publish();
    const QByteArray answer = Exchange(server.Port(), request);
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.left(200).constData());
    if (statusLine.contains("200")) {
        QVERIFY(answer.contains("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.startsWith(kDocument));
        QVERIFY(body.contains("\nvelmora_exporter_refreshes_total 1\n"));
        QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    }
    // Whatever came before, the next scrape gets its answer.
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestHttpServer::notReadyBeforeTheFirstRefresh()
{
    TestServer server(HttpServerLimits{});
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    server.Publish();
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestHttpServer::aLargeDocumentArrivesWhole()
{
    // Sent in pieces as the client takes them: every byte, in order, once.
    QByteArray document;
    for (int i = 0; document.size() < 3 * 1024 * 1024; ++i)
        document += "velmora_port_up{port_wwn=\"" + QByteArray::number(i) + "\"} 1\n";
    TestServer server(HttpServerLimits{});
    server.Publish(document);
    const QByteArray answer = Scrape(server.Port());
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    QVERIFY(body.startsWith(document));
    QVERIFY(body.mid(document.size()).startsWith("# HELP velmora_exporter_last_refresh_timestamp_seconds "));
    QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
}

void TestHttpServer::aSlowClientIsCutOffAndOthersAreServed()
{
    HttpServerLimits limits;
    limits.requestTimeoutMs = 500;
    TestServer server(limits);
    server.Publish();
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server.Port());
    QVERIFY(Connected(slow));
    slow.write("GET /metr");
    QVERIFY(QTest::qWaitFor([&] { return slow.bytesToWrite() == 0; }, kWaitMs));
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
    // A byte now and then does not keep it: the deadline is for the whole request.
    slow.write("i");
    QVERIFY(ClosedByServer(slow));
}

// Two idle connections fill a bound: the server's own, or one client's of its own. A scrape
// from another client (another loopback address) takes the oldest idle one's place only where
// the bound is the server's; a scrape from the idle ones' client is served all the same, the
// oldest idle one closed to make room for it where the bound is that client's. Either way the
// newer idle one stays.
void TestHttpServer::idleConnectionsMakeRoomForAScrape_data()
{
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<int>("maxConnectionsPerClient");
    QTest::addColumn<bool>("otherClientTakesTheOldest");
    QTest::newRow("the server's bound") << 2 << 16 << true;
    QTest::newRow("one client's bound") << 64 << 2 << false;
}

void TestHttpServer::idleConnectionsMakeRoomForAScrape()
{
    QFETCH(int, maxConnections);
    QFETCH(int, maxConnectionsPerClient);
    QFETCH(bool, otherClientTakesTheOldest);
    HttpServerLimits limits;
    limits.maxConnections = maxConnections;
    limits.maxConnectionsPerClient = maxConnectionsPerClient;
    limits.requestTimeoutMs = 60000;
    TestServer server(limits);
    server.Publish();
    QTcpSocket idle[2];
    for (int i = 0; i < 2; ++i) {
        idle[i].connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(idle[i]));
        idle[i].write("GET /metr");
        // Let the server take each before the next comes, so that their order is known.
        QTRY_COMPARE_WITH_TIMEOUT(server.Server().OpenConnections(), i + 1, kWaitMs);
    }
    QTcpSocket other;
    // A socket bound before it connects asks the system's proxy settings, on a thread of
    // libproxy's that races with Qt as ThreadSanitizer sees it; loopback needs no proxy.
    other.setProxy(QNetworkProxy::NoProxy);
    if (other.bind(QHostAddress(QStringLiteral("127.0.0.2")))) {
        other.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(other));
        other.write("GET /metrics HTTP/1.1\r\n\r\n");
        QVERIFY(ReadToClose(other).startsWith("HTTP/1.1 200 OK\r\n"));
        QTest::qWait(100);
        QCOMPARE(idle[0].state() != QAbstractSocket::ConnectedState, otherClientTakesTheOldest);
    } else {
        qWarning("no second loopback address to scrape from: the other client's part is left out");
    }
    const QByteArray served = Scrape(server.Port());
    QVERIFY2(served.startsWith("HTTP/1.1 200 OK\r\n"), served.constData());
    QVERIFY(ClosedByServer(idle[0]));
    QCOMPARE(idle[1].state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.Server().Evicted(), 1);
}

// A client that connects and sends nothing is held back by the system: it takes no place.
void TestHttpServer::silentConnectionsTakeNoPlace()
{
    HttpServerLimits limits;
    limits.maxConnections = 2;
    TestServer server(limits);
    server.Publish();
    QTcpSocket silent[4];
    for (QTcpSocket& socket : silent) {
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(socket));
    }
    QTest::qWait(200);
    QCOMPARE(server.Server().OpenConnections(), 0);
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
    QCOMPARE(server.Server().Evicted(), 0);
}

// At a bound where every connection is taking its answer, nothing can go: the new one is
// refused, and served again once they are done.
void TestHttpServer::connectionsBeingAnsweredAreNotTakenAway()
{
    HttpServerLimits limits;
    limits.maxConnections = 2;
    TestServer server(limits);
    // Larger than what the two sockets' buffers hold: their answers stay under way.
    server.Publish(QByteArray(48 * 1024 * 1024, '#'));
    QTcpSocket readers[2];
    for (QTcpSocket& socket : readers) {
        socket.setReadBufferSize(1024);
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(socket));
        socket.write("GET /metrics HTTP/1.1\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, kWaitMs));
    }
    QVERIFY(Scrape(server.Port()).isEmpty());
    QVERIFY(server.Server().Refused() >= 1);
    for (QTcpSocket& socket : readers)
        socket.abort();
    server.Publish();
    QTRY_VERIFY_WITH_TIMEOUT(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"), kWaitMs);
}

namespace {

// A client that sends a request line and then a header line every 100 ms, never the end of the
// head, and connects again whenever it is closed: a slowloris.
class Trickler : public QObject
{
public:
    Trickler(quint16 port, const QHostAddress& from) : m_port(port), m_from(from)
    {
        m_socket.setProxy(QNetworkProxy::NoProxy);
        connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write("GET /metrics HTTP/1.1\r\n"); });
        connect(&m_socket, &QTcpSocket::disconnected, this, &Trickler::Connect, Qt::QueuedConnection);
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                QTimer::singleShot(10, this, &Trickler::Connect);
        });
        connect(&m_trickle, &QTimer::timeout, this, [this] {
            if (m_socket.state() == QAbstractSocket::ConnectedState)
                m_socket.write("X-Trickle: a\r\n");
        });
        m_trickle.start(100);
        Connect();
    }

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
    QTcpSocket m_socket;
    QTimer m_trickle;
};

}  // namespace

// 80 tricklers from 5 loopback addresses, the scraper's among them, against the default bounds
// (64 in all, 16 from one address): every scrape is answered.
void TestHttpServer::scrapesAreAnsweredWhileTricklersHoldTheConnections()
{
    TestServer server(HttpServerLimits{});
    server.Publish();
    QList<QHostAddress> addresses;
    for (int i = 1; i <= 5; ++i) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(i));
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        if (probe.bind(address))
            addresses << address;
    }
    if (addresses.size() < 5)
        qWarning("only %d loopback addresses to trickle from", int(addresses.size()));
    std::vector<std::unique_ptr<Trickler>> tricklers;
    for (int i = 0; i < 80; ++i)
        tricklers.push_back(std::make_unique<Trickler>(server.Port(), addresses[i % addresses.size()]));
    QTRY_VERIFY_WITH_TIMEOUT(server.Server().OpenConnections() == 64, kWaitMs);
    for (int i = 0; i < 10; ++i) {
        const QByteArray answer = Scrape(server.Port());
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), qPrintable(QStringLiteral("scrape %1: %2").arg(i).arg(QString::fromUtf8(answer.left(100)))));
    }
    QVERIFY(server.Server().Evicted() > 0);
}

// A flood of wrong passwords, each needing a check, does not hold a scraper whose password has
// passed before: it is answered while the flood's checks are still queued, one at a time.
void TestHttpServer::aFloodOfWrongPasswordsLeavesTheScraperServed()
{
    WebConfig web;
    // "s3cret" at cost 11: a check takes some tens of milliseconds.
    web.users.insert(QStringLiteral("alice"), "$2b$11$wXSPRhHUJJxQ72zpCOT/E.cUdwNJTbnzudS/ny4jyU6Xc7jWZfH8C");
    TestServer server(HttpServerLimits{}, web);
    server.Publish();
    const QByteArray right = "GET /metrics HTTP/1.1\r\nAuthorization: Basic " + QByteArray("alice:s3cret").toBase64() + "\r\n\r\n";
    QVERIFY(Exchange(server.Port(), right).startsWith("HTTP/1.1 200 OK\r\n"));
    const int checksBefore = server.Checker().ChecksRun();
    constexpr int kFlood = 12;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < kFlood; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(*socket));
        socket->write("GET /metrics HTTP/1.1\r\nAuthorization: Basic " + ("alice:wrong" + QByteArray::number(i)).toBase64() + "\r\n\r\n");
        flood.push_back(std::move(socket));
    }
    QTRY_VERIFY_WITH_TIMEOUT(server.Checker().ChecksRun() > checksBefore, kWaitMs);
    QVERIFY(Exchange(server.Port(), right).startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY2(server.Checker().ChecksRun() < checksBefore + kFlood, "the scrape waited for the flood's checks");
    for (auto& socket : flood)
        QVERIFY(ReadToClose(*socket).startsWith("HTTP/1.1 401 "));
    QCOMPARE(server.Checker().ChecksRun(), checksBefore + kFlood);
}

// HEAD gets GET's head without the body; gzip when asked for, the same text once inflated; the
// configured header fields on every answer.
void TestHttpServer::headGzipAndConfiguredHeaders()
{
    WebConfig web;
    web.headers.emplace_back("X-Frame-Options", "deny");
    TestServer server(HttpServerLimits{}, web);
    QByteArray document;
    for (int i = 0; i < 20000; ++i)
        document += "velmora_port_up{port_wwn=\"" + QByteArray::number(i) + "\"} 1\n";
    server.Publish(document);
    const auto split = [](const QByteArray& answer) {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        return std::pair{answer.left(end + 2), answer.mid(end + 4)};
    };
    const auto [getHead, plain] = split(Scrape(server.Port()));
    QVERIFY(getHead.contains("\r\nVary: Accept-Encoding\r\n"));
    QVERIFY(!getHead.contains("Content-Encoding"));
    QVERIFY(getHead.contains("\r\nX-Frame-Options: deny\r\n"));

    const auto [headHead, headBody] = split(Exchange(server.Port(), "HEAD /metrics HTTP/1.1\r\n\r\n"));
    QVERIFY2(headHead.startsWith("HTTP/1.1 200 OK\r\n"), headHead.constData());
    // GET's length: the process metrics at the end may differ by a few digits between two answers.
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"));
    const auto announced = length.match(QString::fromLatin1(headHead));
    QVERIFY2(announced.hasMatch(), headHead.constData());
    QVERIFY2(std::abs(announced.captured(1).toLongLong() - plain.size()) <= 64, headHead.constData());
    QVERIFY(plain.size() > 20000 * 30);
    QCOMPARE(headBody, QByteArray());

    for (int round = 0; round < 2; ++round) {  // the second from the compressed copy kept
        const auto [gzipHead, compressed] = split(Exchange(server.Port(), "GET /metrics HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n"));
        QVERIFY(gzipHead.contains("\r\nContent-Encoding: gzip\r\n"));
        QVERIFY(gzipHead.contains("\r\nContent-Length: " + QByteArray::number(compressed.size()) + "\r\n"));
        QVERIFY2(compressed.size() < plain.size() / 5, "compressed");
        const QByteArray unpacked = Gunzip(compressed);
        QVERIFY(unpacked.contains("\nprocess_start_time_seconds "));  // the tail made for this answer
        QCOMPARE(WithoutProcessMetrics(unpacked), WithoutProcessMetrics(plain));
    }
    QVERIFY(Exchange(server.Port(), "GET /x HTTP/1.1\r\n\r\n").contains("\r\nX-Frame-Options: deny\r\n"));
}

// A new TLS configuration (a reload) serves the connections after it; plain HTTP too.
void TestHttpServer::tlsSettingsChangeForNewConnections()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    WebConfig web;
    QCOMPARE(ParseWebConfig("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n",
                            QStringLiteral(VELMORA_EXPORTER_TEST_DATA), web), QString());
    TestServer server(HttpServerLimits{}, web);
    server.Publish();
    QVERIFY(!Scrape(server.Port()).startsWith("HTTP/1.1 200"));
    server.Server().SetTls(std::nullopt);
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestHttpServer::tlsWithBasicAuthentication()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    WebConfig web;
    const QByteArray yaml = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                            "basic_auth_users:\n  alice: $2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu\n";
    QCOMPARE(ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), web), QString());
    TestServer server(HttpServerLimits{}, web);
    server.Publish();
    QFile certificate(QStringLiteral(VELMORA_EXPORTER_TEST_DATA "/server.crt"));
    QVERIFY(certificate.open(QIODevice::ReadOnly));
    const auto exchange = [&](const QByteArray& credentials) {
        QSslSocket socket;
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromData(certificate.peek(1 << 16)));
        socket.setSslConfiguration(configuration);
        socket.connectToHostEncrypted(QStringLiteral("localhost"), server.Port());
        if (!QTest::qWaitFor([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs)
            || !socket.isEncrypted())
            return QByteArray("no handshake: ") + socket.errorString().toUtf8();
        socket.write("GET /metrics HTTP/1.1\r\n" + credentials + "\r\n");
        return ReadToClose(socket);
    };
    const QByteArray good = exchange("Authorization: Basic " + QByteArray("alice:s3cret").toBase64() + "\r\n");
    QVERIFY2(good.startsWith("HTTP/1.1 200 OK\r\n"), good.left(200).constData());
    QVERIFY(good.contains(kDocument));
    QVERIFY(exchange("Authorization: Basic " + QByteArray("alice:wrong").toBase64() + "\r\n").startsWith("HTTP/1.1 401 "));
    QVERIFY(exchange({}).startsWith("HTTP/1.1 401 "));
    // Plain HTTP to the TLS port is refused at once, and the next client is served.
    QVERIFY(!Scrape(server.Port()).startsWith("HTTP/1.1 200"));
    QVERIFY(exchange("Authorization: Basic " + QByteArray("alice:s3cret").toBase64() + "\r\n").startsWith("HTTP/1.1 200 OK"));
}

void TestHttpServer::aCompressedStartFinishesAsOneMember_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("tail");
    QByteArray big;
    for (int i = 0; i < 50000; ++i)
        big += "velmora_port_up{port_wwn=\"" + QByteArray::number(i) + "\"} 1\n";
    QTest::newRow("a document and its tail") << big << QByteArray("process_open_fds 7\n");
    QTest::newRow("an empty tail") << big << QByteArray();
    QTest::newRow("an empty document") << QByteArray() << QByteArray("process_open_fds 7\n");
    QTest::newRow("the tail repeats the document's end") << big << big.right(4000);
}

// Each answer's end is made from a copy of the state the document left: one whole gzip member
// every time, the same text as the two compressed together, and the start left for the next.
void TestHttpServer::aCompressedStartFinishesAsOneMember()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, tail);
    const CGzipStart gzip(start);
    QVERIFY(gzip.Start());
    for (int answer = 0; answer < 3; ++answer) {
        const QByteArray rest = gzip.Finish(tail + QByteArray::number(answer));
        QVERIFY(!rest.isEmpty());
        QCOMPARE(Gunzip(*gzip.Start() + rest), start + tail + QByteArray::number(answer));
    }
}

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
