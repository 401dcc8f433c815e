#include "showcommand.h"

#include "clisession.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

#include <cerrno>

namespace {

QByteArray AdapterReport(CCliSession& session, bool& found)
{
    const CliOptions& options = session.Options();
    const HTREEITEM item = FindAdapterItem(session.Tree(), options.portWwn);
    auto* adapter = static_cast<CAdapterElement*>(session.Tree().ItemElement(item));
    found = adapter != nullptr;
    if (!adapter)
        return {};
    // As selecting the adapter does, its three sets are read again; addressed by the WWN it was
    // found by, which its element lacks when its port attributes could not be read.
    adapter->RefreshHbaAttributes(options.portWwn);
    adapter->RefreshPortAttributes(options.portWwn);
    adapter->RefreshPortStatistics(options.portWwn);
    return options.json ? JsonText(JsonReport(QStringLiteral("show"), session.SourceJson(), QStringLiteral("adapter"),
                                              AdapterAsJson(*adapter, session.Formatter())))
                        : AdapterAsText(*adapter, session.Formatter()).toUtf8();
}

}  // namespace

int RunShowCommand(const CliOptions& options)
{
    CCliSession session(options);
    if (!session.Open() || !session.Discover())
        return kExitLibraryFailure;
    bool found = false;
    const QByteArray report = AdapterReport(session, found);
    session.Finish();
    if (!found)
        return Fail(kExitLibraryFailure,
                    QStringLiteral("no adapter with port WWN %1").arg(session.Formatter().FormatWwn(options.portWwn)));
    if (!WriteReport(report))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
    return 0;
}
