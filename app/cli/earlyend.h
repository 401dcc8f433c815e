// How velmora-cli ends before its report: on SIGINT, SIGTERM or SIGHUP with exit code 128 + the
// signal's number, and at its time limit with a one-line reason and exit code 1. Both end the
// process at once, even while the main thread or a discovery thread waits inside the management
// library: nothing is left to save, and the report goes to standard output only at the very end.
#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Call first thing. A signal that was ignored at start (nohup, a background job of a script) stays
// ignored, as such callers expect.
void EndOnTerminationSignals();

// Whether a line of progress stands unfinished on standard error (a terminal). A signal or the time
// limit that ends the run ends that line first, so the shell's prompt or the reason does not land
// on it. False once the run is ending: the line is not to be drawn then.
bool SetProgressLineShown(bool shown);

// Ends the process with exitCode now that the report is out, without taking the discovered tree
// apart: for a large SAN that takes longer than building it did, and nothing in it needs saving.
// Builds that look for leaks at exit return instead, so that the check still sees everything
// released.
int EndRunNow(int exitCode);

// Writes the whole report to standard output; false when it cannot be written. A termination
// signal that comes meanwhile ends the process once the report is out, so it is not cut off,
// unless the write is stuck on a reader that does not read: then it ends at once.
bool WriteReport(const QByteArray& report);

// Standard output for a report written in pieces, with the same care for termination signals as
// WriteReport from construction to Finish: a signal meanwhile ends the process once the report
// is out, or at once when a write is stuck on a reader that does not read.
class CReportOutput
{
public:
    CReportOutput();
    ~CReportOutput();
    CReportOutput(const CReportOutput&) = delete;
    CReportOutput& operator=(const CReportOutput&) = delete;

    // False once a piece could not be written; later pieces are not tried.
    bool Write(const QByteArray& piece);
    // Ends the report (and the process, if a signal came meanwhile); false when a piece failed.
    bool Finish();
    // The errno of the write that failed.
    int Error() const { return m_error; }

private:
    bool m_ok = true;
    int m_error = 0;
};

// Ends the process with exit code 1 and the reason on standard error when it is not disarmed in
// time. Disarm before writing the report.
class CRunDeadline
{
public:
    // A limit of zero arms nothing.
    CRunDeadline(std::chrono::milliseconds limit, QByteArray reason);
    ~CRunDeadline();
    CRunDeadline(const CRunDeadline&) = delete;
    CRunDeadline& operator=(const CRunDeadline&) = delete;

    void Disarm();

private:
    void Watch(std::chrono::steady_clock::time_point deadline);

    QByteArray m_reason;
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_isDisarmed = false;
    std::thread m_watcher;
};
