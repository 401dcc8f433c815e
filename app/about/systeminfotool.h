// The host's system-information tool, as the About box's Sys Info button reaches it: a running
// instance is raised; otherwise the configured tool is started and raised once its window has had
// 2 s to appear; without a tool the user is told so. What touches the desktop goes through
// SystemInfoHost, which tests replace.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class SystemInfoHost
{
public:
    virtual ~SystemInfoHost() = default;
    // Whether a process of the program at this path runs.
    virtual bool IsRunning(const QString& toolPath) const = 0;
    // Brings the program's window forward; false when that cannot be done here.
    virtual bool Raise(const QString& toolPath) = 0;
    // Starts the program detached; false when it cannot be started.
    virtual bool Start(const QString& toolPath) = 0;
    // Runs `then` after `ms` milliseconds without blocking the caller.
    virtual void After(int ms, std::function<void()> then) = 0;
};

// The real desktop: /proc for running programs, wmctrl (when installed) or a second start (which a
// single-instance tool answers by showing its window) to raise one, QProcess to start one.
class DesktopSystemInfoHost : public SystemInfoHost
{
public:
    bool IsRunning(const QString& toolPath) const override;
    bool Raise(const QString& toolPath) override;
    bool Start(const QString& toolPath) override;
    void After(int ms, std::function<void()> then) override;
};

// Programs looked for, in order, when no tool is configured.
QStringList KnownSystemInfoTools();
// The "SysInfoTool" setting, or else the first known tool installed; empty when there is none.
QString ConfiguredSystemInfoTool();

enum class SysInfoOutcome { Raised, Started, StartFailed, NotAvailable };

inline constexpr int kSysInfoRaiseDelayMs = 2000;

// The Sys Info button's work for the tool at `toolPath` (empty: none configured or installed).
SysInfoOutcome RunSystemInfoTool(SystemInfoHost& host, const QString& toolPath);
