// Basic authentication without holding the serving thread: bcrypt runs on a thread of its own,
// one check at a time, and the answer comes back on the caller's thread when it is known. The
// checks go to that thread on a queue under a std::mutex and their results come back through an
// eventfd, never through Qt's cross-thread calls, whose synchronisation ThreadSanitizer cannot see.
// Recent results are remembered, failures too, so that a client repeating one wrong password
// costs no second check; successes are kept apart, so that a flood of wrong ones cannot push
// out the scraper's. A user name that is not listed is checked against a hash of the same cost,
// so that the time of the answer does not tell which names exist.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;

class CPasswordChecker : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool accepted)>;

    // `users`: name to bcrypt hash, as the web configuration lists them; empty: no authentication.
    explicit CPasswordChecker(const QHash<QString, QByteArray>& users, QObject* parent = nullptr);
    ~CPasswordChecker() override;

    // A new list (a reloaded configuration): what was remembered is forgotten, and checks under
    // way are run again against the new list.
    void SetUsers(const QHash<QString, QByteArray>& users);
    bool Enabled() const { return !m_users.isEmpty(); }

    // Checks an Authorization value. `done` is called on this object's thread, never from within
    // Check, and not at all once `context` is gone.
    void Check(const QByteArray& authorization, QObject* context, Done done);

    // bcrypt runs so far, the dummy hash's making included.
    int ChecksRun() const { return m_checksRun.load(); }

    static constexpr int kRememberedPasses = 64;
    static constexpr int kRememberedFailures = 4096;

private:
    struct Waiter
    {
        QPointer<QObject> context;
        Done done;
    };
    struct Pending
    {
        std::vector<Waiter> waiters;
        std::shared_ptr<std::atomic<bool>> wanted;
    };
    // What the checking thread is given and gives back: plain bytes, no Qt object.
    struct Job
    {
        int dummyCost = 0;  // above 0: make the dummy hash at that cost, nothing else
        std::string key, password, hash;  // hash empty: an unknown user, checked against the dummy
        quint64 generation = 0;
        std::shared_ptr<std::atomic<bool>> wanted;
    };
    struct Result
    {
        std::string key;
        quint64 generation;
        bool accepted;
    };

    void Queue(const QByteArray& key, const QByteArray& user, const QByteArray& password);
    void Post(Job job);
    void RunChecks();
    void TakeResults();
    void Finished(const QByteArray& key, quint64 generation, bool accepted);
    static void Answer(const Waiter& waiter, bool accepted);

    QHash<QString, QByteArray> m_users;
    quint64 m_generation = 0;
    QCache<QByteArray, bool> m_passed{kRememberedPasses};
    QCache<QByteArray, bool> m_failed{kRememberedFailures};
    QHash<QByteArray, Pending> m_pending;
    // What a pending key was asked with, to run it again after a reload.
    QHash<QByteArray, std::pair<QByteArray, QByteArray>> m_pendingCredentials;

    std::mutex m_mutex;
    std::condition_variable m_jobsWaiting;
    std::deque<Job> m_jobs;         // under m_mutex
    std::vector<Result> m_results;  // under m_mutex
    bool m_stopping = false;        // under m_mutex
    int m_wakeFd = -1;              // an eventfd the checking thread writes when results wait
    QSocketNotifier* m_wakeNotifier = nullptr;
    std::atomic<int> m_checksRun{0};
    std::thread m_thread;
};
