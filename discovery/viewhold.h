// Keeps the tree's view while the tree builder inserts records: redrawing stays off (the tree
// then holds new records out of the view) and the scroll position is put back when the hold is
// released, after the held records have entered the view: where it was, or where the user
// scrolled to meanwhile, so that the user can look around while records keep arriving. Records
// finish faster than anyone can watch, and every scroll makes the view lay out all its expanded
// rows again, so the view is put back at most once per kRestoreIntervalMs while records keep
// coming (less often on trees so big that putting the view back costs more than
// 1/kRestoreCostShare of the time), and at once when the builder has nothing more to do, or when
// the records held would take kShowHeldBudgetMs to enter the view (records that come fast must
// not pile up into one long block of the GUI thread). What the user sees is the same as restoring
// after every record: whole records only, and the view where the user has it.
// Used on the GUI thread only.
#pragma once

#include "model/elementtree.h"

#include <cstdint>

class CViewHold
{
public:
    static constexpr std::int64_t kRestoreIntervalMs = 100;
    // Putting the view back takes at most 1/kRestoreCostShare of the time between two of them.
    static constexpr std::int64_t kRestoreCostShare = 100;
    // The records held enter the view together when the hold ends, at a cost in proportion to
    // them: a hold also ends once they would take this long, however soon they came.
    static constexpr double kShowHeldBudgetMs = 8;

    // Before a record's first insertion: notes the first visible item and turns redrawing off,
    // unless the view is already held.
    void Begin(CElementTree& tree);
    // After a record: releases the hold when `nothingQueued`, or when the view was last put back
    // kRestoreIntervalMs ago or more.
    void End(CElementTree& tree, bool nothingQueued);
    // Puts the view back where the user has it and turns redrawing on, if held.
    void Release(CElementTree& tree);
    // The tree is about to drop its items: turns redrawing on and forgets the noted item.
    void Forget(CElementTree& tree);

    bool IsHeld() const { return m_held; }

private:
    bool m_held = false;
    HTREEITEM m_firstVisible = nullptr;
    std::int64_t m_lastRestoreMs = 0;
    std::int64_t m_lastRestoreCostMs = 0;  // measured, not from the program's clock
    int m_heldRecords = 0;                 // ended while held
    double m_showHeldMsPerRecord = 0;      // measured at the last release that showed records
};
