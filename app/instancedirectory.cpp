/*
 * Picks the folder for the one-copy lock and vets it before use. ChooseInstanceDirectory tries the
 * runtime directory and falls back to a per-user folder, and both go through
 * PrivateDirectoryProblem. Problems travel as phrases that InstanceDirectoryMessage fits into its
 * sentence, and an empty phrase means success.
 */
#include "app/instancedirectory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ModeText(mode_t mode)
{
    // Octal with a leading 0 and at least three digits: 0750 for rwxr-x---, 01777 when the sticky
    // bit is set.
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

}  // namespace

QString PrivateDirectoryProblem(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return QStringLiteral("is not an absolute path");
    struct stat status{};
    // lstat looks at the entry itself; stat would follow a link and the link test below could not
    // see it.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("is a link");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("is not a folder");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    // One bit for group or others is enough to refuse: 0710 fails.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("can be reached by other users (mode %1)").arg(ModeText(status.st_mode));
    // All three owner bits are needed, so 0600 fails for want of search permission.
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        return QStringLiteral("cannot be used by you (mode %1)").arg(ModeText(status.st_mode));
    return {};
}

QString MakePrivateDirectory(const QString& path)
{
    // An existing entry is never changed: whatever is there is checked as it stands.
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QStringLiteral("cannot be created (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return PrivateDirectoryProblem(path);
}

InstanceDirectory ChooseInstanceDirectory(const QString& runtimeDirectory, const QString& temporaryDirectory)
{
    // An unsuitable runtime directory is passed over silently; a reported problem concerns the
    // fallback folder.
    if (!runtimeDirectory.isEmpty() && PrivateDirectoryProblem(runtimeDirectory).isEmpty())
        return {runtimeDirectory, {}};
    const QString own = temporaryDirectory + QStringLiteral("/velmora-") + QString::number(::geteuid());
    return {own, MakePrivateDirectory(own)};
}

QString InstanceDirectoryMessage(const InstanceDirectory& directory)
{
    // Both texts go in with one arg call, so a %2 inside the path is not taken for a placeholder.
    return QStringLiteral("Velmora Utility cannot start: the folder %1, which keeps it to one copy per user, %2.\n\n"
                          "Remove the folder or make it a folder of yours that only you can open, or set "
                          "XDG_RUNTIME_DIR to such a folder, and start Velmora Utility again.")
        .arg(directory.path, directory.problem);
}
