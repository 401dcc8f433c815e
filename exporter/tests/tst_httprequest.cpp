// What each request head gets: parsing with a size limit, and the answer's status.
#include "exporter/httprequest.h"

#include <QTest>

class TestHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void heads_data();
    void heads();
    void answers_data();
    void answers();
    void acceptEncoding_data();
    void acceptEncoding();
};

void TestHttpRequest::heads_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("authorization");
    const auto s = [](HeadStatus status) { return static_cast<int>(status); };
    QTest::newRow("scrape") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n")
                            << s(HeadStatus::Complete) << QByteArray("/metrics") << QByteArray();
    QTest::newRow("query dropped") << QByteArray("GET /metrics?a=1 HTTP/1.0\r\n\r\n") << s(HeadStatus::Complete)
                                   << QByteArray("/metrics") << QByteArray();
    QTest::newRow("bare line feeds") << QByteArray("GET /metrics HTTP/1.1\nHost: x\n\n") << s(HeadStatus::Complete)
                                     << QByteArray("/metrics") << QByteArray();
    QTest::newRow("authorization, any case") << QByteArray("GET / HTTP/1.1\r\nauthorization:  Basic eDp5 \r\n\r\n")
                                             << s(HeadStatus::Complete) << QByteArray("/") << QByteArray("Basic eDp5");
    QTest::newRow("not yet ended") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n") << s(HeadStatus::Incomplete)
                                   << QByteArray() << QByteArray();
    QTest::newRow("no version") << QByteArray("GET /metrics\r\n\r\n") << s(HeadStatus::Malformed) << QByteArray()
                                << QByteArray();
    QTest::newRow("a TLS handshake, at once") << QByteArray("\x16\x03\x01\x02\x00", 5) << s(HeadStatus::Malformed)
                                              << QByteArray() << QByteArray();
    QTest::newRow("method so far") << QByteArray("GE") << s(HeadStatus::Incomplete) << QByteArray() << QByteArray();
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n") << s(HeadStatus::Malformed)
                                          << QByteArray() << QByteArray();
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << s(HeadStatus::Malformed)
                                   << QByteArray() << QByteArray();
    QTest::newRow("bare CR inside a field value") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic eDp5\rX: y\r\n\r\n")
                                                 << s(HeadStatus::Malformed) << QByteArray() << QByteArray();
    QTest::newRow("NUL inside a field value") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic\0eDp5\r\n\r\n", 45)
                                              << s(HeadStatus::Malformed) << QByteArray() << QByteArray();
    QTest::newRow("bare CR in the request line") << QByteArray("GET /metrics\r HTTP/1.1\r\n\r\n") << s(HeadStatus::Malformed)
                                                 << QByteArray() << QByteArray();
    QTest::newRow("headers too long") << "GET / HTTP/1.1\r\nX: " + QByteArray(200, 'a') << s(HeadStatus::HeadersTooLong)
                                      << QByteArray() << QByteArray();
    QTest::newRow("head ends past the limit") << "GET / HTTP/1.1\r\nX: " + QByteArray(90, 'a') + "\r\n\r\n"
                                              << s(HeadStatus::HeadersTooLong) << QByteArray() << QByteArray();
    QTest::newRow("request line too long") << "GET /" + QByteArray(200, 'a') << s(HeadStatus::UriTooLong)
                                           << QByteArray() << QByteArray();
}

void TestHttpRequest::heads()
{
    QFETCH(QByteArray, received);
    QFETCH(int, status);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, authorization);
    const HeadParse parse = ParseRequestHead(received, 100);
    QCOMPARE(static_cast<int>(parse.status), status);
    if (parse.status == HeadStatus::Complete) {
        QCOMPARE(parse.head.path, path);
        QCOMPARE(parse.head.authorization, authorization);
    }
}

void TestHttpRequest::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<int>("status");
    QTest::newRow("scrape") << QByteArray("GET") << QByteArray("/metrics") << true << 200;
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/") << true << 404;
    QTest::newRow("post") << QByteArray("POST") << QByteArray("/metrics") << true << 405;
    QTest::newRow("head") << QByteArray("HEAD") << QByteArray("/metrics") << true << 200;
    QTest::newRow("head of an unknown path") << QByteArray("HEAD") << QByteArray("/x") << true << 404;
    QTest::newRow("lower-case get") << QByteArray("get") << QByteArray("/metrics") << true << 405;
    QTest::newRow("no credentials, before all else") << QByteArray("DELETE") << QByteArray("/x") << false << 401;
}

void TestHttpRequest::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(bool, authorized);
    QFETCH(int, status);
    HttpRequestHead head;
    head.method = method;
    head.path = path;
    const HttpAnswer answer = AnswerRequest(head, authorized);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.metrics, status == 200);
    const QByteArray written = AnswerHead(answer, 7);
    QVERIFY(written.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '));
    QVERIFY(written.contains("\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"));
    QCOMPARE(written.contains("\r\nAllow: GET, HEAD\r\n"), status == 405);
    QCOMPARE(answer.headOnly, method == "HEAD");
    // One path, two encodings: a cache in between must keep them apart.
    QCOMPARE(written.contains("\r\nVary: Accept-Encoding\r\n"), status == 200);
    QCOMPARE(written.contains("\r\nWWW-Authenticate: Basic"), status == 401);
}

void TestHttpRequest::acceptEncoding_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("gzip");
    QTest::newRow("none") << QByteArray("GET /metrics HTTP/1.1\r\n\r\n") << false;
    QTest::newRow("Prometheus' own") << QByteArray("GET /metrics HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n") << true;
    QTest::newRow("among others, any case") << QByteArray("GET / HTTP/1.1\r\naccept-encoding: br, GZIP;q=0.5\r\n\r\n") << true;
    QTest::newRow("refused with q=0") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: gzip;q=0\r\n\r\n") << false;
    QTest::newRow("refused with q=0.000") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: gzip; q=0.000, *\r\n\r\n") << false;
    QTest::newRow("any coding") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: *\r\n\r\n") << true;
    QTest::newRow("another only") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: deflate, br\r\n\r\n") << false;
    QTest::newRow("a name that only starts so") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: gzipx\r\n\r\n") << false;
    QTest::newRow("identity") << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: identity\r\n\r\n") << false;
}

void TestHttpRequest::acceptEncoding()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, gzip);
    const HeadParse parse = ParseRequestHead(request, 8192);
    QCOMPARE(parse.status, HeadStatus::Complete);
    QCOMPARE(parse.head.acceptsGzip, gzip);
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
