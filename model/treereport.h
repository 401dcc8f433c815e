// The element tree and one adapter as text, for velmora-cli. Reads the tree through its
// interface, on the thread that owns it.
#pragma once

#include "model/elementtree.h"
#include "model/valueformatter.h"

#include <QString>

#include <vector>

class CReportStream;

// Text for a terminal: controls (C0, DEL, C1), format characters (bidi overrides, zero-width
// marks) and line or paragraph separators become \t, \n, \r, \xhh, \uhhhh or \Uhhhhhhhh; a
// backslash that would read as the start of such a sequence is doubled. Other text is unchanged.
QString EscapedForTerminal(const QString& text);

// One line per item, indented two spaces per level; item texts escaped for a terminal.
QString TreeAsText(const CElementTree& tree);
// The same text as UTF-8, written in pieces: the whole text is never held at once.
void WriteTreeText(CReportStream& out, const CElementTree& tree);
// One item and what is below it, as TreeAsText gives them, the item indented to `depth`.
QString SubtreeAsText(const CElementTree& tree, HTREEITEM item, int depth);

// The adapter as its pages show it: General, Details, Port Attributes, Port Statistics (then its
// fabric notification counters as a section of their own), Firmware.
// The text form escapes the values for a terminal; the FC-4 map keeps its lines.
QString AdapterAsText(const CAdapterElement& adapter, const CValueFormatter& formatter);

// The adapter item discovery found by this port WWN (its record's, which the item text shows), or
// whose element read this port WWN; null when there is none.
HTREEITEM FindAdapterItem(const CElementTree& tree, const WWN& portWwn);
// Every target item of this port WWN, one for each adapter it is seen through, in tree order.
std::vector<HTREEITEM> FindTargetItems(const CElementTree& tree, const WWN& portWwn);

// The path state and the remote port's notification counters of a target seen through one adapter,
// as lines indented to `depth`; a counter the port does not keep is left out.
QString PathAsText(std::uint32_t pathState, const CFpinCounters& counters, int depth);
