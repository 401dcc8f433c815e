// What every velmora-cli command that asks the management library shares: the time limit, the
// library opened on the SAN the options name, one discovery pass into a tree built as the window
// builds it, and the way a command fails.
#pragma once

#include "clioptions.h"
#include "discovery/passrunner.h"
#include "earlyend.h"
#include "model/elementtreemodel.h"
#include "model/valueformatter.h"

#include <QCborValue>
#include <QString>

#include <optional>

inline constexpr int kExitLibraryFailure = 1;
inline constexpr int kExitUsage = 2;

// Writes "velmora-cli: REASON" on stderr, escaped so it stays one line, and returns `code`.
int Fail(int code, const QString& reason);

class CCliSession
{
public:
    // Arms the time limit: from the start, as the library may already hang while it starts.
    explicit CCliSession(const CliOptions& options);
    ~CCliSession();
    CCliSession(const CCliSession&) = delete;
    CCliSession& operator=(const CCliSession&) = delete;

    // Opens the library on the SAN the options name and says on stderr which SAN answers; false
    // when it cannot be opened (the library has said why).
    bool Open();
    // Runs one discovery pass into Tree(); false (having said why) when the threads cannot start.
    // While it runs, a terminal's stderr shows how far it has come.
    bool Discover();
    // With --verbose: "velmora-cli: ASKED: ANSWER (TIME)" on stderr, for a request that took
    // `elapsedNs`.
    void Asked(const QString& asked, const QString& answer, qint64 elapsedNs) const;
    // Closes the library, whose SAN's memory goes back, and disarms the time limit: call once the
    // library is no longer needed, before the report is written.
    void Finish();

    const CliOptions& Options() const { return m_options; }
    CElementTreeModel& Tree() { return m_tree; }
    const CValueFormatter& Formatter() const { return m_formatter; }
    // The "source" member of the JSON reports; null when the library did not say.
    const QCborValue& SourceJson() const { return m_sourceJson; }

private:
    const CliOptions& m_options;
    CRunDeadline m_deadline;
    CValueFormatter m_formatter;
    QCborValue m_sourceJson;
    CElementTreeModel m_tree;
    std::optional<CDiscoveryPassRunner> m_discovery;  // after the tree: it refers to it
};
