// The Firmware page against the scriptable fake library: Browse with its file dialog, messages and
// remembered folder; Download with its job, estimated progress, result and the page rebuilt while
// a download runs. Timers are fired by hand and the clock is a manual one.
#include "fakekavo.h"
#include "firmware/firmwaredownloadthread.h"
#include "firmware/firmwarepage.h"
#include "model/element.h"
#include "pagetestutil.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "unusablesettings.h"

#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Recorded
{
    QList<platform::MessageBoxRequest> messages;
    QList<platform::OpenFileRequest> dialogs;
};

QString LastDirectory()
{
    return platform::OpenSettingsKey()->value(QStringLiteral("LastFWDir"), QStringLiteral("<none>")).toString();
}

// A file of the given size (sparse: nothing is written).
QString MakeImage(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    return path;
}

void QueueFirmwareVersion(const std::string& version)
{
    fakekavo::queue("GetHBAAttributes",
                    {KAVO_OK, fakekavo::ListBuilder(1).text(KAVO_HBA_FIRMWARE_VERSION, version).bytes()});
}

// Stands by while a step that must not touch a FIFO runs. Were it to open the FIFO, it would
// block there for good; after the time-out a writer comes and goes, which releases it, so the
// test fails instead of hanging.
class FifoWatchdog
{
public:
    FifoWatchdog(const QString& path, std::chrono::milliseconds patience)
        : m_path(QFile::encodeName(path)), m_thread([this, patience] { Watch(patience); })
    {
    }
    ~FifoWatchdog() { Stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // True when the FIFO had to be released.
    bool Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    void Watch(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stopped; }))
            return;
        // Opening for writing succeeds only once a reader is there: wait for it.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stopped; })) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                m_released = true;
                return;
            }
        }
    }

    const QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_released = false;
    std::thread m_thread;  // last: it starts once the rest is ready
};

}  // namespace

class TestFirmwarePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileDialogRequest();
    void cancelLeavesNoImageReady();
    void browseOutcomes_data();
    void browseOutcomes();
    void fifoChosenByBrowseEndsInTheUsualMessage();
    void downloadShowsEstimatedProgressThenTheNewFirmware();
    void failedDownloadKeepsTheImageReady();
    void currentFirmwareUnavailableWhileDownloading_data();
    void currentFirmwareUnavailableWhileDownloading();
    void rebuiltPageReportsADownloadThatEnded();
    void bigImageEstimate();
    void unusableSettingsAreSilent();

private:
    // A page with its window, for the adapter, with Browse answering `chosen`.
    std::unique_ptr<CFirmwarePage> MakePage();
    // Browse with verification and transfer answering success for `path`.
    void BrowseTo(CFirmwarePage& page, const QString& path);
    QProgressBar* Bar(const CFirmwarePage& page) const
    {
        return qobject_cast<QProgressBar*>(page.GetDlgItem(ids::IDC_FIRMWARE_PROGRESS));
    }

    QWidget m_parent;
    std::unique_ptr<CAdapterElement> m_adapter;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::ScopedClockSource> m_clockScope;
    std::unique_ptr<platform::ScopedMessageBoxHook> m_messageHook;
    std::unique_ptr<platform::ScopedOpenFileHook> m_fileHook;
    Recorded m_recorded;
    QString m_chosen;
    QTemporaryDir m_dir;
};

void TestFirmwarePage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestFirmwarePage::init()
{
    fakekavo::reset();
    platform::OpenSettingsKey()->remove(QStringLiteral("LastFWDir"));
    m_adapter = std::make_unique<CAdapterElement>(nullptr);
    m_adapter->m_wwnPort = WWN{{0x10, 0, 0, 0, 0xc9, 0, 0, 1}};
    m_clock = std::make_unique<platform::ManualClock>(1000);
    m_clockScope = std::make_unique<platform::ScopedClockSource>(*m_clock);
    m_recorded = {};
    m_messageHook = std::make_unique<platform::ScopedMessageBoxHook>([this](const platform::MessageBoxRequest& request) {
        m_recorded.messages << request;
        return QMessageBox::Ok;
    });
    m_fileHook = std::make_unique<platform::ScopedOpenFileHook>([this](const platform::OpenFileRequest& request) {
        m_recorded.dialogs << request;
        return m_chosen;
    });
}

void TestFirmwarePage::cleanup()
{
    fakekavo::releaseDownloads();
    m_adapter.reset();  // waits for a job still ending
    m_fileHook.reset();
    m_messageHook.reset();
    m_clockScope.reset();
    m_clock.reset();
}

std::unique_ptr<CFirmwarePage> TestFirmwarePage::MakePage()
{
    auto page = std::make_unique<CFirmwarePage>(&m_parent, m_adapter.get());
    if (!page->EnsureCreated())
        return nullptr;
    return page;
}

void TestFirmwarePage::BrowseTo(CFirmwarePage& page, const QString& path)
{
    fakekavo::queue("VerifyFirmware", {KAVO_OK, {}});
    fakekavo::queue("SendHBAFile", {KAVO_OK, {}});
    m_chosen = path;
    page.OnBrowse();
}

void TestFirmwarePage::fileDialogRequest()
{
    platform::OpenSettingsKey()->setValue(QStringLiteral("LastFWDir"), QStringLiteral("/srv/firmware"));
    auto page = MakePage();
    QVERIFY(page);
    page->OnBrowse();
    QCOMPARE(m_recorded.dialogs.size(), 1);
    const platform::OpenFileRequest& request = m_recorded.dialogs.first();
    QCOMPARE(request.title, QStringLiteral("Select Firmware File"));
    QCOMPARE(request.directory, QStringLiteral("/srv/firmware"));
    QCOMPARE(request.nameFilters, (QStringList{"All Images (*.all *.awc *.bwc *.dwc *.prg)",
                                               "Absolute Images (*.all, *.awc, *.dwc) (*.all *.awc *.dwc)",
                                               "Relative Images (*.prg) (*.prg)",
                                               "Boot BIOS Images (*.bwc) (*.bwc)"}));
}

void TestFirmwarePage::cancelLeavesNoImageReady()
{
    m_adapter->m_szFirmwarePath = QStringLiteral("/srv/fw/old.awc");
    m_adapter->m_bFirmwareReady = true;
    auto page = MakePage();
    QVERIFY(page);
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());

    m_chosen.clear();
    page->OnBrowse();
    QVERIFY(!m_adapter->m_bFirmwareReady);
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_FILE_NAME), QStringLiteral("/srv/fw/old.awc"));
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_STATUS), QString());
    QVERIFY(Bar(*page)->isHidden());
    QCOMPARE(LastDirectory(), QStringLiteral("<none>"));
    QCOMPARE(fakekavo::callCount("VerifyFirmware"), 0);
}

void TestFirmwarePage::browseOutcomes_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("verify");
    QTest::addColumn<int>("send");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("lastDirectory");

    QTest::newRow("verified and sent") << "/srv/fw/img.all" << int(KAVO_OK) << int(KAVO_OK) << QString() << 1
                                       << "/srv/fw";
    QTest::newRow("file without a folder") << "img.all" << int(KAVO_OK) << int(KAVO_OK) << QString() << 1 << "";
    QTest::newRow("verification fails") << "/srv/fw/img.all" << int(KAVO_ERR_IMAGE_INCOMPATIBLE) << int(KAVO_OK)
                                        << "Verify Firmware failed:\nFirmware image incompatible with selected adapter (194)"
                                        << 0 << "<none>";
    QTest::newRow("transfer fails") << "/srv/fw/img.all" << int(KAVO_OK) << int(KAVO_ERR_SEND_SOFTWARE)
                                    << "Sending HBA File failed:\n" + CValueFormatter().FormatStatus(KAVO_ERR_SEND_SOFTWARE)
                                    << 1 << "<none>";
    const QString longPath = "/srv/" + QString(260, QLatin1Char('f')) + "/img.all";
    QTest::newRow("path too long") << longPath << int(KAVO_OK) << int(KAVO_OK)
                                   << "The path of the firmware file is longer than 255 characters:\n" + longPath << 0
                                   << "<none>";
}

void TestFirmwarePage::browseOutcomes()
{
    QFETCH(QString, chosen);
    QFETCH(int, verify);
    QFETCH(int, send);
    QFETCH(QString, message);
    QFETCH(int, sends);
    QFETCH(QString, lastDirectory);

    auto page = MakePage();
    QVERIFY(page);
    fakekavo::queue("VerifyFirmware", {verify, {}});
    fakekavo::queue("SendHBAFile", {send, {}});
    m_chosen = chosen;
    page->OnBrowse();

    const bool ok = message.isEmpty();
    QCOMPARE(fakekavo::callCount("SendHBAFile"), sends);
    QCOMPARE(m_adapter->m_bFirmwareReady, ok);
    QCOMPARE(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled(), ok);
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_FILE_NAME), ok ? chosen : QString());
    QCOMPARE(m_adapter->m_szFirmwarePath, ok ? chosen : QString());
    QCOMPARE(LastDirectory(), lastDirectory);
    if (ok) {
        QVERIFY(m_recorded.messages.isEmpty());
    } else {
        QCOMPARE(m_recorded.messages.size(), 1);
        QCOMPARE(m_recorded.messages.first().text, message);
        QCOMPARE(m_recorded.messages.first().caption, QStringLiteral("Firmware Download"));
        QCOMPARE(m_recorded.messages.first().icon, QMessageBox::Critical);
    }
}

void TestFirmwarePage::fifoChosenByBrowseEndsInTheUsualMessage()
{
    // The page only hands the path on; the library answers a FIFO with its "cannot be read"
    // status (kavolib's tests hold it to that). Had the page opened the file itself, the window
    // would hang in open() for good.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("image.all"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto page = MakePage();
    QVERIFY(page);
    fakekavo::queue("VerifyFirmware", {KAVO_ERR_READING_FILE, {}});
    fakekavo::queue("SendHBAFile", {KAVO_OK, {}});
    m_chosen = fifo;
    FifoWatchdog watchdog(fifo, std::chrono::seconds(5));
    page->OnBrowse();
    QVERIFY2(!watchdog.Stop(), "Browse opened the FIFO");

    QCOMPARE(fakekavo::callCount("SendHBAFile"), 0);
    QCOMPARE(m_recorded.messages.size(), 1);
    QCOMPARE(m_recorded.messages.first().text, QStringLiteral("Verify Firmware failed:\nError reading resource file (199)"));
    QCOMPARE(m_recorded.messages.first().caption, QStringLiteral("Firmware Download"));
    QCOMPARE(m_recorded.messages.first().icon, QMessageBox::Critical);
    QVERIFY(!m_adapter->m_bFirmwareReady);
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_BROWSE)->isEnabled());
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_FILE_NAME), QString());
    QCOMPARE(LastDirectory(), QStringLiteral("<none>"));
}

void TestFirmwarePage::downloadShowsEstimatedProgressThenTheNewFirmware()
{
    auto page = MakePage();
    QVERIFY(page);
    BrowseTo(*page, MakeImage(m_dir, QStringLiteral("img.all"), 160000));
    QVERIFY(m_adapter->m_bFirmwareReady);

    fakekavo::holdDownloads();
    fakekavo::queue("DownloadFirmware", {KAVO_OK, {}});
    page->OnDownload();
    QVERIFY(m_adapter->m_bDownloading);
    QCOMPARE(m_adapter->Attention(), 1);
    QCOMPARE(m_adapter->m_nDownloadEstimate, 10000);
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_STATUS), QStringLiteral("Download in progress"));
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_BROWSE)->isEnabled());
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    const std::uint32_t timer = PageTimerId(m_adapter.get(), CFirmwarePage::kTimerConstant);
    QCOMPARE(page->Timers().Period(timer), std::optional<int>(500));
    // Every adapter page shows "Unavailable" meanwhile, and its re-reads ask the library nothing.
    const CValueFormatter formatter;
    for (const PageField& field : GeneralPageFields(*m_adapter, formatter))
        QCOMPARE(field.text, QStringLiteral("Unavailable"));
    page->FillFields();
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_VERSION), QStringLiteral("Unavailable"));

    for (const auto& [advanceMs, position] : {std::pair{5000, 50}, {5000, 99}, {60000, 99}}) {
        m_clock->advance(advanceMs);
        QVERIFY(page->Timers().Fire(timer));
        QCOMPARE(Bar(*page)->value(), position);
    }

    QueueFirmwareVersion("2.20A1");
    fakekavo::releaseDownloads();
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
    QTRY_COMPARE(m_adapter->Attention(), 0);  // the job's end, on this thread
    QVERIFY(page->Timers().Fire(timer));
    QCOMPARE(Bar(*page)->value(), 100);
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_STATUS), QStringLiteral("Download complete"));
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_VERSION), QStringLiteral("2.20A1"));
    QVERIFY(!m_adapter->m_bDownloading);
    QVERIFY(!page->Timers().Period(timer));
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_BROWSE)->isEnabled());
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());

    // The same image again, without browsing.
    fakekavo::queue("DownloadFirmware", {KAVO_OK, {}});
    page->OnDownload();
    QVERIFY(m_adapter->m_bDownloading);
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
    QCOMPARE(fakekavo::callCount("DownloadFirmware"), 2);
}

void TestFirmwarePage::failedDownloadKeepsTheImageReady()
{
    auto page = MakePage();
    QVERIFY(page);
    BrowseTo(*page, MakeImage(m_dir, QStringLiteral("img.all"), 1600));
    fakekavo::queue("DownloadFirmware", {KAVO_ERR_SEND_SOFTWARE, {}});
    page->OnDownload();
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
    QVERIFY(page->Timers().Fire(page->TimerId()));
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_STATUS),
             QStringLiteral("Download failed: ") + CValueFormatter().FormatStatus(KAVO_ERR_SEND_SOFTWARE));
    QCOMPARE(Bar(*page)->value(), 100);
    QVERIFY(m_adapter->m_bFirmwareReady);
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
}

void TestFirmwarePage::currentFirmwareUnavailableWhileDownloading_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("versionAfter");
    QTest::newRow("download succeeds: the new firmware, read again") << int(KAVO_OK) << QStringLiteral("2.20A1");
    QTest::newRow("download fails: the firmware as it was") << int(KAVO_ERR_SEND_SOFTWARE) << QStringLiteral("2.10A0");
}

void TestFirmwarePage::currentFirmwareUnavailableWhileDownloading()
{
    QFETCH(int, status);
    QFETCH(QString, versionAfter);
    m_adapter->m_bHbaValid = true;
    m_adapter->m_strFirmwareVersion = QStringLiteral("2.10A0");
    m_adapter->m_strOperationalFwName = QStringLiteral("OP210A0");
    m_adapter->m_strSli1FwName = QStringLiteral("S1210A0");
    m_adapter->m_strSli2FwName = QStringLiteral("S2210A0");
    const Texts before{{ids::IDC_FIRMWARE_VERSION, QStringLiteral("2.10A0")},
                       {ids::IDC_FIRMWARE_OPERATIONAL_NAME, QStringLiteral("OP210A0")},
                       {ids::IDC_FIRMWARE_SLI1_NAME, QStringLiteral("S1210A0")},
                       {ids::IDC_FIRMWARE_SLI2_NAME, QStringLiteral("S2210A0")}};
    const QString unavailable = QStringLiteral("Unavailable");
    const Texts during{{ids::IDC_FIRMWARE_VERSION, unavailable},
                       {ids::IDC_FIRMWARE_OPERATIONAL_NAME, unavailable},
                       {ids::IDC_FIRMWARE_SLI1_NAME, unavailable},
                       {ids::IDC_FIRMWARE_SLI2_NAME, unavailable}};
    auto page = MakePage();
    QVERIFY(page);
    CompareTexts(*page, before);
    BrowseTo(*page, MakeImage(m_dir, QStringLiteral("img.all"), 160000));
    CompareTexts(*page, before);

    fakekavo::holdDownloads();
    fakekavo::queue("DownloadFirmware", {static_cast<KAVO_STATUS>(status), {}});
    page->OnDownload();
    CompareTexts(*page, during);  // at once, not at the end or on a tab change
    m_clock->advance(5000);
    QVERIFY(page->Timers().Fire(page->TimerId()));
    CompareTexts(*page, during);

    QueueFirmwareVersion("2.20A1");
    fakekavo::releaseDownloads();
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
    QVERIFY(page->Timers().Fire(page->TimerId()));
    QVERIFY(!m_adapter->m_bDownloading);
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_VERSION), versionAfter);
    QCOMPARE(fakekavo::callCount("GetHBAAttributes"), status == KAVO_OK ? 1 : 0);
}

void TestFirmwarePage::rebuiltPageReportsADownloadThatEnded()
{
    auto page = MakePage();
    QVERIFY(page);
    BrowseTo(*page, MakeImage(m_dir, QStringLiteral("img.all"), 160000));
    fakekavo::holdDownloads();
    fakekavo::queue("DownloadFirmware", {KAVO_OK, {}});
    page->OnDownload();
    page.reset();  // the user selects another element

    fakekavo::releaseDownloads();
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
    QVERIFY(m_adapter->m_bDownloading);  // until a page of the adapter has seen the end

    page = MakePage();  // the user comes back
    QVERIFY(page);
    QVERIFY(!Bar(*page)->isHidden());
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_BROWSE)->isEnabled());
    QVERIFY(!page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    QCOMPARE(m_adapter->Attention(), 1);
    QVERIFY(page->Timers().Fire(PageTimerId(m_adapter.get(), CFirmwarePage::kTimerConstant)));
    QCOMPARE(BoxText(*page, ids::IDC_FIRMWARE_STATUS), QStringLiteral("Download complete"));
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_BROWSE)->isEnabled());
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
}

void TestFirmwarePage::bigImageEstimate()
{
    auto page = MakePage();
    QVERIFY(page);
    BrowseTo(*page, MakeImage(m_dir, QStringLiteral("big.all"), 3000000));
    fakekavo::queue("DownloadFirmware", {KAVO_OK, {}});
    page->OnDownload();
    QCOMPARE(m_adapter->m_nDownloadEstimate, 187500);
    QTRY_VERIFY(m_adapter->m_pDownloadThread->HasFinished());
}

void TestFirmwarePage::unusableSettingsAreSilent()
{
    const QString userPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    UnusableSettings unusable(userPath, QStringLiteral("/etc/xdg"));
    QVERIFY(UnusableSettings::IsUnusable());
    auto page = MakePage();
    QVERIFY(page);
    BrowseTo(*page, QStringLiteral("/srv/fw/img.all"));
    QCOMPARE(m_recorded.dialogs.size(), 1);
    QCOMPARE(m_recorded.dialogs.first().directory, QString());  // the dialog's own default
    QVERIFY(m_recorded.messages.isEmpty());                     // the folder it cannot keep is dropped
    QVERIFY(m_adapter->m_bFirmwareReady);
    QVERIFY(page->GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)->isEnabled());
}

QTEST_MAIN(TestFirmwarePage)
#include "tst_firmwarepage.moc"
