// The main window against the real library serving a test SAN: the first pass, the page sets, the
// commands and their rules, re-selection after a pass, a running firmware download, closing.
// The window is not shown: its discovery threads are what this test checks.
#include "app/framesettings.h"
#include "app/mainframe.h"
#include "firmware/firmwaredownloadthread.h"
#include "firmware/firmwarepage.h"
#include "pages/generalpage.h"
#include "mainframetestutil.h"
#include "model/valueformatter.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"
#include "sanfixture.h"
#include "testutil.h"
#include "unusablesettings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace san;

namespace {

constexpr int kPassTimeoutMs = 60000;
const QString kFabricA = QStringLiteral("10:00:00:05:1e:aa:00:01");
const QString kLocal = QStringLiteral("alpha");

QString AdapterText(const QString& portWwn)
{
    return QStringLiteral("KV-2160 - ") + portWwn.toUpper().replace(QLatin1Char(':'), QLatin1Char('.'));
}

QJsonObject Fault(const QString& op, QJsonObject fields)
{
    fields.insert(QStringLiteral("op"), op);
    return fields;
}

// Two local adapters and two remote hosts on one fabric, plus whatever the test adds.
QJsonObject ThreeHosts(const QJsonArray& faults = {})
{
    return Topology(kLocal,
                    {Host(kLocal, {Adapter(Wwn(0x10, 1), kFabricA), Adapter(Wwn(0x10, 2), kFabricA)}),
                     Host(QStringLiteral("bravo"), {Adapter(Wwn(0x10, 3), kFabricA)}),
                     Host(QStringLiteral("charlie"), {Adapter(Wwn(0x10, 4), kFabricA)})},
                    {{QStringLiteral("faults"), faults}});
}

// Hosts of five adapters each on one fabric, the local one first: a SAN that takes a while to
// read.
QJsonObject ManyHosts(int hosts)
{
    QJsonArray all;
    for (int h = 0; h < hosts; ++h) {
        QJsonArray adapters;
        for (int a = 0; a < 5; ++a)
            adapters.append(Adapter(Wwn(0x10, h * 5 + a), kFabricA));
        all.append(Host(h == 0 ? kLocal : QStringLiteral("host%1").arg(h, 5, 10, QLatin1Char('0')), adapters));
    }
    return Topology(kLocal, all);
}

// A created window whose library is up; the first pass has been asked for.
class Frame
{
public:
    Frame()
    {
        frame.SetUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        created = frame.Create();
        frame.LibraryStarted();
    }

    // The master notes that it is idle just after the window has taken the end of its pass.
    bool WaitForPasses(int count) const
    {
        return QTest::qWaitFor([&] { return frame.PassesEnded() >= count && !frame.IsDiscovering(); },
                               kPassTimeoutMs);
    }
    CHBATreeCtrl& Tree() const { return *frame.m_pTreeCtrl; }
    HTREEITEM Item(const QString& text) const { return FindItem(Tree(), text); }
    void Select(const QString& text) const { Tree().SelectItem(Item(text)); }
    QString Selected() const { return Tree().ItemText(Tree().CaretItem()); }
    QStringList Tabs() const { return TabTexts(*frame.m_pTabbedWnd); }

    CMainFrame frame;
    QList<QUrl> opened;
    bool created = false;
};

const QStringList kAdapterTabs{"General", "Details", "Port Attributes", "Port Statistics", "Firmware"};

}  // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT

private slots:
    // Pauses inside discovery pass instantly; the library and the window's timers keep real time.
    void initTestCase() { platform::setClockSource(&m_clock); }
    void cleanupTestCase() { platform::setClockSource(nullptr); }
    void init() { m_settings = std::make_unique<ScopedSettings>(); }

    void firstPassWaitsForTheLibraryAndFindsTheWholeSan();
    void libraryStartsBesideTheWindowThenTheFirstPassRuns();
    void closeDuringTheLibraryStartDoesNotWaitForIt_data();
    void closeDuringTheLibraryStartDoesNotWaitForIt();
    void pageSetsByKind();
    void lastTabPerKind();
    void userSelectedOnlyForElementsBelowTheRoot();
    void commandRulesDuringAPass();
    void sortCommandsCarryExclusiveChecksAndAlwaysRediscover();
    void localOnlyTogglesAndRediscovers();
    void rediscoverAdaptersClearsTheSelectionThenPasses();
    void reselectionAfterAPass_data();
    void reselectionAfterAPass();
    void resetAdapter_data();
    void resetAdapter();
    void helpContents_data();
    void helpContents();
    void runningDownloadRefusesWhatWouldEndIt();
    void closingDuringAPassEndsPromptly();
    void closeHidesTheWindowBeforeItsTeardown();
    void closeOnRequestWaitsForAnOpenDialog();
    void unusableSettingsAreSilent();
    void creationFailsWhenDiscoveryCannotStart_data();
    void creationFailsWhenDiscoveryCannotStart();
    void treeClearedUnderASelectionLeavesNoReleasedElementInUse();
    void theSansLocalHostComesFirstAsLocal();
    void emptyTreeSaysWhyInTheStatusBar();
    void refusedTopologyIsSaidInTheStatusBar();
    void passThatDoesNotEndIsSaidInTheStatusBar();

private:
    platform::ManualClock m_clock;
    std::unique_ptr<ScopedSettings> m_settings;
};

void TestMainFrame::firstPassWaitsForTheLibraryAndFindsTheWholeSan()
{
    SanFixture san(ThreeHosts());
    Kavo_ExitLib();  // as at start-up: the window and its threads come before the library
    CMainFrame frame;
    QVERIFY(frame.Create());
    QTest::qWait(300);
    QCOMPARE(frame.PassesEnded(), 0);
    QVERIFY(!frame.m_pTreeCtrl->RootItem());  // no pass has run against the closed library

    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    frame.LibraryStarted();
    // Nobody takes a simulated SAN for their own.
    QCOMPARE(frame.windowTitle(), QStringLiteral("topology.json (simulated) - Velmora Utility"));
    QVERIFY(QTest::qWaitFor([&] { return frame.PassesEnded() == 1; }, kPassTimeoutMs));
    const CHBATreeCtrl& tree = *frame.m_pTreeCtrl;
    QCOMPARE(ChildTexts(tree, tree.RootItem()), (QStringList{kLocal, "bravo", "charlie"}));
    QCOMPARE(ChildTexts(tree, FindItem(tree, kLocal)),
             (QStringList{AdapterText(Wwn(0x10, 1)), AdapterText(Wwn(0x10, 2))}));
    // The root is selected after the pass and shows the pass's counts.
    QCOMPARE(tree.CaretItem(), tree.RootItem());
    QCOMPARE(TabTexts(*frame.m_pTabbedWnd), QStringList{"Discovered Elements"});
}

void TestMainFrame::libraryStartsBesideTheWindowThenTheFirstPassRuns()
{
    SanFixture san(ManyHosts(40));
    Kavo_ExitLib();
    CMainFrame frame;
    QVERIFY(frame.Create());
    frame.StartLibrary();
    // The window answers while the library reads the SAN; nothing is served yet.
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
    QVERIFY(CLibraryStart::AnyRunning());
    QCOMPARE(frame.PassesEnded(), 0);
    // The first pass is as good as begun: what would ask for another waits, as during a pass.
    const unsigned passCommands[] = {ids::ID_VIEW_SORT_BY_HOST, ids::ID_VIEW_SORT_BY_FABRIC, ids::ID_VIEW_LOCAL_ONLY,
                                     ids::ID_VIEW_REDISCOVER};
    frame.UpdateCommandUI();
    for (const unsigned id : passCommands)
        QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));

    QVERIFY(QTest::qWaitFor([&] { return frame.PassesEnded() == 1 && !frame.IsDiscovering(); }, kPassTimeoutMs));
    frame.UpdateCommandUI();
    for (const unsigned id : passCommands)
        QVERIFY2(frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(frame.windowTitle(), QStringLiteral("topology.json (simulated) - Velmora Utility"));
    const CHBATreeCtrl& tree = *frame.m_pTreeCtrl;
    const QStringList hosts = ChildTexts(tree, tree.RootItem());
    QCOMPARE(hosts.size(), 40);
    QCOMPARE(hosts.front(), kLocal);
    QCOMPARE(ChildTexts(tree, FindItem(tree, QStringLiteral("host00039"))).size(), 5);
    QCOMPARE(tree.CaretItem(), tree.RootItem());
    QVERIFY(!CLibraryStart::AnyRunning());
}

void TestMainFrame::closeDuringTheLibraryStartDoesNotWaitForIt_data()
{
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("closeAfterMs");
    QTest::addColumn<bool>("whileReading");
    // A SAN that takes the library about a second to read, closed once the read is under way.
    QTest::newRow("while the library reads") << 20000 << 100 << true;
    // Closed at once, the start may not have begun: then it never does.
    QTest::newRow("at once") << 4000 << 0 << false;
}

void TestMainFrame::closeDuringTheLibraryStartDoesNotWaitForIt()
{
    QFETCH(int, hosts);
    QFETCH(int, closeAfterMs);
    QFETCH(bool, whileReading);
    SanFixture san(ManyHosts(hosts));
    Kavo_ExitLib();
    {
        CMainFrame frame;
        QVERIFY(frame.Create());
        frame.StartLibrary();
        QTest::qWait(closeAfterMs);
        QVERIFY(frame.close());
        // Closed while the library still reads: the close did not wait for it, and the window's
        // work is done all the same.
        if (whileReading)
            QVERIFY(CLibraryStart::AnyRunning());
        QVERIFY(!frame.m_pTreeCtrl && !frame.m_pTabbedWnd);
        QVERIFY(framesettings::ReadWindowPlacement());
        QCOMPARE(platform::OpenSettingsKey()->value("TreePaneWidth").toByteArray().size(), 4);
    }
    // The window is gone; the read ends on its own, and its SAN is not served.
    QVERIFY(QTest::qWaitFor([] { return !CLibraryStart::AnyRunning(); }, kPassTimeoutMs));
    QTest::qWait(50);  // its late handler would run now, on a window that is gone
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
}

void TestMainFrame::pageSetsByKind()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(kLocal);
    QCOMPARE(f.Tabs(), QStringList{"Host Attributes"});
    f.Select(AdapterText(Wwn(0x10, 3)));
    QCOMPARE(f.Tabs(), kAdapterTabs);
    auto* adapter = static_cast<CAdapterElement*>(f.frame.m_pCurrentElement);
    QCOMPARE(adapter->m_nKind, int(kindAdapter));
    QVERIFY(!adapter->m_pGeneralPage.isNull() && !adapter->m_pDetailsPage.isNull() &&
            !adapter->m_pPortAttributesPage.isNull() && !adapter->m_pPortStatisticsPage.isNull() &&
            !adapter->m_pFirmwarePage.isNull());
    QCOMPARE(static_cast<QWidget*>(adapter->m_pGeneralPage), static_cast<QWidget*>(f.frame.m_pTabbedWnd->Page(0)));
    QCOMPARE(static_cast<QWidget*>(adapter->m_pFirmwarePage), static_cast<QWidget*>(f.frame.m_pTabbedWnd->Page(4)));
    // Leaving the adapter drops its links to the pages that go.
    f.Select(kLocal);
    QVERIFY(!adapter->m_pGeneralPage && !adapter->m_pFirmwarePage);

    QVERIFY(Trigger(f.frame, ids::ID_VIEW_SORT_BY_FABRIC));
    QVERIFY(f.WaitForPasses(2));
    const QString fabricText = kFabricA.toUpper().replace(':', '.');
    f.Select(fabricText);
    QCOMPARE(f.Tabs(), QStringList{"Fabric Attributes"});
    f.Tree().SelectItem(f.Tree().RootItem());
    QCOMPARE(f.Tabs(), QStringList{"Discovered Elements"});
}

void TestMainFrame::lastTabPerKind()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    CTabbedWnd& pages = *f.frame.m_pTabbedWnd;
    f.Select(AdapterText(Wwn(0x10, 1)));
    QCOMPARE(pages.CurrentIndex(), 0);  // the first selection of a kind shows its first tab
    pages.SelectPage(3);
    f.Select(AdapterText(Wwn(0x10, 3)));
    QCOMPARE(pages.CurrentIndex(), 3);
    QVERIFY(pages.Page(3)->isVisibleTo(&pages));
    f.Select(QStringLiteral("bravo"));
    QCOMPARE(pages.CurrentIndex(), 0);
    pages.SelectPage(1);  // outside the host's page set: nothing changes
    f.Select(AdapterText(Wwn(0x10, 2)));
    QCOMPARE(pages.CurrentIndex(), 3);
    QCOMPARE(pages.Page(pages.CurrentIndex())->windowTitle(), QStringLiteral("Port Statistics"));
}

void TestMainFrame::userSelectedOnlyForElementsBelowTheRoot()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    CDiscoveryContext& discovery = f.frame.Discovery();
    discovery.m_bDiscovering = true;  // as while the master runs a pass
    discovery.m_bUserSelected = false;
    f.Tree().SelectItem(nullptr);
    f.Tree().SelectItem(f.Tree().RootItem());
    QVERIFY(!discovery.m_bUserSelected);
    f.Select(kLocal);
    QVERIFY(discovery.m_bUserSelected);
    f.Tree().SelectItem(f.Tree().RootItem());
    QVERIFY(discovery.m_bUserSelected);  // kept once set

    discovery.m_bDiscovering = false;
    discovery.m_bUserSelected = false;
    f.Select(QStringLiteral("charlie"));
    QVERIFY(!discovery.m_bUserSelected);  // not while no pass runs
}

void TestMainFrame::commandRulesDuringAPass()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 1)));
    const unsigned passCommands[] = {ids::ID_VIEW_SORT_BY_HOST, ids::ID_VIEW_SORT_BY_FABRIC, ids::ID_VIEW_LOCAL_ONLY,
                                     ids::ID_VIEW_REDISCOVER};
    f.frame.UpdateCommandUI();
    for (const unsigned id : passCommands)
        QVERIFY(f.frame.Action(id)->isEnabled());

    f.frame.Discovery().m_bDiscovering = true;
    f.frame.UpdateCommandUI();
    for (const unsigned id : passCommands)
        QVERIFY2(!f.frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(f.frame.Action(ids::ID_ADAPTER_RESET)->isEnabled());  // reset stays available
    QVERIFY(f.frame.Action(ids::ID_HELP_CONTENTS)->isEnabled());
    QVERIFY(f.frame.Action(ids::ID_APP_EXIT)->isEnabled());
    f.Select(kLocal);
    QVERIFY(!f.frame.Action(ids::ID_ADAPTER_RESET)->isEnabled());
    f.Tree().SelectItem(f.Tree().RootItem());
    QVERIFY(!f.frame.Action(ids::ID_ADAPTER_RESET)->isEnabled());
    f.frame.Discovery().m_bDiscovering = false;
    // The window follows the pass flag by itself, without being told.
    QVERIFY(QTest::qWaitFor([&] { return f.frame.Action(ids::ID_VIEW_REDISCOVER)->isEnabled(); }, 2000));
}

void TestMainFrame::sortCommandsCarryExclusiveChecksAndAlwaysRediscover()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QAction* byHost = f.frame.Action(ids::ID_VIEW_SORT_BY_HOST);
    QAction* byFabric = f.frame.Action(ids::ID_VIEW_SORT_BY_FABRIC);
    QVERIFY(byHost->isChecked() && !byFabric->isChecked());

    QVERIFY(Trigger(f.frame, ids::ID_VIEW_SORT_BY_FABRIC));
    QVERIFY(f.WaitForPasses(2));
    QVERIFY(!byHost->isChecked() && byFabric->isChecked());
    QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()), QStringList{kFabricA.toUpper().replace(':', '.')});

    QVERIFY(Trigger(f.frame, ids::ID_VIEW_SORT_BY_FABRIC));  // already checked: a pass all the same
    QVERIFY(f.WaitForPasses(3));
    QVERIFY(!byHost->isChecked() && byFabric->isChecked());

    QVERIFY(Trigger(f.frame, ids::ID_VIEW_SORT_BY_HOST));
    QVERIFY(f.WaitForPasses(4));
    QVERIFY(byHost->isChecked() && !byFabric->isChecked());
    QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()), (QStringList{kLocal, "bravo", "charlie"}));
}

void TestMainFrame::localOnlyTogglesAndRediscovers()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QAction* localOnly = f.frame.Action(ids::ID_VIEW_LOCAL_ONLY);
    QVERIFY(!localOnly->isChecked());
    QVERIFY(Trigger(f.frame, ids::ID_VIEW_LOCAL_ONLY));
    QVERIFY(f.WaitForPasses(2));
    QVERIFY(localOnly->isChecked());
    QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()), QStringList{kLocal});
    QVERIFY(Trigger(f.frame, ids::ID_VIEW_LOCAL_ONLY));
    QVERIFY(f.WaitForPasses(3));
    QVERIFY(!localOnly->isChecked());
    QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()).size(), 3);
}

void TestMainFrame::rediscoverAdaptersClearsTheSelectionThenPasses()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 2)));
    QCOMPARE(f.Tabs().size(), 5);

    Stopwatch watch;
    QVERIFY(Trigger(f.frame, ids::ID_VIEW_REDISCOVER));
    QVERIFY(!f.Tree().CaretItem());
    QVERIFY(f.Tabs().isEmpty());
    QVERIFY(!f.frame.m_pCurrentElement);
    QVERIFY(!f.frame.Action(ids::ID_VIEW_REDISCOVER)->isEnabled());  // during the pause too
    QVERIFY(!f.frame.Action(ids::ID_ADAPTER_RESET)->isEnabled());
    QVERIFY(f.WaitForPasses(2));
    QVERIFY2(watch.elapsedMs() >= 900, qPrintable(QString::number(watch.elapsedMs())));
    QCOMPARE(f.Tree().CaretItem(), f.Tree().RootItem());
    QCOMPARE(f.Tabs(), QStringList{"Discovered Elements"});
}

void TestMainFrame::reselectionAfterAPass_data()
{
    QTest::addColumn<bool>("userSelected");
    QTest::addColumn<QString>("expectedSelection");
    QTest::addColumn<QStringList>("expectedTabs");
    QTest::newRow("the user's adapter") << true << AdapterText(Wwn(0x10, 3)) << kAdapterTabs;
    QTest::newRow("nothing but the root") << false << QStringLiteral("Discovered Elements")
                                          << QStringList{"Discovered Elements"};
}

void TestMainFrame::reselectionAfterAPass()
{
    QFETCH(bool, userSelected);
    QFETCH(QString, expectedSelection);
    QFETCH(QStringList, expectedTabs);
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 3)));
    auto* adapter = static_cast<CAdapterElement*>(f.frame.m_pCurrentElement);
    adapter->m_bHbaValid = false;  // as if the pass had not filled it yet when it was selected
    f.frame.Discovery().m_bUserSelected = userSelected;

    // The message nothing else sends arms the same re-selection as the end of a pass.
    QCoreApplication::postEvent(&f.frame, new QEvent(CMainFrame::kScheduleReselectEvent));
    QVERIFY(f.WaitForPasses(2));
    QCOMPARE(f.Selected(), expectedSelection);
    QCOMPARE(f.Tabs(), expectedTabs);
    if (userSelected)
        QVERIFY(adapter->m_bHbaValid);  // the pages were built from data read again
    QVERIFY(f.frame.Timers().RunningIds().empty());  // once per arming
}

void TestMainFrame::resetAdapter_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("success") << 0;
    QTest::newRow("link unavailable") << int(KAVO_ERR_LINK_UNAVAILABLE);
    QTest::newRow("illegal WWN") << int(KAVO_ERR_ILLEGAL_WWN);
}

void TestMainFrame::resetAdapter()
{
    QFETCH(int, status);
    const QJsonArray faults{Fault(QStringLiteral("ResetHBA"), {{QStringLiteral("status"), status}})};
    SanFixture san(ThreeHosts(status ? faults : QJsonArray{}));
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 1)));
    const QStringList tabsBefore = f.Tabs();
    MessageBoxRecorder boxes;
    QVERIFY(Trigger(f.frame, ids::ID_ADAPTER_RESET));
    QCOMPARE(f.frame.MessagePane()->text(), QStringLiteral("Ready"));
    QCOMPARE(f.Tabs(), tabsBefore);  // nothing is refreshed
    if (status == 0) {
        QVERIFY(boxes.Shown().empty());
        return;
    }
    QCOMPARE(boxes.Shown().size(), std::size_t(1));
    const platform::MessageBoxRequest& box = boxes.Shown().front();
    QCOMPARE(box.text, QStringLiteral("Reset HBA Failed\n") + CValueFormatter().FormatStatus(status));
    QCOMPARE(box.caption, QStringLiteral("Reset Adapter"));
    QCOMPARE(box.icon, QMessageBox::Critical);
}

void TestMainFrame::helpContents_data()
{
    QTest::addColumn<bool>("setDir");
    QTest::addColumn<bool>("withPage");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no VelmoraDir") << false << false << true;
    QTest::newRow("VelmoraDir without help") << true << false << true;
    QTest::newRow("help found") << true << true << true;
    QTest::newRow("help found, desktop cannot open it") << true << true << false;
}

void TestMainFrame::helpContents()
{
    QFETCH(bool, setDir);
    QFETCH(bool, withPage);
    QFETCH(bool, opens);
    SanFixture san(ThreeHosts());
    QTemporaryDir install;
    if (withPage) {
        QVERIFY(QDir(install.path()).mkpath("Help"));
        QFile page(install.filePath("Help/Introduction.htm"));
        QVERIFY(page.open(QIODevice::WriteOnly));
    }
    if (setDir)
        platform::OpenSettingsKey()->setValue("VelmoraDir", install.path() + "/");
    Frame f;
    QList<QUrl> opened;
    f.frame.SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    MessageBoxRecorder boxes;
    QVERIFY(Trigger(f.frame, ids::ID_HELP_CONTENTS));
    if (withPage) {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(install.filePath("Help/Introduction.htm"))
                                                              .absoluteFilePath())});
    }
    if (withPage && opens) {
        QVERIFY(boxes.Shown().empty());
        return;
    }
    QCOMPARE(boxes.Shown().size(), std::size_t(1));
    if (withPage) {
        // There but not shown: the message says so and where the help is.
        const QString text = boxes.Shown().front().text;
        QVERIFY2(text.startsWith("The help could not be opened"), qPrintable(text));
        QVERIFY2(text.contains("xdg-utils"), qPrintable(text));
        QVERIFY2(text.endsWith("\n" + QFileInfo(install.filePath("Help/Introduction.htm")).absoluteFilePath()),
                 qPrintable(text));
    } else {
        QCOMPARE(boxes.Shown().front().text, QStringLiteral("Help files cannot be located."));
    }
    QCOMPARE(boxes.Shown().front().caption, QStringLiteral("Velmora Help"));
    QCOMPARE(boxes.Shown().front().icon, QMessageBox::Critical);
}

void TestMainFrame::runningDownloadRefusesWhatWouldEndIt()
{
    // The download hangs in the library until the library is closed.
    SanFixture san(ThreeHosts({Fault(QStringLiteral("DownloadFirmware"), {{QStringLiteral("hang"), true}})}));
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 3)));
    auto* downloading = static_cast<CAdapterElement*>(f.frame.m_pCurrentElement);
    downloading->m_pDownloadThread =
        std::make_unique<CFirmwareDownloadThread>(downloading, downloading->m_wwnPort, QStringLiteral("/tmp/x.all"));
    QVERIFY(downloading->m_pDownloadThread->Start());
    downloading->m_pDownloadThread->Resume();
    QTest::qWait(100);
    QVERIFY(!downloading->m_pDownloadThread->HasFinished());

    MessageBoxRecorder boxes;
    const QString blocksDiscovery = StringTable::Load(ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY);
    for (const unsigned id : {ids::ID_VIEW_SORT_BY_FABRIC, ids::ID_VIEW_SORT_BY_HOST, ids::ID_VIEW_LOCAL_ONLY,
                              ids::ID_VIEW_REDISCOVER}) {
        QVERIFY(Trigger(f.frame, id));
        QCOMPARE(boxes.Shown().back().text, blocksDiscovery);
    }
    QVERIFY(f.frame.Discovery().m_bSortByHost && !f.frame.Discovery().m_bLocalOnly);
    QCOMPARE(f.Selected(), AdapterText(Wwn(0x10, 3)));  // Rediscover Adapters left the selection alone

    // Another adapter may be reset; the downloading one not.
    const std::size_t before = boxes.Shown().size();
    f.Select(AdapterText(Wwn(0x10, 1)));
    QVERIFY(Trigger(f.frame, ids::ID_ADAPTER_RESET));
    QCOMPARE(boxes.Shown().size(), before);
    f.Select(AdapterText(Wwn(0x10, 3)));
    QVERIFY(Trigger(f.frame, ids::ID_ADAPTER_RESET));
    QCOMPARE(boxes.Shown().back().text, StringTable::Load(ids::IDS_DOWNLOAD_BLOCKS_RESET));
    QCOMPARE(boxes.Shown().back().caption, QStringLiteral("Reset Adapter"));

    QVERIFY(!f.frame.close());
    QCOMPARE(boxes.Shown().back().text, StringTable::Load(ids::IDS_DOWNLOAD_BLOCKS_EXIT));
    QVERIFY(f.frame.m_pTreeCtrl);  // still open, the element still there
    QTest::qWait(300);
    QCOMPARE(f.frame.PassesEnded(), 1);  // no pass ran

    Kavo_ExitLib();  // the download ends (cut short)
    QVERIFY(QTest::qWaitFor([&] { return downloading->m_pDownloadThread->HasFinished(); }, 10000));
    QVERIFY(f.frame.close());
    QVERIFY(!f.frame.m_pTreeCtrl);
}

void TestMainFrame::closingDuringAPassEndsPromptly()
{
    SanFixture san(ThreeHosts({Fault(QStringLiteral("GetDiscoveredAdapterInfo"), {{QStringLiteral("hang"), true}})}));
    Frame f;
    QVERIFY(f.created);
    QVERIFY(QTest::qWaitFor([&] { return f.frame.IsDiscovering(); }, 5000));
    QTest::qWait(200);  // the pass is now stuck in the library
    Stopwatch watch;
    QVERIFY(f.frame.close());
    QVERIFY2(watch.elapsedMs() < 5000, qPrintable(QString::number(watch.elapsedMs())));
    QVERIFY(!f.frame.m_pTreeCtrl && !f.frame.m_pTabbedWnd && !f.frame.m_pCurrentElement);
    QVERIFY(framesettings::ReadWindowPlacement());
    QCOMPARE(platform::OpenSettingsKey()->value("TreePaneWidth").toByteArray().size(), 4);
    QTest::qWait(100);  // nothing may touch the window's tree afterwards
}

void TestMainFrame::closeHidesTheWindowBeforeItsTeardown()
{
#if defined(__SANITIZE_THREAD__)
    // It paints a shown window: QtGui hands its painting work to pooled threads inside
    // uninstrumented Qt, which the thread build reports (painting tests are left out there).
    QSKIP("paints a shown window");
#endif
    // Releasing a big tree and the library's SAN takes a while: the user is not to watch it.
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.frame.setGeometry(100, 120, 900, 600);
    f.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
    const QRect shown = f.frame.normalGeometry();
    bool visibleAsTheTreeWent = true;
    QObject::connect(f.frame.m_pTreeCtrl, &QObject::destroyed, &f.frame,
                     [&] { visibleAsTheTreeWent = f.frame.isVisible(); });
    QVERIFY(f.frame.close());
    QVERIFY(!visibleAsTheTreeWent);
    // What is kept is the window as it was shown.
    const auto placement = framesettings::ReadWindowPlacement();
    QVERIFY(placement);
    QCOMPARE(placement->NormalRect(), shown);
}

void TestMainFrame::closeOnRequestWaitsForAnOpenDialog()
{
    // A termination signal while a dialog is open: closing inside the dialog's loop would take the
    // window, its pages and their elements from under the code that opened the dialog.
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QDialog dialog(&f.frame);
    bool dialogRunning = false;
    bool closedInsideTheDialog = false;
    QObject::connect(&f.frame, &CMainFrame::closing, &f.frame, [&] { closedInsideTheDialog = dialogRunning; });
    QTimer::singleShot(0, &f.frame, &CMainFrame::CloseOnRequest);
    dialogRunning = true;
    const int result = dialog.exec();
    dialogRunning = false;
    QCOMPARE(result, int(QDialog::Rejected));  // dismissed, as a user would
    QVERIFY(f.frame.m_pTreeCtrl);
    QVERIFY(QTest::qWaitFor([&] { return !f.frame.m_pTreeCtrl; }, 5000));  // then closed as File, Exit closes
    QVERIFY(!closedInsideTheDialog);
    QVERIFY(framesettings::ReadWindowPlacement());
}

void TestMainFrame::unusableSettingsAreSilent()
{
    UnusableSettings unusable(QDir::tempPath(), QDir::tempPath());
    QVERIFY(UnusableSettings::IsUnusable());
    SanFixture san(ThreeHosts());
    MessageBoxRecorder boxes;
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QVERIFY(!framesettings::ReadWindowPlacement());
    QVERIFY(f.frame.close());  // the placement and pane width it cannot write are skipped
    QVERIFY(boxes.Shown().empty());
}

void TestMainFrame::creationFailsWhenDiscoveryCannotStart_data()
{
    QTest::addColumn<int>("resource");
    QTest::newRow("no thread") << int(platform::faults::Resource::Thread);
    QTest::newRow("no event") << int(platform::faults::Resource::Event);
}

void TestMainFrame::creationFailsWhenDiscoveryCannotStart()
{
    QFETCH(int, resource);
    SanFixture san(ThreeHosts());
    platform::faults::failNext(static_cast<platform::faults::Resource>(resource));
    {
        CMainFrame frame;
        QVERIFY(!frame.Create());
        platform::faults::clearAll();
        frame.LibraryStarted();  // no thread is there to start a pass
        QTest::qWait(300);
        QCOMPARE(frame.PassesEnded(), 0);
    }  // and the half-made window goes without waiting for anything
}

void TestMainFrame::treeClearedUnderASelectionLeavesNoReleasedElementInUse()
{
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    f.Select(AdapterText(Wwn(0x10, 2)));
    f.frame.m_pTabbedWnd->SelectPage(2);
    // What the master does at the start of a pass, while the user's adapter and its pages are up.
    f.Tree().ResetTree(QStringLiteral("Discovered Elements"));
    QCOMPARE(f.frame.m_pCurrentElement, f.Tree().ItemElement(f.Tree().RootItem()));
    QCOMPARE(f.Tabs(), QStringList{"Discovered Elements"});
    f.frame.UpdateCommandUI();
    QVERIFY(!f.frame.Action(ids::ID_ADAPTER_RESET)->isEnabled());
    QCOMPARE(f.frame.m_nLastTab[kindAdapter], 2);  // noted before the adapter went
    f.frame.m_pTabbedWnd->SelectPage(0);              // a tab change reads no released adapter
    QVERIFY(Trigger(f.frame, ids::ID_VIEW_REDISCOVER));
    QVERIFY(f.WaitForPasses(2));
}

void TestMainFrame::refusedTopologyIsSaidInTheStatusBar()
{
    // The library refuses the file and serves an empty SAN: that is no "Ready".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"hosts\": [") > 0);
    file.close();
    Kavo_ExitLib();
    qputenv("KAVO_TOPOLOGY", QFile::encodeName(path));
    const auto restore = qScopeGuard([] {
        Kavo_ExitLib();
        qunsetenv("KAVO_TOPOLOGY");
    });
    CMainFrame frame;
    QVERIFY(frame.Create());
    frame.StartLibrary();
    const QString said = QStringLiteral("The management library reports: %1").arg(path);
    QVERIFY(QTest::qWaitFor([&] { return frame.MessagePane()->text().startsWith(said); }, kPassTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return frame.PassesEnded() == 1 && !frame.IsDiscovering(); }, kPassTimeoutMs));
    // The pass's end says it again rather than "Ready".
    QVERIFY2(frame.MessagePane()->text().startsWith(said), qPrintable(frame.MessagePane()->text()));
}

void TestMainFrame::passThatDoesNotEndIsSaidInTheStatusBar()
{
    SanFixture san(ThreeHosts({Fault(QStringLiteral("GetDiscoveredAdapterInfo"), {{QStringLiteral("hang"), true}})}));
    Frame f;
    QVERIFY(f.created);
    f.frame.SetPassOverdueMs(1000);
    const QString stuck = QStringLiteral("Discovery has not ended after 1 second: an adapter or the management library is not answering");
    QVERIFY(QTest::qWaitFor([&] { return f.frame.MessagePane()->text() == stuck; }, 10000));
    QVERIFY(f.frame.IsDiscovering());
    Kavo_ExitLib();  // the hung calls return; the pass ends and says so
    QVERIFY(QTest::qWaitFor([&] { return f.frame.PassesEnded() == 1; }, kPassTimeoutMs));
    QVERIFY(f.frame.MessagePane()->text() != stuck);
}

void TestMainFrame::emptyTreeSaysWhyInTheStatusBar()
{
    {
        // This host's adapters asked for, on a host that has none.
        QTemporaryDir sysfs;
        QVERIFY(QDir(sysfs.path()).mkpath(QStringLiteral("class/fc_host")));
        qputenv("KAVO_BACKEND", "linux");
        qputenv("KAVO_SYSFS_ROOT", QFile::encodeName(sysfs.path()));
        const auto restore = qScopeGuard([] {
            Kavo_ExitLib();
            qunsetenv("KAVO_BACKEND");
            qunsetenv("KAVO_SYSFS_ROOT");
        });
        QCOMPARE(Kavo_InitLib(), KAVO_OK);
        Frame f;
        QVERIFY(f.created && f.WaitForPasses(1));
        QCOMPARE(f.frame.MessagePane()->text(),
                 QStringLiteral("No adapters: no FC host found under %1: class/fc_host is empty").arg(sysfs.path()));
        // Nothing else changes: the root alone, selected, and the title naming this host's adapters.
        QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()), QStringList());
        QCOMPARE(f.Selected(), QStringLiteral("Discovered Elements"));
        QVERIFY(f.frame.windowTitle().startsWith(QStringLiteral("Adapters of ")));
    }
    // A SAN with adapters ends its pass "Ready", as always.
    SanFixture san(ThreeHosts());
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QCOMPARE(f.frame.MessagePane()->text(), QStringLiteral("Ready"));
}

void TestMainFrame::theSansLocalHostComesFirstAsLocal()
{
    // Named so that it sorts last, and so that no machine running the test is called so.
    const QString local = QStringLiteral("zz-san-local");
    SanFixture san(Topology(local, {Host(QStringLiteral("bravo"), {Adapter(Wwn(0x10, 3), kFabricA)}),
                                    Host(local, {Adapter(Wwn(0x10, 1), kFabricA)}),
                                    Host(QStringLiteral("charlie"), {Adapter(Wwn(0x10, 4), kFabricA)})}));
    Frame f;
    QVERIFY(f.created && f.WaitForPasses(1));
    QCOMPARE(ChildTexts(f.Tree(), f.Tree().RootItem()), (QStringList{local, "bravo", "charlie"}));
    QCOMPARE(f.Tree().ItemImageId(f.Item(local)), 202);
    QCOMPARE(f.Tree().ItemImageId(f.Item("bravo")), 203);
}

QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
