// velmora-cli's commands and the options each one takes, in one table: the parser refuses an option
// that its command does not take, the help is written from it, and the tests hold the completion
// and the manual page to it.
#pragma once

#include "clioptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

enum class CliOption : std::uint8_t { ByFabric, LocalOnly, Json, Timeout, Topology, Verbose, Output, Listen, Interval, WebConfig, Count, Fabric, State };

struct CliOptionSpec
{
    CliOption option;
    const char* name;       // the long name, without "--"
    const char* shortName;  // one letter, or nullptr
    const char* valueName;  // what it takes ("FILE"), or nullptr for a switch
    const char* description;
};

struct CliCommandSpec
{
    CliOptions::Command command;
    const char* name;
    const char* argument;        // "PORT_WWN" (path: "PORT_WWN TARGET_WWN"), or nullptr when the command takes none
    const char* argumentNeeded;  // the usage error without it: "show needs ..."
    const char* summary;         // one line for the help
    std::uint32_t options;       // a bit per CliOption it takes
};

// Every option, in the order the help and the manual page give them.
std::span<const CliOptionSpec> CliOptionSpecs();
std::span<const CliCommandSpec> CliCommandSpecs();
const CliOptionSpec& CliOptionSpecOf(CliOption option);
// Null for a name that is no command.
const CliCommandSpec* FindCliCommand(const QString& name);
bool CommandTakes(const CliCommandSpec& command, CliOption option);
// What the command takes as a shell user types them: "--by-fabric", "-j", "--json", ...
QStringList CommandOptionWords(const CliCommandSpec& command);
// --help: the commands and every option; with a command, that command and its options only.
QString CliHelpText(const CliCommandSpec* command);
