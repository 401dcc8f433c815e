// The right-hand pane of the main window: a row of tabs over the property pages of the selected
// tree element, one page per tab, the page of the selected tab filling the area below the tabs,
// or scrolling there where the area is smaller than the page needs.
// For an adapter, a tab change reads the adapter again and refills the page. The keyboard moves
// between the tabs (Ctrl+Tab, Ctrl+Shift+Tab) and back to the tree (Tab).
#pragma once

#include <QWidget>

#include <vector>

class CElement;
class CTabPage;
class QScrollArea;
class QTabBar;

// What the container needs of the window it lives in.
class CTabbedWndOwner
{
public:
    virtual ~CTabbedWndOwner() = default;
    // The element whose pages the container holds; null when none.
    virtual CElement* CurrentElement() const = 0;
    // Moves the keyboard focus to the other pane.
    virtual void SwitchFocus(QWidget* from) = 0;
};

class CTabbedWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CTabbedWnd(QWidget* parent = nullptr);
    ~CTabbedWnd() override;

    // Takes the page: the index of its new tab, or -1 when its window cannot be created (the
    // page is then released here, since nobody else holds it).
    int AddPage(CTabPage* page);
    void RemoveAllPages();
    // The previously selected index, or -1 (nothing changes) for an index outside the pages.
    int SelectPage(int index);

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int CurrentIndex() const;
    CTabPage* Page(int index) const;
    // The scrolling view that shows the page of that index in the display area.
    QScrollArea* PageView(int index) const;
    QTabBar* TabBar() const { return m_tabBar; }
    // The area below the tabs, where the selected page's view lies.
    QRect DisplayArea() const;
    // The same whatever the pages: a page that does not fit scrolls, so the pages never make the
    // window or its splitter larger, and this much room beside the tree is kept for them.
    QSize minimumSizeHint() const override;

    CTabbedWndOwner* m_pFrame = nullptr;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PageEntry
    {
        CTabPage* page;
        QScrollArea* view;  // holds the page; the page is deleted first, then its view
    };

    void OnSelChanging();
    void ShowSelectedPage();
    void RefreshAdapterPage(CTabPage& page);
    void LayOutTabBar();
    void PlaceSelectedPage();
    bool HandleTabKey(const QKeyEvent& key);
    bool ScrollShownPage(const QKeyEvent& key);
    bool IsPageIndex(int index) const { return index >= 0 && index < PageCount(); }

    QTabBar* m_tabBar;
    std::vector<PageEntry> m_pages;
    int m_nShownIndex = -1;  // the page made visible by the last selection
    bool m_bSelecting = false;
};
