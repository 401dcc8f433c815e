// The Port Attributes page of an adapter: the port's identity, state, classes of service, FC-4
// types, speeds and the fabric or host it belongs to, refreshed every 5 s.
#pragma once

#include "pages/adapterpage.h"

#include <QFont>

class CPortAttributesPage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = ids::IDD_PORT_ATTRIBUTES;
    static constexpr std::uint32_t kTimerConstant = 3;

    CPortAttributesPage(QWidget* parent, CAdapterElement* adapter);
    ~CPortAttributesPage() override;

    void FillFields() override;

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;

private:
    QFont m_fixedFont;  // the FC-4 types and OS device name boxes
};
