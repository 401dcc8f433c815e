#include "benchtree.h"

#include "probes.h"

#include <algorithm>
#include <vector>

namespace bench {

namespace {

constexpr const char* kTreeOpNames[kTreeOpCount] = {"ResetTree",  "InsertGroup", "InsertAdapter",    "InsertTarget",
                                                     "InsertLun",  "SortChildren", "SetRedraw(on)",   "ScrollToTop",
                                                     "FirstVisibleItem", "UpdateAdapterImage", "ShowHeldItems"};

std::vector<HTREEITEM> Children(HTREEITEM parent)
{
    return parent ? parent->m_children : std::vector<HTREEITEM>();
}

}  // namespace

const char* TreeOpName(TreeOp op)
{
    return kTreeOpNames[static_cast<int>(op)];
}

void BenchTree::Note(TreeOp op, std::uint64_t startNs) const
{
    const std::uint64_t elapsed = NowNs() - startNs;
    TreeOpStats& stats = m_stats[static_cast<std::size_t>(op)];
    ++stats.count;
    stats.totalNs += elapsed;
    stats.maxNs = std::max(stats.maxNs, elapsed);
}

bool BenchTree::ResetTree(const QString& rootText)
{
    const std::uint64_t start = NowNs();
    const bool reset = CHBATreeCtrl::ResetTree(rootText);
    Note(TreeOp::Reset, start);
    return reset;
}

HTREEITEM BenchTree::InsertFabric(const QString& text, int expandDepth)
{
    const std::uint64_t start = NowNs();
    HTREEITEM item = CHBATreeCtrl::InsertFabric(text, expandDepth);
    Note(TreeOp::InsertGroup, start);
    return item;
}

HTREEITEM BenchTree::InsertHost(const QString& text, bool isLocalHost, int expandDepth)
{
    const std::uint64_t start = NowNs();
    HTREEITEM item = CHBATreeCtrl::InsertHost(text, isLocalHost, expandDepth);
    Note(TreeOp::InsertGroup, start);
    return item;
}

HTREEITEM BenchTree::InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth)
{
    const std::uint64_t start = NowNs();
    HTREEITEM item = CHBATreeCtrl::InsertAdapter(parent, text, expandDepth);
    Note(TreeOp::InsertAdapter, start);
    return item;
}

HTREEITEM BenchTree::InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth)
{
    const std::uint64_t start = NowNs();
    HTREEITEM item = CHBATreeCtrl::InsertTarget(parent, text, isNew, expandDepth);
    Note(TreeOp::InsertTarget, start);
    return item;
}

HTREEITEM BenchTree::InsertLun(HTREEITEM parent, const QString& text, int expandDepth)
{
    const std::uint64_t start = NowNs();
    HTREEITEM item = CHBATreeCtrl::InsertLun(parent, text, expandDepth);
    Note(TreeOp::InsertLun, start);
    return item;
}

HTREEITEM BenchTree::FirstVisibleItem() const
{
    const std::uint64_t start = NowNs();
    // The tree builder starts each record here.
    if (m_firstStartNs == 0)
        m_firstStartNs = start;
    HTREEITEM item = CHBATreeCtrl::FirstVisibleItem();
    Note(TreeOp::FirstVisible, start);
    return item;
}

void BenchTree::ScrollToTop(HTREEITEM item)
{
    const std::uint64_t start = NowNs();
    CHBATreeCtrl::ScrollToTop(item);
    Note(TreeOp::Scroll, start);
}

void BenchTree::SortChildren(HTREEITEM parent, const ElementCompare& compare)
{
    const std::vector<HTREEITEM> before = Children(parent);
    const std::uint64_t start = NowNs();
    CHBATreeCtrl::SortChildren(parent, compare);
    Note(TreeOp::Sort, start);
    if (Children(parent) != before)
        ++m_resorts;
}

void BenchTree::SetRedraw(bool on)
{
    const std::uint64_t start = NowNs();
    CHBATreeCtrl::SetRedraw(on);
    if (!on)
        return;
    Note(TreeOp::Redraw, start);
    m_lastEndNs = NowNs();
}

void BenchTree::ShowHeldItems()
{
    const std::uint64_t start = NowNs();
    const std::size_t held = HeldItemCount();
    CHBATreeCtrl::ShowHeldItems();
    if (held > 0)
        Note(TreeOp::ShowHeld, start);
}

void BenchTree::UpdateAdapterImage(CAdapterElement* adapter)
{
    const std::uint64_t start = NowNs();
    CHBATreeCtrl::UpdateAdapterImage(adapter);
    Note(TreeOp::ImageUpdate, start);
}

void BenchTree::ResetStats()
{
    m_stats = {};
    m_firstStartNs = m_lastEndNs = 0;
    m_resorts = 0;
}

}  // namespace bench
