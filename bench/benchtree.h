// The program's tree control with each operation discovery drives through it timed, and the
// start and end of each record noted (the tree builder reads the first visible item first and
// turns redrawing back on last). Used on the GUI thread only.
#pragma once

#include "model/hbatreectrl.h"

#include <array>
#include <cstdint>

namespace bench {

enum class TreeOp : int { Reset, InsertGroup, InsertAdapter, InsertTarget, InsertLun, Sort, Redraw, Scroll, FirstVisible, ImageUpdate, ShowHeld };
inline constexpr int kTreeOpCount = 11;
const char* TreeOpName(TreeOp op);

struct TreeOpStats
{
    std::uint64_t count = 0;
    std::uint64_t totalNs = 0;
    std::uint64_t maxNs = 0;
};

class BenchTree : public CHBATreeCtrl
{
public:
    BenchTree() = default;

    bool ResetTree(const QString& rootText) override;
    HTREEITEM InsertFabric(const QString& text, int expandDepth) override;
    HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) override;
    HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) override;
    HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) override;
    HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) override;
    HTREEITEM FirstVisibleItem() const override;
    void ScrollToTop(HTREEITEM item) override;
    void SortChildren(HTREEITEM parent, const ElementCompare& compare) override;
    void SetRedraw(bool on) override;
    void ShowHeldItems() override;
    void UpdateAdapterImage(CAdapterElement* adapter) override;

    void ResetStats();
    const std::array<TreeOpStats, kTreeOpCount>& Stats() const { return m_stats; }
    std::uint64_t FirstRecordStartNs() const { return m_firstStartNs; }
    std::uint64_t LastRecordEndNs() const { return m_lastEndNs; }
    // Sorts that found the children out of order and moved them.
    std::uint64_t Resorts() const { return m_resorts; }

private:
    void Note(TreeOp op, std::uint64_t startNs) const;

    mutable std::array<TreeOpStats, kTreeOpCount> m_stats{};
    mutable std::uint64_t m_firstStartNs = 0;
    mutable std::uint64_t m_lastEndNs = 0;
    std::uint64_t m_resorts = 0;
};

}  // namespace bench
