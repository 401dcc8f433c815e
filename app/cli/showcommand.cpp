#include "showcommand.h"

#include "clisession.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

#include <QCborArray>
#include <QStringList>
#include <QElapsedTimer>

#include <cerrno>

namespace {

QString StatusAnswer(std::int32_t status)
{
    return status == 0 ? QStringLiteral("OK") : QStringLiteral("status %1").arg(status);
}

// The status, and which counters had a source that held no number: those read as not kept.
QString FpinAnswer(std::int32_t status, const CFpinCounters& counters)
{
    QStringList unreadable;
    const std::span<const FpinCounterInfo> table = FpinCounterTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (counters.IsUnreadable(i))
            unreadable << QLatin1String(table[i].kernelName);
    }
    if (unreadable.isEmpty())
        return StatusAnswer(status);
    return StatusAnswer(status) + QStringLiteral("; no number in %1, shown as not kept").arg(unreadable.join(QStringLiteral(", ")));
}

// The adapter's WWN its calls go by: the one its element read, else the one discovery found it by.
WWN CallWwn(const CAdapterElement& adapter)
{
    return adapter.m_bPortValid ? adapter.m_wwnPort : adapter.m_wwnFoundBy;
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
    QElapsedTimer timer;
    timer.start();
    const std::int32_t fpin = adapter.RefreshFpinStatistics(options.portWwn);
    session.Asked(QStringLiteral("the fabric notification counters of %1").arg(wwn), FpinAnswer(fpin, adapter.m_fpin),
                  timer.nsecsElapsed());
    if (!options.json)
        return AdapterAsText(adapter, session.Formatter()).toUtf8();
    QCborMap json = AdapterAsJson(adapter, session.Formatter());
    json.insert(QStringLiteral("fpin"), FpinAsJson(adapter.m_fpin, false));
    return JsonText(JsonReport(QStringLiteral("show"), session.SourceJson(), QStringLiteral("adapter"), json));
}

// One path's remote port counters, read now; the adapter's WWN as its element has it.
CFpinCounters PathCounters(CCliSession& session, const CAdapterElement* adapter, const CTargetElement* target)
{
    CFpinCounters counters;
    if (!adapter || !target)
        return counters;
    QElapsedTimer timer;
    timer.start();
    const std::int32_t status = ReadRemotePortFpin(CallWwn(*adapter), target->m_wwnPort, counters);
    const CValueFormatter& f = session.Formatter();
    session.Asked(QStringLiteral("the fabric notification counters of %1 through %2")
                      .arg(f.FormatWwn(target->m_wwnPort), f.FormatWwn(CallWwn(*adapter))),
                  FpinAnswer(status, counters), timer.nsecsElapsed());
    return counters;
}

// The target as the tree shows it under each adapter it is seen through: the adapter's line, the
// target's and its LUNs', and the path's state and counters.
QByteArray TargetReport(CCliSession& session, const std::vector<HTREEITEM>& items)
{
    const CElementTree& tree = session.Tree();
    const auto adapterOf = [&](HTREEITEM item) { return static_cast<const CAdapterElement*>(tree.ItemElement(tree.ParentItem(item))); };
    const auto targetOf = [&](HTREEITEM item) { return static_cast<const CTargetElement*>(tree.ItemElement(item)); };
    if (!session.Options().json) {
        QString text;
        for (const HTREEITEM item : items) {
            const CTargetElement* target = targetOf(item);
            text += EscapedForTerminal(tree.ItemText(tree.ParentItem(item))) + QLatin1Char('\n') + SubtreeAsText(tree, item, 1) +
                    PathAsText(target ? target->m_nPathState : 0, PathCounters(session, adapterOf(item), target), 2);
        }
        return text.toUtf8();
    }
    QCborArray paths;
    for (const HTREEITEM item : items) {
        const CAdapterElement* adapter = adapterOf(item);
        const CTargetElement* target = targetOf(item);
        paths.append(QCborMap{{QStringLiteral("adapter"), tree.ItemText(tree.ParentItem(item))},
                              {QStringLiteral("adapterPortWwn"),
                               adapter && adapter->m_bPortValid ? QCborValue(JsonWwn(adapter->m_wwnPort)) : QCborValue(nullptr)},
                              {QStringLiteral("target"), ItemAsJson(tree, item, !session.Options().byFabric, session.Formatter())},
                              {QStringLiteral("state"), PathStateAsJson(target ? target->m_nPathState : 0)},
                              {QStringLiteral("fpin"), FpinAsJson(PathCounters(session, adapter, target), true)}});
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
