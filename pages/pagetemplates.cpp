/*
 * Looks a numeric template id up in a constant table and runs the matching form's setupUi on the
 * page. Setup gives each form class the same function signature, so the table can hold plain
 * function pointers. A new template needs its form's header and a row in the table.
 */
#include "pages/pagetemplates.h"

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

template <class Form>
void Setup(QWidget* page)
{
    Form().setupUi(page);  // the form only names the controls; the page owns them
}

constexpr PageTemplate kTemplates[] = {
    {132, Setup<Ui::SummaryPage>},
    {133, Setup<Ui::HostPage>},
    {134, Setup<Ui::GeneralPage>},
    {142, Setup<Ui::DetailsPage>},
    {143, Setup<Ui::FirmwarePage>},
    {144, Setup<Ui::PortAttributesPage>},
    {145, Setup<Ui::PortStatisticsPage>},
    {146, Setup<Ui::TargetPage>},
    {211, Setup<Ui::FabricPage>},
    {214, Setup<Ui::LunPage>},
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
    // The page is still untouched here, so CTabPage::EnsureCreated leaves it without a window.
    return false;
}
