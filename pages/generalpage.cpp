#include "pages/generalpage.h"

#include "kavoapi.h"
#include "model/element.h"
#include "pages/pagehelpers.h"

CGeneralPage::CGeneralPage(QWidget* parent, CAdapterElement* adapter)
    : CAdapterPage(kTemplateId, parent, adapter)
{
    FillFields();
}

CGeneralPage::~CGeneralPage() = default;

void CGeneralPage::FillFields()
{
    m_fields = GeneralPageFields(*m_pAdapter, m_formatter);
    if (HbaAttributesShown(*m_pAdapter))
        m_pAdapter->SetAttention(m_pAdapter->m_nPortState == KAVO_PORT_STATE_OPERATIONAL ? 0 : 1);
    UpdateData(false);
}

bool CGeneralPage::OnInitDialog()
{
    CTabPage::OnInitDialog();
    m_nTimerId = StartRefreshTimer(Timers(), m_pAdapter, kTimerConstant);
    FillFields();
    return true;
}

void CGeneralPage::OnTimer(std::uint32_t)
{
    m_pAdapter->RefreshHbaAttributes(m_pAdapter->m_wwnPort);
    m_pAdapter->RefreshPortAttributes(m_pAdapter->m_wwnPort);
    FillFields();
}
