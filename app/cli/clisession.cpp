#include "clisession.h"

#include "app/sansource.h"
#include "kavoapi.h"
#include "model/jsonreport.h"
#include "model/treereport.h"

#include <QFile>
#include <QTextStream>

namespace {

QByteArray TimeoutReason(std::int64_t timeoutMs)
{
    return QStringLiteral("velmora-cli: gave up after %1 s without a complete answer from the management library"
                          " (--timeout)\n")
        .arg(QString::number(static_cast<double>(timeoutMs) / 1000))
        .toUtf8();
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
    if (Kavo_InitLib() != KAVO_OK) {
        // The library has already said why on stderr, naming the file or setting at fault; a
        // second line would only repeat it less precisely.
        Kavo_ExitLib();
        return false;
    }
    // Said on stderr, so the report itself stays the same: nobody takes the demo for their SAN.
    KavoSanSource source{};
    const bool sourceKnown = Kavo_GetSanSource(&source) == KAVO_OK;
    if (sourceKnown)
        QTextStream(stderr) << "velmora-cli: showing " << EscapedForTerminal(SanSourceDocumentName(source)) << '\n';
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
    m_discovery->RunPass();
    return true;
}

void CCliSession::Finish()
{
    if (m_discovery)
        m_discovery->Finish();
    m_deadline.Disarm();
}
