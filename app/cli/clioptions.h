// The command line of velmora-cli.
#pragma once

#include "exporteroptions.h"
#include "kavotypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct CliOptions
{
    // A pass over 40,000 simulated adapters took 48 s, and 20 min at 1 ms per library call.
    static constexpr std::int64_t kDefaultTimeoutMs = 3600 * 1000;
    static constexpr std::int64_t kMaxTimeoutSeconds = 7 * 24 * 3600;

    enum class Command { Tree, Show, List, Metrics, Serve, Stats, Path, Events };
    Command command = Command::Tree;
    bool byFabric = false;
    bool localOnly = false;
    bool json = false;
    bool verbose = false;  // what the library was asked, and how long it took, on stderr
    QString topology;  // empty: the library's default SAN
    WWN portWwn{};     // for show (an adapter's or a target's), stats and path
    WWN targetWwn{};   // for path
    std::uint32_t pathState = 0;  // for path: KAVO_PATH_STATE_MARGINAL or KAVO_PATH_STATE_ONLINE
    ExporterOptions exporter;  // for metrics, serve and stats
    std::int64_t timeoutMs = kDefaultTimeoutMs;  // 0: no limit
};

struct CliParse
{
    std::optional<CliOptions> options;
    QString error;      // a usage error
    QString command;    // the command the error is about; empty when none was recognised
    QString helpText;   // --help or --version asked: print this and end successfully
};

CliParse ParseCliArguments(const QStringList& arguments);
// 16 hex digits, optionally separated into bytes by ':' or '.'; byte 0 first.
std::optional<WWN> ParseWwn(const QString& text);
// --timeout: seconds as a decimal number, a fraction allowed ("90", "2.5"), at most
// kMaxTimeoutSeconds; 0 means no limit. In milliseconds, at least 1 for any other value.
std::optional<std::int64_t> ParseTimeoutMs(const QString& text);
