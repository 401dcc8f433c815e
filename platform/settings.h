// The program's settings key: one QSettings store for the organisation "Ostrel", in the user's
// configuration directory with the system-wide file (written at installation) as its fallback.
// Nothing is cached: each user opens the key, reads or writes, and lets it go.
//
// QSettings reads a whole file with no limit and blocks on a FIFO, so each file is looked at
// before QSettings may touch it. A user file that is not a regular file or is larger than
// kSettingsFileSizeLimit is left as it is: the key reads the defaults (and the system-wide values)
// and writes nothing for this run, so a damaged file is neither lost nor rewritten. A system-wide
// file like that is skipped. Each refused file is named once on stderr.
#pragma once

#include <QAnyStringView>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

inline constexpr const char* kSettingsOrganization = "Ostrel";
// Settings take a few hundred bytes; a file far beyond that is damaged or not ours.
inline constexpr qint64 kSettingsFileSizeLimit = 1024 * 1024;

// The files the key reads: the user's first, then the system-wide ones that fill in what it lacks.
struct SettingsFiles
{
    QString user;
    QStringList system;
};

// Points the key at these directories instead of the XDG ones (QSettings::setPath included).
// Tests and the soak keep their settings apart this way.
void UseSettingsDirectories(const QString& userDirectory, const QString& systemDirectory);
SettingsFiles CurrentSettingsFiles();

// Why QSettings must not read this file: empty when it may (a missing file is fine).
QString SettingsFileProblem(const QString& path);

class SettingsKey
{
public:
    SettingsKey();
    ~SettingsKey();
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    QVariant value(QAnyStringView key, const QVariant& defaultValue = {}) const;
    void setValue(QAnyStringView key, const QVariant& value);
    void remove(QAnyStringView key);
    void clear();
    void sync();
    // AccessError while writes are refused for this run.
    QSettings::Status status() const;
    // The user's file, where writes go.
    QString fileName() const { return m_fileName; }
    bool isWritable() const { return m_store && m_bWritable; }

private:
    std::unique_ptr<QSettings> m_store;  // null: no file may be read
    bool m_bWritable = false;
    QString m_fileName;
};

std::unique_ptr<SettingsKey> OpenSettingsKey();

}  // namespace platform
