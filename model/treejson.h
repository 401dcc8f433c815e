// The element tree and one adapter as velmora-cli's JSON (docs/json-output.md describes it):
// numbers as numbers, WWNs as 10:00:00:00:c9:3c:02:7e, null for what was not read. Reads the tree
// through its interface, on the thread that owns it.
#pragma once

#include "model/elementtree.h"
#include "model/jsonreport.h"
#include "model/valueformatter.h"

#include <QCborMap>

// The root item with its children, each {kind, text, <element fields>, children}. The grouping
// tells which of the root's group counts means something.
QCborMap TreeAsJson(const CElementTree& tree, bool groupedByHost, const CValueFormatter& formatter);
// The same as JSON text at `depth`, written in pieces: the whole tree is never built as values.
void WriteTreeJson(CReportStream& out, int depth, const CElementTree& tree, bool groupedByHost,
                   const CValueFormatter& formatter);
// One item with what is below it, as the tree's JSON gives it.
QCborMap ItemAsJson(const CElementTree& tree, HTREEITEM item, bool groupedByHost, const CValueFormatter& formatter);
// The adapter as show gives it: {kind, needsAttention, hba, port, statistics}, a set that could not
// be read being null.
QCborMap AdapterAsJson(const CAdapterElement& adapter, const CValueFormatter& formatter);

// The fabric notification counters by name, each null where the port does not keep it; null as a
// whole when they were not read. A remote port's have no congestion signals.
QCborValue FpinAsJson(const CFpinCounters& counters, bool remotePort);
// {"code", "name", "text"} of a path state; null when it was not read.
QCborValue PathStateAsJson(std::uint32_t state);
