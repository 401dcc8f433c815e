// The metrics server: GET (and HEAD) /metrics over HTTP or HTTPS, from the cache, on the thread
// this object lives on. It bounds what a client can take: connections at once, from one address
// and in all, the size of a request's head, the time to send it and the time to take the answer.
// At a bound a new connection is not turned away while an older one has still not sent its
// request: that one is closed instead, so that clients trickling their heads never keep out a
// scraper, which sends its request at once.
#pragma once

#include "exporter/gzipbody.h"
#include "exporter/metricscache.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>

#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CHttpConnection;
class CPasswordChecker;
class QTcpSocket;

struct HttpServerLimits
{
    int maxConnections = 64;
    // Of those, from one client address: one client that opens many cannot take them all.
    int maxConnectionsPerClient = 16;
    qsizetype maxHeadBytes = 8192;
    int requestTimeoutMs = 10000;   // from the connection (and TLS handshake) to the end of the head
    int responseTimeoutMs = 60000;  // from the end of the head (the password check included) to the answer taken
};

// HTTPS: the configuration of each new connection, and what Qt's verification leaves to us.
struct TlsSettings
{
    QSslConfiguration configuration;
    bool requireClientCertificate = false;  // any certificate, verified or not
    QStringList allowedClientSans;          // empty: any; else the client's certificate names one
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

class CMetricsHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    CMetricsHttpServer(const CMetricsCache& cache, HttpServerLimits limits, QObject* parent = nullptr);
    ~CMetricsHttpServer() override;

    // listen(), with the kernel holding a new connection back until its client has sent something:
    // a client that connects and stays silent takes no place among the connections meanwhile.
    bool Listen(const QHostAddress& address, quint16 port);

    // Each takes effect for the connections that come after it: a reload changes them while serving.
    void SetTls(std::optional<TlsSettings> tls) { m_tls = std::move(tls); }
    // Basic authentication while the checker has users; null: none. Not owned.
    void SetPasswordChecker(CPasswordChecker* checker) { m_checker = checker; }
    // Header fields added to every answer (http_server_config's headers).
    void SetExtraHeaders(HttpHeaders headers) { m_extraHeaders = std::move(headers); }

    int OpenConnections() const { return static_cast<int>(m_connections.size()); }
    // Connections closed to make room for newer ones, and new ones turned away, so far.
    int Evicted() const { return m_evicted; }
    int Refused() const { return m_refused; }

    // For the connections: what they answer with.
    const HttpServerLimits& Limits() const { return m_limits; }
    CPasswordChecker* Checker() const;
    const HttpHeaders& ExtraHeaders() const { return m_extraHeaders; }
    struct Document
    {
        std::shared_ptr<const QByteArray> shared;  // null: not ready (before the first refresh)
        QByteArray tail;
    };
    // The metrics of the last refresh, gzip-compressed (made once per refresh) or not.
    Document Metrics(bool gzip);

signals:
    void ConnectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static constexpr int kAcceptBatch = 16;

    void AdmitPending();
    void Admit(QTcpSocket* socket);
    bool MakeRoom(const QHostAddress& client);
    CHttpConnection* OldestWaiting(const QHostAddress* client) const;

    const CMetricsCache& m_cache;
    const HttpServerLimits m_limits;
    std::optional<TlsSettings> m_tls;
    CPasswordChecker* m_checker = nullptr;
    HttpHeaders m_extraHeaders;
    std::list<CHttpConnection*> m_connections;  // oldest first
    QHash<QHostAddress, int> m_openByClient;
    int m_evicted = 0;
    int m_refused = 0;
    std::shared_ptr<const QByteArray> m_gzipSource;  // the document m_gzipStart was made of
    std::unique_ptr<CGzipStart> m_gzipStart;
};
