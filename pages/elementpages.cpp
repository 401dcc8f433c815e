#include "pages/elementpages.h"

#include "model/element.h"
#include "pages/pagehelpers.h"

namespace {

constexpr int kHostFixedFontPoints = 9;
constexpr int kHostLocationBoxes[] = {ids::IDC_HOST_FIRMWARE_LOCATION, ids::IDC_HOST_DRIVER_LOCATION};

}  // namespace

void CFieldsPage::DoDataExchange(platform::CDataExchange& dx)
{
    CTabPage::DoDataExchange(dx);
    BindFields(dx, m_fields);
}

// The counts are read when the window is built, so that they are those of that moment.
CSummaryPage::CSummaryPage(QWidget* parent, CRootElement* root, bool groupByHost)
    : CFieldsPage(kTemplateId, parent), m_pRoot(root), m_bGroupByHost(groupByHost)
{
}

CSummaryPage::~CSummaryPage() = default;

bool CSummaryPage::OnInitDialog()
{
    CFieldsPage::OnInitDialog();
    m_fields = SummaryPageFields(*m_pRoot, m_bGroupByHost);
    UpdateData(false);
    return true;
}

CHostPage::CHostPage(QWidget* parent, CHostElement* host) : CFieldsPage(kTemplateId, parent), m_pHost(host)
{
    m_fields = HostPageFields(*m_pHost);
}

CHostPage::~CHostPage() = default;

bool CHostPage::OnInitDialog()
{
    CFieldsPage::OnInitDialog();
    m_fixedFont = FixedWidthFont(kHostFixedFontPoints);
    for (int id : kHostLocationBoxes) {
        if (QWidget* box = GetDlgItem(id))
            box->setFont(m_fixedFont);
    }
    return true;
}

CFabricPage::CFabricPage(QWidget* parent, CFabricElement* fabric)
    : CFieldsPage(kTemplateId, parent), m_pFabric(fabric)
{
    m_fields = FabricPageFields(*m_pFabric);
}

CFabricPage::~CFabricPage() = default;

CTargetPage::CTargetPage(QWidget* parent, CTargetElement* target)
    : CFieldsPage(kTemplateId, parent), m_pTarget(target)
{
    m_fields = TargetPageFields(*m_pTarget);
}

CTargetPage::~CTargetPage() = default;

CLunPage::CLunPage(QWidget* parent, CLunElement* lun) : CFieldsPage(kTemplateId, parent), m_pLun(lun)
{
    m_fields = LunPageFields(*m_pLun);
}

CLunPage::~CLunPage() = default;
