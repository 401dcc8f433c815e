/*
 * Builds a page's window on first demand and carries texts and timer expiries to the derived page.
 * EnsureCreated applies the template, then lets OnInitDialog show the texts, then settles the
 * layout. UpdateData hands a short-lived exchange object to the virtual DoDataExchange, and
 * m_timers reports back through OnTimer.
 */
#include "pages/tabpage.h"

#include "pages/pagehelpers.h"
#include "pages/pagetemplates.h"

#include <QKeyEvent>

#include <cstdint>

std::uint32_t PageTimerId(const CElement* element, std::uint32_t constant)
{
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(element));
    // Unsigned arithmetic wraps: address 0x40000010 times 4 leaves 0x40, and constant 3 makes the
    // id 0x43.
    return address * 4u + constant;
}

CTabPage::CTabPage(int templateId, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId), m_timers([this](std::uint32_t id) { OnTimer(id); })
{
}

CTabPage::~CTabPage() = default;

bool CTabPage::EnsureCreated()
{
    if (m_bCreated)
        return true;
    if (ApplyPageTemplate(m_nTemplateId, this)) {
        // Set before OnInitDialog, because GetDlgItem and UpdateData do nothing until it is true.
        m_bHasWindow = true;
        OnInitDialog();
        TidyPageLayout(this);  // after OnInitDialog, which may change fonts
        m_bCreated = true;
    }
    return m_bCreated;
}

QWidget* CTabPage::GetDlgItem(int controlId) const
{
    return m_bHasWindow ? platform::FindControl(this, controlId) : nullptr;
}

bool CTabPage::UpdateData(bool saveAndValidate)
{
    if (!m_bHasWindow)
        return false;
    platform::CDataExchange dx(this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

void CTabPage::DoDataExchange(platform::CDataExchange&) {}

bool CTabPage::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CTabPage::OnOK() {}

void CTabPage::OnCancel() {}

void CTabPage::OnTimer(std::uint32_t) {}

void CTabPage::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Keyboard navigation between tabs belongs to the container.
    if (QWidget* container = parentWidget())
        container->setFocus(Qt::OtherFocusReason);
}

void CTabPage::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape are accepted here so that they do not travel on to a parent, where a dialog
    // would close on Escape.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        event->accept();
        return;
    case Qt::Key_Escape:
        OnCancel();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
