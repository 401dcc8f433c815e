#include "app/maintoolbar.h"

#include "app/toolbarresource.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QPixmap>

namespace {

QByteArray ReadResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::uint32_t Rgb(const QColor& colour)
{
    return colour.rgb() & 0xFFFFFF;
}

// The strip of bitmap `id`, or its double-size drawing (`id`@2x), mapped onto the button colours.
QImage MappedStrip(const QString& name, const ButtonColours& colours)
{
    return QImage::fromData(MapToolBarColours(ReadResource(QStringLiteral(":/toolbar/%1.bmp").arg(name)), colours),
                            "BMP");
}

}  // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {}

CMainToolBar::~CMainToolBar() = default;

bool CMainToolBar::LoadToolBar(unsigned id, const ActionLookup& actionFor)
{
    const auto resource = ParseToolBarResource(ReadResource(QStringLiteral(":/toolbar/%1.bin").arg(id)));
    if (!resource)
        return false;
    clear();
    m_buttons.clear();
    for (const std::uint16_t command : resource->commands) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        QAction* action = actionFor ? actionFor(command) : nullptr;
        if (!action)
            return false;
        addAction(action);
        m_buttons.push_back(action);
    }
    m_imageSize = QSize(resource->imageWidth, resource->imageHeight);
    setIconSize(m_imageSize);
    return LoadBitmap(id);
}

bool CMainToolBar::LoadBitmap(unsigned id)
{
    const QPalette& colours = palette();
    const ButtonColours mapping = {Rgb(colours.color(QPalette::ButtonText)), Rgb(colours.color(QPalette::Dark)),
                                   Rgb(colours.color(QPalette::Button)), Rgb(colours.color(QPalette::Light))};
    QImage strip = MappedStrip(QString::number(id), mapping);
    if (strip.isNull() || m_imageSize.isEmpty())
        return false;
    // On screens scaled by 2 the buttons show the strip drawn at that size instead of an
    // enlarged, blurred copy; a strip of another size is not used.
    QImage doubleStrip = MappedStrip(QStringLiteral("%1@2x").arg(id), mapping);
    if (doubleStrip.size() != strip.size() * 2)
        doubleStrip = QImage();
    m_strip = strip;
    m_nBitmapId = id;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const QRect image(QPoint(int(i) * m_imageSize.width(), 0), m_imageSize);
        QIcon icon(QPixmap::fromImage(m_strip.copy(image)));
        if (!doubleStrip.isNull()) {
            QPixmap sharp = QPixmap::fromImage(doubleStrip.copy(QRect(image.topLeft() * 2, image.size() * 2)));
            sharp.setDevicePixelRatio(2.0);
            icon.addPixmap(sharp);
        }
        m_buttons[i]->setIcon(icon);
        // The images belong to the toolbar; the menus show texts only.
        m_buttons[i]->setIconVisibleInMenu(false);
    }
    return true;
}

void CMainToolBar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_nBitmapId != 0)
        LoadBitmap(m_nBitmapId);
}
