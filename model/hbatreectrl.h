// The element tree of the main window's left pane: one item per discovered element, each item
// carrying its element, with the icons and text colours that show the element's state.
#pragma once

#include "model/elementtree.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class CHBATreeCtrl : public QTreeWidget, public CElementTree
{
    Q_OBJECT

public:
    explicit CHBATreeCtrl(QWidget* parent = nullptr);
    ~CHBATreeCtrl() override;

    bool ResetTree(const QString& rootText) override;
    void ClearTree() override;

    HTREEITEM InsertFabric(const QString& text, int expandDepth) override;
    HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) override;
    HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) override;
    HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) override;
    HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) override;

    CElement* ItemElement(HTREEITEM item) const override;
    QString ItemText(HTREEITEM item) const override;
    HTREEITEM RootItem() const override;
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
    void RedrawTree() override;

    void UpdateAdapterImage(CAdapterElement* adapter) override;
    HTREEITEM TakeUserScrollTop() override;

    // Resource id (200 to 215) of the item's current image; 0 for no item or no image.
    int ItemImageId(HTREEITEM item) const;

    // The width at which the tree shows a whole adapter item (model and port WWN, two levels
    // below the root) at its current font, with room for a vertical scroll bar.
    int WidthShowingAdapterText() const;
    // Below this width the tree no longer shows an adapter item's icon and the start of its text.
    int NarrowestUsableWidth() const;

    // Text colour of an item whose element has the given attention state: red for 1, dark
    // green for 2, each inverted on the highlight of the focused tree; invalid (the style's own
    // colour) otherwise.
    static QColor ItemTextColour(int attention, bool selectedInFocusedTree);

    // The element an item of this tree carries, by its model index; null while it has none.
    static CElement* IndexElement(const QModelIndex& index);

    // Items inserted while redrawing was off that the view does not show yet, counting only
    // those whose parent it shows (their own children come with them).
    std::size_t HeldItemCount() const { return m_held.size(); }

    // Items a clear took out of the tree whose release is still to come (big trees are released
    // a slice at a time from the event loop, so the window stays responsive).
    std::size_t PendingReleaseCount() const { return m_detached.size(); }

    // Trees up to this many items are released at once; bigger ones in slices.
    static constexpr std::size_t kReleaseAtOnceItems = 20000;
    // Time one slice may take.
    static constexpr int kReleaseSliceMs = 15;

    // When set, an item the user expands or collapses is also selected.
    bool m_bSelectOnExpand = false;

    // Indices into m_imageList; -1 while there is no image list.
    int m_nImgRoot = -1;
    int m_nImgFabric = -1;
    int m_nImgLocalHost = -1;
    int m_nImgRemoteHost = -1;
    int m_nImgAdapter = -1;
    int m_nImgAdapterAttention = -1;
    int m_nImgTarget = -1;
    int m_nImgLun = -1;
    QList<QIcon> m_imageList;
    // The icons, loaded once for the control's life: each list rebuilt from them shares their
    // renderings. Icons loaded anew for every pass would leave the previous ones' renderings in
    // the process's pixmap cache, a few kilobytes per pass until the cache is full.
    QList<QIcon> m_loadedImages;

signals:
    // Tab was pressed: the frame moves the focus to the other pane.
    void switchFocusRequested();
    // The current item is about to be left for another one; newItem is null when none follows.
    void selectionChanging(HTREEITEM oldItem, HTREEITEM newItem);

protected:
    // A new element of the kind for the item; a subclass may supply its own element types.
    virtual std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const;

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CHBATreeItem;  // orders the children by SortsBefore

    enum class Position { First, Sorted };

    // The width that shows an adapter item of this text, scroll bar included.
    int WidthShowingAdapterItem(const QString& text) const;

    // An item built out of the view while redrawing was off, with what it needs to take its
    // place when the view gets it: its parent, where it goes, and the order its siblings keep.
    struct HeldItem
    {
        HTREEITEM parent = nullptr;
        HTREEITEM item = nullptr;
        Position position = Position::Sorted;
        ElementCompare order;
    };

    // Ordering of two children while SortChildren runs; by text at any other time.
    bool SortsBefore(const QTreeWidgetItem& first, const QTreeWidgetItem& second) const;

    void BuildImageList();
    void ClearImageList();
    void SetItemImage(HTREEITEM item, int image);
    CRootElement* RootElement() const;
    bool OwnsItem(HTREEITEM item) const;
    bool InView(HTREEITEM item) const { return item && item->treeWidget() == this; }
    HeldItem* FindHeld(HTREEITEM item) const;
    void PlaceHeldChildren(HTREEITEM parent, const std::vector<const HeldItem*>& items);
    // Puts the children in the given order (the same items) in one layout change.
    void ArrangeChildren(HTREEITEM parent, const std::vector<HTREEITEM>& order);
    void SortIfOutOfPlace(HTREEITEM item, int row, const ElementCompare& compare);
    // Whether the item at `row` sits between its neighbours in the order.
    bool InPlace(const std::vector<HTREEITEM>& order, std::size_t row, const ElementCompare& compare) const;
    static bool Precedes(const CElement* first, const CElement* second, const ElementCompare& compare);
    static std::size_t SortedRow(const std::vector<HTREEITEM>& children, const QString& text);
    // Queries that answer from the view see held items in their places first.
    void ShowHeldItemsNow() const;
    void DropHeldItems();
    HTREEITEM InsertChild(HTREEITEM parent, const QString& text, int image, ElementKind kind, Position position,
                          bool expandParent);
    void AttachNewElement(HTREEITEM item, ElementKind kind);
    static int SortedPosition(HTREEITEM parent, const QString& text);
    bool ChildrenInOrder(HTREEITEM parent) const;
    bool ElementPrecedes(const CElement* first, const CElement* second) const;
    void OnItemExpandedOrCollapsed(QTreeWidgetItem* item);
    // Releases one detached item and its element; its children become detached items of their own.
    void ReleaseDetached();
    void ReleaseSlice();
    void ReleaseAllDetached();

    std::vector<QTreeWidgetItem*> m_detached;  // out of the tree, with their elements

    // While redrawing is off, new items whose parent is in the view are built out of it and put
    // in together when redrawing comes back on: the view then lays its rows out once for all of
    // them, not once per record, and a subtree built outside costs the model no signals at all.
    bool m_bHoldNewItems = false;
    bool m_bShowingHeld = false;
    mutable std::vector<HeldItem> m_held;  // in insertion order
    mutable std::unordered_map<HTREEITEM, std::size_t> m_heldIndex;  // into m_held
    mutable std::vector<HTREEITEM> m_expandWhenShown;  // parents asked to open while held
    QTimer m_releaseTimer;

    int m_nUserInput = 0;  // depth of the user input events being handled
    // Where the user scrolled while redrawing was off: a pass's records put the view back there.
    HTREEITEM m_hUserScrollTop = nullptr;
    bool m_bScrollBarActionPending = false;  // the user moved the scroll bar; its value follows
    void NoteUserScroll();
    const ElementCompare* m_pSortCompare = nullptr;  // set while SortChildren runs
    const std::unordered_map<const QTreeWidgetItem*, std::size_t>* m_pSortRank = nullptr;  // while arranging
};
