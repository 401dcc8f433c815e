#include "discovery/viewhold.h"

#include "platform/clock.h"

void CViewHold::Begin(CElementTree& tree)
{
    if (m_held)
        return;
    m_firstVisible = tree.FirstVisibleItem();
    tree.SetRedraw(false);
    m_held = true;
}

void CViewHold::End(CElementTree& tree, bool userSelected, bool nothingQueued)
{
    if (nothingQueued || platform::tickCountMs() - m_lastRestoreMs >= kRestoreIntervalMs)
        Release(tree, userSelected);
}

void CViewHold::Release(CElementTree& tree, bool userSelected)
{
    if (!m_held)
        return;
    const HTREEITEM top = userSelected ? tree.CaretItem() : m_firstVisible;
    if (top)
        tree.ScrollToTop(top);
    tree.SetRedraw(true);
    m_held = false;
    m_firstVisible = nullptr;
    m_lastRestoreMs = platform::tickCountMs();
}

void CViewHold::Forget(CElementTree& tree)
{
    if (m_held)
        tree.SetRedraw(true);
    m_held = false;
    m_firstVisible = nullptr;
}
