#include "exporter/passwordchecker.h"

#include "exporter/webconfig.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <crypt.h>
#include <sys/eventfd.h>
#include <unistd.h>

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

std::string MakeDummyHash(int cost)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: libcrypt takes them from the system.
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, salt, sizeof salt))
        return {};
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r("not a password of anyone's", salt, data.get());
    return hash && hash[0] != '*' ? std::string(hash) : std::string();
}

std::string Bytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray FromBytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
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

CPasswordChecker::CPasswordChecker(const QHash<QString, QByteArray>& users, QObject* parent) : QObject(parent)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd >= 0) {
        m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_wakeNotifier, &QSocketNotifier::activated, this, &CPasswordChecker::TakeResults);
    }
    m_thread = std::thread(&CPasswordChecker::RunChecks, this);
    SetUsers(users);
}

CPasswordChecker::~CPasswordChecker()
{
    // A check under way ends first; the ones still queued are dropped.
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_jobsWaiting.notify_all();
    m_thread.join();
    delete m_wakeNotifier;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CPasswordChecker::SetUsers(const QHash<QString, QByteArray>& users)
{
    m_users = users;
    ++m_generation;
    m_passed.clear();
    m_failed.clear();
    if (!users.isEmpty()) {
        Job job;
        job.dummyCost = HighestCost(users);
        Post(std::move(job));
    }
    // Checks under way were against the old list: their results are dropped and they run again.
    const auto credentials = m_pendingCredentials;
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it) {
        if (m_users.isEmpty()) {
            Finished(it.key(), m_generation, true);
            continue;
        }
        Pending& pending = m_pending[it.key()];
        pending.wanted->store(false);
        pending.wanted = std::make_shared<std::atomic<bool>>(true);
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
    auto it = m_pending.find(key);
    const bool added = it == m_pending.end();
    if (added)
        it = m_pending.insert(key, Pending{{}, std::make_shared<std::atomic<bool>>(true)});
    it->waiters.push_back(std::move(waiter));
    if (added) {
        m_pendingCredentials.insert(key, {credentials->user, credentials->password});
        Queue(key, credentials->user, credentials->password);
    }
}

void CPasswordChecker::Queue(const QByteArray& key, const QByteArray& user, const QByteArray& password)
{
    Job job;
    job.key = Bytes(key);
    job.password = Bytes(password);
    job.hash = Bytes(m_users.value(QString::fromUtf8(user)));
    job.generation = m_generation;
    job.wanted = m_pending.value(key).wanted;
    Post(std::move(job));
}

void CPasswordChecker::Post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobsWaiting.notify_one();
}

// The checking thread: one job at a time, in the order posted.
void CPasswordChecker::RunChecks()
{
    std::string dummy;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsWaiting.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job.dummyCost > 0) {
            if (dummy.size() < 7 || std::atoi(dummy.substr(4, 2).c_str()) != job.dummyCost)
                dummy = MakeDummyHash(job.dummyCost);
            ++m_checksRun;
            continue;
        }
        if (!job.wanted->load())
            continue;
        const bool listed = !job.hash.empty();
        // An unknown user costs the same work as a listed one, whatever its answer.
        const bool matches = BcryptMatches(FromBytes(job.password), FromBytes(listed ? job.hash : dummy));
        ++m_checksRun;
        {
            const std::lock_guard lock(m_mutex);
            m_results.push_back({std::move(job.key), job.generation, listed && matches});
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void CPasswordChecker::TakeResults()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
    std::vector<Result> results;
    {
        const std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    for (const Result& result : results)
        Finished(FromBytes(result.key), result.generation, result.accepted);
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
    // Later, on this thread: never from within Check.
    QMetaObject::invokeMethod(waiter.context, [done = waiter.done, accepted] { done(accepted); }, Qt::QueuedConnection);
}
