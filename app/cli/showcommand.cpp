#include "showcommand.h"

#include "clisession.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

#include <QCborArray>
#include <QElapsedTimer>

#include <cerrno>

namespace {

QString StatusAnswer(std::int32_t status)
{
    return status == 0 ? QStringLiteral("OK") : QStringLiteral("status %1").arg(status);
}

QByteArray AdapterReport(CCliSession& session, CAdapterElement& adapter)
{
    const CliOptions& options = session.Options();
    const QString wwn = session.Formatter().FormatWwn(options.portWwn);
    // As selecting the adapter does, its three sets are read again; addressed by the WWN it was
    // found by, which its element lacks when its port attributes could not be read.
    const std::pair<const char*, std::int32_t (CAdapterElement::*)(WWN)> reads[] = {
        {"the HBA attributes", &CAdapterElement::RefreshHbaAttributes},
        {"the port attributes", &CAdapterElement::RefreshPortAttributes},
        {"the port statistics", &CAdapterElement::RefreshPortStatistics},
    };
    for (const auto& [what, read] : reads) {
        QElapsedTimer timer;
        timer.start();
        const std::int32_t status = (adapter.*read)(options.portWwn);
        session.Asked(QStringLiteral("%1 of %2").arg(QLatin1String(what), wwn), StatusAnswer(status), timer.nsecsElapsed());
    }
    return options.json ? JsonText(JsonReport(QStringLiteral("show"), session.SourceJson(), QStringLiteral("adapter"),
                                              AdapterAsJson(adapter, session.Formatter())))
                        : AdapterAsText(adapter, session.Formatter()).toUtf8();
}

// The target as the tree shows it under each adapter it is seen through: the adapter's line, the
// target's and its LUNs'.
QByteArray TargetReport(CCliSession& session, const std::vector<HTREEITEM>& items)
{
    const CElementTree& tree = session.Tree();
    if (!session.Options().json) {
        QString text;
        for (const HTREEITEM item : items)
            text += EscapedForTerminal(tree.ItemText(tree.ParentItem(item))) + QLatin1Char('\n') + SubtreeAsText(tree, item, 1);
        return text.toUtf8();
    }
    QCborArray paths;
    for (const HTREEITEM item : items) {
        const auto* adapter = static_cast<const CAdapterElement*>(tree.ItemElement(tree.ParentItem(item)));
        paths.append(QCborMap{{QStringLiteral("adapter"), tree.ItemText(tree.ParentItem(item))},
                              {QStringLiteral("adapterPortWwn"),
                               adapter && adapter->m_bPortValid ? QCborValue(JsonWwn(adapter->m_wwnPort)) : QCborValue(nullptr)},
                              {QStringLiteral("target"), ItemAsJson(tree, item, !session.Options().byFabric, session.Formatter())}});
    }
    return JsonText(JsonReport(QStringLiteral("show"), session.SourceJson(), QStringLiteral("paths"), paths));
}

}  // namespace

int RunShowCommand(const CliOptions& options)
{
    CCliSession session(options);
    if (!session.Open() || !session.Discover())
        return kExitLibraryFailure;
    CElementTreeModel& tree = session.Tree();
    auto* adapter = static_cast<CAdapterElement*>(tree.ItemElement(FindAdapterItem(tree, options.portWwn)));
    const std::vector<HTREEITEM> targets = adapter ? std::vector<HTREEITEM>() : FindTargetItems(tree, options.portWwn);
    const QByteArray report = adapter ? AdapterReport(session, *adapter) : targets.empty() ? QByteArray() : TargetReport(session, targets);
    session.Finish();
    if (!adapter && targets.empty())
        return Fail(kExitLibraryFailure, QStringLiteral("no adapter or target with port WWN %1")
                                             .arg(session.Formatter().FormatWwn(options.portWwn)));
    if (!WriteReport(report))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
    return EndRunNow(0);
}
