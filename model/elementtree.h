// The element tree as discovery and the frame drive it: one insert operation per element kind,
// the reset that starts a pass, and the plain tree operations they need. Every operation runs on
// the thread that owns the tree; other threads reach it through a synchronous GUI-thread call.
// The tree owns the elements of its items.
#pragma once

#include "model/adapterimageupdater.h"
#include "model/element.h"
#include "model/treeitem.h"

#include <QString>

#include <functional>

class CElementTree : public CAdapterImageUpdater
{
public:
    // Sort order of two group items, given their elements: negative, zero or positive.
    using ElementCompare = std::function<int(const CElement* first, const CElement* second)>;

    ~CElementTree() override = default;

    // Releases every element and leaves one selected item, the root, with a new CRootElement.
    virtual bool ResetTree(const QString& rootText) = 0;
    // Releases every element and removes every item.
    virtual void ClearTree() = 0;

    // Each returns the new item, whose element is attached, or null when the tree refuses it.
    virtual HTREEITEM InsertFabric(const QString& text, int expandDepth) = 0;
    virtual HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) = 0;
    virtual HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) = 0;
    virtual HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) = 0;
    virtual HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) = 0;

    // The element of an item; null for no item, or while the item has no element yet.
    virtual CElement* ItemElement(HTREEITEM item) const = 0;
    virtual QString ItemText(HTREEITEM item) const = 0;
    virtual HTREEITEM RootItem() const = 0;
    virtual HTREEITEM ParentItem(HTREEITEM item) const = 0;
    virtual HTREEITEM FirstChildItem(HTREEITEM item) const = 0;
    virtual HTREEITEM NextSiblingItem(HTREEITEM item) const = 0;
    virtual HTREEITEM PreviousSiblingItem(HTREEITEM item) const = 0;
    virtual HTREEITEM FirstVisibleItem() const = 0;
    virtual HTREEITEM CaretItem() const = 0;

    // Null selects nothing.
    virtual void SelectItem(HTREEITEM item) = 0;
    // Scrolls so that the item is the first visible one.
    virtual void ScrollToTop(HTREEITEM item) = 0;
    virtual void EnsureVisible(HTREEITEM item) = 0;
    virtual void ExpandItem(HTREEITEM item) = 0;
    // Reorders the children of an item; equal items keep their order.
    virtual void SortChildren(HTREEITEM parent, const ElementCompare& compare) = 0;
    // Once a newly inserted item has its place, sorts its siblings with `compare` unless the item
    // already sits between its neighbours in that order. For an item still held out of the view
    // (below) this happens when it enters the view, so `compare` must own what it uses.
    virtual void KeepInOrder(HTREEITEM item, const ElementCompare& compare) = 0;
    // Redrawing off defers repaints until it is on again. Items inserted meanwhile may be held
    // out of the view until then (or until ShowHeldItems, or a query about the view's order);
    // their elements are there at once.
    virtual void SetRedraw(bool on) = 0;
    // Puts the held items into the view, in the order and places their insertions gave them.
    virtual void ShowHeldItems() = 0;
    virtual void RedrawTree() = 0;
    // The first visible item the user scrolled to while redrawing was off, once: null when the
    // user did not scroll meanwhile (or the tree has no user).
    virtual HTREEITEM TakeUserScrollTop() { return nullptr; }
};
