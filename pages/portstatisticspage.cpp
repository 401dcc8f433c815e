/*
 * Shows an adapter's port counters; each timer tick rereads both counter sets before the texts are
 * recomputed.
 */
#include "pages/portstatisticspage.h"

#include "pages/pagehelpers.h"

CPortStatisticsPage::CPortStatisticsPage(QWidget* parent, CAdapterElement* adapter)
    : CAdapterPage(kTemplateId, parent, adapter)
{
    FillFields();
}

CPortStatisticsPage::~CPortStatisticsPage() = default;

void CPortStatisticsPage::FillFields()
{
    m_fields = PortStatisticsPageAllFields(*m_pAdapter);
    UpdateData(false);
}

bool CPortStatisticsPage::OnInitDialog()
{
    // The base call shows the texts computed in the constructor, so no fill follows here; the
    // first reread comes with the first tick.
    CTabPage::OnInitDialog();
    m_nTimerId = StartRefreshTimer(Timers(), m_pAdapter, kTimerConstant);
    return true;
}

void CPortStatisticsPage::OnTimer(std::uint32_t)
{
    m_pAdapter->RefreshPortStatistics(m_pAdapter->m_wwnPort);
    // The notification counters are no set the frame reads: the page's own tick reads them.
    m_pAdapter->RefreshFpinStatistics(m_pAdapter->m_wwnPort);
    FillFields();
}
