/*
 * Picks a tool path from the settings or the search path, then raises the running program or
 * starts it and schedules a raise. The decisions go through the host interface, and the desktop
 * host carries them out with /proc, wmctrl and QProcess.
 */
#include "app/about/systeminfotool.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

bool DesktopSystemInfoHost::IsRunning(const QString& toolPath) const
{
    // Symbolic links are resolved on both sides of the comparison. A path that does not exist
    // gives an empty string, which would otherwise equal the result for processes whose exe link
    // cannot be read.
    const QString wanted = QFileInfo(toolPath).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

bool DesktopSystemInfoHost::Raise(const QString& toolPath)
{
    const QString wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    // With -x, wmctrl looks for the window by its class, here taken to be the program's file name.
    // The call blocks until wmctrl ends.
    if (!wmctrl.isEmpty())
        return QProcess::execute(wmctrl, {QStringLiteral("-x"), QStringLiteral("-a"), QFileInfo(toolPath).fileName()}) == 0;
    // Desktop system monitors are single-instance applications: starting one again shows its window.
    return QProcess::startDetached(toolPath, {});
}

bool DesktopSystemInfoHost::Start(const QString& toolPath)
{
    return QProcess::startDetached(toolPath, {});
}

void DesktopSystemInfoHost::After(int ms, std::function<void()> then)
{
    // Needs a running event loop in the calling thread. No receiver object is given, so closing
    // the dialog does not cancel the call.
    QTimer::singleShot(ms, std::move(then));
}

QStringList KnownSystemInfoTools()
{
    return {QStringLiteral("gnome-system-monitor"), QStringLiteral("kinfocenter"), QStringLiteral("hardinfo2"),
            QStringLiteral("hardinfo"), QStringLiteral("mate-system-monitor"), QStringLiteral("xfce4-taskmanager"),
            QStringLiteral("lxtask")};
}

QString ConfiguredSystemInfoTool()
{
    // A configured value is returned unchecked; a wrong one shows up only when the start fails.
    const QString configured = platform::OpenSettingsKey()->value(QStringLiteral("SysInfoTool")).toString();
    if (!configured.isEmpty())
        return configured;
    for (const QString& tool : KnownSystemInfoTools()) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The delayed raise holds its own copy of the path but only a reference to the host.
SysInfoOutcome RunSystemInfoTool(SystemInfoHost& host, const QString& toolPath)
{
    if (toolPath.isEmpty())
        return SysInfoOutcome::NotAvailable;
    if (host.IsRunning(toolPath)) {
        host.Raise(toolPath);
        return SysInfoOutcome::Raised;
    }
    if (!host.Start(toolPath))
        return SysInfoOutcome::StartFailed;
    // The dialog stays usable while the tool's window appears.
    host.After(kSysInfoRaiseDelayMs, [&host, toolPath] { host.Raise(toolPath); });
    return SysInfoOutcome::Started;
}
