#include "exporter/httpconnection.h"

#include "exporter/httprequest.h"
#include "exporter/httpserver.h"
#include "exporter/passwordchecker.h"

#include <QSslSocket>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

// Whether the client's certificate names one of `allowed` (DNS name, e-mail or IP address).
bool NamesAllowedSan(const QSslCertificate& certificate, const QStringList& allowed)
{
    const auto names = certificate.subjectAlternativeNames();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return allowed.contains(name); });
}

}  // namespace

CHttpConnection::CHttpConnection(QTcpSocket* socket, CMetricsHttpServer& server, const TlsSettings* tls)
    : QObject(socket), m_socket(socket), m_server(server)
{
    if (tls) {
        m_requireClientCertificate = tls->requireClientCertificate;
        m_allowedClientSans = tls->allowedClientSans;
    }
    m_age.start();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &CHttpConnection::End);
    m_deadline.start(m_server.Limits().requestTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, &CHttpConnection::OnReadable);
    connect(socket, &QTcpSocket::bytesWritten, this, &CHttpConnection::WriteMore);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A failed TLS handshake, a reset, the peer gone: nothing more to do with this client.
    connect(socket, &QTcpSocket::errorOccurred, this, &CHttpConnection::End);
    if (auto* encrypted = qobject_cast<QSslSocket*>(socket))
        connect(encrypted, &QSslSocket::encrypted, this, &CHttpConnection::OnEncrypted);
    // Bytes that came while it waited to be taken in: their readyRead has gone by.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CHttpConnection::OnReadable, Qt::QueuedConnection);
}

bool CHttpConnection::HasUnreadBytes() const
{
    if (m_socket->bytesAvailable() > 0)
        return true;
    int pending = 0;
    return ::ioctl(static_cast<int>(m_socket->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0;
}

bool CHttpConnection::HoldsWholeHead() const
{
    if (m_phase != Phase::Receiving || qobject_cast<QSslSocket*>(m_socket))
        return false;
    const qsizetype limit = m_server.Limits().maxHeadBytes;
    QByteArray received = m_received + m_socket->peek(limit + 1 - m_received.size());
    QByteArray unread(limit + 1 - received.size(), Qt::Uninitialized);
    if (!unread.isEmpty()) {
        const ssize_t peeked = ::recv(static_cast<int>(m_socket->socketDescriptor()), unread.data(),
                                      static_cast<size_t>(unread.size()), MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            received += unread.first(peeked);
    }
    return ParseRequestHead(received, limit).status != HeadStatus::Incomplete;
}

void CHttpConnection::End()
{
    m_socket->abort();
    m_socket->deleteLater();
}

// What Qt's peer verification leaves open: a certificate demanded without being verified, and
// the names a verified one must carry.
void CHttpConnection::OnEncrypted()
{
    const QSslCertificate peer = static_cast<QSslSocket*>(m_socket)->peerCertificate();
    if ((m_requireClientCertificate && peer.isNull()) ||
        (!m_allowedClientSans.isEmpty() && (peer.isNull() || !NamesAllowedSan(peer, m_allowedClientSans))))
        End();
}

void CHttpConnection::OnReadable()
{
    if (m_phase != Phase::Receiving) {
        m_socket->readAll();  // a body or a second request: not read
        return;
    }
    const qsizetype limit = m_server.Limits().maxHeadBytes;
    m_received += m_socket->read(limit + 1 - m_received.size());
    const HeadParse parse = ParseRequestHead(m_received, limit);
    if (parse.status == HeadStatus::Incomplete)
        return;
    m_received.clear();
    if (parse.status != HeadStatus::Complete)
        return AnswerText(AnswerUnreadable(parse.status));
    // From here the answer's time runs, the password check's wait included.
    m_deadline.start(m_server.Limits().responseTimeoutMs);
    CPasswordChecker* checker = m_server.Checker();
    if (!checker)
        return Authorized(parse.head, true);
    m_phase = Phase::Checking;
    checker->Check(parse.head.authorization, this, [this, head = parse.head](bool accepted) { Authorized(head, accepted); });
}

void CHttpConnection::Authorized(const HttpRequestHead& head, bool authorized)
{
    const HttpAnswer answer = AnswerRequest(head, authorized);
    if (!answer.metrics)
        return AnswerText(answer);
    const CMetricsHttpServer::Document document = m_server.Metrics(head.acceptsGzip);
    if (!document.shared)
        return AnswerText(AnswerNotReady());
    HttpAnswer metrics = answer;
    if (head.acceptsGzip)
        metrics.headers.emplace_back("Content-Encoding", "gzip");
    Send(metrics, document.shared->size() + document.tail.size(), document.shared, document.tail);
}

void CHttpConnection::AnswerText(const HttpAnswer& answer)
{
    Send(answer, answer.body.size(), nullptr, answer.body);
}

// The head, then the shared document (if any) and `tail`, a piece at a time as the client takes
// them: a connection holds at most a piece of its own, whatever the document's size.
void CHttpConnection::Send(const HttpAnswer& answer, qsizetype bodySize, std::shared_ptr<const QByteArray> shared,
                           const QByteArray& tail)
{
    m_phase = Phase::Answering;
    // The answer's own time starts now: a client that does not take it is cut off.
    m_deadline.start(m_server.Limits().responseTimeoutMs);
    HttpAnswer withHeaders = answer;
    for (const auto& header : m_server.ExtraHeaders())
        withHeaders.headers.push_back(header);
    m_socket->write(AnswerHead(withHeaders, bodySize));
    if (!answer.headOnly) {
        m_body = std::move(shared);
        m_tail = tail;
    }
    WriteMore();
}

void CHttpConnection::WriteMore()
{
    if (m_phase != Phase::Answering)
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
