// The metrics server over real loopback sockets: answers, bounds, and the next scrape after a bad client.
#include "exporter/httpserver.h"
#include "exporter/webconfig.h"

#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace {

const QByteArray kDocument = "velmora_port_up{port_wwn=\"10:00:00:00:c9:00:00:01\"} 1\n";

// The server on a thread of its own, as velmora-cli serve runs it, so the test's blocking
// clients do not stall it.
class ServerOnThread
{
public:
    explicit ServerOnThread(HttpServerLimits limits, const WebConfig& web = {})
    {
        m_thread.start();
        m_server = new CMetricsHttpServer(m_cache, limits);
        if (web.tls)
            m_server->SetTls(*web.tls);
        if (!web.users.isEmpty())
            m_server->SetAuthorizer(MakeBasicAuthorizer(web.users));
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this] { m_server->listen(QHostAddress::LocalHost, 0); },
                                  Qt::BlockingQueuedConnection);
        m_port = m_server->serverPort();
    }
    ~ServerOnThread()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    void Publish(const QByteArray& document = kDocument)
    {
        m_cache.Publish(std::make_shared<const QByteArray>(document), RefreshRecord{1.5, 0.25, 1, 0});
    }
    quint16 Port() const { return m_port; }

private:
    CMetricsCache m_cache;
    QThread m_thread;
    CMetricsHttpServer* m_server = nullptr;
    quint16 m_port = 0;
};

// Connects and sends `request`; the whole answer once the server closes (up to 10 s).
QByteArray Exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return "not connected";
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QByteArray Scrape(quint16 port)
{
    return Exchange(port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
}

// Whether the server ends the connection within 10 s.
bool ClosedByServer(QTcpSocket& socket)
{
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        socket.readAll();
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
    void connectionsOverTheBoundAreRefused();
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
    ServerOnThread server(HttpServerLimits{});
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
    ServerOnThread server(HttpServerLimits{});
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
    ServerOnThread server(HttpServerLimits{});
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
    ServerOnThread server(limits);
    server.Publish();
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server.Port());
    QVERIFY(slow.waitForConnected(10000));
    slow.write("GET /metr");
    QVERIFY(slow.waitForBytesWritten(10000));
    QVERIFY(Scrape(server.Port()).startsWith("HTTP/1.1 200 OK\r\n"));
    // A byte now and then does not keep it: the deadline is for the whole request.
    slow.write("i");
    QVERIFY(ClosedByServer(slow));
}

void TestHttpServer::connectionsOverTheBoundAreRefused()
{
    HttpServerLimits limits;
    limits.maxConnections = 2;
    limits.requestTimeoutMs = 60000;
    ServerOnThread server(limits);
    server.Publish();
    QTcpSocket idle[2];
    for (QTcpSocket& socket : idle) {
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(socket.waitForConnected(10000));
    }
    // Let the server take both before the third comes.
    QTest::qWait(200);
    const QByteArray refused = Scrape(server.Port());
    QVERIFY2(refused.isEmpty(), refused.constData());
    for (QTcpSocket& socket : idle) {
        socket.disconnectFromHost();
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10000));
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
    ServerOnThread server(HttpServerLimits{}, web);
    server.Publish();
    QFile certificate(QStringLiteral(VELMORA_EXPORTER_TEST_DATA "/server.crt"));
    QVERIFY(certificate.open(QIODevice::ReadOnly));
    const auto exchange = [&](const QByteArray& credentials) {
        QSslSocket socket;
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromData(certificate.peek(1 << 16)));
        socket.setSslConfiguration(configuration);
        socket.connectToHostEncrypted(QStringLiteral("localhost"), server.Port());
        if (!socket.waitForEncrypted(10000))
            return QByteArray("no handshake: ") + socket.errorString().toUtf8();
        socket.write("GET /metrics HTTP/1.1\r\n" + credentials + "\r\n");
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer + socket.readAll();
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
