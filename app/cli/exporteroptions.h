// The command line of velmora-cli's monitoring commands: metrics, serve and stats.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCommandLineParser;
struct CliOptions;
enum class CliOption : std::uint8_t;

struct ExporterOptions
{
    // Outside the range 9100-9999 of Prometheus' default port allocations, which is full, and
    // below Linux's ephemeral ports, so an outgoing connection never holds it.
    static constexpr quint16 kDefaultPort = 19137;
    static constexpr std::int64_t kDefaultServeIntervalMs = 60000;
    static constexpr std::int64_t kDefaultStatsIntervalMs = 1000;

    QString output;  // metrics --output; empty: standard output
    bool fabric = false;  // metrics and serve --fabric: the other hosts' adapters too
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort;
    std::int64_t intervalMs = 0;  // serve: the cache's age limit; stats: the time between lines
    QString webConfig;            // serve --web-config; empty: plain HTTP, no authentication
    std::int64_t count = 0;       // stats --count; 0: until interrupted
};

// Reads the values of the monitoring commands' options into options.exporter for the command
// options.command names (nothing for the others); a usage error's text, or empty.
QString ReadExporterOptions(const QCommandLineParser& parser, CliOptions& options);
// The spellings of Prometheus' exporters that mean the same as one of ours: --web.listen-address
// for --listen, --web.config.file for --web-config; none for the other options.
QStringList ExporterOptionAliases(CliOption option);
// "ADDR:PORT", "[IPv6]:PORT" or ":PORT" (loopback); false for anything else.
bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port);
