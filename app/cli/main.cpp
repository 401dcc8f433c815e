// velmora-cli: runs the program's discovery without a display and prints what it found.
#include "app/instancedirectory.h"
#include "clioptions.h"
#include "clisession.h"
#include "earlyend.h"
#include "eventscommand.h"
#include "listcommand.h"
#include "metricscommand.h"
#include "pathcommand.h"
#include "servecommand.h"
#include "showcommand.h"
#include "statscommand.h"
#include "treecommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Each command's work is in its own file.
int RunCommand(const CliOptions& options)
{
    switch (options.command) {
    case CliOptions::Command::Tree:
        return RunTreeCommand(options);
    case CliOptions::Command::Show:
        return RunShowCommand(options);
    case CliOptions::Command::List:
        return RunListCommand(options);
    case CliOptions::Command::Metrics:
        return RunMetricsCommand(options);
    case CliOptions::Command::Serve:
        return RunServeCommand(options);
    case CliOptions::Command::Stats:
        return RunStatsCommand(options);
    case CliOptions::Command::Path:
        return RunPathCommand(options);
    case CliOptions::Command::Events:
        return RunEventsCommand(options);
    }
    return kExitUsage;
}

// Qt asks for a runtime folder and, without XDG_RUNTIME_DIR, warns about it on stderr, where
// only our own messages belong: name the same private folder the window uses.
void ChooseRuntimeDirectory()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const InstanceDirectory chosen = ChooseInstanceDirectory(QString(), QDir::tempPath());
    if (chosen.problem.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(chosen.path));
}

}  // namespace

int main(int argc, char* argv[])
{
    EndOnTerminationSignals();
    // No display: the tree is the window's own model, built exactly as the window builds it.
    ChooseRuntimeDirectory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    const CliParse parse = ParseCliArguments(QCoreApplication::arguments());
    if (!parse.helpText.isEmpty()) {
        QTextStream(stdout) << parse.helpText;
        return 0;
    }
    if (!parse.options) {
        const QString help = parse.command.isEmpty() ? QStringLiteral("--help") : QStringLiteral("velmora-cli %1 --help").arg(parse.command);
        return Fail(kExitUsage, QStringLiteral("%1 (see %2)").arg(parse.error, help));
    }
    return RunCommand(*parse.options);
}
