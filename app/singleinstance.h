// Only one copy of the program runs per user. A lock file, held while a copy starts, keeps two
// starts apart; a copy whose window exists listens on a local socket named after the main window
// class, and a later start asks it there to restore and raise its window, then ends once the copy
// has answered that it did. Lock and socket live in a folder only the user can reach.
#pragma once

#include "app/instancedirectory.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    // How long a start waits for another copy to finish starting, and then again for a running
    // copy to answer.
    static constexpr int kLockWaitMs = 5000;
    static constexpr const char* kActivateRequest = "activate";
    static constexpr const char* kActivatedAnswer = "activated";

    enum class Outcome {
        First,           // this copy goes on, holding the lock
        HandedOver,      // the running copy has shown its window: this start ends quietly
        NotAnswering,    // another copy is still starting, or runs and does not answer
        UnusableFolder,  // the folder for the lock and the socket cannot be used
    };

    // `name` names the lock and the socket inside the folder.
    CSingleInstance(const QString& name, InstanceDirectory directory);
    CSingleInstance(const QString& name, const QString& directory);
    ~CSingleInstance() override;

    Outcome Check();
    // What a start that cannot go on tells the user; empty for First and HandedOver.
    QString Message(Outcome outcome) const;
    // The window exists: listens for later starts and lets the lock go.
    bool Listen();
    // The copy is closing: later starts find nobody and start afresh instead of asking it.
    void StopListening();
    void Release();
    // Both waits at once (tests).
    void SetWaitMs(int milliseconds) { m_nWaitMs = milliseconds; }

    QString ServerName() const { return m_serverName; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    enum class Answer { NoCopy, Activated, Silent };

    Answer AskRunningCopyToActivate() const;
    void OnNewConnection();

    InstanceDirectory m_directory;
    QString m_serverName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    int m_nWaitMs = kLockWaitMs;
};
