#include "exporter/httpserver.h"

#include "exporter/httprequest.h"

#include <QSslSocket>
#include <QTimer>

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
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_answered && m_socket->bytesToWrite() == 0)
                m_socket->disconnectFromHost();
        });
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
        Send(AnswerHead(answer, snapshot.san->size() + own.size()), {snapshot.san.get(), &own});
    }

    void AnswerText(const HttpAnswer& answer) { Send(AnswerHead(answer, answer.body.size()), {&answer.body}); }

    void Send(const QByteArray& head, std::initializer_list<const QByteArray*> body)
    {
        m_answered = true;
        // The answer's own time starts now: a client that does not take it is cut off.
        m_deadline.start(m_limits.responseTimeoutMs);
        m_socket->write(head);
        for (const QByteArray* part : body)
            m_socket->write(*part);
        if (m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    QTcpSocket* const m_socket;
    const HttpServerLimits& m_limits;
    const CMetricsCache& m_cache;
    const CMetricsHttpServer::Authorizer& m_authorizer;
    QTimer m_deadline;
    QByteArray m_received;
    bool m_answered = false;
};

}  // namespace

CMetricsHttpServer::CMetricsHttpServer(const CMetricsCache& cache, HttpServerLimits limits, QObject* parent)
    : QTcpServer(parent), m_cache(cache), m_limits(limits)
{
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
    if (m_open >= m_limits.maxConnections) {
        // Over the bound: nothing that could wait on this client, just the end.
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] {
        --m_open;
        emit ConnectionClosed();
    });
    new CHttpConnection(socket, m_limits, m_cache, m_authorizer);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        tls->setSslConfiguration(*m_tls);
        tls->startServerEncryption();
    }
}
