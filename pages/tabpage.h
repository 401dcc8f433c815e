// Base of every property page: a child window built from the page's template and shown as one tab
// of the page container. Display texts reach the controls by control id through UpdateData, and
// the page's timers are keyed by timer id; both end with the page. Pages add no signals or slots
// and so no Q_OBJECT: without one a page's code, and the library calls of its refresh, are linked
// only into programs that use that page.
#pragma once

#include "platform/dataexchange.h"
#include "platform/windowtimers.h"

#include <QWidget>

#include <cstdint>

class CElement;

// A page timer's id: 4 × the element's address taken as unsigned 32 bits, plus the page's
// constant, modulo 2^32. Pages of one adapter differ by their constants; a page rebuilt for the
// same element gets the same id.
std::uint32_t PageTimerId(const CElement* element, std::uint32_t constant);

class CTabPage : public QWidget
{
    Q_OBJECT

public:
    CTabPage(int templateId, QWidget* parent);
    ~CTabPage() override;

    // Builds the window from the template the first time; false, and the container leaves the
    // page out, when that fails. The tab label is then the template's caption (windowTitle()).
    bool EnsureCreated();
    bool IsCreated() const { return m_bCreated; }
    int TemplateId() const { return m_nTemplateId; }

    // The control of that id; null before the window exists or when the template has none.
    QWidget* GetDlgItem(int controlId) const;
    // Exchanges the display texts with the controls: into them, or back from them when saving.
    bool UpdateData(bool saveAndValidate = true);

    // The page's timers; their expiries call OnTimer. Tests fire them instead of waiting.
    platform::WindowTimers& Timers() { return m_timers; }

protected:
    // Binds nothing; each page binds its texts after calling this.
    virtual void DoDataExchange(platform::CDataExchange& dx);
    // Runs once the controls exist: shows the display texts.
    virtual bool OnInitDialog();
    // Enter and Escape: a page is never closed or hidden by a key.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnTimer(std::uint32_t timerId);

    // The controls exist (also while OnInitDialog runs, before EnsureCreated has returned).
    bool HasWindow() const { return m_bHasWindow; }

    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const int m_nTemplateId;
    bool m_bCreated = false;
    bool m_bHasWindow = false;
    platform::WindowTimers m_timers;
};
