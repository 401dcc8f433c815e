#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QTextStream>

#include <utility>

namespace {

// A request is a word; anything longer is not from a start of ours.
constexpr qint64 kRequestLimit = 64;
// A copy that let the connection go without answering is closing; it stops listening shortly.
constexpr int kRetryPauseMs = 100;

}  // namespace

CSingleInstance::CSingleInstance(const QString& name, InstanceDirectory directory)
    : m_directory(std::move(directory)),
      m_serverName(QDir(m_directory.path).filePath(name)),
      m_lock(m_serverName + QStringLiteral(".lock"))
{
    // A lock is stale only when its owner is gone (a copy that crashed while starting), never by age.
    m_lock.setStaleLockTime(0);
}

CSingleInstance::CSingleInstance(const QString& name, const QString& directory)
    : CSingleInstance(name, InstanceDirectory{directory, {}})
{
}

CSingleInstance::~CSingleInstance() = default;

CSingleInstance::Outcome CSingleInstance::Check()
{
    if (m_directory.problem.isEmpty())
        m_directory.problem = PrivateDirectoryProblem(m_directory.path);
    if (!m_directory.problem.isEmpty())
        return Outcome::UnusableFolder;
    if (!m_lock.tryLock(m_nWaitMs)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return Outcome::NotAnswering;
        m_directory.problem = QStringLiteral("does not let the lock file be made");
        return Outcome::UnusableFolder;
    }
    switch (AskRunningCopyToActivate()) {
    case Answer::NoCopy:
        return Outcome::First;
    case Answer::Activated:
        m_lock.unlock();
        return Outcome::HandedOver;
    case Answer::Silent:
        break;
    }
    m_lock.unlock();
    return Outcome::NotAnswering;
}

QString CSingleInstance::Message(Outcome outcome) const
{
    switch (outcome) {
    case Outcome::NotAnswering:
        return QStringLiteral("Velmora Utility is already starting or not responding.\n\n"
                              "Wait for its window to appear, or end the other copy and start Velmora "
                              "Utility again.");
    case Outcome::UnusableFolder:
        return InstanceDirectoryMessage(m_directory);
    case Outcome::First:
    case Outcome::HandedOver:
        break;
    }
    return {};
}

CSingleInstance::Answer CSingleInstance::AskRunningCopyToActivate() const
{
    const QDeadlineTimer deadline(m_nWaitMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (!socket.waitForConnected(int(deadline.remainingTime())))
            return socket.error() == QLocalSocket::SocketTimeoutError ? Answer::Silent : Answer::NoCopy;
        socket.write(kActivateRequest);
        QByteArray answer;
        while (answer.size() < kRequestLimit && !answer.contains(kActivatedAnswer) &&
               socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.read(kRequestLimit);
        if (answer.contains(kActivatedAnswer))
            return Answer::Activated;
        if (deadline.hasExpired() || socket.state() == QLocalSocket::ConnectedState)
            return Answer::Silent;
        // Let go without an answer: that copy is closing. Once it has stopped listening, this
        // start finds nobody and goes on as the first.
        QThread::msleep(kRetryPauseMs);
    }
}

bool CSingleInstance::Listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock with nobody answering: a socket left behind belongs to a copy that is gone.
    QLocalServer::removeServer(m_serverName);
    connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    const bool listening = m_server->listen(m_serverName);
    if (!listening) {
        QTextStream(stderr) << "Velmora Utility: later starts cannot reach this copy: " << m_server->errorString()
                            << '\n';
    }
    Release();
    return listening;
}

void CSingleInstance::StopListening()
{
    // Connections not yet answered go with the server: their starts ask again and find nobody.
    m_server.reset();
}

void CSingleInstance::Release()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        const auto readRequest = [this, socket, received] {
            *received += socket->read(kRequestLimit - received->size());
            if (received->contains(kActivateRequest)) {
                received->clear();
                emit activationRequested();
                socket->write(kActivatedAnswer);
                socket->flush();
            } else if (received->size() >= kRequestLimit) {
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        if (socket->bytesAvailable() > 0)
            readRequest();
    }
}
