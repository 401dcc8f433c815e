#include "firmware/firmwarepage.h"

#include "firmware/downloadprogress.h"
#include "firmware/firmwaredownloadthread.h"
#include "kavoapi.h"
#include "model/element.h"
#include "pages/pagehelpers.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString kLastDirectoryValue = QStringLiteral("LastFWDir");

struct FileFilter
{
    const char* label;
    const char* patterns;
};

constexpr FileFilter kFileFilters[] = {
    {"All Images", "*.all; *.awc; *.bwc; *.dwc; *.prg"},
    {"Absolute Images (*.all, *.awc, *.dwc)", "*.all; *.awc; *.dwc"},
    {"Relative Images (*.prg)", "*.prg"},
    {"Boot BIOS Images (*.bwc)", "*.bwc"},
};

}  // namespace

QStringList FirmwareFileNameFilters()
{
    QStringList filters;
    for (const FileFilter& filter : kFileFilters) {
        const QString patterns = QString::fromLatin1(filter.patterns).replace(QStringLiteral("; "), QStringLiteral(" "));
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(filter.label), patterns);
    }
    return filters;
}

CFirmwarePage::CFirmwarePage(QWidget* parent, CAdapterElement* adapter)
    : CAdapterPage(kTemplateId, parent, adapter), m_strFileName(adapter->m_szFirmwarePath)
{
    FillFields();
}

CFirmwarePage::~CFirmwarePage() = default;

void CFirmwarePage::FillFields()
{
    m_fields = FirmwarePageFields(*m_pAdapter);
    UpdateData(false);
}

void CFirmwarePage::DoDataExchange(platform::CDataExchange& dx)
{
    CAdapterPage::DoDataExchange(dx);
    dx.Text(ids::IDC_FIRMWARE_FILE_NAME, m_strFileName);
}

bool CFirmwarePage::OnInitDialog()
{
    CTabPage::OnInitDialog();
    if (auto* browse = qobject_cast<QPushButton*>(GetDlgItem(ids::IDC_FIRMWARE_BROWSE)))
        QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    if (auto* download = qobject_cast<QPushButton*>(GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD)))
        QObject::connect(download, &QPushButton::clicked, this, [this] { OnDownload(); });

    m_strFileName = m_pAdapter->m_szFirmwarePath;
    UpdateData(false);
    SetButtonsEnabled(true, m_pAdapter->m_bFirmwareReady);
    if (!m_pAdapter->m_bDownloading) {
        m_pAdapter->SetAttention(0);
        if (QProgressBar* bar = ProgressBar()) {
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->hide();
        }
    } else {
        // A download started from an earlier page of this adapter: follow it from here.
        m_pAdapter->SetAttention(1);
        StartProgressTimer();
        SetButtonsEnabled(false, false);
    }
    SetStatusLine(QString());
    return true;
}

void CFirmwarePage::OnBrowse()
{
    if (QProgressBar* bar = ProgressBar())
        bar->hide();
    SetStatusLine(QString());
    m_pAdapter->m_bFirmwareReady = false;

    const QString startDirectory = platform::OpenSettingsKey()->value(kLastDirectoryValue).toString();
    const QString path = platform::GetOpenFileName(
        this, {QStringLiteral("Select Firmware File"), startDirectory, FirmwareFileNameFilters()});
    if (!path.isEmpty()) {
        const QString failure = TakeFirmwareFile(path);
        if (failure.isEmpty()) {
            m_strFileName = path;
            m_pAdapter->m_bFirmwareReady = true;
            platform::OpenSettingsKey()->setValue(kLastDirectoryValue, FirmwareDirectoryOf(path));
        } else {
            ForgetFirmwareFile();
            ShowFailure(failure);
        }
    }
    SetButtonsEnabled(true, m_pAdapter->m_bFirmwareReady);
    UpdateData(false);
}

QString CFirmwarePage::TakeFirmwareFile(const QString& path)
{
    // The element and the job keep 255 bytes of path; a longer one is refused, never cut.
    if (!FirmwarePathFits(path))
        return QStringLiteral("The path of the firmware file is longer than %1 characters:\n%2")
            .arg(kMaxFirmwarePathBytes)
            .arg(path);
    m_pAdapter->m_szFirmwarePath = path;
    const QByteArray local = QFile::encodeName(path);
    Kavo_ImportHBAFile(local.constData());
    KAVO_STATUS status = Kavo_VerifyFirmware(m_pAdapter->m_wwnPort, local.constData());
    if (status != KAVO_OK)
        return QStringLiteral("Verify Firmware failed:\n%1").arg(m_formatter.FormatStatus(status));
    status = Kavo_SendHBAFile(m_pAdapter->m_wwnPort, local.constData(), local.constData());
    if (status != KAVO_OK)
        return QStringLiteral("Sending HBA File failed:\n%1").arg(m_formatter.FormatStatus(status));
    return {};
}

void CFirmwarePage::ForgetFirmwareFile()
{
    m_strFileName.clear();
    m_pAdapter->m_szFirmwarePath.clear();
    m_pAdapter->m_bFirmwareReady = false;
}

void CFirmwarePage::ShowFailure(const QString& text)
{
    platform::ShowMessageBox(this, {text, QStringLiteral("Firmware Download"), QMessageBox::Critical, QMessageBox::Ok});
}

void CFirmwarePage::OnDownload()
{
    if (!m_pAdapter->m_bFirmwareReady)
        return;
    // Buttons are disabled while a download runs; a job still running is never replaced.
    if (m_pAdapter->m_pDownloadThread && !m_pAdapter->m_pDownloadThread->HasFinished())
        return;
    m_pAdapter->m_pDownloadThread =
        std::make_unique<CFirmwareDownloadThread>(m_pAdapter, m_pAdapter->m_wwnPort, m_strFileName);
    CFirmwareDownloadThread& job = *m_pAdapter->m_pDownloadThread;
    if (!job.Start()) {
        SetStatusLine(QStringLiteral("Download failed: the download could not be started"));
        return;
    }

    SetStatusLine(QStringLiteral("Download in progress"));
    if (QProgressBar* bar = ProgressBar())
        bar->show();
    SetButtonsEnabled(false, false);
    m_pAdapter->SetAttention(1);
    m_pAdapter->m_bDownloading = true;
    FillFields();  // the current firmware is unknown until the download ends
    job.Resume();

    const QFileInfo image(m_pAdapter->m_szFirmwarePath);
    m_pAdapter->m_nDownloadStart = platform::tickCountMs();
    m_pAdapter->m_nDownloadEstimate = EstimateDownloadMs(image.exists() ? image.size() : 0);
    StartProgressTimer();
}

void CFirmwarePage::OnTimer(std::uint32_t)
{
    const CFirmwareDownloadThread* job = m_pAdapter->m_pDownloadThread.get();
    if (job && !job->HasFinished()) {
        SetStatusLine(QStringLiteral("Download in progress"));
        const std::int64_t elapsed = platform::tickCountMs() - m_pAdapter->m_nDownloadStart;
        if (QProgressBar* bar = ProgressBar())
            bar->setValue(DownloadProgressPosition(elapsed, m_pAdapter->m_nDownloadEstimate));
        return;
    }
    FinishDownload(job ? job->Status() : CFirmwareDownloadThread::kDownloadNotStarted);
}

void CFirmwarePage::FinishDownload(std::int32_t status)
{
    Timers().KillTimer(m_nTimerId);
    m_pAdapter->m_bDownloading = false;
    if (QProgressBar* bar = ProgressBar())
        bar->setValue(100);
    if (status != KAVO_OK) {
        SetStatusLine(QStringLiteral("Download failed: %1").arg(m_formatter.FormatStatus(status)));
    } else {
        m_pAdapter->RefreshHbaAttributes(m_pAdapter->m_wwnPort);
        m_pAdapter->RefreshPortAttributes(m_pAdapter->m_wwnPort);
        SetStatusLine(QStringLiteral("Download complete"));
    }
    // Not read again after a failure: the boxes show the firmware as read before the download.
    FillFields();
    SetButtonsEnabled(true, true);
}

void CFirmwarePage::StartProgressTimer()
{
    m_nTimerId = PageTimerId(m_pAdapter, kTimerConstant);
    Timers().SetTimer(m_nTimerId, kProgressPeriodMs);
}

void CFirmwarePage::SetButtonsEnabled(bool browse, bool download)
{
    if (QWidget* button = GetDlgItem(ids::IDC_FIRMWARE_BROWSE))
        button->setEnabled(browse);
    if (QWidget* button = GetDlgItem(ids::IDC_FIRMWARE_DOWNLOAD))
        button->setEnabled(download);
}

void CFirmwarePage::SetStatusLine(const QString& text)
{
    if (QWidget* line = GetDlgItem(ids::IDC_FIRMWARE_STATUS))
        platform::SetControlText(line, text);
}

QProgressBar* CFirmwarePage::ProgressBar() const
{
    return qobject_cast<QProgressBar*>(GetDlgItem(ids::IDC_FIRMWARE_PROGRESS));
}
