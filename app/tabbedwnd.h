// The right-hand pane of the main window: a row of tabs over the property pages of the selected
// tree element, one page per tab, the page of the selected tab filling the area below the tabs.
// For an adapter, a tab change reads the adapter again and refills the page. The keyboard moves
// between the tabs (Ctrl+Tab, Ctrl+Shift+Tab) and back to the tree (Tab).
#pragma once

#include <QWidget>

#include <vector>

class CElement;
class CTabPage;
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
    QTabBar* TabBar() const { return m_tabBar; }
    // The area below the tabs, where the selected page lies.
    QRect DisplayArea() const;
    // Room for the tabs and the largest page, so that no page is squeezed until its labels and
    // values overlap: the window and its splitter keep the pane at least this big.
    QSize minimumSizeHint() const override;

    CTabbedWndOwner* m_pFrame = nullptr;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelChanging();
    void ShowSelectedPage();
    void RefreshAdapterPage(const CTabPage& page);
    void LayOutTabBar();
    void PlaceSelectedPage();
    bool HandleTabKey(const QKeyEvent& key);
    bool IsPageIndex(int index) const { return index >= 0 && index < PageCount(); }

    QTabBar* m_tabBar;
    std::vector<CTabPage*> m_pages;
    int m_nShownIndex = -1;  // the page made visible by the last selection
    bool m_bSelecting = false;
};
