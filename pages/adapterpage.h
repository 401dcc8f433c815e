// What the five pages of an adapter share: the adapter they show (not owned), their texts by
// control id, bound to the controls, a value formatter and the id of their timer, and the fill
// that the page container calls when the page's tab is chosen.
#pragma once

#include "model/pagefields.h"
#include "model/valueformatter.h"
#include "pages/tabpage.h"
#include "resources/controlids.h"

class CAdapterElement;

class CAdapterPage : public CTabPage
{
public:
    std::uint32_t TimerId() const { return m_nTimerId; }
    CAdapterElement* Adapter() const { return m_pAdapter; }

    // Recomputes the page's texts from its adapter and, once the window exists, shows them.
    virtual void FillFields() = 0;

protected:
    CAdapterPage(int templateId, QWidget* parent, CAdapterElement* adapter);

    // Binds every text of m_fields to its control.
    void DoDataExchange(platform::CDataExchange& dx) override;

    CAdapterElement* const m_pAdapter;
    CValueFormatter m_formatter;
    PageFields m_fields;
    std::uint32_t m_nTimerId = 0;
};
