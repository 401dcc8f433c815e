// A simulated SAN for tests: built as JSON, written to a temporary file, served by the real
// management library for the lifetime of the fixture.
#pragma once

#include "kavoapi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

class SanFixture
{
public:
    explicit SanFixture(const QJsonObject& topology)
    {
        m_path = m_dir.filePath(QStringLiteral("topology.json"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(topology).toJson());
        file.close();
        qputenv("KAVO_TOPOLOGY", m_path.toLocal8Bit());
        m_initStatus = Kavo_InitLib();
    }
    ~SanFixture()
    {
        Kavo_ExitLib();
        qunsetenv("KAVO_TOPOLOGY");
    }
    SanFixture(const SanFixture&) = delete;
    SanFixture& operator=(const SanFixture&) = delete;

    KAVO_STATUS initStatus() const { return m_initStatus; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    KAVO_STATUS m_initStatus = KAVO_OK;
};

// Small builders for topology JSON.
namespace san {

inline QString Wwn(int a, int b)
{
    return QStringLiteral("%1:00:00:00:c9:00:%2:%3")
        .arg(a, 2, 16, QLatin1Char('0'))
        .arg(b >> 8, 2, 16, QLatin1Char('0'))
        .arg(b & 0xFF, 2, 16, QLatin1Char('0'));
}

inline QJsonObject Adapter(const QString& portWwn, const QJsonValue& fabric, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("portWwn"), portWwn);
    extra.insert(QStringLiteral("nodeWwn"), QStringLiteral("2") + portWwn.mid(1));
    extra.insert(QStringLiteral("fabricWwn"), fabric);
    extra.insert(QStringLiteral("typeCode"), 1);
    return extra;
}

inline QJsonObject Host(const QString& name, const QJsonArray& adapters, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("name"), name);
    extra.insert(QStringLiteral("adapters"), adapters);
    return extra;
}

inline QJsonObject Topology(const QString& localHost, const QJsonArray& hosts, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("localHost"), localHost);
    extra.insert(QStringLiteral("adapterTypes"), QJsonObject{{QStringLiteral("1"), QStringLiteral("KV-2160")}});
    extra.insert(QStringLiteral("hosts"), hosts);
    return extra;
}

}  // namespace san
