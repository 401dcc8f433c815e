// The Port Statistics page of an adapter: twenty-one link and traffic counters, then the fabric
// notification counters, refreshed every 5 s.
#pragma once

#include "pages/adapterpage.h"

class CPortStatisticsPage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = ids::IDD_PORT_STATISTICS;
    static constexpr std::uint32_t kTimerConstant = 4;

    CPortStatisticsPage(QWidget* parent, CAdapterElement* adapter);
    ~CPortStatisticsPage() override;

    void FillFields() override;

protected:
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;
};
