// The Details page of an adapter: the full adapter record, refreshed every 5 s.
#pragma once

#include "pages/adapterpage.h"

class CDetailsPage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = ids::IDD_DETAILS;
    static constexpr std::uint32_t kTimerConstant = 2;

    CDetailsPage(QWidget* parent, CAdapterElement* adapter);
    ~CDetailsPage() override;

    void FillFields() override;

protected:
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;
};
