// The Port Statistics page of an adapter: twenty-one link and traffic counters, refreshed every 5 s.
#pragma once

#include "model/pagefields.h"
#include "pages/tabpage.h"

class CAdapterElement;

class CPortStatisticsPage : public CTabPage
{
public:
    static constexpr int kTemplateId = 145;
    static constexpr std::uint32_t kTimerConstant = 4;

    CPortStatisticsPage(QWidget* parent, CAdapterElement* adapter);
    ~CPortStatisticsPage() override;

    // Recomputes the texts and, once the window exists, shows them.
    void FillFields();
    std::uint32_t TimerId() const { return m_nTimerId; }

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;

private:
    CAdapterElement* const m_pAdapter;
    PageFields m_fields;
    std::uint32_t m_nTimerId = 0;
};
