#include "pathcommand.h"

#include "clisession.h"
#include "model/fpincounters.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <unistd.h>

namespace {

const QString kNeedsRoot = QStringLiteral("setting a path's state needs root: the kernel lets only root write a remote port's port_state");

QString StatusAnswer(std::int32_t status)
{
    return status == 0 ? QStringLiteral("OK") : QStringLiteral("status %1").arg(status);
}

QString StateWord(std::uint32_t state)
{
    return PathStateText(state);
}

// The adapter port must be one this library reaches: another host's adapter has no path here.
std::optional<QString> CheckAdapter(CCliSession& session, const WWN& port)
{
    std::vector<std::uint8_t> buffer(1000, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    QElapsedTimer timer;
    timer.start();
    const KAVO_STATUS status = Kavo_GetPortAttributes(port, port, buffer.data(), &size);
    const QString wwn = session.Formatter().FormatWwn(port);
    session.Asked(QStringLiteral("the port attributes of %1").arg(wwn), StatusAnswer(status), timer.nsecsElapsed());
    switch (status) {
    case KAVO_OK:
        return std::nullopt;
    case KAVO_ERR_ILLEGAL_WWN:
        return QStringLiteral("no adapter port with port WWN %1").arg(wwn);
    case KAVO_ERR_NOT_SUPPORTED:
    case KAVO_ERR_NOT_MANAGED_PORT:
        return QStringLiteral("%1 is another host's adapter: its paths are set on that host").arg(wwn);
    default:
        return QStringLiteral("adapter port %1 could not be read: %2").arg(wwn, session.Formatter().FormatStatus(status));
    }
}

bool ServesLocalAdapters()
{
    KavoSanSource source{};
    return Kavo_GetSanSource(&source) == KAVO_OK && source.kind == KAVO_SAN_LOCAL_ADAPTERS;
}

}  // namespace

std::optional<QString> PathChangeRefusal(std::uint32_t present, std::uint32_t wanted)
{
    const std::uint32_t from = wanted == KAVO_PATH_STATE_MARGINAL ? KAVO_PATH_STATE_ONLINE : KAVO_PATH_STATE_MARGINAL;
    if (present == from)
        return std::nullopt;
    return QStringLiteral("the path is %1: the kernel makes a path %2 only from %3")
        .arg(StateWord(present), StateWord(wanted), StateWord(from));
}

QString PathSetFailure(std::int32_t status, std::uint32_t present, std::uint32_t wanted)
{
    switch (status) {
    case KAVO_ERR_AUTHENTICATION:
        return kNeedsRoot;
    case KAVO_ERR_NOT_SUPPORTED:
        if (const std::optional<QString> refusal = PathChangeRefusal(present, wanted))
            return QStringLiteral("the kernel refused: ") + *refusal;
        return QStringLiteral("the kernel refused to set the path %1 (a kernel before 5.11 cannot set path states)")
            .arg(StateWord(wanted));
    default:
        return QStringLiteral("the path could not be set %1: %2").arg(StateWord(wanted), CValueFormatter().FormatStatus(status));
    }
}

int RunPathCommand(const CliOptions& options)
{
    CCliSession session(options);
    if (!session.Open())
        return kExitLibraryFailure;
    const WWN port = options.portWwn, target = options.targetWwn;
    const std::uint32_t wanted = options.pathState;
    const CValueFormatter& f = session.Formatter();
    if (const std::optional<QString> problem = CheckAdapter(session, port))
        return Fail(kExitLibraryFailure, *problem);

    const auto readState = [&](std::uint32_t& state) {
        QElapsedTimer timer;
        timer.start();
        const KAVO_STATUS status = Kavo_GetTargetPathState(port, port, target, &state);
        session.Asked(QStringLiteral("the state of the path to %1 through %2").arg(f.FormatWwn(target), f.FormatWwn(port)),
                      status == KAVO_OK ? PathStateText(state) : StatusAnswer(status), timer.nsecsElapsed());
        return status;
    };
    std::uint32_t present = 0;
    const KAVO_STATUS read = readState(present);
    if (read == KAVO_ERR_ILLEGAL_WWN)
        return Fail(kExitLibraryFailure, QStringLiteral("adapter port %1 sees no target with port WWN %2").arg(f.FormatWwn(port), f.FormatWwn(target)));
    if (read != KAVO_OK)
        return Fail(kExitLibraryFailure, QStringLiteral("the state of the path could not be read: %1").arg(f.FormatStatus(read)));
    const QString path = QStringLiteral("%1 through %2").arg(f.FormatWwn(target), f.FormatWwn(port));
    if (present == wanted) {
        session.Finish();
        QTextStream(stdout) << path << ": already " << StateWord(wanted) << '\n';
        return EndRunNow(0);
    }
    if (const std::optional<QString> refusal = PathChangeRefusal(present, wanted))
        return Fail(kExitLibraryFailure, *refusal);
    if (ServesLocalAdapters() && ::geteuid() != 0)
        return Fail(kExitLibraryFailure, kNeedsRoot);

    QElapsedTimer timer;
    timer.start();
    const KAVO_STATUS set = Kavo_SetTargetPathState(port, port, target, wanted);
    session.Asked(QStringLiteral("to set the path to %1 through %2 %3").arg(f.FormatWwn(target), f.FormatWwn(port), StateWord(wanted)),
                  StatusAnswer(set), timer.nsecsElapsed());
    if (set != KAVO_OK) {
        std::uint32_t now = present;
        readState(now);
        return Fail(kExitLibraryFailure, PathSetFailure(set, now, wanted));
    }
    session.Finish();
    QTextStream(stdout) << path << ": " << StateWord(wanted) << " (was " << StateWord(present) << ")\n";
    return EndRunNow(0);
}
