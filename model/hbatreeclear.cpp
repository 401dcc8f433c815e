// Clearing the element tree. The items leave the tree at once; a big tree's items and elements
// are then released a slice at a time from the event loop, because releasing a couple of hundred
// thousand of them in one go would keep the window from responding for half a second.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

#include <QElapsedTimer>

#include <malloc.h>
#include <QSignalBlocker>

namespace {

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
    if (MoreItemsThan(taken, kReleaseAtOnceItems))
        m_releaseTimer.start();
    else
        ReleaseAllDetached();

    ClearImageList();
}

void CHBATreeCtrl::ReleaseDetached()
{
    QTreeWidgetItem* item = m_detached.back();
    m_detached.pop_back();
    // Out of the tree nothing reaches the item or its element: its children go on their own.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    m_detached.insert(m_detached.end(), children.begin(), children.end());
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
    // Hand the freed memory back now, a slice at a time: left to the allocator, all of it is
    // consolidated at once by whichever allocation comes next, a pause of a tenth of a second.
    malloc_trim(0);
    if (m_detached.empty())
        m_releaseTimer.stop();
}

void CHBATreeCtrl::ReleaseAllDetached()
{
    m_releaseTimer.stop();
    while (!m_detached.empty())
        ReleaseDetached();
}
