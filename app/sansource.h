// The window title's document part: which SAN the window shows, so that nobody takes the demo
// or a topology file for the SAN of their own host.
#pragma once

#include "kavoapi.h"

#include <QString>

// "Demo SAN (simulated)", "<file name> (simulated)" or "Adapters of <host>"; empty for a kind
// this program does not know.
QString SanSourceDocumentName(const KavoSanSource& source);

// Why this host's own adapters are not served, or why there are none, as the library says;
// empty when it says nothing.
QString SanSourceNoLocalAdapters(const KavoSanSource& source);

// The status bar's text once a pass has ended: what went wrong in the library's start, if
// anything did; else `ready`, or why the window is empty when the pass found no adapter and the
// library said why.
QString PassEndMessage(int adaptersFound, const QString& noLocalAdapters, const QString& ready,
                       const QString& startProblem = {});

// What the status bar says of a pass that has run `overdueMs` without ending.
QString PassOverdueMessage(int overdueMs);

// "<document> - <program>", or the program's title alone without a document.
QString FrameTitle(const QString& documentName, const QString& programTitle);
