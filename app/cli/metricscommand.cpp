#include "metricscommand.h"

#include "clisession.h"
#include "exporter/exporterlog.h"
#include "exporter/sanrefresher.h"
#include "platform/replaceablefile.h"

#include <QSaveFile>

#include <cerrno>

namespace {

// A temporary file beside the target, renamed over it once complete: a reader sees the old
// document or the new one, never half of one.
QString WriteAtomically(const QString& path, const QByteArray& document)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        return file.errorString();
    return {};
}

}  // namespace

int RunMetricsCommand(const CliOptions& options)
{
    InstallExporterLogHandler();
    // Refused before the pass, so a wrong name costs no discovery; looked at again before the
    // write, in case the name changed meanwhile.
    const QString& output = options.exporter.output;
    if (!output.isEmpty())
        if (const QString problem = platform::ReplaceableFileProblem(output); !problem.isEmpty())
            return Fail(kExitUsage, problem);
    CCliSession session(options);
    if (!session.Open())
        return kExitLibraryFailure;
    CSanRefresher refresher(&session.Tree(), options.exporter.fabric ? FabricScope::WithFabric : FabricScope::ThisHost);
    if (!refresher.Start())
        return Fail(kExitLibraryFailure, QStringLiteral("the discovery threads could not be started"));
    refresher.Refresh();
    QByteArray document = *refresher.San();
    WriteExporterMetrics(document, refresher.Record());
    refresher.Finish();
    session.Finish();
    if (refresher.LastFailed())
        QTextStream(stderr) << "velmora-cli: not every attribute set of this host's adapters could be read;"
                               " the metrics hold what was\n";
    if (options.exporter.output.isEmpty()) {
        if (!WriteReport(document))
            return Fail(kExitLibraryFailure, QStringLiteral("the metrics could not be written: %1").arg(qt_error_string(errno)));
        return 0;
    }
    if (const QString problem = platform::ReplaceableFileProblem(output); !problem.isEmpty())
        return Fail(kExitUsage, problem);
    const QString error = WriteAtomically(options.exporter.output, document);
    if (!error.isEmpty())
        return Fail(kExitLibraryFailure, QStringLiteral("%1 could not be written: %2").arg(options.exporter.output, error));
    return 0;
}
