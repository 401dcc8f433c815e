// Only one copy of the program runs per user. A lock file, held while a copy starts, keeps two
// starts apart; a copy whose window exists listens on a local socket named after the main window
// class, and a later start asks it there to restore and raise its window, then ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    // How long a start waits for another copy to finish starting.
    static constexpr int kLockWaitMs = 5000;
    static constexpr const char* kActivateRequest = "activate";

    // `name` names the lock and the socket; `directory` holds them (the user's runtime directory
    // when empty).
    explicit CSingleInstance(const QString& name, const QString& directory = {});
    ~CSingleInstance() override;

    // True: this is the first copy and holds the lock. False: another copy runs (it has been
    // asked to show its window) or did not finish starting within kLockWaitMs; the lock is not held.
    bool Check();
    // The window exists: listens for later starts and lets the lock go.
    bool Listen();
    void Release();

    QString ServerName() const { return m_serverName; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    bool AskRunningCopyToActivate() const;
    void OnNewConnection();

    QString m_serverName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
