/*
 * Opens the program's settings through QSettings, but only after the files behind them have been
 * checked. CurrentSettingsFiles works out the paths, SettingsFileProblem judges each one, and the
 * SettingsKey constructor turns the verdicts into a store and a writable flag. Reads go to that
 * store or fall back to the caller's default; changes pass only through a writable key, and sync,
 * which the destructor also calls, saves them. One mutex guards the chosen directories and the
 * per-run sets of paths already warned about or copied.
 */
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

namespace platform {
namespace {

struct Directories
{
    QString user;
    QString system;
};

// The mutex is not recursive: code that holds it must not call WarnOnce or CurrentSettingsFiles,
// which lock it too, or the thread would block on itself.
std::mutex& StateMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Set by UseSettingsDirectories; otherwise the XDG directories, as QSettings itself takes them.
std::optional<Directories>& ChosenDirectories()
{
    static std::optional<Directories> directories;
    return directories;
}

QString FileIn(const QString& directory)
{
    return directory + QLatin1Char('/') + QString::fromLatin1(kSettingsOrganization) + QStringLiteral(".conf");
}

// Names a refused file on stderr the first time only: the key is opened for every value.
void WarnOnce(const QString& path, const QString& text)
{
    static std::set<QString> warned;
    {
        const std::lock_guard lock(StateMutex());
        // insert reports false for a path already in the set, which makes the check and the
        // marking one step under the lock.
        if (!warned.insert(path).second)
            return;
    }
    std::fprintf(stderr, "Velmora Utility: %s\n", qPrintable(text));
}

bool UserFileUsable(const QString& path)
{
    if (const QString problem = SettingsFileProblem(path); !problem.isEmpty()) {
        WarnOnce(path, QStringLiteral("the settings file %1 %2; it is left as it is and no settings are "
                                      "saved this run.").arg(path, problem));
        return false;
    }
    return true;
}

// QSettings takes this lock before it writes and would wait on a lock that is a FIFO.
bool UserLockUsable(const QString& userFile)
{
    const QString lock = userFile + QStringLiteral(".lock");
    const QFileInfo info(lock);
    // A missing lock file is the normal case, since QSettings creates it when it saves.
    if (!info.exists() || info.isFile())
        return true;
    WarnOnce(lock, QStringLiteral("the settings lock %1 is not a regular file; no settings are saved this run.")
                       .arg(lock));
    return false;
}

// QSettings drops the lines it cannot read and writes the rest back at the next save: what it
// dropped is kept beside the file first, once a run, so that nothing the user had is lost.
void KeepCopyOfUnreadableUserFile(const QString& path)
{
    // Opening a QSettings parses the file, so this may run only on a path that UserFileUsable has
    // accepted. The temporary object changes nothing and therefore writes nothing back.
    if (!QFileInfo::exists(path) || QSettings(path, QSettings::NativeFormat).status() != QSettings::FormatError)
        return;
    static std::set<QString> kept;
    {
        const std::lock_guard lock(StateMutex());
        if (!kept.insert(path).second)
            return;
    }
    const QString copy = path + QStringLiteral(".bad");
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(copy);
    if (QFile::copy(path, copy))
        WarnOnce(path, QStringLiteral("the settings file %1 has lines that cannot be read; they are dropped when "
                                      "settings are next saved, and the file as it was is kept as %2.").arg(path, copy));
    else
        WarnOnce(path, QStringLiteral("the settings file %1 has lines that cannot be read, and no copy of it could be "
                                      "kept as %2; they are dropped when settings are next saved.").arg(path, copy));
}

bool SystemFilesUsable(const QStringList& paths)
{
    // The loop goes on after a refusal so that every bad file gets its own warning, yet a single
    // one makes the result false.
    bool usable = true;
    for (const QString& path : paths) {
        if (const QString problem = SettingsFileProblem(path); !problem.isEmpty()) {
            WarnOnce(path, QStringLiteral("the system-wide settings file %1 %2; it is not read.").arg(path, problem));
            usable = false;
        }
    }
    return usable;
}

}  // namespace

void UseSettingsDirectories(const QString& userDirectory, const QString& systemDirectory)
{
    // setPath affects only QSettings objects created later, so this must be called before a key is
    // opened.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userDirectory);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemDirectory);
    const std::lock_guard lock(StateMutex());
    ChosenDirectories() = Directories{userDirectory, systemDirectory};
}

SettingsFiles CurrentSettingsFiles()
{
    {
        const std::lock_guard lock(StateMutex());
        if (const std::optional<Directories>& chosen = ChosenDirectories())
            return {FileIn(chosen->user), {FileIn(chosen->system)}};
    }
    // QSettings on XDG systems: the user's configuration directory, then every other directory of
    // the configuration search path.
    QStringList directories = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    SettingsFiles files{FileIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)), {}};
    // The first standard location is the user's own directory, already used above; left in, the
    // user's file would be listed as a system-wide one too.
    if (!directories.isEmpty())
        directories.removeFirst();
    for (const QString& directory : std::as_const(directories))
        files.system << FileIn(directory);
    return files;
}

QString SettingsFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    // A file of exactly 1048576 bytes still passes; 1048577 is refused.
    if (info.size() > kSettingsFileSizeLimit)
        return QStringLiteral("is larger than %1 bytes (%2 bytes)").arg(kSettingsFileSizeLimit).arg(info.size());
    return {};
}

SettingsKey::SettingsKey()
{
    const SettingsFiles files = CurrentSettingsFiles();
    m_fileName = files.user;
    const bool userUsable = UserFileUsable(files.user);
    if (userUsable)
        KeepCopyOfUnreadableUserFile(files.user);
    const bool systemUsable = SystemFilesUsable(files.system);
    const QString organization = QString::fromLatin1(kSettingsOrganization);
    // The organisation constructor reads the user's file with the system-wide ones as fallback, so
    // it needs both verdicts good. Otherwise the store is limited to the usable side: one refused
    // system-wide file leaves out all of them. With neither side usable, m_store stays null.
    if (userUsable && systemUsable)
        m_store = std::make_unique<QSettings>(organization);
    else if (userUsable)
        m_store = std::make_unique<QSettings>(files.user, QSettings::NativeFormat);
    else if (systemUsable)
        m_store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope, organization);
    // A bad lock stops only the writing, and values can still be read. The lock is not looked at
    // when the user's file was refused, as that already rules out saving.
    m_bWritable = userUsable && UserLockUsable(files.user);
}

SettingsKey::~SettingsKey()
{
    // QSettings would save on its own here, silently.
    sync();
}

QVariant SettingsKey::value(QAnyStringView key, const QVariant& defaultValue) const
{
    return m_store ? m_store->value(key, defaultValue) : defaultValue;
}

void SettingsKey::setValue(QAnyStringView key, const QVariant& value)
{
    // A refused change is dropped without an error here; callers can learn of it from status() or
    // isWritable().
    if (isWritable())
        m_store->setValue(key, value);
}

void SettingsKey::remove(QAnyStringView key)
{
    if (isWritable())
        m_store->remove(key);
}

void SettingsKey::clear()
{
    if (isWritable())
        m_store->clear();
}

void SettingsKey::sync()
{
    if (!isWritable())
        return;
    m_store->sync();
    // The suffix gives this warning a key of its own, so a failed save is still reported after an
    // earlier warning about the same file.
    if (m_store->status() == QSettings::AccessError)
        WarnOnce(m_fileName + QStringLiteral(" (save)"),
                 QStringLiteral("settings cannot be saved to %1; the changes of this run are lost.").arg(m_fileName));
}

QSettings::Status SettingsKey::status() const
{
    return isWritable() ? m_store->status() : QSettings::AccessError;
}

std::unique_ptr<SettingsKey> OpenSettingsKey()
{
    return std::make_unique<SettingsKey>();
}

}  // namespace platform
