#include "exporter/httpserver.h"

#include "exporter/httprequest.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// One client's connection: its request head as far as read, and the deadline it must meet. The
// socket is its parent, so both go when the socket does.
class CHttpConnection : public QObject
{
public:
    CHttpConnection(QTcpSocket* socket, const HttpServerLimits& limits, const CMetricsCache& cache,
                    const CMetricsHttpServer::Authorizer& authorizer)
        : QObject(socket), m_socket(socket), m_limits(limits), m_cache(cache), m_authorizer(authorizer)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &CHttpConnection::End);
        m_deadline.start(m_limits.requestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, &CHttpConnection::OnReadable);
        connect(socket, &QTcpSocket::bytesWritten, this, &CHttpConnection::WriteMore);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A failed TLS handshake, a reset, the peer gone: nothing more to do with this client.
        connect(socket, &QTcpSocket::errorOccurred, this, &CHttpConnection::End);
    }

private:
    void End()
    {
        m_socket->abort();
        m_socket->deleteLater();
    }

    void OnReadable()
    {
        if (m_answered) {
            m_socket->readAll();  // a body or a second request: not read
            return;
        }
        m_received += m_socket->read(m_limits.maxHeadBytes + 1 - m_received.size());
        const HeadParse parse = ParseRequestHead(m_received, m_limits.maxHeadBytes);
        if (parse.status == HeadStatus::Incomplete)
            return;
        m_received.clear();
        if (parse.status != HeadStatus::Complete)
            return AnswerText(AnswerUnreadable(parse.status));
        const bool authorized = !m_authorizer || m_authorizer(parse.head.authorization);
        const HttpAnswer answer = AnswerRequest(parse.head, authorized);
        if (!answer.metrics)
            return AnswerText(answer);
        const CMetricsCache::Snapshot snapshot = m_cache.Current();
        if (!snapshot.san)
            return AnswerText(AnswerNotReady());
        QByteArray own;
        WriteExporterMetrics(own, snapshot.record);
        m_body = snapshot.san;
        Send(AnswerHead(answer, snapshot.san->size() + own.size()), own);
    }

    void AnswerText(const HttpAnswer& answer) { Send(AnswerHead(answer, answer.body.size()), answer.body); }

    // The head, then the shared document (if any) and `tail`, a piece at a time as the client
    // takes them: a connection holds at most a piece of its own, whatever the document's size.
    void Send(const QByteArray& head, const QByteArray& tail)
    {
        m_answered = true;
        // The answer's own time starts now: a client that does not take it is cut off.
        m_deadline.start(m_limits.responseTimeoutMs);
        m_tail = tail;
        m_socket->write(head);
        WriteMore();
    }

    void WriteMore()
    {
        if (!m_answered)
            return;
        while (m_socket->bytesToWrite() < kPieceBytes && (m_body || !m_tail.isEmpty())) {
            if (m_body) {
                const QByteArrayView rest = QByteArrayView(*m_body).sliced(m_bodyOffset);
                const QByteArrayView piece = rest.first(std::min<qsizetype>(rest.size(), kPieceBytes));
                m_socket->write(piece.data(), piece.size());
                m_bodyOffset += piece.size();
                if (m_bodyOffset == m_body->size())
                    m_body.reset();
            } else {
                m_socket->write(m_tail);
                m_tail.clear();
            }
        }
        if (!m_body && m_tail.isEmpty() && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    static constexpr qsizetype kPieceBytes = 64 * 1024;

    QTcpSocket* const m_socket;
    const HttpServerLimits& m_limits;
    const CMetricsCache& m_cache;
    const CMetricsHttpServer::Authorizer& m_authorizer;
    QTimer m_deadline;
    QByteArray m_received;
    bool m_answered = false;
    std::shared_ptr<const QByteArray> m_body;  // the metrics document, shared with the cache
    qsizetype m_bodyOffset = 0;
    QByteArray m_tail;
};

}  // namespace

CMetricsHttpServer::CMetricsHttpServer(const CMetricsCache& cache, HttpServerLimits limits, QObject* parent)
    : QTcpServer(parent), m_cache(cache), m_limits(limits)
{
    // It listens on the host's own address: a proxy from the environment has no part in that.
    setProxy(QNetworkProxy::NoProxy);
}

// The connections go first, while the count they keep is still there.
CMetricsHttpServer::~CMetricsHttpServer()
{
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        delete socket;
}

void CMetricsHttpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress client = socket->peerAddress();
    if (m_open >= m_limits.maxConnections || m_openByClient.value(client) >= m_limits.maxConnectionsPerClient) {
        // Over a bound: nothing that could wait on this client, just the end.
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    ++m_openByClient[client];
    connect(socket, &QObject::destroyed, this, [this, client] {
        --m_open;
        if (--m_openByClient[client] <= 0)
            m_openByClient.remove(client);
        emit ConnectionClosed();
    });
    new CHttpConnection(socket, m_limits, m_cache, m_authorizer);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        tls->setSslConfiguration(*m_tls);
        tls->startServerEncryption();
    }
}
