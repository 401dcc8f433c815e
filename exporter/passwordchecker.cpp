#include "exporter/passwordchecker.h"

#include "exporter/webconfig.h"

#include <QCryptographicHash>

#include <crypt.h>

#include <algorithm>

namespace {

// The cost the dummy hash is made at: the highest of the listed ones, so that an unknown name
// takes at least as long as a listed one.
int HighestCost(const QHash<QString, QByteArray>& users)
{
    int highest = 4;
    for (const QByteArray& hash : users)
        highest = std::max(highest, hash.mid(4, 2).toInt());
    return highest;
}

QByteArray MakeDummyHash(int cost)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: libcrypt takes them from the system.
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, salt, sizeof salt))
        return {};
    crypt_data data{};
    const char* hash = crypt_r("not a password of anyone's", salt, &data);
    return hash && hash[0] != '*' ? QByteArray(hash) : QByteArray();
}

// The user and a digest of the password, length-prefixed so that no two pairs meet.
QByteArray KeyOf(const BasicCredentials& credentials)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArray::number(credentials.user.size()) + ':' + credentials.user);
    digest.addData(credentials.password);
    return digest.result();
}

}  // namespace

CPasswordChecker::CPasswordChecker(const QHash<QString, QByteArray>& users, QObject* parent)
    : QObject(parent), m_dummyHash(std::make_shared<QByteArray>())
{
    m_thread.setObjectName(QStringLiteral("password checks"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    SetUsers(users);
}

CPasswordChecker::~CPasswordChecker()
{
    // A check under way ends first; the ones still queued are dropped with the thread's loop.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void CPasswordChecker::SetUsers(const QHash<QString, QByteArray>& users)
{
    m_users = users;
    ++m_generation;
    m_passed.clear();
    m_failed.clear();
    if (!users.isEmpty()) {
        const int cost = HighestCost(users);
        QMetaObject::invokeMethod(m_worker, [dummy = m_dummyHash, cost, this] {
            if (dummy->isEmpty() || dummy->mid(4, 2).toInt() != cost)
                *dummy = MakeDummyHash(cost);
            ++m_checksRun;
        }, Qt::QueuedConnection);
    }
    // Checks under way were against the old list: their results are dropped and they run again.
    const auto credentials = m_pendingCredentials;
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it) {
        if (m_users.isEmpty()) {
            Finished(it.key(), m_generation, true);
            continue;
        }
        m_pending[it.key()].wanted->store(false);
        m_pending[it.key()].wanted = std::make_shared<std::atomic<bool>>(true);
        Queue(it.key(), it->first, it->second);
    }
}

void CPasswordChecker::Check(const QByteArray& authorization, QObject* context, Done done)
{
    Waiter waiter{context, std::move(done)};
    if (m_users.isEmpty())
        return Answer(waiter, true);
    const std::optional<BasicCredentials> credentials = DecodeBasicCredentials(authorization);
    if (!credentials)
        return Answer(waiter, false);
    const QByteArray key = KeyOf(*credentials);
    if (m_passed.object(key))
        return Answer(waiter, true);
    if (m_failed.object(key))
        return Answer(waiter, false);
    connect(context, &QObject::destroyed, this, [this, key] {
        const auto it = m_pending.find(key);
        if (it == m_pending.end())
            return;
        std::erase_if(it->waiters, [](const Waiter& w) { return !w.context; });
        if (it->waiters.empty()) {
            // Nobody waits for it any more: a queued check is not run.
            it->wanted->store(false);
            m_pending.erase(it);
            m_pendingCredentials.remove(key);
        }
    });
    auto [it, added] = std::pair{m_pending.find(key), false};
    if (it == m_pending.end()) {
        it = m_pending.insert(key, Pending{{}, std::make_shared<std::atomic<bool>>(true)});
        added = true;
    }
    it->waiters.push_back(std::move(waiter));
    if (added) {
        m_pendingCredentials.insert(key, {credentials->user, credentials->password});
        Queue(key, credentials->user, credentials->password);
    }
}

void CPasswordChecker::Queue(const QByteArray& key, const QByteArray& user, const QByteArray& password)
{
    const auto hash = m_users.constFind(QString::fromUtf8(user));
    const bool listed = hash != m_users.constEnd();
    const QByteArray listedHash = listed ? *hash : QByteArray();
    QMetaObject::invokeMethod(m_worker, [this, key, password, listed, listedHash, generation = m_generation,
                                         wanted = m_pending.value(key).wanted, dummy = m_dummyHash] {
        if (!wanted->load())
            return;
        bool accepted = false;
        if (listed)
            accepted = BcryptMatches(password, listedHash);
        else
            BcryptMatches(password, *dummy);  // the same work, whatever its answer
        ++m_checksRun;
        QMetaObject::invokeMethod(this, [this, key, generation, accepted] { Finished(key, generation, accepted); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void CPasswordChecker::Finished(const QByteArray& key, quint64 generation, bool accepted)
{
    if (generation != m_generation)
        return;  // checked against a list that has since been replaced; queued again already
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return;
    const Pending pending = *it;
    m_pending.erase(it);
    m_pendingCredentials.remove(key);
    (accepted ? m_passed : m_failed).insert(key, new bool(accepted));
    for (const Waiter& waiter : pending.waiters)
        Answer(waiter, accepted);
}

void CPasswordChecker::Answer(const Waiter& waiter, bool accepted)
{
    if (!waiter.context)
        return;
    QMetaObject::invokeMethod(waiter.context, [done = waiter.done, accepted] { done(accepted); }, Qt::QueuedConnection);
}
