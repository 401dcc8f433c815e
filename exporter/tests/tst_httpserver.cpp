// The metrics server over real loopback sockets: answers, bounds, and the next scrape after a bad client.
#include "exporter/httpserver.h"
#include "exporter/webconfig.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

namespace {

const QByteArray kDocument = "velmora_port_up{port_wwn=\"10:00:00:00:c9:00:00:01\"} 1\n";

// The server on the test's thread, as velmora-cli serve runs it beside its pass: the clients
// below wait by running the event loop, never by blocking it.
class TestServer
{
public:
    explicit TestServer(HttpServerLimits limits, const WebConfig& web = {}) : m_server(m_cache, limits)
    {
        if (web.tls)
            m_server.SetTls(*web.tls);
        if (!web.users.isEmpty())
            m_server.SetAuthorizer(MakeBasicAuthorizer(web.users));
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void Publish(const QByteArray& document = kDocument)
    {
        m_cache.Publish(std::make_shared<const QByteArray>(document), RefreshRecord{1.5, 0.25, 1, 0});
    }
    quint16 Port() const { return m_server.serverPort(); }

private:
    CMetricsCache m_cache;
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
    void aLargeDocumentArrivesWhole();
    void aSlowClientIsCutOffAndOthersAreServed();
    void connectionsOverABoundAreRefused_data();
    void connectionsOverABoundAreRefused();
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

// Two idle connections fill a bound: the server's own, or one client's of its own. The next
// from that client is refused; a scrape from another client (another loopback address) is
// served only when the bound was that one client's; once the idle ones close, the first client
// is served again.
void TestHttpServer::connectionsOverABoundAreRefused_data()
{
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<int>("maxConnectionsPerClient");
    QTest::addColumn<bool>("otherClientServed");
    QTest::newRow("the server's bound") << 2 << 16 << false;
    QTest::newRow("one client's bound") << 64 << 2 << true;
}

void TestHttpServer::connectionsOverABoundAreRefused()
{
    QFETCH(int, maxConnections);
    QFETCH(int, maxConnectionsPerClient);
    QFETCH(bool, otherClientServed);
    HttpServerLimits limits;
    limits.maxConnections = maxConnections;
    limits.maxConnectionsPerClient = maxConnectionsPerClient;
    limits.requestTimeoutMs = 60000;
    TestServer server(limits);
    server.Publish();
    QTcpSocket idle[2];
    for (QTcpSocket& socket : idle) {
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(socket));
    }
    // Let the server take both before the third comes.
    QTest::qWait(200);
    const QByteArray refused = Scrape(server.Port());
    QVERIFY2(refused.isEmpty(), refused.constData());

    QTcpSocket other;
    // A socket bound before it connects asks the system's proxy settings, on a thread of
    // libproxy's that races with Qt as ThreadSanitizer sees it; loopback needs no proxy.
    other.setProxy(QNetworkProxy::NoProxy);
    if (other.bind(QHostAddress(QStringLiteral("127.0.0.2")))) {
        other.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(Connected(other));
        other.write("GET /metrics HTTP/1.1\r\n\r\n");
        QCOMPARE(ReadToClose(other).startsWith("HTTP/1.1 200 OK\r\n"), otherClientServed);
    } else {
        qWarning("no second loopback address to scrape from: the other client's part is left out");
    }

    for (QTcpSocket& socket : idle) {
        socket.disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    }
    QTRY_VERIFY_WITH_TIMEOUT(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"), 10000);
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

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
