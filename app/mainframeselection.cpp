// A tree selection becomes the pages of the selected element.
#include "app/mainframe.h"

#include "firmware/firmwarepage.h"
#include "model/element.h"
#include "model/hbatreectrl.h"
#include "pages/detailspage.h"
#include "pages/elementpages.h"
#include "pages/generalpage.h"
#include "pages/portattributespage.h"
#include "pages/portstatisticspage.h"

namespace {

// Adds the page and links the adapter to it. A page the container refuses is released at once,
// and its link reads null with it.
template <class Page>
void AddLinkedPage(CTabbedWnd& container, Page* page, QPointer<Page>& link)
{
    link = page;
    container.AddPage(page);
}

}  // namespace

void CMainFrame::OnTreeSelectionChanging(HTREEITEM oldItem, HTREEITEM newItem)
{
    OnSelChanging(oldItem);
    OnSelChanged(newItem);
}

void CMainFrame::OnSelChanging(HTREEITEM oldItem)
{
    // The kind was noted at selection: the item's element may be on its way out.
    if (!oldItem || !m_pTabbedWnd || oldItem != m_hCurrentItem)
        return;
    if (m_nCurrentKind > 0 && m_nCurrentKind < std::int32_t(m_nLastTab.size()))
        m_nLastTab[std::size_t(m_nCurrentKind)] = m_pTabbedWnd->CurrentIndex();
}

void CMainFrame::OnSelChanged(HTREEITEM newItem)
{
    if (!m_pTabbedWnd)
        return;
    if (!newItem) {
        // Nothing is selected before the tree releases its elements (a pass clears it, the
        // window closes): the pages and the current element let go of them now.
        ReleaseCurrentElement();
        return;
    }
    CElement* element = m_pTreeCtrl->ItemElement(newItem);
    RemovePages();
    m_pCurrentElement = element;
    m_hCurrentItem = newItem;
    m_nCurrentKind = element ? element->m_nKind : 0;
    if (element) {
        BuildPageSet(*element);
        CDiscoveryContext& discovery = Discovery();
        if (element->m_nKind != kindRoot && discovery.m_bDiscovering && !discovery.m_bUserSelected)
            discovery.m_bUserSelected = true;
        if (m_nCurrentKind > 0 && m_nCurrentKind < std::int32_t(m_nLastTab.size()))
            m_pTabbedWnd->SelectPage(m_nLastTab[std::size_t(m_nCurrentKind)]);
    }
    m_pTreeCtrl->setFocus(Qt::OtherFocusReason);
    UpdateCommandUI();
}

void CMainFrame::BuildPageSet(CElement& element)
{
    CTabbedWnd& pages = *m_pTabbedWnd;
    switch (element.m_nKind) {
    case kindRoot:
        pages.AddPage(new CSummaryPage(&pages, static_cast<CRootElement*>(&element), Discovery().m_bSortByHost));
        break;
    case kindFabric:
        pages.AddPage(new CFabricPage(&pages, static_cast<CFabricElement*>(&element)));
        break;
    case kindHost:
        pages.AddPage(new CHostPage(&pages, static_cast<CHostElement*>(&element)));
        break;
    case kindAdapter:
        if (element.m_pAdapter)
            BuildAdapterPages(*element.m_pAdapter);
        break;
    case kindTarget:
        pages.AddPage(new CTargetPage(&pages, static_cast<CTargetElement*>(&element)));
        break;
    case kindLun:
        pages.AddPage(new CLunPage(&pages, static_cast<CLunElement*>(&element)));
        break;
    default:
        break;
    }
}

void CMainFrame::BuildAdapterPages(CAdapterElement& adapter)
{
    m_pTreeCtrl->UpdateAdapterImage(&adapter);
    // The reads made for the selection must not change the item's colour or icon.
    const std::int32_t attention = adapter.Attention();
    adapter.RefreshHbaAttributes(adapter.m_wwnPort);
    adapter.RefreshPortAttributes(adapter.m_wwnPort);
    adapter.RefreshPortStatistics(adapter.m_wwnPort);

    CTabbedWnd& pages = *m_pTabbedWnd;
    AddLinkedPage(pages, new CGeneralPage(&pages, &adapter), adapter.m_pGeneralPage);
    AddLinkedPage(pages, new CDetailsPage(&pages, &adapter), adapter.m_pDetailsPage);
    AddLinkedPage(pages, new CPortAttributesPage(&pages, &adapter), adapter.m_pPortAttributesPage);
    AddLinkedPage(pages, new CPortStatisticsPage(&pages, &adapter), adapter.m_pPortStatisticsPage);
    AddLinkedPage(pages, new CFirmwarePage(&pages, &adapter), adapter.m_pFirmwarePage);
    adapter.SetAttention(attention);
}

void CMainFrame::RemovePages()
{
    // The adapter's links to its pages end with the pages.
    if (m_pTabbedWnd)
        m_pTabbedWnd->RemoveAllPages();
}

void CMainFrame::ReleaseCurrentElement()
{
    RemovePages();
    m_pCurrentElement = nullptr;
    m_hCurrentItem = nullptr;
    m_nCurrentKind = 0;
}
