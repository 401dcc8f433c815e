#include "app/tabbedwnd.h"

#include "model/element.h"
#include "pages/adapterpage.h"
#include "pages/tabpage.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

// The least room kept for the pages, in characters and lines of the pane's font: the first tab
// and the start of a page's labels and values.
constexpr int kLeastPageColumns = 16;
constexpr int kLeastPageLines = 6;

}  // namespace

CTabbedWnd::CTabbedWnd(QWidget* parent) : QWidget(parent), m_tabBar(new QTabBar(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setDrawBase(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    // A click changes the tab: hide the page being left, then show the new one.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this] {
        if (m_bSelecting)
            return;
        OnSelChanging();
        ShowSelectedPage();
    });
}

CTabbedWnd::~CTabbedWnd()
{
    RemoveAllPages();
}

int CTabbedWnd::AddPage(CTabPage* page)
{
    if (!page)
        return -1;
    if (!page->EnsureCreated()) {
        delete page;
        return -1;
    }
    const int index = PageCount();
    // A page keeps the size it needs; where the display area is smaller, its view scrolls.
    auto* view = new QScrollArea(this);
    view->setFrameShape(QFrame::NoFrame);
    view->setWidgetResizable(true);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFocusProxy(this);  // a page hands the focus to its parent: it comes here
    view->setWidget(page);
    view->hide();
    m_pages.push_back({page, view});
    // The page stays hidden until a tab is chosen for it, even the first, which the bar selects.
    const QSignalBlocker quiet(m_tabBar);
    m_tabBar->insertTab(index, page->windowTitle());
    LayOutTabBar();
    updateGeometry();
    return index;
}

void CTabbedWnd::RemoveAllPages()
{
    std::vector<PageEntry> pages;
    pages.swap(m_pages);
    m_nShownIndex = -1;
    for (const PageEntry& entry : pages) {
        delete entry.page;
        delete entry.view;
    }
    const QSignalBlocker quiet(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(m_tabBar->count() - 1);
    LayOutTabBar();
    updateGeometry();
}

int CTabbedWnd::SelectPage(int index)
{
    if (!IsPageIndex(index))
        return -1;
    OnSelChanging();
    const int previous = m_tabBar->currentIndex();
    m_bSelecting = true;
    m_tabBar->setCurrentIndex(index);
    m_bSelecting = false;
    ShowSelectedPage();
    return previous;
}

int CTabbedWnd::CurrentIndex() const
{
    return m_tabBar->currentIndex();
}

CTabPage* CTabbedWnd::Page(int index) const
{
    return IsPageIndex(index) ? m_pages[std::size_t(index)].page : nullptr;
}

QScrollArea* CTabbedWnd::PageView(int index) const
{
    return IsPageIndex(index) ? m_pages[std::size_t(index)].view : nullptr;
}

void CTabbedWnd::OnSelChanging()
{
    // The tab bar has already moved on when it tells of a click: hide whichever page is showing.
    if (QScrollArea* shown = PageView(m_nShownIndex))
        shown->hide();
    m_nShownIndex = -1;
}

void CTabbedWnd::ShowSelectedPage()
{
    const int index = CurrentIndex();
    CTabPage* page = Page(index);
    if (!page)
        return;
    RefreshAdapterPage(*page);
    m_nShownIndex = index;
    PlaceSelectedPage();
    setFocus(Qt::OtherFocusReason);
}

void CTabbedWnd::RefreshAdapterPage(CTabPage& page)
{
    CElement* element = m_pFrame ? m_pFrame->CurrentElement() : nullptr;
    CAdapterElement* adapter = element ? element->m_pAdapter : nullptr;
    if (!adapter)
        return;
    adapter->RefreshHbaAttributes(adapter->m_wwnPort);
    adapter->RefreshPortAttributes(adapter->m_wwnPort);
    adapter->RefreshPortStatistics(adapter->m_wwnPort);

    // The page of the chosen tab refills itself, whatever its caption; a page of another
    // element was not read again, so it keeps what it shows.
    if (auto* adapterPage = dynamic_cast<CAdapterPage*>(&page); adapterPage && adapterPage->Adapter() == adapter)
        adapterPage->FillFields();
}

QRect CTabbedWnd::DisplayArea() const
{
    const int tabsHeight = m_tabBar->count() > 0 ? m_tabBar->sizeHint().height() : 0;
    return QRect(0, tabsHeight, width(), std::max(0, height() - tabsHeight));
}

QSize CTabbedWnd::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.averageCharWidth() * kLeastPageColumns, metrics.height() * kLeastPageLines);
}

void CTabbedWnd::LayOutTabBar()
{
    // The bar's height follows its tabs: none while the container is empty.
    m_tabBar->setGeometry(0, 0, width(), m_tabBar->count() > 0 ? m_tabBar->sizeHint().height() : 0);
}

void CTabbedWnd::PlaceSelectedPage()
{
    LayOutTabBar();
    QScrollArea* view = PageView(m_nShownIndex);
    if (!view)
        return;
    view->setGeometry(DisplayArea());
    view->show();
}

void CTabbedWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceSelectedPage();
}

bool CTabbedWnd::event(QEvent* event)
{
    // Tab and Ctrl+Tab would otherwise move the focus along the window's focus chain first.
    if (event->type() == QEvent::KeyPress && HandleTabKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::event(event);
}

bool CTabbedWnd::HandleTabKey(const QKeyEvent& key)
{
    const bool ctrl = key.modifiers() & Qt::ControlModifier;
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    if (!tab)
        return false;
    if (ctrl) {
        const int count = PageCount();
        if (count > 0) {
            const int current = std::max(CurrentIndex(), 0);
            SelectPage(shift || key.key() == Qt::Key_Backtab ? (current + count - 1) % count : (current + 1) % count);
        }
        return true;
    }
    if (key.key() == Qt::Key_Tab && !shift && !(key.modifiers() & Qt::AltModifier)) {
        if (m_pFrame)
            m_pFrame->SwitchFocus(this);
        return true;
    }
    return false;
}

bool CTabbedWnd::ScrollShownPage(const QKeyEvent& key)
{
    const QScrollArea* view = PageView(m_nShownIndex);
    if (!view || key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const auto step = [](QScrollBar* bar, QAbstractSlider::SliderAction action) {
        bar->triggerAction(action);
        return true;
    };
    switch (key.key()) {
    case Qt::Key_Up:
        return step(view->verticalScrollBar(), QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Down:
        return step(view->verticalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_PageUp:
        return step(view->verticalScrollBar(), QAbstractSlider::SliderPageStepSub);
    case Qt::Key_PageDown:
        return step(view->verticalScrollBar(), QAbstractSlider::SliderPageStepAdd);
    case Qt::Key_Left:
        return step(view->horizontalScrollBar(), QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Right:
        return step(view->horizontalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    default:
        return false;
    }
}

void CTabbedWnd::keyPressEvent(QKeyEvent* event)
{
    // The keyboard stays with the container: it scrolls the page that does not fit.
    if (ScrollShownPage(*event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Nothing closes or hides a page.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
