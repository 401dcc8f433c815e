// A topology file that takes a good while to read: `hosts` hosts of five adapters each on one
// fabric. With a broken end its last adapter repeats the first one's WWN, so the library refuses
// it only once it has read the whole file, and its message says the read has ended.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLatin1Char>
#include <QString>

enum class BigTopologyEnd { Sound, Broken };

inline QByteArray BigTopologyJson(int hosts, BigTopologyEnd end = BigTopologyEnd::Sound)
{
    QByteArray json = R"({"localHost": "host0", "adapterTypes": {"1": "KV-2160"}, "hosts": [)";
    for (int h = 0; h < hosts; ++h) {
        json += (h ? ",\n" : "\n") + QStringLiteral(R"({"name": "host%1", "adapters": [)").arg(h).toLatin1();
        for (int a = 0; a < 5; ++a) {
            const bool repeatsTheFirst = end == BigTopologyEnd::Broken && h == hosts - 1 && a == 4;
            const QByteArray wwn = repeatsTheFirst ? QByteArray("00:00:00:c9:00:00:00")
                                                   : QStringLiteral("00:00:00:c9:%1:%2:%3")
                                                         .arg((h >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                                         .arg(h & 0xFF, 2, 16, QLatin1Char('0'))
                                                         .arg(a, 2, 16, QLatin1Char('0'))
                                                         .toLatin1();
            json += (a ? "," : "") + QByteArray(R"({"portWwn": "10:)") + wwn + R"(", "nodeWwn": "20:)" + wwn +
                    R"(", "fabricWwn": "10:00:00:05:1e:aa:00:01", "typeCode": 1})";
        }
        json += "]}";
    }
    json += "\n]}\n";
    return json;
}

inline bool WriteBigTopology(const QString& path, int hosts, BigTopologyEnd end = BigTopologyEnd::Sound)
{
    const QByteArray json = BigTopologyJson(hosts, end);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}
