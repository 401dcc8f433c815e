#include "treecommand.h"

#include "clisession.h"
#include "earlyend.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

namespace {

// The tree goes out as it is formatted: a large SAN's report is never held whole.
bool WriteTreeReport(CCliSession& session, int& error)
{
    const CliOptions& options = session.Options();
    CReportOutput output;
    CReportStream out([&output](const QByteArray& piece) { return output.Write(piece); });
    if (options.json) {
        WriteJsonReport(out, QStringLiteral("tree"), session.SourceJson(), QStringLiteral("tree"),
                        [&](CReportStream& body, int depth) {
                            WriteTreeJson(body, depth, session.Tree(), !options.byFabric, session.Formatter());
                        });
    } else {
        WriteTreeText(out, session.Tree());
    }
    out.Finish();
    const bool written = output.Finish();
    error = output.Error();
    return written;
}

}  // namespace

int RunTreeCommand(const CliOptions& options)
{
    CCliSession session(options);
    if (!session.Open() || !session.Discover())
        return kExitLibraryFailure;
    // The tree needs no more of the library, whose SAN's memory goes back before the report.
    session.Finish();
    int error = 0;
    if (!WriteTreeReport(session, error))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(error)));
    return EndRunNow(0);
}
