// The element tree as an item model: one compact node per discovered element, the texts and
// states read from the elements when asked. It builds the tree exactly as the window's tree does
// (the insert operation per kind, the reset, the held items of a pass, the sliced release of a
// big tree) and, without a view, keeps the view's state as plain state: the caret item, the open
// items and the item scrolled to the top. A view shows it through the roles below.
#pragma once

#include "model/elementtree.h"
#include "model/treenode.h"

#include <QAbstractItemModel>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <vector>

// The item's element address (a quintptr), when it has one.
inline constexpr int kElementRole = Qt::UserRole;
// Resource id (200 to 215) of the item's current image.
inline constexpr int kImageIdRole = Qt::UserRole + 1;
// Set on the local host, which stays first among its siblings.
inline constexpr int kPinnedFirstRole = Qt::UserRole + 2;
// The attention state of the item's element (adapters only; 0 for the others).
inline constexpr int kAttentionRole = Qt::UserRole + 3;

// Element data below this value is no element (a kind code, or nothing attached yet).
inline constexpr quintptr kFirstElementValue = 100;

class CElementTreeModel : public QAbstractItemModel, public CElementTree
{
    Q_OBJECT

public:
    // The image of each kind of item.
    static constexpr int kImageRoot = 200;
    static constexpr int kImageFabric = 201;
    static constexpr int kImageLocalHost = 202;
    static constexpr int kImageRemoteHost = 203;
    static constexpr int kImageAdapter = 205;
    static constexpr int kImageAdapterAttention = 206;
    static constexpr int kImageTarget = 207;
    static constexpr int kImageLun = 215;

    // Trees up to this many items are released at once; bigger ones in slices.
    static constexpr std::size_t kReleaseAtOnceItems = 20000;
    // Time one slice may take. A slice can share a turn of the event loop with a drain of the
    // next pass's records and a batch of held items entering the view; short slices keep that
    // sum well within what a user notices.
    static constexpr int kReleaseSliceMs = 4;

    explicit CElementTreeModel(QObject* parent = nullptr);
    ~CElementTreeModel() override;

    // The element tree.
    bool ResetTree(const QString& rootText) override;
    void ClearTree() override;
    HTREEITEM InsertFabric(const QString& text, int expandDepth) override;
    HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) override;
    HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) override;
    HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) override;
    HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) override;
    CElement* ItemElement(HTREEITEM item) const override;
    QString ItemText(HTREEITEM item) const override;
    HTREEITEM RootItem() const override { return m_pRoot; }
    HTREEITEM ParentItem(HTREEITEM item) const override;
    HTREEITEM FirstChildItem(HTREEITEM item) const override;
    HTREEITEM NextSiblingItem(HTREEITEM item) const override;
    HTREEITEM PreviousSiblingItem(HTREEITEM item) const override;
    HTREEITEM FirstVisibleItem() const override;
    HTREEITEM CaretItem() const override;
    void SelectItem(HTREEITEM item) override;
    void ScrollToTop(HTREEITEM item) override;
    void EnsureVisible(HTREEITEM item) override;
    void ExpandItem(HTREEITEM item) override;
    void SortChildren(HTREEITEM parent, const ElementCompare& compare) override;
    void KeepInOrder(HTREEITEM item, const ElementCompare& compare) override;
    void SetRedraw(bool on) override;
    void ShowHeldItems() override;
    void RedrawTree() override {}
    void UpdateAdapterImage(CAdapterElement* adapter) override;

    // Resource id (200 to 215) of the item's current image; 0 for no item or no image.
    int ItemImageId(HTREEITEM item) const;
    // Whether the item is open, as the tree last opened or was told.
    bool IsExpanded(HTREEITEM item) const { return item && item->Has(CTreeNode::kExpanded); }
    // What a view tells of an item the user opened or closed.
    void NoteExpanded(const QModelIndex& index, bool expanded);
    // Whether the item belongs to this tree (held out of the model or not).
    bool OwnsItem(HTREEITEM item) const;
    // Whether the item is one the model shows (not held out of it, nor under a held item).
    bool InModel(HTREEITEM item) const;

    // Items inserted while redrawing was off that the model does not show yet, counting only
    // those whose parent it shows (their own children come with them).
    std::size_t HeldItemCount() const { return m_held.size(); }
    // Items a clear took out of the tree whose release is still to come (big trees are released
    // a slice at a time from the event loop, so the thread that owns the tree stays responsive).
    std::size_t PendingReleaseCount() const { return m_detached.size(); }
    // Releases what a clear left for later, at once.
    void ReleaseAllDetached();

    // Between handles and indexes; an item the model does not show has no index.
    QModelIndex IndexOf(HTREEITEM item) const;
    HTREEITEM ItemOf(const QModelIndex& index) const;
    // The element an item of an element tree carries, by its model index; null while it has none.
    static CElement* IndexElement(const QModelIndex& index);

    // The item model.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    // A new element of the kind for the item; a subclass may supply its own element types.
    virtual std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const;
    // Whom the adapter elements tell of their attention changes.
    virtual CAdapterImageUpdater* ImageUpdater() { return this; }
    // The tree opened an item the model shows (a view follows).
    virtual void ItemOpened(HTREEITEM /*item*/) {}

private:
    // An item built out of the model while redrawing was off, with what it needs to take its
    // place when the model gets it: where it goes, and the order its siblings keep.
    struct HeldItem
    {
        HTREEITEM item = nullptr;
        ElementCompare order;
    };
    // The new order of one parent's children.
    struct Arrangement
    {
        HTREEITEM parent = nullptr;
        std::vector<HTREEITEM> order;
    };

    HTREEITEM InsertChild(HTREEITEM parent, const QString& text, int imageId, ElementKind kind, bool pinnedFirst,
                          bool expandParent);
    void AttachNewElement(HTREEITEM item, ElementKind kind, const QString& text);
    CRootElement* RootElement() const;
    static const QString& NodeText(const CTreeNode* node);
    static std::size_t SortedRow(const std::vector<HTREEITEM>& children, const QString& text);
    static void Renumber(HTREEITEM parent, std::size_t from);
    void OpenItem(HTREEITEM item);
    void OpenAncestors(HTREEITEM item);

    // Held items.
    void ShowHeldItemsNow() const;
    void DropHeldItems();
    void PlaceHeldChildren(HTREEITEM parent, const std::vector<const HeldItem*>& items,
                           std::vector<Arrangement>& arrangements);
    // Puts the children of each parent in its order (the same items) in one layout change.
    void ArrangeChildren(const std::vector<Arrangement>& arrangements);
    void SortIfOutOfPlace(HTREEITEM item, const ElementCompare& compare);
    static bool InPlace(const std::vector<HTREEITEM>& order, std::size_t row, const ElementCompare& compare);
    static bool Precedes(const CElement* first, const CElement* second, const ElementCompare& compare);
    static bool ChildrenInOrder(HTREEITEM parent, const ElementCompare& compare);

    // Release.
    void ReleaseDetached();
    void ReleaseSlice();

    HTREEITEM m_pRoot = nullptr;
    HTREEITEM m_pCaret = nullptr;      // without a view: the selected item
    HTREEITEM m_pScrollTop = nullptr;  // without a view: the item last scrolled to the top

    // While redrawing is off, new items whose parent the model shows are built out of it and put
    // in together when redrawing comes back on: a view then lays its rows out once for all of
    // them, and a subtree built outside costs the model no signals at all.
    bool m_bHoldNewItems = false;
    bool m_bShowingHeld = false;
    mutable std::vector<HeldItem> m_held;  // in insertion order
    mutable std::unordered_map<HTREEITEM, std::size_t> m_heldIndex;  // into m_held
    mutable std::vector<HTREEITEM> m_expandWhenShown;  // parents asked to open while held

    std::vector<HTREEITEM> m_detached;  // out of the tree, with their elements
    QTimer m_releaseTimer;
};
