// The Firmware page of an adapter: its current firmware, and a new image chosen, verified and
// sent (Browse), then written to the adapter on a worker thread with an estimated progress
// (Download). The download's state lives in the adapter element, so a page rebuilt while a
// download runs picks it up.
#pragma once

#include "pages/adapterpage.h"

#include <QStringList>

class QProgressBar;

// The file dialog's filters: "All Images", then absolute, relative and boot BIOS images.
QStringList FirmwareFileNameFilters();

class CFirmwarePage : public CAdapterPage
{
public:
    static constexpr int kTemplateId = ids::IDD_FIRMWARE;
    static constexpr std::uint32_t kTimerConstant = 5;
    static constexpr int kProgressPeriodMs = 500;

    CFirmwarePage(QWidget* parent, CAdapterElement* adapter);
    ~CFirmwarePage() override;

    // The four current-firmware texts ("Unavailable" while the HBA set is invalid or a download
    // runs) and, once the window exists, every text of the page on screen.
    void FillFields() override;
    void OnBrowse();
    void OnDownload();

protected:
    void DoDataExchange(platform::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnTimer(std::uint32_t timerId) override;

private:
    // Why a chosen file was not taken; empty when it was verified and sent.
    QString TakeFirmwareFile(const QString& path);
    void ForgetFirmwareFile();
    void ShowFailure(const QString& text);
    void StartProgressTimer();
    void FinishDownload(std::int32_t status);
    void SetButtonsEnabled(bool browse, bool download);
    void SetStatusLine(const QString& text);
    QProgressBar* ProgressBar() const;

    QString m_strFileName;
};
