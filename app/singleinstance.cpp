#include "app/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr int kConnectWaitMs = 1000;

QString InstanceDirectory(const QString& directory)
{
    if (!directory.isEmpty())
        return directory;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

CSingleInstance::CSingleInstance(const QString& name, const QString& directory)
    : m_serverName(QDir(InstanceDirectory(directory)).filePath(name)),
      m_lock(m_serverName + QStringLiteral(".lock"))
{
    // A lock is stale only when its owner is gone (a copy that crashed while starting), never by age.
    m_lock.setStaleLockTime(0);
}

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::Check()
{
    if (!m_lock.tryLock(kLockWaitMs))
        return false;
    if (AskRunningCopyToActivate()) {
        m_lock.unlock();
        return false;
    }
    return true;
}

bool CSingleInstance::AskRunningCopyToActivate() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool CSingleInstance::Listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock with nobody answering: a socket left behind belongs to a copy that is gone.
    QLocalServer::removeServer(m_serverName);
    connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    const bool listening = m_server->listen(m_serverName);
    Release();
    return listening;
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
        const auto readRequest = [this, socket] {
            if (socket->readAll().contains(kActivateRequest))
                emit activationRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        if (socket->bytesAvailable() > 0)
            readRequest();
    }
}
