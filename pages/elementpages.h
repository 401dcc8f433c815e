// The one page of each tree element that is not an adapter: the discovery summary, a host, a
// fabric, a SCSI target and a LUN. They show what discovery left in the element at the moment the
// page was built; none queries the library or refreshes.
#pragma once

#include "model/pagefields.h"
#include "pages/tabpage.h"
#include "resources/controlids.h"

#include <QFont>

class CRootElement;
class CHostElement;
class CFabricElement;
class CTargetElement;
class CLunElement;

// A page whose texts are a table of fields bound to their controls.
class CFieldsPage : public CTabPage
{
public:
    using CTabPage::CTabPage;

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;

    PageFields m_fields;
};

class CSummaryPage : public CFieldsPage
{
public:
    static constexpr int kTemplateId = ids::IDD_SUMMARY;
    // groupByHost: the tree is grouped by host name (else by fabric) at the moment of selection.
    CSummaryPage(QWidget* parent, CRootElement* root, bool groupByHost);
    ~CSummaryPage() override;

protected:
    bool OnInitDialog() override;

private:
    CRootElement* const m_pRoot;
    const bool m_bGroupByHost;
};

class CHostPage : public CFieldsPage
{
public:
    static constexpr int kTemplateId = ids::IDD_HOST;
    CHostPage(QWidget* parent, CHostElement* host);
    ~CHostPage() override;

protected:
    bool OnInitDialog() override;

private:
    CHostElement* const m_pHost;
    QFont m_fixedFont;  // the two location boxes
};

class CFabricPage : public CFieldsPage
{
public:
    static constexpr int kTemplateId = ids::IDD_FABRIC;
    CFabricPage(QWidget* parent, CFabricElement* fabric);
    ~CFabricPage() override;

private:
    CFabricElement* const m_pFabric;
};

class CTargetPage : public CFieldsPage
{
public:
    static constexpr int kTemplateId = ids::IDD_TARGET;
    CTargetPage(QWidget* parent, CTargetElement* target);
    ~CTargetPage() override;

private:
    CTargetElement* const m_pTarget;
};

class CLunPage : public CFieldsPage
{
public:
    static constexpr int kTemplateId = ids::IDD_LUN;
    CLunPage(QWidget* parent, CLunElement* lun);
    ~CLunPage() override;

private:
    CLunElement* const m_pLun;
};
