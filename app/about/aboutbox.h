// The About box: a picture with the product, copyright and version lines on it, and buttons for
// the maker's support page and the host's system-information tool.
#pragma once

#include <QDialog>
#include <QFont>
#include <QUrl>

#include <functional>

class QLineEdit;
class QPushButton;
class SystemInfoHost;

// Where Tech Support goes when the "TechSupportUrl" setting is missing.
inline constexpr const char* kDefaultTechSupportUrl = "https://support.ostrel.example/velmora";

class CAboutBox : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 100;
    using UrlOpener = std::function<bool(const QUrl&)>;

    // `host` reaches the system-information tool and must outlive any Sys Info it starts;
    // null: the desktop. `openUrl` opens the support page; empty: the desktop's handler.
    explicit CAboutBox(QWidget* parent = nullptr, SystemInfoHost* host = nullptr, UrlOpener openUrl = {});

    QLineEdit* ProductLine() const { return m_pProduct; }
    QLineEdit* CopyrightLine() const { return m_pCopyright; }
    QLineEdit* VersionLine() const { return m_pVersion; }

    void OnTechSupport();
    void OnSysInfo();

private:
    QWidget* BuildPicture();
    QLineEdit* AddLineOnPicture(QWidget* picture, int controlId, int topDialogUnits, const QString& text);
    QPushButton* AddButton(int controlId, const QString& text);

    SystemInfoHost* m_pHost;
    UrlOpener m_openUrl;
    QFont m_font;
    QLineEdit* m_pProduct = nullptr;
    QLineEdit* m_pCopyright = nullptr;
    QLineEdit* m_pVersion = nullptr;
};
