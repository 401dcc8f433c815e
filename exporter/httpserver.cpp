#include "exporter/httpserver.h"

#include "exporter/gzipbody.h"
#include "exporter/httpconnection.h"
#include "exporter/passwordchecker.h"
#include "exporter/promtext.h"

#include <QNetworkProxy>
#include <QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

CMetricsHttpServer::CMetricsHttpServer(const CMetricsCache& cache, HttpServerLimits limits, QObject* parent)
    : QTcpServer(parent), m_cache(cache), m_limits(limits)
{
    // It listens on the host's own address: a proxy from the environment has no part in that.
    setProxy(QNetworkProxy::NoProxy);
    setMaxPendingConnections(kAcceptBatch);
    // Queued: the connections of a batch are taken in the next turn of the event loop, after
    // the requests that came meanwhile have been read.
    connect(this, &QTcpServer::pendingConnectionAvailable, this, &CMetricsHttpServer::AdmitPending, Qt::QueuedConnection);
}

// The connections go first, while the count they keep is still there; close() takes those not
// yet taken in.
CMetricsHttpServer::~CMetricsHttpServer()
{
    close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        delete socket;
}

bool CMetricsHttpServer::Listen(const QHostAddress& address, quint16 port)
{
    if (!listen(address, port))
        return false;
    // Where the system cannot, the bounds below still hold: it only spares the places sooner.
    const int seconds = std::max(1, m_limits.requestTimeoutMs / 1000);
    ::setsockopt(static_cast<int>(socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    return true;
}

CPasswordChecker* CMetricsHttpServer::Checker() const
{
    return m_checker && m_checker->Enabled() ? m_checker : nullptr;
}

CMetricsHttpServer::Document CMetricsHttpServer::Metrics(bool gzip)
{
    const CMetricsCache::Snapshot snapshot = m_cache.Current();
    if (!snapshot.san)
        return {};
    QByteArray own;
    WriteExporterMetrics(own, snapshot.record);
    if (!gzip)
        return {snapshot.san, own};
    // The document compressed once per refresh, on the first scrape that asks; the lines that
    // change with every scrape are compressed for each from where the document left off.
    if (m_gzipSource != snapshot.san) {
        m_gzipStart = std::make_unique<CGzipStart>(*snapshot.san);
        m_gzipSource = snapshot.san;
    }
    QByteArray rest = m_gzipStart->Finish(own);
    if (rest.isEmpty())
        return {};
    return {m_gzipStart->Start(), std::move(rest)};
}

namespace {

// A client that means to send a request sends it as it connects: one still silent after this
// long is idle or trickling. Younger ones may be a scraper whose request is on its way.
constexpr qint64 kSilentMs = 1000;

}  // namespace

// The connection to close for a newer one (of `client` when given), in this order: the oldest
// that has long been silent without a whole request; the oldest waiting for its password check;
// the oldest of the young silent ones; the oldest with part of a head unread. One being answered,
// or whose whole request has come but is not yet read (a scraper's, while the server takes new
// connections), is never taken.
CHttpConnection* CMetricsHttpServer::OldestWaiting(const QHostAddress* client) const
{
    using Phase = CHttpConnection::Phase;
    enum Tier { LongSilent, Checking, YoungSilent, Unread, None };
    const auto tierOf = [](const CHttpConnection* connection) {
        if (connection->CurrentPhase() == Phase::Checking)
            return Checking;
        if (connection->CurrentPhase() != Phase::Receiving)
            return None;
        if (connection->HasUnreadBytes())
            return connection->HoldsWholeHead() ? None : Unread;
        return connection->AgeMs() >= kSilentMs ? LongSilent : YoungSilent;
    };
    CHttpConnection* chosen = nullptr;
    Tier chosenTier = None;
    for (CHttpConnection* connection : m_connections) {  // oldest first: the first of a tier is its oldest
        if (client && connection->Socket()->peerAddress() != *client)
            continue;
        if (const Tier tier = tierOf(connection); tier < chosenTier) {
            chosen = connection;
            chosenTier = tier;
            if (tier == LongSilent)
                break;
        }
    }
    return chosen;
}

// Room for one more from `client`: at a bound, the oldest that is still only waiting goes.
bool CMetricsHttpServer::MakeRoom(const QHostAddress& client)
{
    if (m_openByClient.value(client) >= m_limits.maxConnectionsPerClient) {
        CHttpConnection* oldest = OldestWaiting(&client);
        if (!oldest)
            return false;
        oldest->End();
        ++m_evicted;
    }
    if (OpenConnections() >= m_limits.maxConnections) {
        CHttpConnection* oldest = OldestWaiting(nullptr);
        if (!oldest)
            return false;
        oldest->End();
        ++m_evicted;
    }
    return true;
}

// Taken from the system a batch at a time (the pending connections' bound): a burst of clients
// that connect again the moment they are closed cannot keep the server accepting while the
// requests already there wait to be read.
void CMetricsHttpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

void CMetricsHttpServer::AdmitPending()
{
    while (hasPendingConnections())
        Admit(nextPendingConnection());
}

void CMetricsHttpServer::Admit(QTcpSocket* socket)
{
    const QHostAddress client = socket->peerAddress();
    auto* encrypted = qobject_cast<QSslSocket*>(socket);
    // Accepted in the scheme of the moment: a reload between the accept and now changed it, and
    // the client's next connection gets the new one.
    const bool schemeChanged = (encrypted != nullptr) != m_tls.has_value();
    if (schemeChanged || socket->state() != QAbstractSocket::ConnectedState || !MakeRoom(client)) {
        // Gone already, or every connection at the bound is being answered: just the end.
        if (!schemeChanged && socket->state() == QAbstractSocket::ConnectedState)
            ++m_refused;
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* connection = new CHttpConnection(socket, *this, encrypted ? &*m_tls : nullptr);
    const auto position = m_connections.insert(m_connections.end(), connection);
    ++m_openByClient[client];
    // Counted out as soon as it is ended (a closed socket is deleted later), so that the room it
    // made is there for the connection that asked for it.
    const auto closed = std::make_shared<bool>(false);
    const auto forget = [this, position, client, closed] {
        if (std::exchange(*closed, true))
            return;
        m_connections.erase(position);
        if (--m_openByClient[client] <= 0)
            m_openByClient.remove(client);
        emit ConnectionClosed();
    };
    connect(socket, &QObject::destroyed, this, forget);
    connect(socket, &QAbstractSocket::stateChanged, this, [forget](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            forget();
    });
    if (encrypted) {
        encrypted->setSslConfiguration(m_tls->configuration);
        encrypted->startServerEncryption();
    }
}
