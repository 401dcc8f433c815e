#include "pages/detailspage.h"

#include "pages/pagehelpers.h"

// The texts stay empty until the window exists.
CDetailsPage::CDetailsPage(QWidget* parent, CAdapterElement* adapter)
    : CAdapterPage(kTemplateId, parent, adapter)
{
}

CDetailsPage::~CDetailsPage() = default;

void CDetailsPage::FillFields()
{
    m_fields = DetailsPageFields(*m_pAdapter, m_formatter);
    UpdateData(false);
}

bool CDetailsPage::OnInitDialog()
{
    CTabPage::OnInitDialog();
    m_nTimerId = StartRefreshTimer(Timers(), m_pAdapter, kTimerConstant);
    FillFields();
    return true;
}

void CDetailsPage::OnTimer(std::uint32_t)
{
    m_pAdapter->RefreshHbaAttributes(m_pAdapter->m_wwnPort);
    FillFields();
}
