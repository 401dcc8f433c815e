// Clearing the element tree. The items leave the tree at once; a big tree's items and elements
// are then released a slice at a time from the event loop, because releasing a couple of hundred
// thousand of them in one go would keep the window from responding for half a second.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

#include <QElapsedTimer>
#include <QSignalBlocker>

#include <malloc.h>

namespace {

// The allocator's own limit for blocks it keeps aside unmerged (glibc's default).
constexpr int kDefaultFastBlockBytes = 64 * static_cast<int>(sizeof(std::size_t)) / 4;

// Big releases under way, over every tree of the process.
int g_bigReleases = 0;

// While a big tree is released, the allocator merges each freed block with its free neighbours
// at once. Left to itself it would keep the small ones aside and merge hundreds of thousands of
// them in one go, inside whichever later allocation or free happens to ask: a pause of 0.1 to
// 0.5 s somewhere in the next pass. Handing the memory back to the system instead (a trim after
// each slice) walks the whole heap each time, which costs more than the slice.
void BeginBigRelease()
{
    if (g_bigReleases++ == 0)
        mallopt(M_MXFAST, 0);
}

void EndBigRelease()
{
    if (--g_bigReleases == 0)
        mallopt(M_MXFAST, kDefaultFastBlockBytes);
}

// Whether the items with all their descendants number more than `limit`.
bool MoreItemsThan(const QList<QTreeWidgetItem*>& items, std::size_t limit)
{
    std::size_t count = 0;
    std::vector<const QTreeWidgetItem*> pending;
    for (const QTreeWidgetItem* item : items)
        pending.push_back(item);
    while (!pending.empty() && count <= limit) {
        const QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        ++count;
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
    }
    return count > limit;
}

}  // namespace

void CHBATreeCtrl::ClearTree()
{
    // Records held out of the view belong to the tree being cleared, whoever clears it.
    DropHeldItems();
    m_hUserScrollTop = nullptr;
    // Whoever shows the selected element lets go of it before anything is released.
    setCurrentItem(nullptr);
    clearSelection();
    {
        // The view tracks every expanded item; forgetting them all at once is far cheaper than
        // having the removal below update each one. Nobody needs to hear of these collapses.
        const QSignalBlocker quiet(this);
        collapseAll();
    }
    const QList<QTreeWidgetItem*> taken = invisibleRootItem()->takeChildren();
    m_detached.insert(m_detached.end(), taken.begin(), taken.end());
    if (MoreItemsThan(taken, kReleaseAtOnceItems)) {
        if (!m_releaseTimer.isActive()) {
            BeginBigRelease();
            m_releaseTimer.start();
        }
    } else {
        ReleaseAllDetached();
    }

    ClearImageList();
}

void CHBATreeCtrl::ReleaseDetached()
{
    // Leaves first, each the first child of its parent: taking children out of a parent would
    // have the item walk their whole subtrees (a tenth of a second for a big tree's root), while
    // a child deleted first in line leaves its parent at no cost.
    QTreeWidgetItem* item = m_detached.back();
    if (item->childCount() > 0) {
        m_detached.push_back(item->child(0));
        return;
    }
    m_detached.pop_back();
    CElement* element = ItemElement(item);
    delete item;
    delete element;
}

void CHBATreeCtrl::ReleaseSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_detached.empty()) {
        for (int i = 0; i < 256 && !m_detached.empty(); ++i)
            ReleaseDetached();
        if (slice.elapsed() >= kReleaseSliceMs)
            break;
    }
    if (m_detached.empty()) {
        m_releaseTimer.stop();
        EndBigRelease();
    }
}

void CHBATreeCtrl::ReleaseAllDetached()
{
    if (m_releaseTimer.isActive()) {
        m_releaseTimer.stop();
        EndBigRelease();
    }
    while (!m_detached.empty())
        ReleaseDetached();
}
