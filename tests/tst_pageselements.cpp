// The pages of the root, host, fabric, target and LUN elements, and the templates of every page:
// captions, labels, hidden, disabled and read-only controls, fonts, layout.
#include "model/element.h"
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

// Every value control of a template with its label, in the template's order.
struct TemplateCase
{
    const char* name;
    PageFactory factory;
    int templateId;
    QString caption;
    QList<QPair<int, QString>> labelled;  // control id and the label in front of it
    QList<int> hidden;                    // controls (and with them their labels) never shown
    QList<int> disabled;
};

const QList<TemplateCase>& TemplateCases()
{
    static const QList<TemplateCase> cases = {
        {"summary", SummaryFactory(true), 132, "Discovered Elements",
         {{1000, "Number of Fabrics:"}, {1003, "Number of Hosts:"}, {1001, "Number of Adapters:"},
          {1002, "Number of Targets:"}},
         {}, {}},
        {"host", Factory<CHostPage>(&Elements::host), 133, "Host Attributes",
         {{1004, "Name:"}, {1005, "Description:"}, {1006, "Firmware:"}, {1007, "Drivers:"}, {1009, "File Security:"}},
         {1005, 1007, 1009, 1008},
         {1008}},
        {"fabric", Factory<CFabricPage>(&Elements::fabric), 211, "Fabric Attributes", {{1076, "Name:"}}, {}, {}},
        {"general", Factory<CGeneralPage>(&Elements::adapter), 134, "General",
         {{1009, "Model:"}, {1005, "Description:"}, {1010, "Node WWN:"}, {1011, "Driver Version:"},
          {1012, "Firmware Version:"}, {1013, "Driver Name:"}, {1014, "Link Status:"}, {1015, "Other Status:"}},
         {1015}, {}},
        {"details", Factory<CDetailsPage>(&Elements::adapter), 142, "Details",
         {{1044, "Node WWN:"}, {1058, "Node Symbolic Name:"}, {1056, "Description:"}, {1046, "Driver Name:"},
          {1053, "Driver Version:"}, {1051, "Hardware Version:"}, {1055, "Option ROM Version:"},
          {1052, "Serial Number:"}, {1045, "Ports:"}, {1047, "Device ID:"}, {1048, "IEEE Address:"},
          {1079, "Boot BIOS:"}},
         {}, {}},
        {"port attributes", Factory<CPortAttributesPage>(&Elements::adapter), 144, "Port Attributes",
         {{1029, "Node WWN:"}, {1030, "Port WWN:"}, {1017, "Port Symbolic Name:"}, {1018, "Port Fc ID:"},
          {1019, "Port Type:"}, {1020, "Port State:"}, {1021, "Supported Class of Service:"},
          {1022, "Supported FC4 Types:"}, {1023, "Supported Speed:"}, {1024, "Current Speed:"},
          {1025, "Max Frame Size:"}, {1026, "OS Device Name:"}, {1027, "Discovered Ports:"}},
         {1031}, {1031}},
        {"port statistics", Factory<CPortStatisticsPage>(&Elements::adapter), 145, "Port Statistics",
         {{1015, "Tx Frames:"}, {1025, "Rx Frames:"}, {1016, "Tx Words:"}, {1026, "Rx Words:"},
          {1017, "Tx KB Count:"}, {1027, "Rx KB Count:"}, {1019, "Tx Sequences:"}, {1029, "Rx Sequences:"},
          {1018, "LIP Count"}, {1028, "NOS Count:"}, {1021, "Error Frames:"}, {1031, "Dumped Frames:"},
          {1020, "Link Failures:"}, {1030, "Loss of Sync:"}, {1022, "Loss of Signal:"},
          {1032, "Prim Seq Prot Errs:"}, {1024, "Invalid Tx Words:"}, {1034, "Invalid CRCs:"},
          {1023, "Ex Count Orig:"}, {1033, "Ex Count Resp:"}, {1036, "Seconds Since Last Reset:"}},
         {1035}, {1035}},
        {"target", Factory<CTargetPage>(&Elements::target), 146, "Target Attributes",
         {{1087, "Vendor ID: "}, {1088, "Product ID: "}, {1089, "Revision: "}, {1036, "FC ID:"},
          {1037, "SCSI Bus Number:"}, {1038, "SCSI Target Number:"}, {1039, "SCSI OS LUN:"}, {1040, "Node WWN:"},
          {1041, "Port WWN:"}, {1042, "FCP LUN:"}, {1043, "OS Device Name:"}, {1090, "Capacity: "},
          {1091, "Block Length: "}},
         {}, {}},
        {"lun", Factory<CLunPage>(&Elements::lun), 214, "LUN Attributes",
         {{1088, "LUN:"}, {1089, "Hierarchical LUN:"}}, {}, {}},
    };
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

    for (const auto& [id, labelText] : c.labelled) {
        QWidget* control = page->GetDlgItem(id);
        QVERIFY2(control, qPrintable(QStringLiteral("no control %1").arg(id)));
        QLabel* label = LabelOf(*page, control);
        QVERIFY2(label, qPrintable(QStringLiteral("no label for control %1").arg(id)));
        QCOMPARE(label->text(), labelText);
        const bool hidden = c.hidden.contains(id);
        QCOMPARE(control->isVisibleTo(page.get()), !hidden);
        QCOMPARE(label->isVisibleTo(page.get()), !hidden);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            QVERIFY(edit->isReadOnly());
        if (auto* box = qobject_cast<QPlainTextEdit*>(control))
            QVERIFY(box->isReadOnly());
    }
    for (int id : c.hidden) {
        QVERIFY(page->GetDlgItem(id));
        QVERIFY(!page->GetDlgItem(id)->isVisibleTo(page.get()));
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
    for (const auto& [id, labelText] : c.labelled) {
        QWidget* control = page->GetDlgItem(id);
        QLabel* label = LabelOf(*page, control);
        if (!control->isVisible())
            continue;
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(labelText));
        if (qobject_cast<QLineEdit*>(control) && control->font() == page->font())
            QVERIFY2(control->width() > counterWidth, qPrintable(labelText));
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
    QTest::newRow("summary grouped by host")
        << SummaryFactory(true) << Texts{{1000, kUnavailable}, {1003, "3"}, {1001, "5"}, {1002, "0"}};
    QTest::newRow("summary grouped by fabric")
        << SummaryFactory(false) << Texts{{1000, "2"}, {1003, kUnavailable}, {1001, "5"}, {1002, "0"}};
    QTest::newRow("host") << Factory<CHostPage>(&Elements::host)
                          << Texts{{1004, "alpha"}, {1005, ""}, {1006, "/var/lib/kavo/firmware"},
                                   {1007, "/lib/modules/kavofc"}};
    QTest::newRow("fabric") << Factory<CFabricPage>(&Elements::fabric)
                            << Texts{{1076, "10.00.00.05.1E.01.02.03"}};
    QTest::newRow("target") << Factory<CTargetPage>(&Elements::target)
                            << Texts{{1087, "OSTREL  "}, {1088, "DISK ARRAY 9"}, {1089, "0101"}, {1036, "10A00"},
                                     {1037, "0"}, {1038, "3"}, {1039, "0"}, {1040, "20.00.00.11.22.33.44.55"},
                                     {1041, "21.00.00.11.22.33.44.55"}, {1042, "0000 0000 0000 0000"},
                                     {1043, "/dev/sdc"}, {1090, "34732 MB"}, {1091, "512"}};
    QTest::newRow("lun") << Factory<CLunPage>(&Elements::lun)
                         << Texts{{1088, "0001 0000 0000 0000"}, {1089, "Peripheral device, LUN 1"}};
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
    CompareTexts(summary, {{1001, "6"}});
    CompareTexts(host, {{1004, "alpha"}});  // copied by the constructor
    elements.root.m_nAdapters = 7;
    CompareTexts(summary, {{1001, "6"}});
}

void TestPagesElements::fixedWidthBoxes_data()
{
    QTest::addColumn<PageFactory>("factory");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<int>("points");
    QTest::newRow("port attributes") << Factory<CPortAttributesPage>(&Elements::adapter) << QList<int>{1022, 1026}
                                     << 10;
    QTest::newRow("host") << Factory<CHostPage>(&Elements::host) << QList<int>{1006, 1007} << 9;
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
