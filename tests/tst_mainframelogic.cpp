// The main window's logic without widgets: the placement record, the settings it keeps, the
// command rules, the toolbar's resources and where help is found.
#include "app/commandrules.h"
#include "app/framesettings.h"
#include "app/helplocation.h"
#include "app/sansource.h"
#include "app/toolbarresource.h"
#include "app/windowplacement.h"
#include "model/element.h"
#include "platform/settings.h"
#include "resources/commandids.h"
#include "resources/menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

namespace {

// Turns 16-bit words into the byte form ParseToolBarResource reads, low byte first whatever the
// host's byte order. 32775 is 0x8007, so it becomes 07 80.
QByteArray Words(std::initializer_list<std::uint16_t> words)
{
    QByteArray bytes;
    for (const std::uint16_t word : words) {
        bytes.append(char(word & 0xFF));
        bytes.append(char(word >> 8));
    }
    return bytes;
}

// An open failure and an empty file both come back as an empty array, so a caller that needs the
// data has to check what it got.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample record the placement and settings tests share. The rectangle has a negative left edge
// on purpose, so a field read as unsigned would show. placementRecordLayout spells out its
// numbers, so a change here has to be made there too.
WindowPlacement SomePlacement()
{
    WindowPlacement placement;
    placement.flags = WindowPlacement::kRestoreToMaximized;
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.SetNormalRect(QRect(-20, 30, 800, 600));
    return placement;
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data supplies the rows for the slot of the same name without that ending, so the two must be
// renamed together.
class TestMainFrameLogic : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void placementRecordLayout();
    void placementRejectsBadRecords_data();
    void placementRejectsBadRecords();
    void placementOffEveryScreenComesBack_data();
    void placementOffEveryScreenComesBack();
    void placementFitsWithItsFrame_data();
    void placementFitsWithItsFrame();
    void placementKeepsAGrabbableTitleBar_data();
    void placementKeepsAGrabbableTitleBar();
    void placementWithoutScreensIsMissing();
    void settingsDefaultsAndRoundTrip();
    void treePaneWidthOfWrongSizeIsMissing();
    void treePaneWidthTooNarrowToUseIsMissing_data();
    void treePaneWidthTooNarrowToUseIsMissing();
    void missingKeyIsCreatedByTheFirstWrite();

    void commandRules_data();
    void commandRules();
    void checkMarks();

    void menuTextsAndIds();
    void toolbarResourceWords();
    void toolbarResourceTooShort();
    void colourMappingReplacesTheFourGreys();
    void colourMappingRefusesWhatIsNoBitmap();

    void helpStartPage();
    void passEndMessageSaysWhyTheTreeIsEmpty_data();
    void passEndMessageSaysWhyTheTreeIsEmpty();

    void titleNamesTheSan_data();
    void titleNamesTheSan();

private:
    // Shared by the tests of one run and deleted with the object. What one test stores would reach
    // the next if init did not clear it.
    QTemporaryDir m_settingsDir;
};

// Qt Test calls this before each test function, and before each row of one that has data. The
// directories are redirected first, so that the key opened next, and cleared, is the one in the
// temporary directory and not the user's own settings.
void TestMainFrameLogic::init()
{
    platform::UseSettingsDirectories(m_settingsDir.path() + "/user", m_settingsDir.path() + "/system");
    platform::OpenSettingsKey()->clear();
}

// Pins the stored format: eleven little-endian 32-bit integers, the first holding the record's own
// length. Fields 3 to 6 are not checked one by one here, only through the round trip at the end.
void TestMainFrameLogic::placementRecordLayout()
{
    const QByteArray record = EncodeWindowPlacement(SomePlacement());
    QCOMPARE(record.size(), 44);
    // Reads the i-th integer of the record by its offset, so field(9) starts at byte 36.
    const auto field = [&](int i) { return qFromLittleEndian<std::int32_t>(record.constData() + 4 * i); };
    QCOMPARE(field(0), 44);
    QCOMPARE(field(1), 2);
    QCOMPARE(field(2), 3);
    QCOMPARE(field(7), -20);     // left
    QCOMPARE(field(8), 30);      // top
    QCOMPARE(field(9), 780);     // right, exclusive
    QCOMPARE(field(10), 630);    // bottom, exclusive
    QCOMPARE(DecodeWindowPlacement(record), std::optional<WindowPlacement>(SomePlacement()));
    // The stored right and bottom are exclusive, so the size is a plain difference: 780 - (-20) =
    // 800 and 630 - 30 = 600.
    QCOMPARE(DecodeWindowPlacement(record)->NormalRect(), QRect(-20, 30, 800, 600));
}

void TestMainFrameLogic::placementRejectsBadRecords_data()
{
    QTest::addColumn<QByteArray>("value");
    const QByteArray good = EncodeWindowPlacement(SomePlacement());
    QByteArray badLength = good;
    // Only the low byte of the length field changes, from 44 to 40. The array itself keeps its 44
    // bytes, so a check of the size alone would let this record through.
    badLength[0] = 40;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << good.left(40);
    QTest::newRow("long") << good + QByteArray(4, '\0');
    QTest::newRow("length field not 44") << badLength;

    // Normal rectangles no window can take: QRect would overflow computing their size.
    const auto withRect = [](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        // Starts from the good placement and changes the edges alone, so the rectangle is the one
        // thing a row can be refused for.
        WindowPlacement placement = SomePlacement();
        placement.left = left;
        placement.top = top;
        placement.right = right;
        placement.bottom = bottom;
        return EncodeWindowPlacement(placement);
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("no width") << withRect(100, 100, 100, 500);
    QTest::newRow("right left of left") << withRect(500, 100, 100, 500);
    QTest::newRow("bottom above top") << withRect(100, 500, 700, 100);
    // An inclusive right edge would be one less than the lowest int, which does not fit.
    QTest::newRow("right at the lowest int") << withRect(0, 0, kMin, 600);
    // The width is 6000 + 2147478648 = 2147484648, which is 1001 more than an int holds. The
    // difference has to be taken in a wider type for the check to see it.
    QTest::newRow("wider than an int") << withRect(-2147478648, 0, 6000, 600);
    // Height 1 + 2147483648 = 2147483649, two more than the largest int, while the width of 800 is
    // fine.
    QTest::newRow("taller than an int") << withRect(0, kMin, 800, 1);
    QTest::newRow("whole int range") << withRect(kMin, kMin, kMax, kMax);
}

// Checks the same bytes twice: given straight to the decoder, then stored as the setting. The
// second shows that a damaged record reads as no saved placement at all, just like a missing one.
void TestMainFrameLogic::placementRejectsBadRecords()
{
    QFETCH(QByteArray, value);
    QVERIFY(!DecodeWindowPlacement(value));
    platform::OpenSettingsKey()->setValue("WindowPlacement", value);
    QVERIFY(!framesettings::ReadWindowPlacement());
}

// Rows for a window without a frame. They pin three outcomes: a window that can be reached stays
// where it is, one that cannot is moved, and one larger than the screens is cut as well as moved.
// The screens are those in placementOffEveryScreenComesBack.
void TestMainFrameLogic::placementOffEveryScreenComesBack_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");
    const QRect onSecond(2000, 100, 600, 400);
    QTest::newRow("on the first screen") << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
    QTest::newRow("on the second screen") << onSecond << onSecond;
    // Its title bar above the screen: moved onto the screen, as little as it takes.
    QTest::newRow("partly on a screen") << QRect(-500, -300, 600, 400) << QRect(0, 0, 600, 400);
    // Its title bar on a screen: kept where the user put it.
    QTest::newRow("hanging off the bottom edge") << QRect(100, 900, 600, 400) << QRect(100, 900, 600, 400);
    // Columns 1700 to 2299: 220 of them lie on the first screen and 380 on the second. Straddling
    // the edge is no reason to move a window.
    QTest::newRow("across both, mostly on the second") << QRect(1700, 200, 600, 400) << QRect(1700, 200, 600, 400);
    // QRect made from two points includes both corners, so this is 1000 wide and 640 high.
    const QRect acrossBoth(QPoint(1500, 200), QPoint(2499, 839));
    QTest::newRow("across both, as closed") << acrossBoth << acrossBoth;
    // A window that touches no screen is centred on the first one: (1920 - 600) / 2 = 660 and
    // (1080 - 400) / 2 = 340.
    QTest::newRow("far right") << QRect(9000, 100, 600, 400) << QRect(660, 340, 600, 400);
    // Too big for the first screen in both directions, so it is cut to that screen's size and
    // nothing is left over to centre.
    QTest::newRow("far left, too big") << QRect(-9000, -9000, 3000, 2000) << QRect(0, 0, 1920, 1080);
    QTest::newRow("negative, off every screen") << QRect(-3000, -2000, 800, 600) << QRect(560, 240, 800, 600);

    // Larger than any screen: cut to the screen it covers most, and moved onto it.
    constexpr int kMax = std::numeric_limits<int>::max();
    // The corners are inclusive, so stopping at kMax - 1 gives a width and height of exactly
    // INT_MAX, the largest a QRect can report without overflow.
    QTest::newRow("0,0 to INT_MAX,INT_MAX") << QRect(QPoint(0, 0), QPoint(kMax - 1, kMax - 1)) << QRect(0, 0, 1920, 1080);
    QTest::newRow("giant, from the lowest int")
        << QRect(QPoint(-kMax, -kMax), QPoint(-1, -1)).translated(100, 100) << QRect(0, 0, 1920, 1080);
    // It covers 1200 columns of the second screen and none of the first, so the second is the one
    // it is cut to. The height of 500 fits there and is left alone, as is the top edge.
    QTest::newRow("wider than the second, on it") << QRect(2000, 100, 3000, 500) << QRect(1920, 100, 1280, 500);
    // Only the vertical direction changes: the height is cut to 1080 and the top moves from -50 to
    // 0, while left edge and width stay.
    QTest::newRow("taller than the first, on it") << QRect(100, -50, 600, 5000) << QRect(100, 0, 600, 1080);
    QTest::newRow("across both, wider than either")
        << QRect(1000, 0, 2000, 900) << QRect(1920, 0, 1280, 900);
    // Larger than the screen it is on but not than the first, its title bar on the second: kept.
    QTest::newRow("fits the first, partly on the second") << QRect(2500, 0, 1900, 1050) << QRect(2500, 0, 1900, 1050);
}

void TestMainFrameLogic::placementOffEveryScreenComesBack()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    // The first entry is where a window off every screen ends up, so the order matters. The second
    // screen starts where the first ends, at 1920, and is 56 shorter, which leaves a gap below it.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(BringOntoScreen(rect, screens), std::optional<QRect>(expected));
}

// The rectangles are client areas, and the frame lies outside them. A client area flush with the
// top left corner of the screen would therefore have its title bar and left border off it.
void TestMainFrameLogic::placementFitsWithItsFrame_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");
    // The window manager's frame: a title bar of 30 and borders of 4 around the client area.
    QTest::newRow("fits, frame and all") << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
    // Both dimensions lose the frame: 1920 - 4 - 4 = 1912 and 1080 - 30 - 4 = 1046, with the
    // client area starting at 4,30.
    QTest::newRow("the whole screen, as a default fitted without its frame")
        << QRect(0, 0, 1920, 1080) << QRect(4, 30, 1912, 1046);
    QTest::newRow("title bar above the screen") << QRect(200, 10, 600, 400) << QRect(200, 30, 600, 400);
    // The client area ends at 680 + 400 = 1080, so the border runs 4 below the screen. The title
    // bar is in reach, so the window is not moved for that.
    QTest::newRow("bottom border below the screen") << QRect(200, 680, 600, 400) << QRect(200, 680, 600, 400);
}

void TestMainFrameLogic::placementFitsWithItsFrame()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    QCOMPARE(BringOntoScreen(rect, screens, QMargins(4, 30, 4, 4)), std::optional<QRect>(expected));
    // A frame larger than the screen is not believed: as without one.
    QCOMPARE(BringOntoScreen(rect, screens, QMargins(4000, 3000, 4000, 3000)), BringOntoScreen(rect, screens));
}

// The amount of title bar that has to show is measured with the borders and grows with the frame's
// scale. With the single frame 108 pixels are enough and 84 are not; with the doubled one 180 are
// enough and 150 are not. In the gap row, the result 1316,776 is the first screen's bottom right
// corner less window and border: 1920 - 600 - 4 and 1080 - 300 - 4.
void TestMainFrameLogic::placementKeepsAGrabbableTitleBar_data()
{
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");
    // A title bar of 30 and borders of 4; at twice the scale, 60 and 8.
    const QMargins frame(4, 30, 4, 4);
    const QMargins doubled(8, 60, 8, 8);
    // Adds a row whose expected rectangle is the one passed in, for windows that must not be
    // moved. The margins default to the single-scale frame.
    const auto kept = [&](const char* name, const QRect& rect, const QMargins& margins = QMargins(4, 30, 4, 4)) {
        QTest::newRow(name) << margins << rect << rect;
    };
    kept("across both screens, as closed", QRect(QPoint(1500, 200), QPoint(2499, 839)));
    kept("across both, its title bar mostly on the second", QRect(1800, 200, 1000, 640));
    kept("hanging off the right of the second", QRect(2800, 300, 800, 500));
    kept("hanging off the bottom of the first", QRect(200, 900, 800, 600));
    kept("hanging off the bottom of the second, below the first's bottom", QRect(2200, 1000, 600, 400));
    // The window ends at -696 + 800 = 104, and with the right border 108 pixels of its title bar
    // are on the screen.
    kept("hanging off the left, a grab's width of title bar showing", QRect(-696, 200, 800, 500));
    kept("title bar just inside the top", QRect(200, 30, 600, 400));
    // With its borders the bar is just 68 wide, less than a grab's width, but it cannot show more
    // than all of itself.
    kept("narrower than a grab's width, wholly shown", QRect(100, 100, 60, 40));
    kept("twice the scale, a grab's width showing", QRect(-628, 200, 800, 500), doubled);

    QTest::newRow("hanging off the left, less than a grab's width showing")
        << frame << QRect(-720, 200, 800, 500) << QRect(4, 200, 800, 500);
    // -658 + 800 + 8 = 150 pixels show. That would do with the single-scale frame, but not with
    // this one. The window moves to 8, one border in from the edge.
    QTest::newRow("twice the scale, 150 pixels of title bar showing")
        << doubled << QRect(-658, 200, 800, 500) << QRect(8, 200, 800, 500);
    QTest::newRow("narrower than a grab's width, partly off the left")
        << frame << QRect(-30, 100, 60, 40) << QRect(4, 100, 60, 40);
    // With a bar of 30, a client area at 29 puts the bar's top row at -1, so the window moves down
    // by a single pixel.
    QTest::newRow("title bar a pixel above the top") << frame << QRect(200, 29, 600, 400) << QRect(200, 30, 600, 400);
    QTest::newRow("title bar above the top of both screens")
        << frame << QRect(2200, -100, 600, 400) << QRect(2200, 30, 600, 400);
    // The second screen is shorter: below it lies a gap, and the first shows too little of the bar.
    QTest::newRow("title bar in the gap below the second screen")
        << frame << QRect(1850, 1045, 600, 300) << QRect(1316, 776, 600, 300);
    // Centred with its frame counted: the whole is 608 by 434, so it starts at 656,323, and the
    // client area lies 4 and 30 further in.
    QTest::newRow("entirely off every screen") << frame << QRect(5000, 5000, 600, 400) << QRect(660, 353, 600, 400);
    // Larger than every screen, frame and all: cut to the screen it covers most, title bar shown or not.
    QTest::newRow("larger than every screen, across both")
        << frame << QRect(1000, 100, 2000, 900) << QRect(1924, 100, 1272, 900);
}

void TestMainFrameLogic::placementKeepsAGrabbableTitleBar()
{
    QFETCH(QMargins, frame);
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(BringOntoScreen(rect, screens, frame), std::optional<QRect>(expected));
    // Where it goes is where it stays: the check at the next start, or once framed, moves it no more.
    QCOMPARE(BringOntoScreen(expected, screens, frame), std::optional<QRect>(expected));
}

// With no screens the answer is no rectangle at all, rather than the stored one unchanged. The
// second case has the largest possible width and has to be handled without any arithmetic that
// overflows.
void TestMainFrameLogic::placementWithoutScreensIsMissing()
{
    // Nothing to measure a stored rectangle against, a giant one least of all.
    QCOMPARE(BringOntoScreen(QRect(0, 0, 800, 600), {}), std::optional<QRect>());
    QCOMPARE(BringOntoScreen(QRect(0, 0, std::numeric_limits<int>::max(), 10), {}), std::optional<QRect>());
}

void TestMainFrameLogic::settingsDefaultsAndRoundTrip()
{
    // init has just cleared the key, so these three lines see the values used when nothing is
    // stored. They have to come before the write below.
    QVERIFY(!framesettings::ReadWindowPlacement());
    QCOMPARE(framesettings::ReadTreePaneWidth(), 280u);
    QVERIFY(!framesettings::ReadVelmoraDir());

    framesettings::WriteFrameLayout(SomePlacement(), 345);
    QCOMPARE(framesettings::ReadWindowPlacement(), std::optional<WindowPlacement>(SomePlacement()));
    QCOMPARE(framesettings::ReadTreePaneWidth(), 345u);
    const QByteArray width = platform::OpenSettingsKey()->value("TreePaneWidth").toByteArray();
    // 345 is 0x159, stored as four bytes with the lowest first: 59 01 00 00.
    QCOMPARE(width, QByteArray::fromHex("59010000"));
}

void TestMainFrameLogic::treePaneWidthOfWrongSizeIsMissing()
{
    // Both values begin with the bytes of 345, once cut to two and once with a fifth byte added. A
    // reader that ignored the size could return 345 for them; the answer has to be the default.
    platform::OpenSettingsKey()->setValue("TreePaneWidth", QByteArray::fromHex("5901"));
    QCOMPARE(framesettings::ReadTreePaneWidth(), 280u);
    platform::OpenSettingsKey()->setValue("TreePaneWidth", QByteArray::fromHex("5901000000"));
    QCOMPARE(framesettings::ReadTreePaneWidth(), 280u);
}

// The bound is inclusive: 149 gives way to the default and 150 is kept. The default passed by the
// test is 400, which differs from the built-in 280, so a row also shows that the caller's default
// is the one used.
void TestMainFrameLogic::treePaneWidthTooNarrowToUseIsMissing_data()
{
    QTest::addColumn<std::uint32_t>("stored");
    QTest::addColumn<std::uint32_t>("read");
    QTest::newRow("none at all") << 0u << 400u;
    QTest::newRow("crushed") << 70u << 400u;
    QTest::newRow("one short of usable") << 149u << 400u;
    QTest::newRow("just usable") << 150u << 150u;
    QTest::newRow("wide") << 900u << 900u;
}

void TestMainFrameLogic::treePaneWidthTooNarrowToUseIsMissing()
{
    QFETCH(std::uint32_t, stored);
    QFETCH(std::uint32_t, read);
    framesettings::WriteFrameLayout(SomePlacement(), stored);
    QCOMPARE(framesettings::ReadTreePaneWidth(400, 150), read);
    QCOMPARE(framesettings::ReadTreePaneWidth(400), stored);  // nothing is too narrow without a bound
}

// The removed file must be back on disk by the time WriteFrameLayout returns, since existence is
// checked straight afterwards.
void TestMainFrameLogic::missingKeyIsCreatedByTheFirstWrite()
{
    const QString file = platform::OpenSettingsKey()->fileName();
    QFile::remove(file);
    QVERIFY(!QFile::exists(file));
    framesettings::WriteFrameLayout(SomePlacement(), 280);
    QVERIFY(QFile::exists(file));
}

// Three groups of commands: those a running pass turns off, the reset that depends on the selected
// kind alone, and those that are available with nothing selected and a pass running. Kind 0 stands
// for no selection.
void TestMainFrameLogic::commandRules_data()
{
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("discovering");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("enabled");
    const unsigned passCommands[] = {ids::ID_VIEW_SORT_BY_HOST, ids::ID_VIEW_SORT_BY_FABRIC, ids::ID_VIEW_LOCAL_ONLY,
                                     ids::ID_VIEW_REDISCOVER};
    for (const unsigned command : passCommands) {
        // An adapter is selected in both rows, so the pass is the only difference between them.
        // The casts to int are needed because a row's values must have exactly the type of their
        // column.
        QTest::addRow("%u idle", command) << command << false << int(kindAdapter) << true;
        QTest::addRow("%u during a pass", command) << command << true << int(kindAdapter) << false;
    }
    // Goes through the kinds from 0 to kindLun, so it depends on their values being consecutive
    // and kindLun being the last.
    for (int kind = 0; kind <= kindLun; ++kind) {
        QTest::addRow("reset, kind %d", kind) << ids::ID_ADAPTER_RESET << false << kind << (kind == kindAdapter);
        QTest::addRow("reset during a pass, kind %d", kind)
            << ids::ID_ADAPTER_RESET << true << kind << (kind == kindAdapter);
    }
    for (const unsigned command : {ids::ID_APP_EXIT, ids::ID_HELP_CONTENTS}) {
        QTest::addRow("%u, nothing selected, during a pass", command) << command << true << 0 << true;
    }
}

void TestMainFrameLogic::commandRules()
{
    QFETCH(unsigned, command);
    QFETCH(bool, discovering);
    QFETCH(int, kind);
    QFETCH(bool, enabled);
    CommandState state;
    state.discovering = discovering;
    state.selectedKind = kind;
    QCOMPARE(IsCommandEnabled(command, state), enabled);
}

// CommandCheck has three answers: ticked, not ticked, and no value for a command that carries no
// tick at all. The two sort commands read the same flag, so exactly one of them is ticked. The
// state is changed step by step, and later checks build on earlier changes.
void TestMainFrameLogic::checkMarks()
{
    CommandState state;
    QCOMPARE(CommandCheck(ids::ID_VIEW_SORT_BY_HOST, state), std::optional<bool>(true));
    QCOMPARE(CommandCheck(ids::ID_VIEW_SORT_BY_FABRIC, state), std::optional<bool>(false));
    QCOMPARE(CommandCheck(ids::ID_VIEW_LOCAL_ONLY, state), std::optional<bool>(false));
    state.sortByHost = false;
    state.localOnly = true;
    QCOMPARE(CommandCheck(ids::ID_VIEW_SORT_BY_HOST, state), std::optional<bool>(false));
    QCOMPARE(CommandCheck(ids::ID_VIEW_SORT_BY_FABRIC, state), std::optional<bool>(true));
    QCOMPARE(CommandCheck(ids::ID_VIEW_LOCAL_ONLY, state), std::optional<bool>(true));
    QCOMPARE(CommandCheck(ids::ID_VIEW_REDISCOVER, state), std::nullopt);
    QCOMPARE(CommandCheck(ids::ID_ADAPTER_RESET, state), std::nullopt);
    state.toolBarVisible = false;
    QCOMPARE(CommandCheck(ids::ID_VIEW_TOOLBAR_BAR, state), std::optional<bool>(false));
    // aboutAvailable is false in a fresh state, so the command stays off until someone sets it.
    QVERIFY(!IsCommandEnabled(ids::ID_HELP_ABOUT, state));
    state.aboutAvailable = true;
    QVERIFY(IsCommandEnabled(ids::ID_HELP_ABOUT, state));
}

// Flattens the menu to one line of text for each popup and compares the lot, so a change of order,
// wording, mnemonic or id shows up here. The ids are written as numbers on purpose: the toolbar
// resource holds the same numbers.
void TestMainFrameLogic::menuTextsAndIds()
{
    QStringList lines;
    for (const menus::MenuPopup& popup : menus::MainMenu()) {
        QStringList items;
        // An item with id 0 is a separator and is written as a dash.
        for (const menus::MenuItem& item : popup.items)
            items << (item.id ? QStringLiteral("%1 %2").arg(item.text).arg(item.id) : QStringLiteral("-"));
        // Passing both strings in one call replaces both markers at once, so a percent sign in a
        // menu text cannot be taken for the second marker.
        lines << QStringLiteral("%1: %2").arg(popup.text, items.join(", "));
    }
    QCOMPARE(lines, (QStringList{
                        "&File: E&xit 32771",
                        "&View: &Toolbar 59392, &Status Bar 59393, -, Sort by &Host Name 32772, Sort by &Fabric ID "
                        "32773, -, &Local HBAs Only 32774, -, &Rediscover Adapters 32775",
                        "&Adapter: &Reset Adapter 32776",
                        "&Help: &Contents 32777, -, &About Velmora 57664",
                    }));
}

// The zeros among the commands separate groups of buttons and have no picture. That leaves six
// commands, which matches the strip in 128.bmp: 150 pixels wide at 25 for each button.
void TestMainFrameLogic::toolbarResourceWords()
{
    const auto parsed = ParseToolBarResource(ReadFile(QStringLiteral(VELMORA_TOOLBAR_DIR "/128.bin")));
    QVERIFY(parsed);
    QCOMPARE(parsed->version, std::uint16_t(1));
    QCOMPARE(parsed->imageWidth, std::uint16_t(25));
    QCOMPARE(parsed->imageHeight, std::uint16_t(25));
    QCOMPARE(parsed->commands, (std::vector<std::uint16_t>{32775, 32776, 0, 32772, 32773, 32774, 0, 57664}));
}

// The fourth word is the number of entries that follow. The first input ends before it, the second
// promises three entries and has two, and the third promises none, which is a valid, empty
// toolbar.
void TestMainFrameLogic::toolbarResourceTooShort()
{
    QVERIFY(!ParseToolBarResource(Words({1, 25, 25})));
    QVERIFY(!ParseToolBarResource(Words({1, 25, 25, 3, 32775, 32776})));
    QVERIFY(ParseToolBarResource(Words({1, 25, 25, 0})));
}

// First makes sure the strip is the 4-bit bitmap the rest relies on, because the colour table's 16
// entries and the offset of the pixels follow from that depth.
void TestMainFrameLogic::colourMappingReplacesTheFourGreys()
{
    const QByteArray strip = ReadFile(QStringLiteral(VELMORA_TOOLBAR_DIR "/128.bmp"));
    QCOMPARE(qFromLittleEndian<std::int32_t>(strip.constData() + 18), 150);  // width
    QCOMPARE(qFromLittleEndian<std::int32_t>(strip.constData() + 22), 25);   // height
    QCOMPARE(qFromLittleEndian<std::uint16_t>(strip.constData() + 28), 4);   // bits per pixel

    // Four different colours, none of them one of the greys, so a swapped or skipped replacement
    // cannot go unnoticed.
    const ButtonColours colours{0x112233, 0x445566, 0x778899, 0xAABBCC};
    const QByteArray mapped = MapToolBarColours(strip, colours);
    QCOMPARE(mapped.size(), strip.size());
    // The colour table comes after the 14-byte file header and the 40-byte info header, at offset
    // 54. Its 16 entries take 64 bytes, so the pixels start at 118.
    const int table = 14 + 40;
    // A table entry is stored as blue, green, red and a spare byte, while ButtonColours holds
    // 0xRRGGBB. The bytes are put together in that order so the two can be compared directly.
    const auto entry = [&](const QByteArray& bmp, int i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bmp.constData() + table + 4 * i);
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    };
    int replaced = 0;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t before = entry(strip, i);
        const std::uint32_t after = entry(mapped, i);
        switch (before) {
        case 0x000000: QCOMPARE(after, colours[0]); ++replaced; break;
        case 0x808080: QCOMPARE(after, colours[1]); ++replaced; break;
        case 0xC0C0C0: QCOMPARE(after, colours[2]); ++replaced; break;
        case 0xFFFFFF: QCOMPARE(after, colours[3]); ++replaced; break;
        default: QCOMPARE(after, before);
        }
    }
    // Without this the loop would also pass on a strip that has none of the greys, having compared
    // nothing but unchanged entries.
    QCOMPARE(replaced, 4);
    // The pixels are untouched.
    QCOMPARE(mapped.mid(table + 64), strip.mid(table + 64));
}

void TestMainFrameLogic::colourMappingRefusesWhatIsNoBitmap()
{
    const ButtonColours colours{};
    QVERIFY(MapToolBarColours(QByteArray("PNG not a bitmap at all, but long enough to have headers......"), colours)
                .isEmpty());
    const QByteArray strip = ReadFile(QStringLiteral(VELMORA_TOOLBAR_DIR "/128.bmp"));
    // The headers are whole, but only 20 of the table's 64 bytes are left, five entries of
    // sixteen. The answer is an empty array, not a strip with some colours replaced.
    QVERIFY(MapToolBarColours(strip.left(14 + 40 + 20), colours).isEmpty());  // table cut short
}

// The page is created empty, because the search looks for its existence and not its content. The
// install directory is tried first, then the listed directories in order, and an empty string
// means that none of them has the page.
void TestMainFrameLogic::helpStartPage()
{
    QTemporaryDir install;
    QVERIFY(QDir(install.path()).mkpath("Help"));
    QFile page(install.filePath("Help/Introduction.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    const QString expected = QFileInfo(page).absoluteFilePath();
    QTemporaryDir empty;

    QCOMPARE(FindHelpStartPage(install.path() + "/", {}), expected);
    QCOMPARE(FindHelpStartPage(install.path(), {}), expected);  // without the separator too
    QCOMPARE(FindHelpStartPage(std::nullopt, {}), QString());
    QCOMPARE(FindHelpStartPage(empty.path() + "/", {}), QString());
    // Neither the install directory nor the first listed one has the page, so the search must go
    // on to the second.
    QCOMPARE(FindHelpStartPage(empty.path() + "/", {empty.path(), install.path() + "/"}), expected);
}


// The kind decides how the name is used: ignored for the demo, cut to the last part of the path
// for a topology file, and taken as a host name for local adapters. The first two are marked as
// simulated. An unknown kind leaves just the application's name.
void TestMainFrameLogic::titleNamesTheSan_data()
{
    QTest::addColumn<std::uint32_t>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("demo") << std::uint32_t(KAVO_SAN_DEMO) << QByteArray("vm") << "Demo SAN (simulated) - Velmora Utility";
    QTest::newRow("file") << std::uint32_t(KAVO_SAN_TOPOLOGY_FILE) << QByteArray("/srv/lab/fabric-b.json")
                          << "fabric-b.json (simulated) - Velmora Utility";
    QTest::newRow("host") << std::uint32_t(KAVO_SAN_LOCAL_ADAPTERS) << QByteArray("dbhost01")
                          << "Adapters of dbhost01 - Velmora Utility";
    QTest::newRow("unknown kind") << std::uint32_t(0) << QByteArray("x") << "Velmora Utility";
    // A name filling its field without a terminator is read no further than the field.
    QTest::newRow("unterminated") << std::uint32_t(KAVO_SAN_LOCAL_ADAPTERS) << QByteArray(KAVO_SAN_NAME_SIZE, 'h')
                                  << "Adapters of " + QString(KAVO_SAN_NAME_SIZE, 'h') + " - Velmora Utility";
}

void TestMainFrameLogic::titleNamesTheSan()
{
    QFETCH(std::uint32_t, kind);
    QFETCH(QByteArray, name);
    QFETCH(QString, title);
    KavoSanSource source{};
    source.kind = kind;
    // The copy stops at the size of the field. A shorter name is followed by the zeros the struct
    // was initialised with; one that fills the field has no terminator, which is the case the last
    // row needs.
    std::memcpy(source.name, name.constData(), std::min<std::size_t>(name.size(), sizeof source.name));
    QCOMPARE(FrameTitle(SanSourceDocumentName(source), QStringLiteral("Velmora Utility")), title);
}

// The rows set an order of precedence: a problem at the start outranks the note, and the note is
// shown only when no adapter was found. With neither to report, the ready text is used.
void TestMainFrameLogic::passEndMessageSaysWhyTheTreeIsEmpty_data()
{
    QTest::addColumn<int>("adapters");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QString>("message");
    const QByteArray why("no FC host found under /sys: class/fc_host is empty");
    QTest::newRow("adapters found") << 3 << why << "Ready";
    QTest::newRow("none, library says why") << 0 << why << "No adapters: " + QString::fromLatin1(why);
    QTest::newRow("none, library silent") << 0 << QByteArray() << "Ready";
    QTest::newRow("the start went wrong") << 0 << why << "The management library reports: broken.json: not valid JSON";
    // A note filling its field without a terminator is read no further than the field.
    QTest::newRow("unterminated") << 0 << QByteArray(KAVO_SAN_NOTE_SIZE, 'w')
                                  << "No adapters: " + QString(KAVO_SAN_NOTE_SIZE, 'w');
}

void TestMainFrameLogic::passEndMessageSaysWhyTheTreeIsEmpty()
{
    QFETCH(int, adapters);
    QFETCH(QByteArray, note);
    QFETCH(QString, message);
    KavoSanSource source{};
    source.kind = KAVO_SAN_LOCAL_ADAPTERS;
    std::memset(source.name, 'n', sizeof source.name);  // unterminated too: the note is read apart
    std::memcpy(source.noLocalAdapters, note.constData(), std::min<std::size_t>(note.size(), sizeof source.noLocalAdapters));
    // The problem has no column of its own. It is taken from the expected message, so a row that
    // expects this text also feeds it in, and the wording here must match the row's.
    const QString startProblem = message.startsWith(QLatin1String("The management library"))
                                     ? QStringLiteral("The management library reports: broken.json: not valid JSON")
                                     : QString();
    QCOMPARE(PassEndMessage(adapters, SanSourceNoLocalAdapters(source), QStringLiteral("Ready"), startProblem), message);
}

// Starts a QCoreApplication without any GUI, so these tests run where there is no display. That is
// why the screens are passed in as plain rectangles.
QTEST_GUILESS_MAIN(TestMainFrameLogic)
#include "tst_mainframelogic.moc"
