// velmora-cli: runs the program's discovery without a display and prints what it found.
#include "app/instancedirectory.h"
#include "app/sansource.h"
#include "clioptions.h"
#include "earlyend.h"
#include "discovery/passrunner.h"
#include "kavoapi.h"
#include "model/hbatreectrl.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"
#include "platform/computername.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>

namespace {

constexpr int kExitLibraryFailure = 1;
constexpr int kExitUsage = 2;

// The local host's name as the main window keeps it.
QString LocalHostName()
{
    return platform::computerName().left(15);
}

// Reasons may quote the command line or the library: escaped, so they stay one line.
int Fail(int code, const QString& reason)
{
    QTextStream(stderr) << "velmora-cli: " << EscapedForTerminal(reason) << '\n';
    return code;
}

QByteArray TimeoutReason(std::int64_t timeoutMs)
{
    return QStringLiteral("velmora-cli: gave up after %1 s without a complete answer from the management library"
                          " (--timeout)\n")
        .arg(QString::number(static_cast<double>(timeoutMs) / 1000))
        .toUtf8();
}

// The tree goes out as it is formatted: a large SAN's report is never held whole.
bool WriteTreeReport(const CliOptions& options, const QCborValue& source, const CHBATreeCtrl& tree,
                     const CValueFormatter& formatter, int& error)
{
    CReportOutput output;
    CReportStream out([&output](const QByteArray& piece) { return output.Write(piece); });
    if (options.json) {
        WriteJsonReport(out, QStringLiteral("tree"), source, QStringLiteral("tree"),
                        [&](CReportStream& body, int depth) {
                            WriteTreeJson(body, depth, tree, !options.byFabric, formatter);
                        });
    } else {
        WriteTreeText(out, tree);
    }
    out.Finish();
    const bool written = output.Finish();
    error = output.Error();
    return written;
}

QByteArray AdapterReport(const CliOptions& options, const QCborValue& source, CHBATreeCtrl& tree,
                         const CValueFormatter& formatter, bool& found)
{
    found = true;
    const HTREEITEM item = FindAdapterItem(tree, options.portWwn);
    auto* adapter = static_cast<CAdapterElement*>(tree.ItemElement(item));
    if (!adapter) {
        found = false;
        return {};
    }
    // As selecting the adapter does, its three sets are read again; addressed by the WWN it was
    // found by, which its element lacks when its port attributes could not be read.
    adapter->RefreshHbaAttributes(options.portWwn);
    adapter->RefreshPortAttributes(options.portWwn);
    adapter->RefreshPortStatistics(options.portWwn);
    return options.json ? JsonText(JsonReport(QStringLiteral("show"), source, QStringLiteral("adapter"),
                                              AdapterAsJson(*adapter, formatter)))
                        : AdapterAsText(*adapter, formatter).toUtf8();
}

int Run(const CliOptions& options)
{
    // From the start: the library may already hang while it starts.
    CRunDeadline deadline(std::chrono::milliseconds(options.timeoutMs), TimeoutReason(options.timeoutMs));
    // A file named on the command line is the SAN wanted, whatever KAVO_BACKEND says.
    if (!options.topology.isEmpty()) {
        qputenv("KAVO_BACKEND", "sim");
        qputenv("KAVO_TOPOLOGY", QFile::encodeName(options.topology));
    }
    const KAVO_STATUS initStatus = Kavo_InitLib();
    CValueFormatter formatter;
    if (initStatus != KAVO_OK) {
        // The library has already said why on stderr, naming the file or setting at fault; a
        // second line would only repeat it less precisely.
        Kavo_ExitLib();
        return kExitLibraryFailure;
    }

    // Said on stderr, so the report itself stays the same: nobody takes the demo for their SAN.
    KavoSanSource source{};
    const bool sourceKnown = Kavo_GetSanSource(&source) == KAVO_OK;
    if (sourceKnown)
        QTextStream(stderr) << "velmora-cli: showing " << EscapedForTerminal(SanSourceDocumentName(source)) << '\n';
    const QCborValue sourceJson = sourceKnown ? SanSourceAsJson(source) : QCborValue(nullptr);

    CHBATreeCtrl tree;
    CDiscoveryPassRunner discovery(&tree, LocalHostName());
    CDiscoveryContext& context = discovery.Context();
    context.m_bSortByHost = !options.byFabric;
    context.m_bLocalOnly = options.localOnly;
    if (!discovery.Start())
        return Fail(kExitLibraryFailure, QStringLiteral("the discovery threads could not be started"));
    discovery.RunPass();

    if (options.command == CliOptions::Command::Tree) {
        // The tree needs no more of the library, whose SAN's memory goes back before the report.
        discovery.Finish();
        deadline.Disarm();
        int error = 0;
        if (!WriteTreeReport(options, sourceJson, tree, formatter, error))
            return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(error)));
        return 0;
    }
    bool found = false;
    const QByteArray report = AdapterReport(options, sourceJson, tree, formatter, found);
    discovery.Finish();
    deadline.Disarm();
    if (!found)
        return Fail(kExitLibraryFailure, QStringLiteral("no adapter with port WWN %1").arg(formatter.FormatWwn(options.portWwn)));
    if (!WriteReport(report))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
    return 0;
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
    // No display needed: the tree is built exactly as the window builds it, off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ChooseRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-cli"));
    const CliParse parse = ParseCliArguments(QApplication::arguments());
    if (!parse.helpText.isEmpty()) {
        QTextStream(stdout) << parse.helpText;
        return 0;
    }
    if (!parse.options)
        return Fail(kExitUsage, parse.error + QStringLiteral(" (see --help)"));
    return Run(*parse.options);
}
