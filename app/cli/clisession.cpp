#include "clisession.h"

#include "app/sansource.h"
#include "passprogress.h"
#include "kavoapi.h"
#include "model/jsonreport.h"
#include "model/treereport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

QByteArray TimeoutReason(std::int64_t timeoutMs)
{
    return QStringLiteral("velmora-cli: gave up after %1 s without a complete answer from the management library"
                          " (--timeout)\n")
        .arg(QString::number(static_cast<double>(timeoutMs) / 1000))
        .toUtf8();
}

QString PassAnswer(const CElementTree& tree, bool byFabric)
{
    const CElement* element = tree.ItemElement(tree.RootItem());
    if (!element || element->m_nKind != kindRoot)
        return QStringLiteral("no tree");
    const auto* root = static_cast<const CRootElement*>(element);
    return QStringLiteral("%1, %2, %3")
        .arg(byFabric ? Counted(root->m_nFabrics, "fabric", "fabrics") : Counted(root->m_nHosts, "host", "hosts"),
             Counted(root->m_nAdapters, "adapter", "adapters"), Counted(root->m_nTargets, "target", "targets"));
}

QString StatusAnswer(KAVO_STATUS status)
{
    return status == KAVO_OK ? QStringLiteral("OK") : QStringLiteral("status %1").arg(status);
}

// What the library was started with: the settings it reads from the environment.
QString StartSettings()
{
    QStringList set;
    for (const char* name : {"KAVO_BACKEND", "KAVO_TOPOLOGY", "KAVO_SYSFS_ROOT", "KAVO_DEV_DIR", "KAVO_FABRIC_TOPOLOGY",
                             "KAVO_FABRIC_LATENCY_MS", "KAVO_FABRIC_GHAT_LAYOUT"}) {
        if (qEnvironmentVariableIsSet(name))
            set << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    }
    return set.isEmpty() ? QStringLiteral("no KAVO_ setting") : set.join(QLatin1Char(' '));
}

}  // namespace

// Reasons may quote the command line or the library: escaped, so they stay one line.
int Fail(int code, const QString& reason)
{
    QTextStream(stderr) << "velmora-cli: " << EscapedForTerminal(reason) << '\n';
    return code;
}

CCliSession::CCliSession(const CliOptions& options)
    : m_options(options)
    , m_deadline(std::chrono::milliseconds(options.timeoutMs), TimeoutReason(options.timeoutMs))
{
}

CCliSession::~CCliSession()
{
    Finish();
}

bool CCliSession::Open()
{
    // A file named on the command line is the SAN wanted, whatever KAVO_BACKEND says.
    if (!m_options.topology.isEmpty()) {
        qputenv("KAVO_BACKEND", "sim");
        qputenv("KAVO_TOPOLOGY", QFile::encodeName(m_options.topology));
    }
    QElapsedTimer timer;
    timer.start();
    const KAVO_STATUS status = Kavo_InitLib();
    Asked(QStringLiteral("start (Kavo_InitLib, %1)").arg(StartSettings()), StatusAnswer(status), timer.nsecsElapsed());
    if (status != KAVO_OK) {
        // The library has already said why on stderr, naming the file or setting at fault; a
        // second line would only repeat it less precisely.
        Kavo_ExitLib();
        return false;
    }
    // Said on stderr, so the report itself stays the same: nobody takes the demo for their SAN.
    KavoSanSource source{};
    timer.restart();
    const KAVO_STATUS sourceStatus = Kavo_GetSanSource(&source);
    const bool sourceKnown = sourceStatus == KAVO_OK;
    Asked(QStringLiteral("which SAN it serves (Kavo_GetSanSource)"),
          sourceKnown ? SanSourceDocumentName(source) : StatusAnswer(sourceStatus), timer.nsecsElapsed());
    if (sourceKnown) {
        QTextStream err(stderr);
        err << "velmora-cli: showing " << EscapedForTerminal(SanSourceDocumentName(source));
        // The demo in place of this host's adapters: why (with KAVO_BACKEND=linux the library has said so).
        const QString whyNoAdapters = SanSourceNoLocalAdapters(source);
        if (source.kind == KAVO_SAN_DEMO && !whyNoAdapters.isEmpty())
            err << ", as this host has no FC adapter to show: " << EscapedForTerminal(whyNoAdapters);
        err << '\n';
    }
    m_sourceJson = sourceKnown ? SanSourceAsJson(source) : QCborValue(nullptr);
    return true;
}

bool CCliSession::Discover()
{
    m_discovery.emplace(&m_tree);
    CDiscoveryContext& context = m_discovery->Context();
    context.m_bSortByHost = !m_options.byFabric;
    context.m_bLocalOnly = m_options.localOnly;
    if (!m_discovery->Start()) {
        Fail(kExitLibraryFailure, QStringLiteral("the discovery threads could not be started"));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    {
        const CPassProgress progress(m_tree, stderr);
        m_discovery->RunPass();
    }
    Asked(QStringLiteral("one discovery pass%1").arg(m_options.localOnly ? QStringLiteral(" of the local adapters") : QString()),
          PassAnswer(m_tree, m_options.byFabric), timer.nsecsElapsed());
    return true;
}

void CCliSession::Asked(const QString& asked, const QString& answer, qint64 elapsedNs) const
{
    if (!m_options.verbose)
        return;
    QTextStream(stderr) << "velmora-cli: asked " << EscapedForTerminal(asked) << ": " << EscapedForTerminal(answer)
                        << QStringLiteral(" (%1 ms)").arg(static_cast<double>(elapsedNs) / 1e6, 0, 'f', 1) << '\n';
}

void CCliSession::Finish()
{
    if (m_discovery)
        m_discovery->Finish();
    m_deadline.Disarm();
}
