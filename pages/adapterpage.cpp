#include "pages/adapterpage.h"

#include "pages/pagehelpers.h"

CAdapterPage::CAdapterPage(int templateId, QWidget* parent, CAdapterElement* adapter)
    : CTabPage(templateId, parent), m_pAdapter(adapter)
{
}

void CAdapterPage::DoDataExchange(platform::CDataExchange& dx)
{
    CTabPage::DoDataExchange(dx);
    BindFields(dx, m_fields);
}
