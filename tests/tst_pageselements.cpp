// The pages of the root, host, fabric, target and LUN elements, and the templates of every page:
// captions, a labelled control for each field, hidden, disabled and read-only controls, fonts,
// layout.
#include "model/element.h"
#include "model/pagefields.h"
#include "pages/detailspage.h"
#include "pages/elementpages.h"
#include "pages/generalpage.h"
#include "pages/portattributespage.h"
#include "pages/portstatisticspage.h"
#include "pagetestutil.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kUnavailable = QStringLiteral("Unavailable");

// The label in front of a control: the one whose buddy it is.
QLabel* LabelOf(const CTabPage& page, const QWidget* control)
{
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->buddy() == control)
            return label;
    }
    return nullptr;
}

// One element of each kind, filled as discovery leaves them; each page is built on demand.
struct Elements
{
    Elements()
    {
        root.m_nFabrics = 2;
        root.m_nHosts = 3;
        root.m_nAdapters = 5;
        root.m_nTargets = 0;
        host.m_strName = QStringLiteral("alpha");
        host.m_strFirmwareLocation = QStringLiteral("/var/lib/kavo/firmware");
        host.m_strDriverLocation = QStringLiteral("/lib/modules/kavofc");
        fabric.m_strName = QStringLiteral("10.00.00.05.1E.01.02.03");
        target.m_strVendorId = QStringLiteral("OSTREL  ");
        target.m_strProductId = QStringLiteral("DISK ARRAY 9");
        target.m_strRevision = QStringLiteral("0101");
        target.m_strFcId = QStringLiteral("10A00");
        target.m_strScsiBus = QStringLiteral("0");
        target.m_strScsiTarget = QStringLiteral("3");
        target.m_strScsiOsLun = QStringLiteral("0");
        target.m_strNodeWwn = QStringLiteral("20.00.00.11.22.33.44.55");
        target.m_strPortWwn = QStringLiteral("21.00.00.11.22.33.44.55");
        target.m_strFcpLun = QStringLiteral("0000 0000 0000 0000");
        target.m_strOsDeviceName = QStringLiteral("/dev/sdc");
        target.m_strCapacity = QStringLiteral("34732 MB");
        target.m_strBlockLength = QStringLiteral("512");
        lun.m_strLun = QStringLiteral("0001 0000 0000 0000");
        lun.m_strHierLun = QStringLiteral("Peripheral device, LUN 1");
    }
    CRootElement root{nullptr};
    CHostElement host{nullptr};
    CFabricElement fabric{nullptr};
    CAdapterElement adapter{nullptr};
    CTargetElement target{nullptr};
    CLunElement lun{nullptr};
};

using PageFactory = std::function<std::unique_ptr<CTabPage>(Elements&)>;

template <class P, class E>
PageFactory Factory(E Elements::*element)
{
    return [element](Elements& e) { return std::make_unique<P>(nullptr, &(e.*element)); };
}

PageFactory SummaryFactory(bool groupByHost)
{
    return [groupByHost](Elements& e) { return std::make_unique<CSummaryPage>(nullptr, &e.root, groupByHost); };
}

// The fields a page binds, for the elements above.
using FieldsOf = std::function<PageFields(const Elements&)>;

// Every page with the fields it binds to its template's controls (whose labels tst_pagefields
// holds against the forms), and what the template hides and disables.
struct TemplateCase
{
    const char* name;
    PageFactory factory;
    int templateId;
    QString caption;
    FieldsOf fields;
    QList<int> hidden;  // controls (and with them their labels) never shown
    QList<int> disabled;
};

const QList<TemplateCase>& TemplateCases()
{
    static const CValueFormatter formatter;
    // clang-format off
    static const QList<TemplateCase> cases = {
        {"summary", SummaryFactory(true), 132, "Discovered Elements",
         [](const Elements& e) { return SummaryPageFields(e.root, true); }, {}, {}},
        {"host", Factory<CHostPage>(&Elements::host), 133, "Host Attributes",
         [](const Elements& e) { return HostPageFields(e.host); },
         {ids::IDC_HOST_DESCRIPTION, ids::IDC_HOST_DRIVER_LOCATION, ids::IDC_HOST_FILE_SECURITY,
          ids::IDC_HOST_MODIFY_LOCATIONS},
         {ids::IDC_HOST_MODIFY_LOCATIONS}},
        {"fabric", Factory<CFabricPage>(&Elements::fabric), 211, "Fabric Attributes",
         [](const Elements& e) { return FabricPageFields(e.fabric); }, {}, {}},
        {"general", Factory<CGeneralPage>(&Elements::adapter), 134, "General",
         [](const Elements& e) { return GeneralPageFields(e.adapter, formatter); },
         {ids::IDC_GENERAL_OTHER_STATUS}, {}},
        {"details", Factory<CDetailsPage>(&Elements::adapter), 142, "Details",
         [](const Elements& e) { return DetailsPageFields(e.adapter, formatter); }, {}, {}},
        {"port attributes", Factory<CPortAttributesPage>(&Elements::adapter), 144, "Port Attributes",
         [](const Elements& e) { return PortAttributesPageFields(e.adapter, formatter); },
         {ids::IDC_PORT_APPLY}, {ids::IDC_PORT_APPLY}},
        {"port statistics", Factory<CPortStatisticsPage>(&Elements::adapter), 145, "Port Statistics",
         [](const Elements& e) { return PortStatisticsPageFields(e.adapter); },
         {ids::IDC_STATS_RESET}, {ids::IDC_STATS_RESET}},
        {"target", Factory<CTargetPage>(&Elements::target), 146, "Target Attributes",
         [](const Elements& e) { return TargetPageFields(e.target); }, {}, {}},
        {"lun", Factory<CLunPage>(&Elements::lun), 214, "LUN Attributes",
         [](const Elements& e) { return LunPageFields(e.lun); }, {}, {}},
    };
    // clang-format on
    return cases;
}

}  // namespace

Q_DECLARE_METATYPE(PageFactory)

class TestPagesElements : public QObject
{
    Q_OBJECT

private slots:
    void templates_data();
    void templates();
    void tidyAtMinimumSize_data();
    void tidyAtMinimumSize();
    void elementTexts_data();
    void elementTexts();
    void summaryShowsTheCountsOfItsMoment();
    void fixedWidthBoxes_data();
    void fixedWidthBoxes();
};

void TestPagesElements::templates_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < TemplateCases().size(); ++i)
        QTest::newRow(TemplateCases()[i].name) << i;
}

void TestPagesElements::templates()
{
    QFETCH(int, index);
    const TemplateCase& c = TemplateCases()[index];
    Elements elements;
    const std::unique_ptr<CTabPage> page = c.factory(elements);
    QCOMPARE(page->TemplateId(), c.templateId);
    QVERIFY(page->EnsureCreated());
    QCOMPARE(page->windowTitle(), c.caption);

    for (const PageField& field : c.fields(elements)) {
        const int id = field.controlId;
        QWidget* control = page->GetDlgItem(id);
        QVERIFY2(control, qPrintable(QStringLiteral("no control %1").arg(id)));
        QLabel* label = LabelOf(*page, control);
        QVERIFY2(label, qPrintable(QStringLiteral("no label for control %1").arg(id)));
        const bool hidden = c.hidden.contains(id);
        QCOMPARE(control->isVisibleTo(page.get()), !hidden);
        QCOMPARE(label->isVisibleTo(page.get()), !hidden);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            QVERIFY(edit->isReadOnly());
        if (auto* box = qobject_cast<QPlainTextEdit*>(control))
            QVERIFY(box->isReadOnly());
    }
    for (int id : c.hidden) {
        QWidget* control = page->GetDlgItem(id);
        QVERIFY(control);
        QVERIFY(!control->isVisibleTo(page.get()));
        if (const QLabel* label = LabelOf(*page, control))
            QVERIFY(!label->isVisibleTo(page.get()));
    }
    for (int id : c.disabled)
        QVERIFY(!page->GetDlgItem(id)->isEnabled());

    // Showing the page, as the container does, leaves hidden controls hidden.
    page->show();
    for (int id : c.hidden)
        QVERIFY(!page->GetDlgItem(id)->isVisible());
}

void TestPagesElements::tidyAtMinimumSize_data()
{
    templates_data();
}

// Shrunk to its minimum, a page still shows every label whole, has room in each value box for
// a full 64-bit counter, and starts the values of all its forms at one column.
void TestPagesElements::tidyAtMinimumSize()
{
    QFETCH(int, index);
    const TemplateCase& c = TemplateCases()[index];
    Elements elements;
    const std::unique_ptr<CTabPage> page = c.factory(elements);
    QVERIFY(page->EnsureCreated());
    page->resize(page->minimumSizeHint());
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    const int counterWidth = page->fontMetrics().horizontalAdvance(QStringLiteral("18446744073709551615"));
    for (const PageField& field : c.fields(elements)) {
        QWidget* control = page->GetDlgItem(field.controlId);
        QLabel* label = LabelOf(*page, control);
        if (!control->isVisible())
            continue;
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(field.label));
        if (qobject_cast<QLineEdit*>(control) && control->font() == page->font())
            QVERIFY2(control->width() > counterWidth, qPrintable(field.label));
    }
    QSet<int> valueColumns;
    for (const QFormLayout* form : page->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
            if (item && item->widget() && item->widget()->isVisible())
                valueColumns.insert(item->widget()->mapTo(page.get(), QPoint()).x());
        }
    }
    QVERIFY(valueColumns.size() <= 1);
}

void TestPagesElements::elementTexts_data()
{
    QTest::addColumn<PageFactory>("factory");
    QTest::addColumn<Texts>("texts");
    QTest::newRow("summary grouped by host") << SummaryFactory(true)
                                             << Texts{{ids::IDC_SUMMARY_FABRICS, kUnavailable},
                                                      {ids::IDC_SUMMARY_HOSTS, "3"},
                                                      {ids::IDC_SUMMARY_ADAPTERS, "5"},
                                                      {ids::IDC_SUMMARY_TARGETS, "0"}};
    QTest::newRow("summary grouped by fabric") << SummaryFactory(false)
                                               << Texts{{ids::IDC_SUMMARY_FABRICS, "2"},
                                                        {ids::IDC_SUMMARY_HOSTS, kUnavailable},
                                                        {ids::IDC_SUMMARY_ADAPTERS, "5"},
                                                        {ids::IDC_SUMMARY_TARGETS, "0"}};
    QTest::newRow("host") << Factory<CHostPage>(&Elements::host)
                          << Texts{{ids::IDC_HOST_NAME, "alpha"},
                                   {ids::IDC_HOST_DESCRIPTION, ""},
                                   {ids::IDC_HOST_FIRMWARE_LOCATION, "/var/lib/kavo/firmware"},
                                   {ids::IDC_HOST_DRIVER_LOCATION, "/lib/modules/kavofc"}};
    QTest::newRow("fabric") << Factory<CFabricPage>(&Elements::fabric)
                            << Texts{{ids::IDC_FABRIC_NAME, "10.00.00.05.1E.01.02.03"}};
    QTest::newRow("target") << Factory<CTargetPage>(&Elements::target)
                            << Texts{{ids::IDC_TARGET_VENDOR_ID, "OSTREL  "},
                                     {ids::IDC_TARGET_PRODUCT_ID, "DISK ARRAY 9"},
                                     {ids::IDC_TARGET_REVISION, "0101"},
                                     {ids::IDC_TARGET_FC_ID, "10A00"},
                                     {ids::IDC_TARGET_SCSI_BUS, "0"},
                                     {ids::IDC_TARGET_SCSI_TARGET, "3"},
                                     {ids::IDC_TARGET_SCSI_OS_LUN, "0"},
                                     {ids::IDC_TARGET_NODE_WWN, "20.00.00.11.22.33.44.55"},
                                     {ids::IDC_TARGET_PORT_WWN, "21.00.00.11.22.33.44.55"},
                                     {ids::IDC_TARGET_FCP_LUN, "0000 0000 0000 0000"},
                                     {ids::IDC_TARGET_OS_DEVICE_NAME, "/dev/sdc"},
                                     {ids::IDC_TARGET_CAPACITY, "34732 MB"},
                                     {ids::IDC_TARGET_BLOCK_LENGTH, "512"}};
    QTest::newRow("lun") << Factory<CLunPage>(&Elements::lun)
                         << Texts{{ids::IDC_LUN_NUMBER, "0001 0000 0000 0000"},
                                  {ids::IDC_LUN_HIERARCHICAL, "Peripheral device, LUN 1"}};
}

void TestPagesElements::elementTexts()
{
    QFETCH(PageFactory, factory);
    QFETCH(Texts, texts);
    Elements elements;
    const std::unique_ptr<CTabPage> page = factory(elements);
    QVERIFY(page->EnsureCreated());
    CompareTexts(*page, texts);
}

// Counts and texts are those of the moment the window is built; later changes need a new page.
void TestPagesElements::summaryShowsTheCountsOfItsMoment()
{
    Elements elements;
    CSummaryPage summary(nullptr, &elements.root, false);
    CHostPage host(nullptr, &elements.host);
    elements.root.m_nAdapters = 6;
    elements.host.m_strName = kUnavailable;
    QVERIFY(summary.EnsureCreated());
    QVERIFY(host.EnsureCreated());
    CompareTexts(summary, {{ids::IDC_SUMMARY_ADAPTERS, "6"}});
    CompareTexts(host, {{ids::IDC_HOST_NAME, "alpha"}});  // copied by the constructor
    elements.root.m_nAdapters = 7;
    CompareTexts(summary, {{ids::IDC_SUMMARY_ADAPTERS, "6"}});
}

void TestPagesElements::fixedWidthBoxes_data()
{
    QTest::addColumn<PageFactory>("factory");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<int>("points");
    QTest::newRow("port attributes") << Factory<CPortAttributesPage>(&Elements::adapter)
                                     << QList<int>{ids::IDC_PORT_FC4_TYPES, ids::IDC_PORT_OS_DEVICE_NAME} << 10;
    QTest::newRow("host") << Factory<CHostPage>(&Elements::host)
                          << QList<int>{ids::IDC_HOST_FIRMWARE_LOCATION, ids::IDC_HOST_DRIVER_LOCATION} << 9;
}

void TestPagesElements::fixedWidthBoxes()
{
    QFETCH(PageFactory, factory);
    QFETCH(QList<int>, boxes);
    QFETCH(int, points);
    Elements elements;
    const std::unique_ptr<CTabPage> page = factory(elements);
    QVERIFY(page->EnsureCreated());
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (int id : boxes) {
        const QFont font = page->GetDlgItem(id)->font();
        QCOMPARE(font.family(), fixedFamily);
        QCOMPARE(font.pointSize(), points);
    }
}

QTEST_MAIN(TestPagesElements)
#include "tst_pageselements.moc"
