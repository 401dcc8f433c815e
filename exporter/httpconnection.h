// One client's connection to the metrics server: its request head as far as read, the deadline
// it must meet, the password check it may wait for, and the answer it is taking. The socket is
// its parent, so both go when the socket does.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

class CMetricsHttpServer;
class QTcpSocket;
struct HttpAnswer;
struct HttpRequestHead;
struct TlsSettings;

class CHttpConnection : public QObject
{
public:
    enum class Phase {
        Receiving,  // the TLS handshake or the request head: not yet a request
        Checking,   // a whole request, its password being checked
        Answering,
    };

    // `tls`: the settings the server had when the client connected; null for plain HTTP.
    CHttpConnection(QTcpSocket* socket, CMetricsHttpServer& server, const TlsSettings* tls);

    Phase CurrentPhase() const { return m_phase; }
    QTcpSocket* Socket() const { return m_socket; }
    // Whether bytes have come that it has not read yet: a request about to be read, maybe whole.
    bool HasUnreadBytes() const;
    // Whether what has come, read or not, holds the end of a request head (or what can never be
    // one): it is answered as soon as it is read. Known for plain HTTP only.
    bool HoldsWholeHead() const;
    qint64 AgeMs() const { return m_age.elapsed(); }
    // Closes it at once, unanswered: to make room for a newer one, or at a deadline.
    void End();

private:
    void OnEncrypted();
    void OnReadable();
    void Authorized(const HttpRequestHead& head, bool authorized);
    void AnswerText(const HttpAnswer& answer);
    void Send(const HttpAnswer& answer, qsizetype bodySize, std::shared_ptr<const QByteArray> shared, const QByteArray& tail);
    void WriteMore();

    static constexpr qsizetype kPieceBytes = 64 * 1024;

    QTcpSocket* const m_socket;
    CMetricsHttpServer& m_server;
    bool m_requireClientCertificate = false;
    QStringList m_allowedClientSans;
    QTimer m_deadline;
    QElapsedTimer m_age;
    Phase m_phase = Phase::Receiving;
    QByteArray m_received;
    std::shared_ptr<const QByteArray> m_body;  // the metrics document, shared with the cache
    qsizetype m_bodyOffset = 0;
    QByteArray m_tail;
};
