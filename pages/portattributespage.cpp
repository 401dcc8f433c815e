/*
 * Shows an adapter's port attributes, recomputed at construction, at window creation and after
 * each timer tick has reread them. Besides the values, one label is bound as data, because its
 * wording comes with the field.
 */
#include "pages/portattributespage.h"

#include "pages/pagehelpers.h"

#include <QPlainTextEdit>

namespace {

constexpr int kFixedFontPoints = 10;
// The FC-4 map is four lines of eight "XX " groups.
constexpr int kFc4Columns = 24;
// Eight groups of two digits and a space make 8 * 3 = 24 columns.
constexpr int kFc4Lines = 4;

}  // namespace

CPortAttributesPage::CPortAttributesPage(QWidget* parent, CAdapterElement* adapter)
    : CAdapterPage(kTemplateId, parent, adapter)
{
    FillFields();
}

CPortAttributesPage::~CPortAttributesPage() = default;

void CPortAttributesPage::FillFields()
{
    m_fields = PortAttributesPageFields(*m_pAdapter, m_formatter);
    UpdateData(false);
}

void CPortAttributesPage::DoDataExchange(platform::CDataExchange& dx)
{
    // The base binds every value; the loop adds the label of the port group name, if that field is
    // in the table.
    CAdapterPage::DoDataExchange(dx);
    for (PageField& field : m_fields) {
        if (field.controlId == ids::IDC_PORT_GROUP_NAME)
            dx.Text(ids::IDC_PORT_GROUP_NAME_LABEL, field.label);
    }
}

bool CPortAttributesPage::OnInitDialog()
{
    CTabPage::OnInitDialog();
    m_fixedFont = FixedWidthFont(kFixedFontPoints);
    for (int id : {ids::IDC_PORT_FC4_TYPES, ids::IDC_PORT_OS_DEVICE_NAME}) {
        if (QWidget* box = GetDlgItem(id))
            box->setFont(m_fixedFont);
    }
    // Must follow the font change, since the box is measured in its current font.
    FitTextBox(qobject_cast<QPlainTextEdit*>(GetDlgItem(ids::IDC_PORT_FC4_TYPES)), kFc4Columns, kFc4Lines);
    m_nTimerId = StartRefreshTimer(Timers(), m_pAdapter, kTimerConstant);
    FillFields();
    return true;
}

void CPortAttributesPage::OnTimer(std::uint32_t)
{
    m_pAdapter->RefreshPortAttributes(m_pAdapter->m_wwnPort);
    FillFields();
}
