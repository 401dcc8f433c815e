// The element tree of the main window's left pane: a view of the element tree model, one row
// per discovered element, with the icons and text colours that show the element's state.
#pragma once

#include "model/elementtreemodel.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QTreeView>

#include <memory>

class CHBATreeCtrl : public QTreeView, public CElementTree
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
    // The icon the item shows: its image from the image list; null without one.
    QIcon ItemIcon(HTREEITEM item) const;
    // The icon of an image id, from the image list; null without one.
    QIcon ImageIcon(int imageId) const;

    // The view's side of an item: its index, where it is drawn, whether it is open or selected.
    QModelIndex IndexOf(HTREEITEM item) const { return m_model->IndexOf(item); }
    HTREEITEM ItemOf(const QModelIndex& index) const { return m_model->ItemOf(index); }
    HTREEITEM ItemAt(const QPoint& point) const { return ItemOf(indexAt(point)); }
    QRect ItemRect(HTREEITEM item) const { return visualRect(IndexOf(item)); }
    bool IsItemExpanded(HTREEITEM item) const;
    bool IsItemSelected(HTREEITEM item) const;
    // The items selected, in no particular order.
    QList<HTREEITEM> SelectedItems() const;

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
    static CElement* IndexElement(const QModelIndex& index) { return CElementTreeModel::IndexElement(index); }

    // Items inserted while redrawing was off that the view does not show yet, counting only
    // those whose parent it shows (their own children come with them).
    std::size_t HeldItemCount() const { return m_model->HeldItemCount(); }

    // Items a clear took out of the tree whose release is still to come (big trees are released
    // a slice at a time from the event loop, so the window stays responsive).
    std::size_t PendingReleaseCount() const { return m_model->PendingReleaseCount(); }

    // Trees up to this many items are released at once; bigger ones in slices.
    static constexpr std::size_t kReleaseAtOnceItems = CElementTreeModel::kReleaseAtOnceItems;
    // Time one slice may take.
    static constexpr int kReleaseSliceMs = CElementTreeModel::kReleaseSliceMs;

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
    class CControlModel;  // the model, with this control as its view

    // The width that shows an adapter item of this text, scroll bar included.
    int WidthShowingAdapterItem(const QString& text) const;
    void BuildImageList();
    void ClearImageList();
    void OnItemExpandedOrCollapsed(const QModelIndex& index, bool expanded);
    void NoteUserScroll();

    std::unique_ptr<CElementTreeModel> m_model;  // a CControlModel
    bool m_bHoldingView = false;  // redrawing is off
    int m_nUserInput = 0;  // depth of the user input events being handled
    // Where the user scrolled while redrawing was off: a pass's records put the view back there.
    HTREEITEM m_hUserScrollTop = nullptr;
    bool m_bScrollBarActionPending = false;  // the user moved the scroll bar; its value follows
};
