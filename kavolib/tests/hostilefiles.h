// Paths that are not the file a reader expects: a FIFO nobody writes to, a device that never
// ends, a directory, a sparse file of gigabytes. And a way to call a reader on them so that one
// that blocks fails its test instead of hanging it.
#pragma once

#include <QFile>
#include <QMetaType>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace hostile {

// What a test names: a path made inside a temporary directory, or one of the system's.
using PathMaker = std::function<QString(const QTemporaryDir&)>;

inline QString fifo(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("image.fifo"));
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

inline QString symlinkTo(const QTemporaryDir& dir, const QString& target)
{
    const QString path = dir.filePath(QStringLiteral("link.awc"));
    return QFile::link(target, path) ? path : QString();
}

// Takes no disk space: nothing is written.
inline QString sparseFile(const QTemporaryDir& dir, qint64 size)
{
    const QString path = dir.filePath(QStringLiteral("huge.bin"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size) ? path : QString();
}

// Two links that lead to each other: opening either fails with ELOOP.
inline QString symlinkLoop(const QTemporaryDir& dir)
{
    const QString a = dir.filePath(QStringLiteral("loop-a")), b = dir.filePath(QStringLiteral("loop-b"));
    return QFile::link(b, a) && QFile::link(a, b) ? a : QString();
}

// A file its owner may not read. Root reads it all the same: such a row skips as root.
inline QString unreadableFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("unreadable"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.setPermissions({}) ? path : QString();
}

inline bool runsAsRoot()
{
    return ::geteuid() == 0;
}

inline PathMaker inDir(QString (*make)(const QTemporaryDir&))
{
    return make;
}

inline PathMaker systemPath(const QString& path)
{
    return [path](const QTemporaryDir&) { return path; };
}

// A reader blocked in open() on the FIFO gets a writer that leaves at once: its open() returns
// and its reads see the end.
inline void releaseFifoReaders(const QString& path)
{
    if (path.isEmpty())
        return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        QThread::msleep(10);  // no reader yet
    }
}

// Runs `call` on a thread of its own and waits up to `within` for its answer. A call still
// running then is released from `fifoPath` (if given) and left behind: the test fails, it does
// not hang. Whatever the call uses must be owned by it (captured by value or shared).
template <typename Result>
std::optional<Result> callWithin(std::chrono::milliseconds within, std::function<Result()> call,
                                 const QString& fifoPath = {})
{
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    // The call (and what it captured) is destroyed before the answer is set, so nothing it
    // shares with the test is released on this thread after the test has gone on.
    std::thread([promise, call = std::move(call)]() mutable {
        Result result = call();
        call = nullptr;
        promise->set_value(std::move(result));
    }).detach();
    if (answer.wait_for(within) == std::future_status::ready)
        return answer.get();
    releaseFifoReaders(fifoPath);
    return std::nullopt;
}

}  // namespace hostile

Q_DECLARE_METATYPE(hostile::PathMaker)
