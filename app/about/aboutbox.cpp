/*
 * Builds a modal dialog whose three text lines are child widgets of a picture label, placed by
 * dialog units converted to pixels, above a row of three buttons. The constructor does all the
 * building: it prepares the bold line font first, because the helper that places the lines reads
 * it. Each button gets an object name from its control id, and two of them are found again by that
 * name to connect their clicks. The click handlers work through the host and URL opener stored at
 * construction.
 */
#include "app/about/aboutbox.h"

#include "app/about/aboutpicture.h"
#include "app/about/systeminfotool.h"
#include "app/about/techsupporturl.h"
#include "app/about/versiontext.h"
#include "platform/dataexchange.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "resources/controlids.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The lines sit on the picture at these offsets, in dialog units of the template (4 per average
// character width across, 8 per character height down).
constexpr int kLineLeftDialogUnits = 6;
constexpr int kLineWidthDialogUnits = 156;

// One host serves every box that was given none. Being a static, it outlives the dialog, so a
// delayed raise still finds it after the box is closed.
DesktopSystemInfoHost& DesktopHost()
{
    static DesktopSystemInfoHost host;
    return host;
}

}  // namespace

CAboutBox::CAboutBox(QWidget* parent, SystemInfoHost* host, UrlOpener openUrl)
    : QDialog(parent), m_pHost(host ? host : &DesktopHost()), m_openUrl(std::move(openUrl))
{
    setWindowTitle(QStringLiteral("About Velmora"));
    setModal(true);
    // A copy, so the dialog's own font stays unchanged and remains the base for the dialog units
    // in AddLineOnPicture.
    m_font = font();
    m_font.setPointSize(14);
    m_font.setBold(true);

    auto* layout = new QVBoxLayout(this);
    QWidget* picture = BuildPicture();
    layout->addWidget(picture);
    m_pProduct = AddLineOnPicture(picture, ids::IDC_ABOUT_PRODUCT, 75, QStringLiteral("Velmora Utility"));
    m_pCopyright = AddLineOnPicture(picture, ids::IDC_ABOUT_COPYRIGHT, 93,
                                    QStringLiteral("Copyright %1 2026 Ostrel").arg(QChar(169)));
    m_pVersion = AddLineOnPicture(picture, ids::IDC_ABOUT_VERSION, 111,
                                  QStringLiteral("Version:  %1").arg(AboutVersionText(platform::productVersion())));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(ids::IDC_ABOUT_TECH_SUPPORT, QStringLiteral("Tech Support")));
    buttons->addStretch();
    buttons->addWidget(AddButton(ids::IDC_ABOUT_SYSTEM_INFO, QStringLiteral("Sys Info")));
    buttons->addStretch();
    QPushButton* ok = AddButton(ids::IDOK, QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // findChild matches the names set by AddButton; a button without that name would give null
    // here and its click would go nowhere.
    connect(findChild<QPushButton*>(platform::ControlObjectName(ids::IDC_ABOUT_TECH_SUPPORT)), &QPushButton::clicked,
            this, &CAboutBox::OnTechSupport);
    connect(findChild<QPushButton*>(platform::ControlObjectName(ids::IDC_ABOUT_SYSTEM_INFO)), &QPushButton::clicked,
            this, &CAboutBox::OnSysInfo);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

QWidget* CAboutBox::BuildPicture()
{
    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The hint covers pixmap and frame, so both must be set before it is read.
    picture->setFixedSize(picture->sizeHint());
    return picture;
}

QLineEdit* CAboutBox::AddLineOnPicture(QWidget* picture, int controlId, int topDialogUnits, const QString& text)
{
    const QFontMetrics metrics(font());
    const int unitX = metrics.averageCharWidth();
    const int unitY = metrics.height();
    auto* line = new QLineEdit(text, picture);
    line->setObjectName(platform::ControlObjectName(controlId));
    line->setFrame(false);
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::NoFocus);
    line->setFont(m_font);
    // Text on the picture, not in a box.
    line->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    // Multiplying before dividing keeps the precision: with an average width of 7, the left edge
    // is 6 * 7 / 4 = 10, not 6. The width is a minimum that grows when the text in the larger
    // m_font needs more.
    line->setGeometry(kLineLeftDialogUnits * unitX / 4, topDialogUnits * unitY / 8,
                      std::max(kLineWidthDialogUnits * unitX / 4, QFontMetrics(m_font).horizontalAdvance(text) + 8),
                      QFontMetrics(m_font).height() + 6);
    line->setCursorPosition(0);
    return line;
}

QPushButton* CAboutBox::AddButton(int controlId, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(platform::ControlObjectName(controlId));
    // QDialog's buttons are auto-default otherwise, and a focused one would take Enter away from
    // OK.
    button->setAutoDefault(false);
    return button;
}

void CAboutBox::OnTechSupport()
{
    const QString address =
        platform::OpenSettingsKey()->value(QStringLiteral("TechSupportUrl"), QString::fromLatin1(kDefaultTechSupportUrl)).toString();
    // The built-in default passes the same check as a configured address, and a refused one ends
    // the click silently.
    const std::optional<QUrl> url = AcceptedTechSupportUrl(address);
    if (!url)
        return;
    if (m_openUrl)
        m_openUrl(*url);
    else
        QDesktopServices::openUrl(*url);
}

void CAboutBox::OnSysInfo()
{
    // Only NotAvailable brings up the message; the other outcomes leave the box as it is.
    if (RunSystemInfoTool(*m_pHost, ConfiguredSystemInfoTool()) == SysInfoOutcome::NotAvailable)
        platform::ShowMessageBox(this, {StringTable::Load(ids::IDS_SYSINFO_NOT_AVAILABLE), QStringLiteral("Help About"),
                                        QMessageBox::NoIcon, QMessageBox::Ok});
}
