// One item of the element tree: its element, its place among its siblings and a few flags. The
// item's text and state come from the element, so a node holds no text and no variant: a big SAN
// has a couple of hundred thousand of them.
#pragma once

#include <cstdint>
#include <vector>

class CElement;

class CTreeNode
{
public:
    static constexpr std::uint8_t kNoImage = 0xFF;
    static constexpr int kFirstImageId = 200;

    // Flags.
    static constexpr std::uint8_t kExpanded = 1;     // open (the tree's own record; a view keeps its own)
    static constexpr std::uint8_t kPinnedFirst = 2;  // the local host, first among its siblings
    static constexpr std::uint8_t kHeld = 4;         // built out of the model until redrawing is on again

    CTreeNode() = default;
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    bool Has(std::uint8_t flag) const { return (m_nFlags & flag) != 0; }
    void Set(std::uint8_t flag, bool on) { m_nFlags = on ? std::uint8_t(m_nFlags | flag) : std::uint8_t(m_nFlags & ~flag); }

    // Resource id of the image (200 to 215), 0 for none.
    int ImageId() const { return m_nImage == kNoImage ? 0 : kFirstImageId + m_nImage; }
    void SetImageId(int id)
    {
        m_nImage = id >= kFirstImageId && id < kFirstImageId + kNoImage ? std::uint8_t(id - kFirstImageId) : kNoImage;
    }

    CElement* m_pElement = nullptr;  // owned; null until it is attached
    CTreeNode* m_pParent = nullptr;
    std::vector<CTreeNode*> m_children;  // owned, in their order
    int m_nRow = 0;                      // index among the parent's children (not while held)
    std::uint8_t m_nImage = kNoImage;    // resource id less 200
    std::uint8_t m_nFlags = 0;
};
