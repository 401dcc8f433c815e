// The About box: its lines, the version rule, Tech Support and the three ways Sys Info can go,
// with the desktop behind a fake host.
#include "app/about/aboutbox.h"
#include "app/about/systeminfotool.h"
#include "app/about/versiontext.h"
#include "platform/dialogs.h"
#include "platform/settings.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct FakeHost : SystemInfoHost
{
    bool running = false;
    bool startable = true;
    QStringList actions;
    std::function<void()> pending;
    int pendingMs = 0;

    bool IsRunning(const QString&) const override { return running; }
    bool Raise(const QString& tool) override
    {
        actions << "raise " + tool;
        return true;
    }
    bool Start(const QString& tool) override
    {
        actions << "start " + tool;
        return startable;
    }
    void After(int ms, std::function<void()> then) override
    {
        pendingMs = ms;
        pending = std::move(then);
    }
};

}  // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        for (const char* key : {"TechSupportUrl", "SysInfoTool"})
            platform::OpenSettingsKey()->remove(QLatin1String(key));
    }

    void versionText_data();
    void versionText();
    void lines();
    void sysInfoPaths_data();
    void sysInfoPaths();
    void sysInfoWithoutAToolSaysSo();
    void techSupportOpensOnlyAWebPage_data();
    void techSupportOpensOnlyAWebPage();
};

void TestAboutBox::versionText_data()
{
    QTest::addColumn<QList<int>>("parts");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.0.1.8") << QList<int>{1, 0, 1, 8} << "1.0a8";
    QTest::newRow("2.1.0.0") << QList<int>{2, 1, 0, 0} << "2.1";
    QTest::newRow("3.2.0.5 drops P4") << QList<int>{3, 2, 0, 5} << "3.2";
    QTest::newRow("1.4.2.12") << QList<int>{1, 4, 2, 12} << "1.4b12";
}

void TestAboutBox::versionText()
{
    QFETCH(QList<int>, parts);
    QFETCH(QString, text);
    platform::ProductVersion version{};
    for (std::size_t i = 0; i < version.size(); ++i)
        version[i] = static_cast<std::uint16_t>(parts.at(static_cast<qsizetype>(i)));
    QCOMPARE(AboutVersionText(version), text);
}

void TestAboutBox::lines()
{
    CAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About Velmora"));
    QCOMPARE(box.ProductLine()->text(), QStringLiteral("Velmora Utility"));
    QVERIFY(box.CopyrightLine()->text().contains(QChar(169)));
    QCOMPARE(box.VersionLine()->text(), "Version:  " + AboutVersionText(platform::productVersion()));
    QVERIFY(box.ProductLine()->font().bold());
    QCOMPARE(box.ProductLine()->font().pointSize(), 14);
}

void TestAboutBox::sysInfoPaths_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("actions");  // after the 2 s have passed

    QTest::newRow("running: raised, nothing started") << true << true << int(SysInfoOutcome::Raised)
                                                      << QStringList{"raise /usr/bin/tool"};
    QTest::newRow("not running: started, raised after 2 s") << false << true << int(SysInfoOutcome::Started)
                                                            << QStringList{"start /usr/bin/tool", "raise /usr/bin/tool"};
    QTest::newRow("cannot start: nothing more") << false << false << int(SysInfoOutcome::StartFailed)
                                                << QStringList{"start /usr/bin/tool"};
}

void TestAboutBox::sysInfoPaths()
{
    QFETCH(bool, running);
    QFETCH(bool, startable);
    QFETCH(int, outcome);
    QFETCH(QStringList, actions);
    FakeHost host;
    host.running = running;
    host.startable = startable;
    QCOMPARE(int(RunSystemInfoTool(host, QStringLiteral("/usr/bin/tool"))), outcome);
    if (host.pending) {
        QCOMPARE(host.pendingMs, 2000);
        QCOMPARE(host.actions.size(), 1);  // not raised before the delay
        host.pending();
    }
    QCOMPARE(host.actions, actions);
}

void TestAboutBox::sysInfoWithoutAToolSaysSo()
{
    // No tool configured, and none of the known ones on the search path.
    QTemporaryDir emptyPath;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    QList<platform::MessageBoxRequest> shown;
    platform::ScopedMessageBoxHook hook([&shown](const platform::MessageBoxRequest& request) {
        shown << request;
        return QMessageBox::Ok;
    });
    FakeHost host;
    CAboutBox box(nullptr, &host);
    box.OnSysInfo();
    qputenv("PATH", savedPath);

    QVERIFY(host.actions.isEmpty());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text, QStringLiteral("SysInfo not available for this host"));
    QCOMPARE(shown.first().caption, QStringLiteral("Help About"));
    QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
    QCOMPARE(shown.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // A configured tool is used as it stands.
    platform::OpenSettingsKey()->setValue(QStringLiteral("SysInfoTool"), QStringLiteral("/opt/tools/sysinfo"));
    box.OnSysInfo();
    QCOMPARE(host.actions, QStringList{"start /opt/tools/sysinfo"});
}

void TestAboutBox::techSupportOpensOnlyAWebPage_data()
{
    QTest::addColumn<QString>("setting");  // empty: not set
    QTest::addColumn<QString>("opened");   // empty: nothing opened
    QTest::newRow("default page") << "" << QString::fromLatin1(kDefaultTechSupportUrl);
    QTest::newRow("configured page") << "https://help.example.org/hba" << "https://help.example.org/hba";
    QTest::newRow("a local file is not opened") << "file:///etc/passwd" << "";
    QTest::newRow("a program is not run") << "/usr/bin/xterm" << "";
}

void TestAboutBox::techSupportOpensOnlyAWebPage()
{
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    if (!setting.isEmpty())
        platform::OpenSettingsKey()->setValue(QStringLiteral("TechSupportUrl"), setting);
    QStringList urls;
    CAboutBox box(nullptr, nullptr, [&urls](const QUrl& url) {
        urls << url.toString();
        return true;
    });
    box.OnTechSupport();
    QCOMPARE(urls, opened.isEmpty() ? QStringList{} : QStringList{opened});
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
