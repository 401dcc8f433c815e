// The command line of velmora-cli.
#pragma once

#include "kavotypes.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CliOptions
{
    enum class Command { Tree, Show };
    Command command = Command::Tree;
    bool byFabric = false;
    bool localOnly = false;
    bool json = false;
    QString topology;  // empty: the library's default SAN
    WWN portWwn{};     // for show
};

struct CliParse
{
    std::optional<CliOptions> options;
    QString error;      // a usage error
    QString helpText;   // --help or --version asked: print this and end successfully
};

CliParse ParseCliArguments(const QStringList& arguments);
// 16 hex digits, optionally separated into bytes by ':' or '.'; byte 0 first.
std::optional<WWN> ParseWwn(const QString& text);
