// Clearing the element tree. The items leave the tree at once; a big tree's items and elements
// are then released a slice at a time from the event loop, because releasing a couple of hundred
// thousand of them in one go would keep the thread that owns the tree from responding.
#include "model/elementtreemodel.h"

#include <QElapsedTimer>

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
bool MoreItemsThan(const std::vector<HTREEITEM>& items, std::size_t limit)
{
    std::size_t count = 0;
    std::vector<const CTreeNode*> pending(items.begin(), items.end());
    while (!pending.empty() && count <= limit) {
        const CTreeNode* item = pending.back();
        pending.pop_back();
        ++count;
        pending.insert(pending.end(), item->m_children.begin(), item->m_children.end());
    }
    return count > limit;
}

}  // namespace

void CElementTreeModel::ClearTree()
{
    // Records held out of the model belong to the tree being cleared, whoever clears it.
    DropHeldItems();
    m_pCaret = nullptr;
    m_pScrollTop = nullptr;
    if (!m_pRoot)
        return;
    // A reset tells the views at once, whatever the size: they forget every index and open item.
    beginResetModel();
    m_detached.push_back(std::exchange(m_pRoot, nullptr));
    endResetModel();
    if (MoreItemsThan(m_detached, kReleaseAtOnceItems)) {
        if (!m_releaseTimer.isActive()) {
            BeginBigRelease();
            m_releaseTimer.start();
        }
    } else {
        ReleaseAllDetached();
    }
}

void CElementTreeModel::ReleaseDetached()
{
    // Leaves first, each the last child of its parent, which leaves its parent at no cost.
    CTreeNode* item = m_detached.back();
    if (!item->m_children.empty()) {
        m_detached.push_back(item->m_children.back());
        item->m_children.pop_back();
        return;
    }
    m_detached.pop_back();
    delete item->m_pElement;
    delete item;
}

void CElementTreeModel::ReleaseSlice()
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

void CElementTreeModel::ReleaseAllDetached()
{
    if (m_releaseTimer.isActive()) {
        m_releaseTimer.stop();
        EndBigRelease();
    }
    while (!m_detached.empty())
        ReleaseDetached();
}
