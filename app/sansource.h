// The window title's document part: which SAN the window shows, so that nobody takes the demo
// or a topology file for the SAN of their own host.
#pragma once

#include "kavoapi.h"

#include <QString>

// "Demo SAN (simulated)", "<file name> (simulated)" or "Adapters of <host>"; empty for a kind
// this program does not know.
QString SanSourceDocumentName(const KavoSanSource& source);

// "<document> - <program>", or the program's title alone without a document.
QString FrameTitle(const QString& documentName, const QString& programTitle);
