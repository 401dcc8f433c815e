// The General page of an adapter: a short summary and the link status, refreshed every 5 s.
#pragma once

#include "model/pagefields.h"
#include "model/valueformatter.h"
#include "pages/tabpage.h"

class CAdapterElement;

class CGeneralPage : public CTabPage
{
public:
    static constexpr int kTemplateId = 134;
    static constexpr std::uint32_t kTimerConstant = 1;

    CGeneralPage(QWidget* parent, CAdapterElement* adapter);
    ~CGeneralPage() override;

    // Recomputes the texts and, once the window exists, shows them. With valid data it also sets
    // the adapter's attention flag from the port state and repaints the element tree.
    void FillFields();
    std::uint32_t TimerId() const { return m_nTimerId; }

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;

private:
    CAdapterElement* const m_pAdapter;
    CValueFormatter m_formatter;
    PageFields m_fields;
    std::uint32_t m_nTimerId = 0;
};
