// The Details page of an adapter: the full adapter record, refreshed every 5 s.
#pragma once

#include "model/pagefields.h"
#include "model/valueformatter.h"
#include "pages/tabpage.h"

class CAdapterElement;

class CDetailsPage : public CTabPage
{
public:
    static constexpr int kTemplateId = 142;
    static constexpr std::uint32_t kTimerConstant = 2;

    CDetailsPage(QWidget* parent, CAdapterElement* adapter);
    ~CDetailsPage() override;

    // Recomputes the texts and, once the window exists, shows them.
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
