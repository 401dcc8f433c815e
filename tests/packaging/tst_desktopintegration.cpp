// The program as the desktop sees it: the desktop file name it gives (Wayland's app id) is the
// installed entry's, its window shows the program's icon, the installed bitmap icons are that
// icon, and the toolbar has images drawn for screens scaled by 2.
#include "app/mainframe.h"
#include "app/maintoolbar.h"
#include "app/utilityapp.h"
#include "mainframetestutil.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

QImage Rendered(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one colour channel between two images of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

}  // namespace

class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void desktopFileNameIsTheInstalledEntry();
    void windowIconIsTheProgramIcon();
    void installedBitmapIconsAreTheProgramIcon_data();
    void installedBitmapIconsAreTheProgramIcon();
    void toolbarHasImagesForDoubleScale();
    void doubleScaleImagesFollowButtonColours();
};

void TestDesktopIntegration::desktopFileNameIsTheInstalledEntry()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(VELMORA_DESKTOP_ID));
    QVERIFY(QFile::exists(QStringLiteral(VELMORA_PACKAGING_DIR "/" VELMORA_DESKTOP_ID ".desktop")));
}

void TestDesktopIntegration::windowIconIsTheProgramIcon()
{
    ScopedSettings settings;
    CMainFrame frame;
    const QImage shown = Rendered(frame.windowIcon(), 64);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, Rendered(QIcon(QStringLiteral(":/icons/128.svg")), 64));
    QVERIFY(shown != Rendered(QIcon(QStringLiteral(":/icons/200.svg")), 64));
}

void TestDesktopIntegration::installedBitmapIconsAreTheProgramIcon_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void TestDesktopIntegration::installedBitmapIconsAreTheProgramIcon()
{
    QFETCH(int, size);
    const QImage bitmap(QStringLiteral(VELMORA_PACKAGING_DIR "/icons/velmora-%1.png").arg(size));
    QCOMPARE(bitmap.size(), QSize(size, size));
    // Rendered by another SVG renderer: the edges may differ a little, the picture may not.
    const QImage drawn = Rendered(QIcon(QStringLiteral(":/icons/128.svg")), size);
    const QImage a = bitmap.convertToFormat(QImage::Format_ARGB32).scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = drawn.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(LargestDifference(a, b) < 48, qPrintable(QString::number(LargestDifference(a, b))));
}

void TestDesktopIntegration::toolbarHasImagesForDoubleScale()
{
    CMainToolBar toolbar;
    std::vector<std::unique_ptr<QAction>> actions;
    QVERIFY(toolbar.LoadToolBar(128, [&actions](unsigned) {
        actions.push_back(std::make_unique<QAction>());
        return actions.back().get();
    }));
    QCOMPARE(actions.size(), std::size_t(6));
    int redrawn = 0;
    for (const auto& action : actions) {
        const QPixmap single = action->icon().pixmap(QSize(25, 25), 1.0);
        const QPixmap sharp = action->icon().pixmap(QSize(25, 25), 2.0);
        QCOMPARE(single.size(), QSize(25, 25));
        QCOMPARE(sharp.size(), QSize(50, 50));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        // Images of rectangles only look the same enlarged; circles and diagonals do not.
        const QImage enlarged = single.toImage().scaled(50, 50);
        if (sharp.toImage().convertToFormat(enlarged.format()) != enlarged)
            ++redrawn;
    }
    QVERIFY2(redrawn >= 4, qPrintable(QString::number(redrawn)));
}

void TestDesktopIntegration::doubleScaleImagesFollowButtonColours()
{
    CMainToolBar toolbar;
    QPalette colours = toolbar.palette();
    colours.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    toolbar.setPalette(colours);
    std::vector<std::unique_ptr<QAction>> actions;
    QVERIFY(toolbar.LoadToolBar(128, [&actions](unsigned) {
        actions.push_back(std::make_unique<QAction>());
        return actions.back().get();
    }));
    // The top left corner of every image is the button face.
    for (const auto& action : actions)
        QCOMPARE(action->icon().pixmap(QSize(25, 25), 2.0).toImage().pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
}

int main(int argc, char** argv)
{
    QTemporaryDir instance;
    CUtilityApp app(argc, argv, InstanceDirectory{instance.path(), {}});
    TestDesktopIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopintegration.moc"
