// The Port Attributes page of an adapter: the port's identity, state, classes of service, FC-4
// types, speeds and the fabric or host it belongs to, refreshed every 5 s.
#pragma once

#include "pages/adapterpage.h"

#include <QFont>

class CPortAttributesPage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = 144;
    static constexpr std::uint32_t kTimerConstant = 3;

    CPortAttributesPage(QWidget* parent, CAdapterElement* adapter);
    ~CPortAttributesPage() override;

    void FillFields() override;

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;

private:
    QFont m_fixedFont;  // boxes 1022 and 1026
};
