// The General page of an adapter: a short summary and the link status, refreshed every 5 s.
#pragma once

#include "pages/adapterpage.h"

class CGeneralPage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = ids::IDD_GENERAL;
    static constexpr std::uint32_t kTimerConstant = 1;

    CGeneralPage(QWidget* parent, CAdapterElement* adapter);
    ~CGeneralPage() override;

    // With valid data it also sets the adapter's attention flag from the port state (and with it
    // the adapter's image in the tree).
    void FillFields() override;

protected:
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;
};
