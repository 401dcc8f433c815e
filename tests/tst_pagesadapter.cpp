// The four refreshing adapter pages: what their controls show for each state of the adapter, the
// attention rule of the General page, their timers, and the refresh tick through the library.
#include "fakekavo.h"
#include "pagetestutil.h"
#include "model/hbatreectrl.h"
#include "pages/detailspage.h"
#include "pages/generalpage.h"
#include "pages/portattributespage.h"
#include "pages/portstatisticspage.h"
#include "platform/clock.h"

#include <QTest>

#include <functional>
#include <memory>

using fakekavo::Answer;
using fakekavo::ListBuilder;

namespace {

enum class Page { General, Details, PortAttributes, PortStatistics };
enum class State { Valid, HbaInvalid, PortInvalid, StatsInvalid, Downloading };

using Ops = QStringList;

const QString kUnavailable = QStringLiteral("Unavailable");
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// A tree that counts its repaints.
class RedrawCountingTree : public CHBATreeCtrl
{
public:
    void RedrawTree() override
    {
        ++m_nRedraws;
        CHBATreeCtrl::RedrawTree();
    }
    int m_nRedraws = 0;
};

void FillValid(CAdapterElement& a)
{
    a.m_bHbaValid = a.m_bPortValid = a.m_bStatsValid = true;
    a.m_strModel = QStringLiteral("KV-8000");
    a.m_strDescription = QStringLiteral("8 Gb FC adapter");
    a.m_strFirmwareVersion = QStringLiteral("2.10a3");
    a.m_strDriverName = QStringLiteral("kavofc");
    a.m_strSerialNumber = QStringLiteral("SN1234");
    a.m_wwnNode = WWN{{0x20, 0, 0, 0, 0xC9, 0x2A, 0x3B, 0x4C}};
    a.m_wwnPort = WWN{{0x10, 0, 0, 0, 0xC9, 0x2A, 0x3B, 0x4C}};
    a.m_wwnFabric = WWN{{0x10, 0, 0, 0x05, 0x1E, 0x01, 0x02, 0x03}};
    a.m_strHostName = QStringLiteral("alpha");
    a.m_nPortState = 2;
    a.m_nPortFcId = 0x10A00;
    a.m_nDeviceId = 0x1A;
    a.m_nPorts = 2;
    a.m_abIeeeAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    a.m_bBootBiosReported = true;  // the library said: disabled
    a.m_abFc4Types[2] = 0x01;
    a.m_bFc4TypesReported = true;
    a.m_nMaxFrameSize = 2048;
    a.m_nDiscoveredPorts = 7;
    a.m_anStats[0x401 - 0x401] = 12345;
    a.m_anStats[0x406 - 0x401] = kAllOnes;
    a.m_anStats[0x407 - 0x401] = 0;
    a.m_anStats[0x408 - 0x401] = 5'000'000'000ull;
}

void ApplyState(CAdapterElement& a, State state)
{
    a.m_bHbaValid = state != State::HbaInvalid;
    a.m_bPortValid = state != State::PortInvalid;
    a.m_bStatsValid = state != State::StatsInvalid;
    a.m_bDownloading = state == State::Downloading;
}

std::unique_ptr<CTabPage> MakePage(Page page, CAdapterElement* adapter)
{
    switch (page) {
    case Page::General: return std::make_unique<CGeneralPage>(nullptr, adapter);
    case Page::Details: return std::make_unique<CDetailsPage>(nullptr, adapter);
    case Page::PortAttributes: return std::make_unique<CPortAttributesPage>(nullptr, adapter);
    case Page::PortStatistics: return std::make_unique<CPortStatisticsPage>(nullptr, adapter);
    }
    return nullptr;
}

std::uint32_t TimerIdOf(Page page, CTabPage& tabPage)
{
    switch (page) {
    case Page::General: return static_cast<CGeneralPage&>(tabPage).TimerId();
    case Page::Details: return static_cast<CDetailsPage&>(tabPage).TimerId();
    case Page::PortAttributes: return static_cast<CPortAttributesPage&>(tabPage).TimerId();
    case Page::PortStatistics: return static_cast<CPortStatisticsPage&>(tabPage).TimerId();
    }
    return 0;
}

QStringList CalledOps()
{
    QStringList ops;
    for (const fakekavo::Call& call : fakekavo::calls())
        ops << QString::fromStdString(call.op);
    return ops;
}

Answer HbaList(const std::string& model, const std::string& description)
{
    return {KAVO_OK, ListBuilder(2).text(0x204, model).text(0x205, description).bytes()};
}

Answer PortList(std::uint32_t state, std::uint32_t maxFrameSize)
{
    return {KAVO_OK, ListBuilder(2).u32(0x306, state).u32(0x30C, maxFrameSize).bytes()};
}

Answer StatsList(std::uint64_t txWords)
{
    return {KAVO_OK, ListBuilder(1).u64(0x408, txWords).bytes()};
}

}  // namespace

Q_DECLARE_METATYPE(Page)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(fakekavo::Answer)

class TestPagesAdapter : public QObject
{
    Q_OBJECT

private slots:
    void init() { fakekavo::reset(); }

    void fillRules_data();
    void fillRules();
    void groupingLabel_data();
    void groupingLabel();
    void attentionRule_data();
    void attentionRule();
    void timersPerPageAndElement();
    void refreshTick_data();
    void refreshTick();
    void failedHbaReadShowsUnavailableOnTheNextTick();
    void fpinGroup_data();
    void fpinGroup();
};

void TestPagesAdapter::fillRules_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<State>("state");
    QTest::addColumn<Texts>("texts");
    const QString u = kUnavailable;

    const Texts generalValid = {{ids::IDC_GENERAL_MODEL, "KV-8000"},
                                {ids::IDC_GENERAL_DESCRIPTION, "8 Gb FC adapter"},
                                {ids::IDC_GENERAL_NODE_WWN, "20.00.00.00.C9.2A.3B.4C"},
                                {ids::IDC_GENERAL_FIRMWARE_VERSION, "2.10a3"},
                                {ids::IDC_GENERAL_DRIVER_NAME, "kavofc"},
                                {ids::IDC_GENERAL_LINK_STATUS, "Operational"},
                                {ids::IDC_GENERAL_OTHER_STATUS, ""}};
    const Texts generalUnavailable = {
        {ids::IDC_GENERAL_MODEL, u},          {ids::IDC_GENERAL_DESCRIPTION, u},      {ids::IDC_GENERAL_NODE_WWN, u},
        {ids::IDC_GENERAL_DRIVER_VERSION, u}, {ids::IDC_GENERAL_FIRMWARE_VERSION, u}, {ids::IDC_GENERAL_DRIVER_NAME, u},
        {ids::IDC_GENERAL_LINK_STATUS, u}};
    QTest::newRow("general valid") << Page::General << State::Valid << generalValid;
    QTest::newRow("general, statistics invalid") << Page::General << State::StatsInvalid << generalValid;
    QTest::newRow("general, HBA invalid") << Page::General << State::HbaInvalid << generalUnavailable;
    QTest::newRow("general, downloading") << Page::General << State::Downloading << generalUnavailable;

    const Texts detailsValid = {{ids::IDC_DETAILS_NODE_WWN, "20.00.00.00.C9.2A.3B.4C"},
                                {ids::IDC_DETAILS_SERIAL_NUMBER, "SN1234"},
                                {ids::IDC_DETAILS_PORTS, "2"},
                                {ids::IDC_DETAILS_DEVICE_ID, "001A"},
                                {ids::IDC_DETAILS_IEEE_ADDRESS, "00-11-22-33-44-55"},
                                {ids::IDC_DETAILS_BOOT_BIOS, "DISABLED"},
                                {ids::IDC_DETAILS_OPTION_ROM_VERSION, ""}};
    const Texts detailsUnavailable = {{ids::IDC_DETAILS_NODE_WWN, u},
                                      {ids::IDC_DETAILS_NODE_SYMBOLIC_NAME, u},
                                      {ids::IDC_DETAILS_DESCRIPTION, u},
                                      {ids::IDC_DETAILS_DRIVER_NAME, u},
                                      {ids::IDC_DETAILS_DRIVER_VERSION, u},
                                      {ids::IDC_DETAILS_HARDWARE_VERSION, u},
                                      {ids::IDC_DETAILS_OPTION_ROM_VERSION, u},
                                      {ids::IDC_DETAILS_SERIAL_NUMBER, u},
                                      {ids::IDC_DETAILS_PORTS, u},
                                      {ids::IDC_DETAILS_DEVICE_ID, u},
                                      {ids::IDC_DETAILS_IEEE_ADDRESS, u},
                                      {ids::IDC_DETAILS_BOOT_BIOS, u}};
    QTest::newRow("details valid") << Page::Details << State::Valid << detailsValid;
    QTest::newRow("details, HBA invalid") << Page::Details << State::HbaInvalid << detailsUnavailable;
    QTest::newRow("details, downloading") << Page::Details << State::Downloading << detailsUnavailable;

    const Texts portValid = {{ids::IDC_PORT_PORT_WWN, "10.00.00.00.C9.2A.3B.4C"},
                             {ids::IDC_PORT_FC_ID, "10A00"},
                             {ids::IDC_PORT_STATE, "Operational"},
                             {ids::IDC_PORT_FC4_TYPES, "00 00 01 00 00 00 00 00 \r\n00 00 00 00 00 00 00 00 \r\n"
                                                       "00 00 00 00 00 00 00 00 \r\n00 00 00 00 00 00 00 00 "},
                             {ids::IDC_PORT_MAX_FRAME_SIZE, "2048"},
                             {ids::IDC_PORT_DISCOVERED_PORTS, "7"},
                             {ids::IDC_PORT_GROUP_NAME_LABEL, "Host Name:"},
                             {ids::IDC_PORT_GROUP_NAME, "alpha"}};
    const Texts portUnavailable = {{ids::IDC_PORT_NODE_WWN, u},
                                   {ids::IDC_PORT_PORT_WWN, u},
                                   {ids::IDC_PORT_SYMBOLIC_NAME, u},
                                   {ids::IDC_PORT_FC_ID, u},
                                   {ids::IDC_PORT_TYPE, u},
                                   {ids::IDC_PORT_STATE, u},
                                   {ids::IDC_PORT_SUPPORTED_COS, u},
                                   {ids::IDC_PORT_FC4_TYPES, u},
                                   {ids::IDC_PORT_SUPPORTED_SPEED, u},
                                   {ids::IDC_PORT_SPEED, u},
                                   {ids::IDC_PORT_MAX_FRAME_SIZE, "0"},
                                   {ids::IDC_PORT_OS_DEVICE_NAME, u},
                                   {ids::IDC_PORT_DISCOVERED_PORTS, "0"},
                                   {ids::IDC_PORT_GROUP_NAME_LABEL, u},
                                   {ids::IDC_PORT_GROUP_NAME, u}};
    QTest::newRow("port attributes valid") << Page::PortAttributes << State::Valid << portValid;
    // The page follows the HBA set: a failed port read leaves the previous port values shown.
    QTest::newRow("port attributes, port set invalid") << Page::PortAttributes << State::PortInvalid << portValid;
    QTest::newRow("port attributes, HBA invalid") << Page::PortAttributes << State::HbaInvalid << portUnavailable;
    QTest::newRow("port attributes, downloading") << Page::PortAttributes << State::Downloading << portUnavailable;

    const Texts statsValid = {{ids::IDC_STATS_SECONDS_SINCE_RESET, "12345"},
                              {ids::IDC_STATS_TX_WORDS, "5000000000"},
                              {ids::IDC_STATS_TX_FRAMES, ""},
                              {ids::IDC_STATS_RX_FRAMES, "0"}};
    const Texts statsUnavailable = {{ids::IDC_STATS_SECONDS_SINCE_RESET, u},
                                    {ids::IDC_STATS_TX_WORDS, u},
                                    {ids::IDC_STATS_TX_FRAMES, u},
                                    {ids::IDC_STATS_RX_FRAMES, u},
                                    {ids::IDC_STATS_INVALID_CRCS, u}};
    QTest::newRow("statistics valid") << Page::PortStatistics << State::Valid << statsValid;
    QTest::newRow("statistics, HBA invalid") << Page::PortStatistics << State::HbaInvalid << statsValid;
    QTest::newRow("statistics invalid") << Page::PortStatistics << State::StatsInvalid << statsUnavailable;
    QTest::newRow("statistics, downloading") << Page::PortStatistics << State::Downloading << statsUnavailable;
}

void TestPagesAdapter::fillRules()
{
    QFETCH(Page, page);
    QFETCH(State, state);
    QFETCH(Texts, texts);
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    ApplyState(adapter, state);
    const std::unique_ptr<CTabPage> tabPage = MakePage(page, &adapter);
    QVERIFY(tabPage->EnsureCreated());
    CompareTexts(*tabPage, texts);
    QVERIFY(fakekavo::calls().empty());  // building a page reads nothing
}

void TestPagesAdapter::groupingLabel_data()
{
    QTest::addColumn<bool>("groupByHost");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("found under a host") << true << "Fabric Name:" << "10.00.00.05.1E.01.02.03";
    QTest::newRow("found under a fabric") << false << "Host Name:" << "alpha";
}

// The label follows the grouping recorded in the adapter, also when it changes under a live page.
void TestPagesAdapter::groupingLabel()
{
    QFETCH(bool, groupByHost);
    QFETCH(QString, label);
    QFETCH(QString, text);
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    adapter.m_bGroupByHost = !groupByHost;
    CPortAttributesPage page(nullptr, &adapter);
    QVERIFY(page.EnsureCreated());
    adapter.m_bGroupByHost = groupByHost;
    page.FillFields();
    CompareTexts(page, {{ids::IDC_PORT_GROUP_NAME_LABEL, label}, {ids::IDC_PORT_GROUP_NAME, text}});
}

void TestPagesAdapter::attentionRule_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<quint32>("portState");
    QTest::addColumn<int>("attentionBefore");
    QTest::addColumn<int>("attentionAfter");
    QTest::addColumn<bool>("redrawn");
    QTest::newRow("operational") << State::Valid << 2u << 1 << 0 << true;
    QTest::newRow("link down") << State::Valid << 6u << 0 << 1 << true;
    QTest::newRow("unknown state") << State::Valid << 99u << 0 << 1 << true;
    QTest::newRow("HBA invalid: untouched") << State::HbaInvalid << 6u << 0 << 0 << false;
    QTest::newRow("downloading: untouched") << State::Downloading << 2u << 1 << 1 << false;
}

void TestPagesAdapter::attentionRule()
{
    QFETCH(State, state);
    QFETCH(quint32, portState);
    QFETCH(int, attentionBefore);
    QFETCH(int, attentionAfter);
    QFETCH(bool, redrawn);
    RedrawCountingTree tree;
    tree.ResetTree(QStringLiteral("Discovered Elements"));
    const HTREEITEM item = tree.InsertAdapter(tree.InsertHost(QStringLiteral("alpha"), false, 0), QStringLiteral("a"), 0);
    CAdapterElement& adapter = *static_cast<CAdapterElement*>(tree.ItemElement(item));
    FillValid(adapter);
    ApplyState(adapter, state);
    adapter.m_nPortState = portState;
    adapter.SetAttention(attentionBefore);
    tree.m_nRedraws = 0;

    const CGeneralPage page(nullptr, &adapter);  // the constructor's fill already applies the rule
    QCOMPARE(adapter.Attention(), attentionAfter);
    QCOMPARE(tree.m_nRedraws > 0, redrawn);
    // The item's image goes with the flag.
    QCOMPARE(tree.ItemImageId(item), attentionAfter > 0 ? 206 : 205);
}

void TestPagesAdapter::timersPerPageAndElement()
{
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    std::vector<std::uint32_t> ids;
    const std::pair<Page, std::uint32_t> pages[] = {
        {Page::General, 1}, {Page::Details, 2}, {Page::PortAttributes, 3}, {Page::PortStatistics, 4}};
    for (const auto& [kind, constant] : pages) {
        const std::unique_ptr<CTabPage> page = MakePage(kind, &adapter);
        QVERIFY(page->Timers().RunningIds().empty());  // the timer starts with the window
        QVERIFY(page->EnsureCreated());
        const std::uint32_t id = TimerIdOf(kind, *page);
        QCOMPARE(id, PageTimerId(&adapter, constant));
        QCOMPARE(page->Timers().RunningIds(), std::vector<std::uint32_t>{id});
        QCOMPARE(page->Timers().Period(id), std::optional<int>(5000));
        ids.push_back(id);

        const std::unique_ptr<CTabPage> rebuilt = MakePage(kind, &adapter);
        QVERIFY(rebuilt->EnsureCreated());
        QCOMPARE(TimerIdOf(kind, *rebuilt), id);
    }
    std::ranges::sort(ids);
    QVERIFY(std::ranges::adjacent_find(ids) == ids.end());
}

void TestPagesAdapter::refreshTick_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<Ops>("ops");
    QTest::addColumn<Texts>("texts");
    const QString u = kUnavailable;
    QTest::newRow("general") << Page::General << false << Ops{"GetHBAAttributes", "GetPortAttributes"}
                             << Texts{{ids::IDC_GENERAL_MODEL, "KV-9000"},
                                      {ids::IDC_GENERAL_DESCRIPTION, "16 Gb"},
                                      {ids::IDC_GENERAL_LINK_STATUS, "Link down"}};
    QTest::newRow("details") << Page::Details << false << Ops{"GetHBAAttributes"}
                             << Texts{{ids::IDC_DETAILS_DESCRIPTION, "16 Gb"},
                                      {ids::IDC_DETAILS_SERIAL_NUMBER, "SN1234"}};
    QTest::newRow("port attributes") << Page::PortAttributes << false << Ops{"GetPortAttributes"}
                                     << Texts{{ids::IDC_PORT_STATE, "Link down"},
                                              {ids::IDC_PORT_MAX_FRAME_SIZE, "1024"}};
    QTest::newRow("port statistics") << Page::PortStatistics << false << Ops{"GetPortStatistics", "GetFpinStatistics"}
                                     << Texts{{ids::IDC_STATS_TX_WORDS, "6000000000"},
                                              {ids::IDC_STATS_SECONDS_SINCE_RESET, "12345"}};
    QTest::newRow("general, downloading")
        << Page::General << true << Ops{} << Texts{{ids::IDC_GENERAL_MODEL, u}, {ids::IDC_GENERAL_LINK_STATUS, u}};
    QTest::newRow("details, downloading") << Page::Details << true << Ops{} << Texts{{ids::IDC_DETAILS_DESCRIPTION, u}};
    QTest::newRow("port attributes, downloading")
        << Page::PortAttributes << true << Ops{} << Texts{{ids::IDC_PORT_STATE, u}};
    QTest::newRow("port statistics, downloading")
        << Page::PortStatistics << true << Ops{} << Texts{{ids::IDC_STATS_TX_WORDS, u}};
}

void TestPagesAdapter::refreshTick()
{
    QFETCH(Page, page);
    QFETCH(bool, downloading);
    QFETCH(Ops, ops);
    QFETCH(Texts, texts);
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    const std::unique_ptr<CTabPage> tabPage = MakePage(page, &adapter);
    QVERIFY(tabPage->EnsureCreated());
    fakekavo::queue("GetHBAAttributes", HbaList("KV-9000", "16 Gb"));
    fakekavo::queue("GetPortAttributes", PortList(6, 1024));
    fakekavo::queue("GetPortStatistics", StatsList(6'000'000'000ull));
    adapter.m_bDownloading = downloading;

    QVERIFY(tabPage->Timers().Fire(TimerIdOf(page, *tabPage)));
    QCOMPARE(CalledOps(), ops);
    for (const fakekavo::Call& call : fakekavo::calls())
        QVERIFY(std::equal(std::begin(call.first.wwn), std::end(call.first.wwn), adapter.m_wwnPort.wwn));
    CompareTexts(*tabPage, texts);
}

void TestPagesAdapter::failedHbaReadShowsUnavailableOnTheNextTick()
{
    platform::ManualClock clock;
    platform::ScopedClockSource useClock(clock);
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    CDetailsPage page(nullptr, &adapter);
    QVERIFY(page.EnsureCreated());
    QCOMPARE(BoxText(page, ids::IDC_DETAILS_SERIAL_NUMBER), QStringLiteral("SN1234"));
    // No answers queued: both tries of the read fail.
    QVERIFY(page.Timers().Fire(page.TimerId()));
    QCOMPARE(fakekavo::callCount("GetHBAAttributes"), 2);
    QCOMPARE(BoxText(page, ids::IDC_DETAILS_SERIAL_NUMBER), kUnavailable);

    fakekavo::queue("GetHBAAttributes", HbaList("KV-9000", "16 Gb"));
    QVERIFY(page.Timers().Fire(page.TimerId()));
    QCOMPARE(BoxText(page, ids::IDC_DETAILS_SERIAL_NUMBER), QStringLiteral("SN1234"));  // kept from before, valid again
}

// The notification counters under the port statistics: read on the page's tick, a counter the
// port does not keep (or whose source held no number) blank, one kept at 0 reading 0, all 64 bits
// in full; "Unavailable" until they are read, or when the read fails.
void TestPagesAdapter::fpinGroup_data()
{
    QTest::addColumn<fakekavo::Answer>("answer");
    QTest::addColumn<Texts>("texts");
    const QString u = kUnavailable;
    const int cn = ids::IDC_STATS_FPIN_FIRST, cnStall = cn + 3, li = cn + 6, dn = cn + 15, alarm = cn + 21;
    QTest::newRow("counts") << fakekavo::Answer{KAVO_OK, ListBuilder(3).u64(KAVO_FPIN_CN, 5).u64(KAVO_FPIN_LI, 0)
                                                           .u64(KAVO_CN_SIGNAL_ALARM, ~std::uint64_t{0}).bytes()}
                            << Texts{{cn, "5"}, {li, "0"}, {alarm, "18446744073709551615"}, {cnStall, ""}, {dn, ""}};
    QTest::newRow("none kept") << fakekavo::Answer{KAVO_OK, ListBuilder(0).bytes()} << Texts{{cn, ""}, {alarm, ""}};
    QTest::newRow("a source without a number")
        << fakekavo::Answer{KAVO_OK, ListBuilder(2).entry(KAVO_FPIN_CN, {}).u64(KAVO_FPIN_LI, 9).bytes()}
        << Texts{{cn, ""}, {li, "9"}};
    QTest::newRow("read fails") << fakekavo::Answer{KAVO_ERR_LINK_UNAVAILABLE, {}} << Texts{{cn, u}, {alarm, u}};
}

void TestPagesAdapter::fpinGroup()
{
    QFETCH(fakekavo::Answer, answer);
    QFETCH(Texts, texts);
    CAdapterElement adapter(nullptr);
    FillValid(adapter);
    const std::unique_ptr<CTabPage> tabPage = MakePage(Page::PortStatistics, &adapter);
    QVERIFY(tabPage->EnsureCreated());
    CompareTexts(*tabPage, {{ids::IDC_STATS_FPIN_FIRST, kUnavailable}});  // not read yet
    fakekavo::queue("GetPortStatistics", StatsList(7));
    fakekavo::queue("GetFpinStatistics", answer);
    QVERIFY(tabPage->Timers().Fire(TimerIdOf(Page::PortStatistics, *tabPage)));
    CompareTexts(*tabPage, texts);
    CompareTexts(*tabPage, {{ids::IDC_STATS_TX_WORDS, "7"}});  // the port statistics as before
}

QTEST_MAIN(TestPagesAdapter)
#include "tst_pagesadapter.moc"
