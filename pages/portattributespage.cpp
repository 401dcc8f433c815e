/*
 * Turns the adapter's port attributes into display fields and repeats that on a timer. FillFields
 * rebuilds m_fields and calls UpdateData, which reaches the controls through DoDataExchange; from
 * the constructor it only prepares the texts, as no window exists yet. OnInitDialog needs the
 * controls in place, sets the fonts and starts the timer.
 */
#include "pages/portattributespage.h"

#include "pages/pagehelpers.h"

#include <QPlainTextEdit>

namespace {

constexpr int kBoxFc4Types = 1022;
constexpr int kBoxOsDeviceName = 1026;
constexpr int kBoxGroupName = 1028;
constexpr int kLabelGroupName = 1078;
constexpr int kFixedFontPoints = 10;
// The FC-4 map is four lines of eight "XX " groups.
constexpr int kFc4Columns = 24;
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
    CAdapterPage::DoDataExchange(dx);
    // The caption beside box 1028 is data too: it travels in the field's label and goes to control
    // 1078.
    for (PageField& field : m_fields) {
        if (field.controlId == kBoxGroupName)
            dx.Text(kLabelGroupName, field.label);
    }
}

bool CPortAttributesPage::OnInitDialog()
{
    CTabPage::OnInitDialog();
    m_fixedFont = FixedWidthFont(kFixedFontPoints);
    for (int id : {kBoxFc4Types, kBoxOsDeviceName}) {
        if (QWidget* box = GetDlgItem(id))
            box->setFont(m_fixedFont);
    }
    // Must follow the font change, since the box is measured in its current font. Eight groups of
    // three characters make the 24 columns.
    FitTextBox(qobject_cast<QPlainTextEdit*>(GetDlgItem(kBoxFc4Types)), kFc4Columns, kFc4Lines);
    m_nTimerId = StartRefreshTimer(Timers(), m_pAdapter, kTimerConstant);
    FillFields();
    return true;
}

void CPortAttributesPage::OnTimer(std::uint32_t)
{
    // The adapter is refreshed first, because FillFields takes its values from it.
    m_pAdapter->RefreshPortAttributes(m_pAdapter->m_wwnPort);
    FillFields();
}
