// Insertion of the items of each element kind, and the elements the tree creates for them.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

HTREEITEM CHBATreeCtrl::InsertFabric(const QString& text, int expandDepth)
{
    if (CRootElement* root = RootElement())
        ++root->m_nFabrics;
    return InsertChild(RootItem(), text, m_nImgFabric, kindFabric, Position::Sorted, expandDepth > 0);
}

HTREEITEM CHBATreeCtrl::InsertHost(const QString& text, bool isLocalHost, int expandDepth)
{
    if (CRootElement* root = RootElement())
        ++root->m_nHosts;
    HTREEITEM item = InsertChild(RootItem(), text, isLocalHost ? m_nImgLocalHost : m_nImgRemoteHost, kindHost,
                                 isLocalHost ? Position::First : Position::Sorted, expandDepth > 0);
    if (item && isLocalHost)
        item->setData(0, kPinnedFirstRole, true);
    return item;
}

HTREEITEM CHBATreeCtrl::InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth)
{
    if (CRootElement* root = RootElement())
        ++root->m_nAdapters;
    return InsertChild(parent, text, m_nImgAdapter, kindAdapter, Position::Sorted, expandDepth > 1);
}

HTREEITEM CHBATreeCtrl::InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth)
{
    CRootElement* root = RootElement();
    if (root && isNew)
        ++root->m_nTargets;
    return InsertChild(parent, text, m_nImgTarget, kindTarget, Position::Sorted, expandDepth > 2);
}

HTREEITEM CHBATreeCtrl::InsertLun(HTREEITEM parent, const QString& text, int expandDepth)
{
    return InsertChild(parent, text, m_nImgLun, kindLun, Position::Sorted, expandDepth > 3);
}

HTREEITEM CHBATreeCtrl::InsertChild(HTREEITEM parent, const QString& text, int image, ElementKind kind,
                                    Position position, bool expandParent)
{
    if (!OwnsItem(parent))
        return nullptr;
    auto* item = new CHBATreeItem;
    item->setText(0, text);
    SetItemImage(item, image);
    item->setData(0, kElementRole, QVariant::fromValue<quintptr>(kind));
    if (InView(parent) && m_bHoldNewItems) {
        m_heldIndex.emplace(item, m_held.size());
        m_held.push_back({parent, item, position, {}});
    } else {
        // Under an item held out of the view this costs the model nothing.
        parent->insertChild(position == Position::First ? 0 : SortedPosition(parent, text), item);
        if (InView(parent))
            RedrawTree();
    }
    AttachNewElement(item, kind);
    if (expandParent) {
        if (InView(parent))
            parent->setExpanded(true);
        else
            m_expandWhenShown.push_back(parent);  // only an item in a view can be open
    }
    return item;
}

namespace {

// Upper bound of the text among the children in text order: after equal texts. A local host
// kept first is not part of that order.
template <class ChildAt>
int UpperBound(int count, const ChildAt& childAt, const QString& text)
{
    const bool pinnedFirst = count > 0 && childAt(0)->data(0, kPinnedFirstRole).toBool();
    int low = pinnedFirst ? 1 : 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (QString::compare(childAt(middle)->text(0), text, Qt::CaseSensitive) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace

int CHBATreeCtrl::SortedPosition(HTREEITEM parent, const QString& text)
{
    return UpperBound(parent->childCount(), [parent](int i) { return parent->child(i); }, text);
}

std::size_t CHBATreeCtrl::SortedRow(const std::vector<HTREEITEM>& children, const QString& text)
{
    const auto at = [&children](int i) { return children[static_cast<std::size_t>(i)]; };
    return static_cast<std::size_t>(UpperBound(static_cast<int>(children.size()), at, text));
}

void CHBATreeCtrl::AttachNewElement(HTREEITEM item, ElementKind kind)
{
    std::unique_ptr<CElement> element = CreateElement(kind, item);
    Q_ASSERT(element);
    element->m_nKind = kind;
    if (kind == kindAdapter) {
        auto* adapter = static_cast<CAdapterElement*>(element.get());
        adapter->m_pAdapter = adapter;
        adapter->m_pImageUpdater = this;
    }
    item->setData(0, kElementRole, QVariant::fromValue(reinterpret_cast<quintptr>(element.release())));
}

std::unique_ptr<CElement> CHBATreeCtrl::CreateElement(ElementKind kind, HTREEITEM item) const
{
    switch (kind) {
    case kindRoot: return std::make_unique<CRootElement>(item);
    case kindFabric: return std::make_unique<CFabricElement>(item);
    case kindHost: return std::make_unique<CHostElement>(item);
    case kindAdapter: return std::make_unique<CAdapterElement>(item);
    case kindTarget: return std::make_unique<CTargetElement>(item);
    case kindLun: return std::make_unique<CLunElement>(item);
    }
    return nullptr;
}

CRootElement* CHBATreeCtrl::RootElement() const
{
    return dynamic_cast<CRootElement*>(ItemElement(RootItem()));
}

bool CHBATreeCtrl::OwnsItem(HTREEITEM item) const
{
    if (!item || item == invisibleRootItem())
        return false;
    if (InView(item))
        return true;
    HTREEITEM top = item;
    while (top->parent())
        top = top->parent();
    return FindHeld(top) != nullptr;
}
