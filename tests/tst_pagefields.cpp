// What each page shows for its element, by control id, and under which labels: those of the
// page's form.
#include "model/pagefields.h"
#include "pageform.h"
#include "resources/controlids.h"

#include <QTest>

namespace {

// Gives the text of the first field with that id. An absent control yields a marker such as "<no
// control 1001>", so a test that expects a blank text fails when the field is missing instead of
// passing by accident.
QString TextOf(const PageFields& fields, int controlId)
{
    for (const PageField& field : fields) {
        if (field.controlId == controlId)
            return field.text;
    }
    return QStringLiteral("<no control %1>").arg(controlId);
}

// An absent control gives an empty label. The tests compare with labels that are not empty, so a
// missing field still fails them.
QString LabelOf(const PageFields& fields, int controlId)
{
    for (const PageField& field : fields) {
        if (field.controlId == controlId)
            return field.label;
    }
    return {};
}

// The common starting point: an adapter whose three sets are all valid, with known values. Each
// test then changes just what it is about, and members not set here keep what the constructor gave
// them.
void FillValid(CAdapterElement& a)
{
    a.m_bHbaValid = a.m_bPortValid = a.m_bStatsValid = true;
    a.m_strModel = QStringLiteral("KV-8000");
    a.m_strFirmwareVersion = QStringLiteral("2.10a3");
    a.m_wwnNode = WWN{{0x20, 0, 0, 0, 0xC9, 0x2A, 0x3B, 0x4C}};
    a.m_wwnFabric = WWN{{0x10, 0, 0, 0x05, 0x1E, 0x01, 0x02, 0x03}};
    a.m_strHostName = QStringLiteral("alpha");
    // The General page shows this state as "Operational".
    a.m_nPortState = 2;
    a.m_nDeviceId = 0x1A;
    a.m_nPorts = 2;
    // All eight bytes differ, so a text that took in the last two, 66 and 77, would show it.
    a.m_abIeeeAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    a.m_nMaxFrameSize = 2048;
    a.m_nDiscoveredPorts = 7;
}

}  // namespace

// Lets a QVariant hold the fields, which addColumn and QFETCH rely on. It has to stand at global
// scope, ahead of the first use as a column type.
Q_DECLARE_METATYPE(PageFields)

class TestPageFields : public QObject
{
    Q_OBJECT

private slots:
    void validityRules_data();
    void validityRules();
    void generalAndDetailsTexts();
    void deviceIdDigits_data();
    void deviceIdDigits();
    void bootBios();
    void portAttributesGroupingLabel_data();
    void portAttributesGroupingLabel();
    void portAttributesUnavailable();
    void statisticsInFullAndBlankWhenUnsupported();
    void numbersNotAvailableAreBlank_data();
    void numbersNotAvailableAreBlank();
    void labelsAreThoseOfTheForms_data();
    void labelsAreThoseOfTheForms();

private:
    CValueFormatter m_formatter;
};

void TestPageFields::validityRules_data()
{
    // The first three columns are what is set on the adapter, the last two what must follow. The
    // HBA and statistics sets count separately, while a download makes both unavailable whatever
    // their own flags say.
    QTest::addColumn<bool>("hbaValid");
    QTest::addColumn<bool>("statsValid");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("hbaPagesShow");
    QTest::addColumn<bool>("statisticsShow");
    QTest::newRow("all valid") << true << true << false << true << true;
    QTest::newRow("hba invalid") << false << true << false << false << true;
    QTest::newRow("statistics invalid") << true << false << false << true << false;
    QTest::newRow("downloading") << true << true << true << false << false;
}

void TestPageFields::validityRules()
{
    QFETCH(bool, hbaValid);
    QFETCH(bool, statsValid);
    QFETCH(bool, downloading);
    QFETCH(bool, hbaPagesShow);
    QFETCH(bool, statisticsShow);
    CAdapterElement a(nullptr);
    FillValid(a);
    a.m_bHbaValid = hbaValid;
    a.m_bStatsValid = statsValid;
    a.m_bDownloading = downloading;
    const QString unavailable = QStringLiteral("Unavailable");
    // The fields are built from the adapter at this moment, so the flags must be set before the
    // loop. Changes made afterwards would not reach them.
    for (const PageFields& fields : {GeneralPageFields(a, m_formatter), DetailsPageFields(a, m_formatter),
                                     PortAttributesPageFields(a, m_formatter), FirmwarePageFields(a)}) {
        for (const PageField& field : fields) {
            // These two numbers are the exception: without a valid HBA set they show "0" and not
            // the word.
            const bool expectUnavailable = !hbaPagesShow && !(field.controlId == ids::IDC_PORT_MAX_FRAME_SIZE ||
                                                              field.controlId == ids::IDC_PORT_DISCOVERED_PORTS);
            // Compared as two booleans, so the check works both ways: the word must appear when it
            // is expected and must not appear when the values are valid.
            QCOMPARE(field.text == unavailable, expectUnavailable);
        }
    }
    // This page goes by the statistics flag: it still shows its counters when the HBA set is
    // invalid, and is unavailable when only the statistics are.
    for (const PageField& field : PortStatisticsPageFields(a))
        QCOMPARE(field.text == unavailable, !statisticsShow);
}

void TestPageFields::generalAndDetailsTexts()
{
    CAdapterElement a(nullptr);
    FillValid(a);
    const PageFields general = GeneralPageFields(a, m_formatter);
    QCOMPARE(general.size(), std::size_t{8});
    QCOMPARE(TextOf(general, ids::IDC_GENERAL_MODEL), QStringLiteral("KV-8000"));
    QCOMPARE(TextOf(general, ids::IDC_GENERAL_NODE_WWN), QStringLiteral("20.00.00.00.C9.2A.3B.4C"));
    QCOMPARE(TextOf(general, ids::IDC_GENERAL_LINK_STATUS), QStringLiteral("Operational"));
    // A status with nothing to say is blank, which is not the same as "Unavailable".
    QCOMPARE(TextOf(general, ids::IDC_GENERAL_OTHER_STATUS), QString());
    const PageFields details = DetailsPageFields(a, m_formatter);
    QCOMPARE(details.size(), std::size_t{12});
    // Only the first six of the eight bytes are shown, joined by hyphens, whereas a WWN shows all
    // eight joined by dots.
    QCOMPARE(TextOf(details, ids::IDC_DETAILS_IEEE_ADDRESS), QStringLiteral("00-11-22-33-44-55"));
    QCOMPARE(TextOf(details, ids::IDC_DETAILS_PORTS), QStringLiteral("2"));
    // No address read (all zeros) is blank, as a boot BIOS state not reported is.
    a.m_abIeeeAddress = {};
    a.m_bBootBiosReported = false;
    const PageFields unread = DetailsPageFields(a, m_formatter);
    QCOMPARE(TextOf(unread, ids::IDC_DETAILS_IEEE_ADDRESS), QString());
    QCOMPARE(TextOf(unread, ids::IDC_DETAILS_BOOT_BIOS), QString());
    // Only the six bytes shown count, as in the JSON.
    a.m_abIeeeAddress[7] = 1;
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_IEEE_ADDRESS), QString());
    // Index 5 is the last byte shown. One bit in it makes the address count as read, and the
    // leading zero bytes are then written out.
    a.m_abIeeeAddress[5] = 1;
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_IEEE_ADDRESS),
             QStringLiteral("00-00-00-00-00-01"));
    QCOMPARE(TextOf(FirmwarePageFields(a), ids::IDC_FIRMWARE_VERSION), QStringLiteral("2.10a3"));
}

void TestPageFields::deviceIdDigits_data()
{
    // Upper case hex padded to at least four digits: 0x1A gives "001A". Four is no upper limit, as
    // 0x12345 keeps all five digits. All bits set means no value and gives a blank.
    QTest::addColumn<quint32>("deviceId");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 0x1Au << "001A";
    QTest::newRow("four digits") << 0xF100u << "F100";
    QTest::newRow("above 16 bits") << 0x12345u << "12345";
    QTest::newRow("not available") << 0xFFFFFFFFu << "";
}

void TestPageFields::deviceIdDigits()
{
    QFETCH(quint32, deviceId);
    QFETCH(QString, text);
    CAdapterElement a(nullptr);
    FillValid(a);
    a.m_nDeviceId = deviceId;
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_DEVICE_ID), text);
}

void TestPageFields::bootBios()
{
    CAdapterElement a(nullptr);
    FillValid(a);
    // Claimed neither way until a list says.
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_BOOT_BIOS), QString());
    // Only the reported flag changes here, so the state still at its starting value now reads as a
    // definite "DISABLED" instead of a blank.
    a.m_bBootBiosReported = true;
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_BOOT_BIOS), QStringLiteral("DISABLED"));
    a.m_bBootBiosEnabled = 1;
    QCOMPARE(TextOf(DetailsPageFields(a, m_formatter), ids::IDC_DETAILS_BOOT_BIOS), QStringLiteral("ENABLED"));
}

void TestPageFields::portAttributesGroupingLabel_data()
{
    // One control serves both groupings, and its label changes with its text. The page names what
    // the tree does not already group by: the fabric under a host, the host under a fabric.
    QTest::addColumn<bool>("groupByHost");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a host") << true << "Fabric Name:" << "10.00.00.05.1E.01.02.03";
    QTest::newRow("under a fabric") << false << "Host Name:" << "alpha";
}

void TestPageFields::portAttributesGroupingLabel()
{
    QFETCH(bool, groupByHost);
    QFETCH(QString, label);
    QFETCH(QString, text);
    CAdapterElement a(nullptr);
    FillValid(a);
    a.m_bGroupByHost = groupByHost;
    const PageFields fields = PortAttributesPageFields(a, m_formatter);
    // The count is the same for both groupings: the field changes its meaning, and none is added
    // or dropped.
    QCOMPARE(fields.size(), std::size_t{14});
    QCOMPARE(LabelOf(fields, ids::IDC_PORT_GROUP_NAME), label);
    QCOMPARE(TextOf(fields, ids::IDC_PORT_GROUP_NAME), text);
}

void TestPageFields::portAttributesUnavailable()
{
    CAdapterElement a(nullptr);
    FillValid(a);
    a.m_bHbaValid = false;
    a.m_bPortValid = true;  // the page goes by the HBA set
    const PageFields fields = PortAttributesPageFields(a, m_formatter);
    QCOMPARE(TextOf(fields, ids::IDC_PORT_MAX_FRAME_SIZE), QStringLiteral("0"));
    QCOMPARE(TextOf(fields, ids::IDC_PORT_DISCOVERED_PORTS), QStringLiteral("0"));
    // The label of this field depends on the adapter's data, so it turns to "Unavailable" together
    // with the text. The two numbers above stay "0".
    QCOMPARE(LabelOf(fields, ids::IDC_PORT_GROUP_NAME), QStringLiteral("Unavailable"));
    QCOMPARE(TextOf(fields, ids::IDC_PORT_PORT_WWN), QStringLiteral("Unavailable"));
}

void TestPageFields::statisticsInFullAndBlankWhenUnsupported()
{
    CAdapterElement a(nullptr);
    FillValid(a);
    // Counters are stored by their id less 0x401, so 0x408 is index 7 and 0x410 index 15.
    // 5000000000 is above 4294967295, the 32-bit limit, so a counter cut to 32 bits would show.
    a.m_anStats[0x408 - 0x401] = 5000000000ull;
    // All 64 bits set marks a counter that is not supported, and its text is blank.
    a.m_anStats[0x410 - 0x401] = ~0ull;
    const PageFields fields = PortStatisticsPageFields(a);
    QCOMPARE(fields.size(), std::size_t{21});
    QCOMPARE(TextOf(fields, ids::IDC_STATS_TX_WORDS), QStringLiteral("5000000000"));
    QCOMPARE(TextOf(fields, ids::IDC_STATS_LINK_FAILURES), QString());
    // A counter that was never set reads "0": zero is a real count and must not be taken for an
    // unsupported one.
    QCOMPARE(TextOf(fields, ids::IDC_STATS_TX_FRAMES), QStringLiteral("0"));
    QCOMPARE(LabelOf(fields, ids::IDC_STATS_SECONDS_SINCE_RESET), QStringLiteral("Seconds Since Last Reset:"));
}

void TestPageFields::numbersNotAvailableAreBlank_data()
{
    QTest::addColumn<int>("controlId");
    QTest::addColumn<bool>("details");  // else the Port Attributes page
    QTest::addColumn<QString>("readText");  // the text of the value FillValid and this test set
    QTest::newRow("ports") << ids::IDC_DETAILS_PORTS << true << "2";
    QTest::newRow("device id") << ids::IDC_DETAILS_DEVICE_ID << true << "001A";
    // 0x010200 is shown in hex without padding, so the leading zero is dropped, unlike the device
    // ID's four digits.
    QTest::newRow("FC ID") << ids::IDC_PORT_FC_ID << false << "10200";
    QTest::newRow("max frame size") << ids::IDC_PORT_MAX_FRAME_SIZE << false << "2048";
    QTest::newRow("discovered ports") << ids::IDC_PORT_DISCOVERED_PORTS << false << "7";
}

// All 32 bits set is the library's "not available": blank, as an unsupported counter.
void TestPageFields::numbersNotAvailableAreBlank()
{
    QFETCH(int, controlId);
    QFETCH(bool, details);
    QFETCH(QString, readText);
    CAdapterElement a(nullptr);
    FillValid(a);
    a.m_nPortFcId = 0x010200;
    // Builds the page anew on each call, since the fields are texts taken when they were made. The
    // same lambda can so be asked before and after the values change.
    const auto textOf = [&] {
        return TextOf(details ? DetailsPageFields(a, m_formatter) : PortAttributesPageFields(a, m_formatter), controlId);
    };
    // Shows first that the control has a text when its value was read; otherwise the blank below
    // would prove nothing.
    QCOMPARE(textOf(), readText);
    // All five are overwritten in every row, and the row's control id picks the one looked at.
    for (std::uint32_t* field : {&a.m_nPorts, &a.m_nDeviceId, &a.m_nPortFcId, &a.m_nMaxFrameSize, &a.m_nDiscoveredPorts})
        *field = 0xFFFFFFFFu;
    QCOMPARE(textOf(), QString());
}

void TestPageFields::labelsAreThoseOfTheForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<PageFields>("fields");
    QTest::addColumn<QList<int>>("boundByPage");  // labelled controls the page fills without a field
    // Each row takes its fields from this adapter when the row is added, so later changes to the
    // adapter leave earlier rows as they were.
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    const CRootElement root(nullptr);
    const CHostElement host(nullptr);
    const CFabricElement fabric(nullptr);
    const CTargetElement target(nullptr);
    const CLunElement lun(nullptr);
    QTest::newRow("summary") << "pages/summarypage.ui" << SummaryPageFields(root, true) << QList<int>{};
    QTest::newRow("host") << "pages/hostpage.ui" << HostPageFields(host) << QList<int>{};
    QTest::newRow("fabric") << "pages/fabricpage.ui" << FabricPageFields(fabric) << QList<int>{};
    QTest::newRow("general") << "pages/generalpage.ui" << GeneralPageFields(adapter, m_formatter) << QList<int>{};
    QTest::newRow("details") << "pages/detailspage.ui" << DetailsPageFields(adapter, m_formatter) << QList<int>{};
    QTest::newRow("port attributes, by fabric")
        << "pages/portattributespage.ui" << PortAttributesPageFields(adapter, m_formatter) << QList<int>{};
    // Set between the two port attribute rows, so that the same form is checked with either
    // grouping.
    adapter.m_bGroupByHost = true;
    QTest::newRow("port attributes, by host")
        << "pages/portattributespage.ui" << PortAttributesPageFields(adapter, m_formatter) << QList<int>{};
    QTest::newRow("port statistics") << "pages/portstatisticspage.ui" << PortStatisticsPageAllFields(adapter)
                                     << QList<int>{};
    // The file name control has a label on the form but no field, because the page fills it
    // itself. Listing it keeps the reverse check at the end of the test from reporting it.
    QTest::newRow("firmware") << "firmware/firmwarepage.ui" << FirmwarePageFields(adapter)
                              << QList<int>{ids::IDC_FIRMWARE_FILE_NAME};
    QTest::newRow("target") << "pages/targetpage.ui" << TargetPageFields(target) << QList<int>{};
    QTest::newRow("lun") << "pages/lunpage.ui" << LunPageFields(lun) << QList<int>{};
}

// Each field's label is the one its form puts in front of its control, and a field is hidden
// where the form hides its control; every labelled control the form shows is a field.
// velmora-cli prints the fields' labels, the window the forms'.
void TestPageFields::labelsAreThoseOfTheForms()
{
    QFETCH(QString, form);
    QFETCH(PageFields, fields);
    QFETCH(QList<int>, boundByPage);
    const PageForm read = ReadPageForm(QStringLiteral(":/forms/") + form);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // A form that was read but gave no labels would let the second loop pass with nothing checked.
    QVERIFY(!read.labels.isEmpty());

    // Filled by the first loop, which goes from fields to form, and used by the second, which goes
    // from form to fields.
    QSet<int> fieldIds;
    for (const PageField& field : fields) {
        const auto label = read.labels.constFind(field.controlId);
        QVERIFY2(label != read.labels.constEnd(),
                 qPrintable(QStringLiteral("no label of the form names control %1").arg(field.controlId)));
        // A label with a control id of its own is one the page rewrites while running, so its text
        // on the form is no measure for the field's label.
        if (label->ownControlId != 0) {
            // The one label the page writes itself: "Fabric Name:" or "Host Name:".
            QCOMPARE(label->ownControlId, ids::IDC_PORT_GROUP_NAME_LABEL);
        } else {
            QCOMPARE(field.label, label->text);
        }
        QCOMPARE(field.hidden, read.hiddenControls.contains(field.controlId));
        // Together with the line above, the field, its control and the label in front of it must
        // all agree. A hidden control with a visible label would leave a caption with nothing
        // after it.
        QCOMPARE(label->hidden, field.hidden);
        fieldIds.insert(field.controlId);
    }
    for (auto label = read.labels.constBegin(); label != read.labels.constEnd(); ++label) {
        const int id = label.key();
        // A labelled control may lack a field for two reasons only: the form hides it, or the page
        // fills it itself.
        if (!fieldIds.contains(id) && !read.hiddenControls.contains(id) && !boundByPage.contains(id))
            QFAIL(qPrintable(QStringLiteral("control %1 (\"%2\") of the form is no field").arg(id).arg(label->text)));
    }
}

// Runs with a QCoreApplication only, so what is tested here, the page fields and the reading of
// the forms, has to work without widgets or a display.
QTEST_GUILESS_MAIN(TestPageFields)
#include "tst_pagefields.moc"
