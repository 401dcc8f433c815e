#include "discovery/viewhold.h"

#include "platform/clock.h"

#include <QElapsedTimer>

#include <algorithm>

void CViewHold::Begin(CElementTree& tree)
{
    if (m_held)
        return;
    m_firstVisible = tree.FirstVisibleItem();
    tree.SetRedraw(false);
    m_held = true;
}

void CViewHold::End(CElementTree& tree, bool nothingQueued)
{
    if (m_held)
        ++m_heldRecords;
    const std::int64_t interval = std::max(kRestoreIntervalMs, kRestoreCostShare * m_lastRestoreCostMs);
    const bool heldEnough = m_showHeldMsPerRecord * m_heldRecords >= kShowHeldBudgetMs;
    if (nothingQueued || heldEnough || platform::tickCountMs() - m_lastRestoreMs >= interval)
        Release(tree);
}

void CViewHold::Release(CElementTree& tree)
{
    if (!m_held)
        return;
    // The records held meanwhile enter the view first. That costs in proportion to the records,
    // not to the view, and is no part of the cost that spaces the restores out; it bounds how
    // many records a hold may keep.
    QElapsedTimer showCost;
    showCost.start();
    tree.ShowHeldItems();
    if (m_heldRecords > 0)
        m_showHeldMsPerRecord = static_cast<double>(showCost.nsecsElapsed()) / 1e6 / m_heldRecords;
    m_heldRecords = 0;
    QElapsedTimer cost;
    cost.start();
    // Arriving records never move the view: it goes back to where the user has it, scrolled
    // meanwhile or not, a selection made during the pass included.
    HTREEITEM top = tree.TakeUserScrollTop();
    if (!top)
        top = m_firstVisible;
    if (top)
        tree.ScrollToTop(top);
    tree.SetRedraw(true);
    m_held = false;
    m_firstVisible = nullptr;
    m_lastRestoreMs = platform::tickCountMs();
    m_lastRestoreCostMs = cost.elapsed();
}

void CViewHold::Forget(CElementTree& tree)
{
    if (m_held)
        tree.SetRedraw(true);
    m_held = false;
    m_heldRecords = 0;
    m_firstVisible = nullptr;
}
