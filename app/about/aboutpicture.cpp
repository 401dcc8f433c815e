/*
 * Paints the picture afresh on each call, from back to front: a gradient over the whole area,
 * curves across it, then the card on top. The first two scale with the area they are given, while
 * the card uses fixed pixel positions, so a change of the picture's size moves only the former.
 */
#include "app/about/aboutpicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

void DrawBackground(QPainter& painter, const QRectF& area)
{
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0.0, QColor(0x0b, 0x2a, 0x4a));
    sky.setColorAt(1.0, QColor(0x1d, 0x5c, 0x8c));
    painter.fillRect(area, sky);
}

// Light paths sweeping across the picture: a fabric's fibres.
void DrawFibres(QPainter& painter, const QRectF& area)
{
    // From i = 0 to 6 the curves start lower, at 15% to 75% of the height, and grow more opaque
    // (alpha 40 to 148) and thicker (1.5 to 3.3).
    for (int i = 0; i < 7; ++i) {
        QPainterPath fibre;
        const double y = area.height() * (0.15 + 0.1 * i);
        fibre.moveTo(area.left(), y);
        fibre.cubicTo(area.width() * 0.35, y - 60 + 12 * i, area.width() * 0.65, y + 70 - 9 * i, area.right(),
                      y - 20 + 6 * i);
        QColor colour(0x7f, 0xd3, 0xff);
        colour.setAlpha(40 + 18 * i);
        painter.setPen(QPen(colour, 1.5 + 0.3 * i));
        painter.drawPath(fibre);
    }
}

// An adapter card at the right: board, chips and an optical port with its light.
void DrawAdapter(QPainter& painter)
{
    const QRectF board(300, 40, 120, 78);
    painter.setPen(QPen(QColor(0x0e, 0x3d, 0x26), 2));
    painter.setBrush(QColor(0x1f, 0x7a, 0x4c));
    painter.drawRoundedRect(board, 6, 6);
    painter.setBrush(QColor(0x20, 0x20, 0x24));
    painter.drawRect(QRectF(318, 58, 34, 26));
    painter.drawRect(QRectF(360, 62, 22, 18));
    painter.setBrush(QColor(0xc9, 0xa2, 0x27));
    // The pins hang from the board's lower edge, 40 + 78 = 118; the last spans 400 to 406, inside
    // the right edge at 420.
    for (int pin = 0; pin < 9; ++pin)
        painter.drawRect(QRectF(312 + pin * 11, 118, 6, 8));
    painter.setBrush(QColor(0xd9, 0xdd, 0xe3));
    // The port juts 10 pixels past the board, and the light sits at its centre: 412 + 9, 56 + 15.
    painter.drawRect(QRectF(412, 56, 18, 30));
    painter.setBrush(QColor(0x7f, 0xd3, 0xff));
    painter.drawEllipse(QPointF(421, 71), 4, 4);
}

}  // namespace

QPixmap AboutPicture()
{
    QPixmap picture(kAboutPictureWidth, kAboutPictureHeight);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, kAboutPictureWidth, kAboutPictureHeight);
    // A new QPixmap holds undefined pixels, so the fill that covers everything has to come first.
    DrawBackground(painter, area);
    DrawFibres(painter, area);
    DrawAdapter(painter);
    return picture;
}
