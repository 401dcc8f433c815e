/*
 * Builds a page's controls from its template id. ApplyPageTemplate scans kTemplates for the id and
 * calls that row's function, an instantiation of Setup for one generated form class.
 */
#include "pages/pagetemplates.h"

#include "resources/controlids.h"
#include "ui_detailspage.h"
#include "ui_fabricpage.h"
#include "ui_firmwarepage.h"
#include "ui_generalpage.h"
#include "ui_hostpage.h"
#include "ui_lunpage.h"
#include "ui_portattributespage.h"
#include "ui_portstatisticspage.h"
#include "ui_summarypage.h"
#include "ui_targetpage.h"

namespace {

struct PageTemplate
{
    int id;
    void (*setup)(QWidget* page);
};

// The generated form classes share no base class, so this template gives each a plain function of
// one common type that the table can hold.
template <class Form>
void Setup(QWidget* page)
{
    Form().setupUi(page);  // the form only names the controls; the page owns them
}

// A new page needs a row here; without one ApplyPageTemplate returns false and leaves the page
// untouched.
constexpr PageTemplate kTemplates[] = {
    {ids::IDD_SUMMARY, Setup<Ui::SummaryPage>},
    {ids::IDD_HOST, Setup<Ui::HostPage>},
    {ids::IDD_GENERAL, Setup<Ui::GeneralPage>},
    {ids::IDD_DETAILS, Setup<Ui::DetailsPage>},
    {ids::IDD_FIRMWARE, Setup<Ui::FirmwarePage>},
    {ids::IDD_PORT_ATTRIBUTES, Setup<Ui::PortAttributesPage>},
    {ids::IDD_PORT_STATISTICS, Setup<Ui::PortStatisticsPage>},
    {ids::IDD_TARGET, Setup<Ui::TargetPage>},
    {ids::IDD_FABRIC, Setup<Ui::FabricPage>},
    {ids::IDD_LUN, Setup<Ui::LunPage>},
};

}  // namespace

bool ApplyPageTemplate(int templateId, QWidget* page)
{
    for (const PageTemplate& pageTemplate : kTemplates) {
        if (pageTemplate.id == templateId) {
            pageTemplate.setup(page);
            return true;
        }
    }
    return false;
}
