// The metrics server: GET /metrics over HTTP or HTTPS, from the cache, on the thread this object
// lives on. It bounds what a client can take: connections at once, the size of a request's head,
// the time to send it and the time to take the answer; a client over a bound is answered or cut
// off and the next one is served as before.
#pragma once

#include "exporter/metricscache.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

struct HttpServerLimits
{
    int maxConnections = 64;
    // Of those, from one client address: one client that opens many cannot take them all.
    int maxConnectionsPerClient = 16;
    qsizetype maxHeadBytes = 8192;
    int requestTimeoutMs = 10000;   // from the connection (and TLS handshake) to the end of the head
    int responseTimeoutMs = 60000;  // for the client to take the whole answer
};

class CMetricsHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    // Checks an Authorization header's value; absent: every request is authorized.
    using Authorizer = std::function<bool(const QByteArray& authorization)>;

    CMetricsHttpServer(const CMetricsCache& cache, HttpServerLimits limits, QObject* parent = nullptr);
    ~CMetricsHttpServer() override;

    // Set before listening: HTTPS with this configuration, and basic authentication.
    void SetTls(const QSslConfiguration& configuration) { m_tls = configuration; }
    void SetAuthorizer(Authorizer authorizer) { m_authorizer = std::move(authorizer); }

    int OpenConnections() const { return m_open; }

signals:
    void ConnectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    const CMetricsCache& m_cache;
    const HttpServerLimits m_limits;
    std::optional<QSslConfiguration> m_tls;
    Authorizer m_authorizer;
    int m_open = 0;
    QHash<QHostAddress, int> m_openByClient;
};
