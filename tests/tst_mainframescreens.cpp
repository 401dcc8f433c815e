// The main window on small and scaled screens: selecting an element never makes the frame larger
// than the screen's available area nor takes a maximised window out of its state, a page that
// does not fit scrolls to its last field, the tree pane keeps the width it has, and a saved width
// too narrow to use, or too wide to leave the pages room, does not come back as it was. The
// offscreen platform gives the three screens of data/offscreen-small-screens.json, in
// device-independent pixels (1366x768 at 125 % is 1093x614). No pass runs: the library is the fake.
#include "app/framesettings.h"
#include "fakekavo.h"
#include "mainframetestutil.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QtEndian>

namespace {

const char* const kScreens[] = {"1024x600", "1366x768 at 125 %", "1400x900 at 200 %"};

QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

QString Describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect GlobalRect(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// The element texts of the tree Fill builds, one of each kind.
const QString kFabric = QStringLiteral("Fabric 10.00.00.05.1E.AA.00.01");
const QString kHost = QStringLiteral("dbhost01");
const QString kAdapters[] = {QStringLiteral("KV-16002B-E - 10.00.00.00.C9.1E.5F.22"),
                             QStringLiteral("KV-1050 - 10.00.00.00.C9.1E.5F.23")};
const QString kTarget = QStringLiteral("50.06.01.60.3B.A0.11.02");
const QString kLun = QStringLiteral("LUN   0");

// A created window on one screen, shown (maximised if asked), framed and fitted to the screen.
class ScreenFrame
{
public:
    ScreenFrame(QScreen* screen, bool maximised = false) : m_screen(screen)
    {
        frame.setScreen(screen);
        created = frame.Create();
        // Without a saved placement, as large as the screen takes it, frame and all: where a
        // window of several screens goes is another test's.
        if (const auto placement = framesettings::ReadWindowPlacement())
            frame.ApplyPlacement(*placement);
        else
            frame.setGeometry(Available().marginsRemoved(s_frameMargins));
        if (maximised)
            frame.showMaximized();
        else
            frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY2(FitsOnScreen(),
                     qPrintable(Describe(frame.frameGeometry()) + QStringLiteral(" on ") + Describe(Available())));
    }

    QRect Available() const { return m_screen->availableGeometry(); }
    bool FitsOnScreen() const { return Available().contains(frame.frameGeometry()); }
    CHBATreeCtrl& Tree() { return *frame.m_pTreeCtrl; }
    CTabbedWnd& Pages() { return *frame.m_pTabbedWnd; }
    int TreePaneWidth() const { return frame.Splitter()->sizes().value(0); }

    void Fill()
    {
        CHBATreeCtrl& tree = Tree();
        tree.ResetTree(QStringLiteral("Discovered Elements"));
        tree.InsertFabric(kFabric, 2);
        const HTREEITEM host = tree.InsertHost(kHost, true, 2);
        for (const QString& text : kAdapters)
            tree.InsertAdapter(host, text, 2);
        const HTREEITEM target = tree.InsertTarget(FindItem(tree, kAdapters[0]), kTarget, true, 4);
        tree.InsertLun(target, kLun, 4);
        tree.SelectItem(tree.RootItem());
        QCoreApplication::processEvents();
    }

    void Select(const QString& text)
    {
        const HTREEITEM item = text.isEmpty() ? Tree().RootItem() : FindItem(Tree(), text);
        QVERIFY2(item, qPrintable(text));
        Tree().SelectItem(item);
        QCoreApplication::processEvents();
    }

    CMainFrame frame;
    bool created = false;
    static inline QMargins s_frameMargins;  // the platform's frame around a window

private:
    QScreen* m_screen;
};

// Every kind in turn, the root last (empty text).
const QString kEveryKind[] = {kFabric, kHost, kAdapters[0], kTarget, kLun, kAdapters[1], QString()};

QScrollArea* ViewHolding(QWidget* page)
{
    for (QWidget* up = page ? page->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* view = qobject_cast<QScrollArea*>(up))
            return view;
    }
    return nullptr;
}

// The value box lowest on the page, the last one there is to reach.
QLineEdit* LastField(QWidget* page)
{
    QLineEdit* last = nullptr;
    int bottom = -1;
    for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
        const int boxBottom = box->mapTo(page, QPoint(0, box->height())).y();
        if (box->isVisibleTo(page) && boxBottom > bottom) {
            bottom = boxBottom;
            last = box;
        }
    }
    return last;
}

std::uint32_t StoredTreePaneWidth()
{
    const QByteArray value = platform::OpenSettingsKey()->value(QStringLiteral("TreePaneWidth")).toByteArray();
    return value.size() == 4 ? qFromLittleEndian<std::uint32_t>(value.constData()) : 0;
}

void StoreTreePaneWidth(std::uint32_t width)
{
    QByteArray value(4, '\0');
    qToLittleEndian<std::uint32_t>(width, value.data());
    platform::OpenSettingsKey()->setValue(QStringLiteral("TreePaneWidth"), value);
}

}  // namespace

class TestMainFrameScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init()
    {
        fakekavo::reset();
        m_settings = std::make_unique<ScopedSettings>();
    }

    void selectionsKeepTheFrameOnTheScreen_data();
    void selectionsKeepTheFrameOnTheScreen();
    void pageThatDoesNotFitScrollsToItsLastField_data();
    void pageThatDoesNotFitScrollsToItsLastField();
    void treePaneKeepsItsWidthOverSelections_data();
    void treePaneKeepsItsWidthOverSelections();
    void savedTreePaneWidth_data();
    void savedTreePaneWidth();

private:
    void addScreenRows();
    std::unique_ptr<ScopedSettings> m_settings;
};

void TestMainFrameScreens::initTestCase()
{
    for (const char* name : kScreens) {
        QVERIFY2(ScreenNamed(QString::fromLatin1(name)),
                 "run with QT_QPA_PLATFORM=offscreen:configfile=tests/data/offscreen-small-screens.json");
    }
    QWidget probe;
    probe.setGeometry(100, 100, 200, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    const QRect frame = probe.frameGeometry();
    const QRect client = probe.geometry();
    ScreenFrame::s_frameMargins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                           frame.right() - client.right(), frame.bottom() - client.bottom());
}

void TestMainFrameScreens::addScreenRows()
{
    QTest::addColumn<QString>("screen");
    for (const char* name : kScreens)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainFrameScreens::selectionsKeepTheFrameOnTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("maximised");
    for (const char* name : kScreens) {
        QTest::addRow("%s", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s, maximised", name) << QString::fromLatin1(name) << true;
    }
}

void TestMainFrameScreens::selectionsKeepTheFrameOnTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(bool, maximised);
    ScreenFrame shown(ScreenNamed(screen), maximised);
    QVERIFY(shown.created);
    QCOMPARE(shown.frame.isMaximized(), maximised);
    shown.Fill();
    const QRect before = shown.frame.geometry();
    // What the window needs does not hang on the pages it shows.
    const QSize needed = shown.frame.minimumSize();
    const auto check = [&](const QString& what) {
        const QSize least = shown.frame.minimumSize();
        const QString where = what + QStringLiteral(": frame ") + Describe(shown.frame.frameGeometry()) +
                              QStringLiteral(", minimum %1x%2 on ").arg(least.width()).arg(least.height()) +
                              Describe(shown.Available());
        QVERIFY2(shown.FitsOnScreen(), qPrintable(where));
        QVERIFY2(least.width() <= shown.Available().width() && least.height() <= shown.Available().height(),
                 qPrintable(where));
        QVERIFY2(least == needed, qPrintable(where));
        QVERIFY2(shown.frame.isMaximized() == maximised, qPrintable(where));
        if (maximised)
            QCOMPARE(shown.frame.geometry(), before);
        // The status bar is there to read.
        QVERIFY(shown.frame.statusBar()->isVisible());
        QVERIFY2(shown.Available().contains(GlobalRect(*shown.frame.statusBar())), qPrintable(where));
    };
    for (const QString& text : kEveryKind) {
        shown.Select(text);
        check(text.isEmpty() ? QStringLiteral("root") : text);
    }
    shown.Select(kAdapters[0]);
    for (int tab = 0; tab < shown.Pages().PageCount(); ++tab) {
        shown.Pages().SelectPage(tab);
        QCoreApplication::processEvents();
        check(shown.Pages().Page(tab)->windowTitle());
    }
}

void TestMainFrameScreens::pageThatDoesNotFitScrollsToItsLastField_data()
{
    addScreenRows();
}

void TestMainFrameScreens::pageThatDoesNotFitScrollsToItsLastField()
{
    QFETCH(QString, screen);
    ScreenFrame shown(ScreenNamed(screen));
    shown.Fill();
    shown.Select(kAdapters[0]);
    bool someScrolled = false;
    for (int tab = 0; tab < shown.Pages().PageCount(); ++tab) {
        shown.Pages().SelectPage(tab);
        QCoreApplication::processEvents();
        CTabPage* page = shown.Pages().Page(tab);
        const QString name = page->windowTitle();
        QScrollArea* view = ViewHolding(page);
        QVERIFY2(view, qPrintable(name));
        // The page keeps what it needs: its labels and values are not squeezed together.
        const QSize needed = page->minimumSizeHint();
        QVERIFY2(page->width() >= needed.width() && page->height() >= needed.height(), qPrintable(name));
        const QRect viewport = GlobalRect(*view->viewport());
        QVERIFY2(shown.Available().contains(viewport), qPrintable(name + QStringLiteral(": ") + Describe(viewport)));
        if (viewport.height() < needed.height()) {
            const QScrollBar* bar = view->verticalScrollBar();
            QVERIFY2(bar->isVisible() && bar->maximum() > 0, qPrintable(name));
            someScrolled = true;
        }
        QLineEdit* last = LastField(page);
        if (!last)
            continue;
        // Scrolled to, the whole box comes into view.
        const QPoint centre = last->mapTo(page, last->rect().center());
        view->ensureVisible(centre.x(), centre.y(), last->width() / 2 + 1, last->height() / 2 + 1);
        QCoreApplication::processEvents();
        const QRect field = GlobalRect(*last);
        QVERIFY2(viewport.contains(field), qPrintable(name + QStringLiteral(": ") + Describe(field) +
                                                      QStringLiteral(" outside ") + Describe(viewport)));
    }
    // The smallest screen has no room for the tallest page.
    if (screen == QLatin1String(kScreens[2]))
        QVERIFY(someScrolled);
}

void TestMainFrameScreens::treePaneKeepsItsWidthOverSelections_data()
{
    addScreenRows();
}

void TestMainFrameScreens::treePaneKeepsItsWidthOverSelections()
{
    QFETCH(QString, screen);
    constexpr int kUserWidth = 260;
    {
        ScreenFrame shown(ScreenNamed(screen));
        shown.Fill();
        const QList<int> sizes = shown.frame.Splitter()->sizes();
        shown.frame.Splitter()->setSizes({kUserWidth, sizes.value(0) + sizes.value(1) - kUserWidth});
        QCoreApplication::processEvents();
        QCOMPARE(shown.TreePaneWidth(), kUserWidth);
        for (int round = 0; round < 5; ++round) {
            for (const QString& text : kEveryKind) {
                shown.Select(text);
                QVERIFY2(shown.TreePaneWidth() == kUserWidth,
                         qPrintable(QStringLiteral("round %1, %2: %3").arg(round).arg(text).arg(
                             shown.TreePaneWidth())));
            }
        }
        shown.Select(kAdapters[0]);
        QVERIFY(shown.frame.close());
    }
    // What the close saved is what the user gave, and it comes back.
    QCOMPARE(StoredTreePaneWidth(), std::uint32_t(kUserWidth));
    ScreenFrame next(ScreenNamed(screen));
    QCOMPARE(next.TreePaneWidth(), kUserWidth);
}

void TestMainFrameScreens::savedTreePaneWidth_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<std::uint32_t>("stored");
    QTest::addColumn<QString>("expected");
    // A pane crushed so once and saved so.
    QTest::newRow("70 px at 200 %: the default") << QString::fromLatin1(kScreens[2]) << 70u << "default";
    QTest::newRow("0 px: the default") << QString::fromLatin1(kScreens[0]) << 0u << "default";
    QTest::newRow("100 px at 125 %: the default") << QString::fromLatin1(kScreens[1]) << 100u << "default";
    QTest::newRow("300 px at 200 %: kept") << QString::fromLatin1(kScreens[2]) << 300u << "kept";
    QTest::newRow("300 px: kept") << QString::fromLatin1(kScreens[0]) << 300u << "kept";
    // Wider than the window: the pages keep their room.
    QTest::newRow("5000 px at 200 %: cut") << QString::fromLatin1(kScreens[2]) << 5000u << "cut";
    QTest::newRow("1000 px: cut") << QString::fromLatin1(kScreens[0]) << 1000u << "cut";
    QTest::newRow("UINT_MAX at 125 %: cut") << QString::fromLatin1(kScreens[1]) << 0xFFFFFFFFu << "cut";
}

void TestMainFrameScreens::savedTreePaneWidth()
{
    QFETCH(QString, screen);
    QFETCH(std::uint32_t, stored);
    QFETCH(QString, expected);
    int defaultWidth = 0;
    {
        ScreenFrame reference(ScreenNamed(screen));  // nothing saved yet
        defaultWidth = reference.TreePaneWidth();
    }
    StoreTreePaneWidth(stored);
    ScreenFrame shown(ScreenNamed(screen));
    shown.Fill();
    shown.Select(kAdapters[0]);
    QVERIFY(shown.FitsOnScreen());
    const int width = shown.TreePaneWidth();
    if (expected == QLatin1String("default")) {
        QCOMPARE(width, defaultWidth);
    } else if (expected == QLatin1String("kept")) {
        QCOMPARE(width, int(stored));
    } else {
        const int pages = shown.frame.Splitter()->sizes().value(1);
        QVERIFY2(pages >= shown.Pages().minimumSizeHint().width(), qPrintable(QString::number(pages)));
        QVERIFY(width < int(std::min<std::uint32_t>(stored, 100000)));
        // Nor does a wider window, or a maximised one, give the pane the width the pages need here.
        const int least = shown.Pages().minimumSizeHint().width();
        shown.frame.setGeometry(shown.frame.geometry().adjusted(0, 0, 100, 0));
        QCoreApplication::processEvents();
        QVERIFY2(shown.TreePaneWidth() + least < shown.Available().width(),
                 qPrintable(QString::number(shown.TreePaneWidth())));
        shown.frame.showMaximized();
        QTRY_VERIFY(shown.frame.isMaximized());
        QCoreApplication::processEvents();
        QVERIFY2(shown.frame.Splitter()->sizes().value(1) >= least, qPrintable(QString::number(shown.TreePaneWidth())));
    }
}

QTEST_MAIN(TestMainFrameScreens)
#include "tst_mainframescreens.moc"
