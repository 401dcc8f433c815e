// Settings that can be neither read nor written, even by root: the settings file's place is
// taken by a folder. On destruction both scopes point at the given folders again.
#pragma once

#include "platform/settings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

class UnusableSettings
{
public:
    UnusableSettings(QString userPathAfter, QString systemPathAfter)
        : m_userPathAfter(std::move(userPathAfter)), m_systemPathAfter(std::move(systemPathAfter))
    {
        const QString fileName = QString::fromLatin1(platform::kSettingsOrganization) + QStringLiteral(".conf");
        for (const char* scope : {"user", "system"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(scope) + QLatin1Char('/') + fileName);
        platform::UseSettingsDirectories(m_dir.filePath(QStringLiteral("user")), m_dir.filePath(QStringLiteral("system")));
    }
    ~UnusableSettings()
    {
        platform::UseSettingsDirectories(m_userPathAfter, m_systemPathAfter);
    }
    UnusableSettings(const UnusableSettings&) = delete;
    UnusableSettings& operator=(const UnusableSettings&) = delete;

    // What the program finds: nothing, and a write it cannot keep.
    static bool IsUnusable()
    {
        auto settings = platform::OpenSettingsKey();
        settings->setValue(QStringLiteral("probe"), 1);
        settings->sync();
        return settings->status() == QSettings::AccessError;
    }

private:
    QTemporaryDir m_dir;
    QString m_userPathAfter;
    QString m_systemPathAfter;
};
