#include "app/windowplacement.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int kFieldCount = 11;

std::array<std::int32_t*, kFieldCount> Fields(WindowPlacement& p)
{
    return {&p.length, reinterpret_cast<std::int32_t*>(&p.flags), reinterpret_cast<std::int32_t*>(&p.showCmd),
            &p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom};
}

// A normal rectangle a window can take: some width and height, each fitting an int (QRect keeps
// its size in an int; a record written by another program or damaged may hold any four values).
bool HasDrawableNormalRect(const WindowPlacement& p)
{
    const auto fits = [](std::int64_t low, std::int64_t high) {
        return high > low && high - low <= std::numeric_limits<int>::max();
    };
    return fits(p.left, p.right) && fits(p.top, p.bottom);
}

// How tall a title bar is taken to be before the window manager has framed the window: its top
// strip of client area stands in for it then.
constexpr int kAssumedTitleBarHeight = 24;
// How much of a title bar a screen must show for the window to be grabbed there: three title bar
// heights, so it grows with the scale, and never less than 100 pixels (all of a narrower one).
constexpr int kGrabWidthInTitleBarHeights = 3;
constexpr int kLeastGrabWidth = 100;

bool MeetsAnyScreen(const QRect& rect, const QList<QRect>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) { return screen.intersects(rect); });
}

bool FitsOn(const QSize& size, const QRect& screen)
{
    return size.width() <= screen.width() && size.height() <= screen.height();
}

bool FitsOnAnyScreen(const QSize& size, const QList<QRect>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) { return FitsOn(size, screen); });
}

std::int64_t Area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : std::int64_t{rect.width()} * rect.height();
}

// The screen the rectangle covers most among those it fits on, or among all when it fits none.
const QRect& ScreenToFitOn(const QRect& rect, const QList<QRect>& screens)
{
    const auto fits = [&](const QRect& screen) { return FitsOn(rect.size(), screen); };
    const bool fitsSome = std::any_of(screens.cbegin(), screens.cend(), fits);
    return *std::max_element(screens.cbegin(), screens.cend(), [&](const QRect& a, const QRect& b) {
        if (fitsSome && fits(a) != fits(b))
            return !fits(a);
        return Area(a.intersected(rect)) < Area(b.intersected(rect));
    });
}

// The frame as believed on a screen: one that leaves no room there for a client area is not.
QMargins BelievedFrame(const QRect& screen, const QMargins& frame)
{
    return screen.marginsRemoved(frame).isEmpty() ? QMargins() : frame;
}

// Where the client area may go on a screen: inside its frame.
QRect ClientRoom(const QRect& screen, const QMargins& frame)
{
    return screen.marginsRemoved(BelievedFrame(screen, frame));
}

// How many pixels two ranges of pixels, first and last included, share. In 64 bits: a stored
// rectangle may lie at either end of int, and its frame beyond.
std::int64_t SharedPixels(std::int64_t first1, std::int64_t last1, std::int64_t first2, std::int64_t last2)
{
    return std::max<std::int64_t>(0, std::min(last1, last2) - std::max(first1, first2) + 1);
}

// Whether the screen shows enough of the title bar over the client area `rect` to grab it: the
// title bar's whole height, along a strip of the grab width.
bool ShowsTitleBar(const QRect& screen, const QRect& rect, const QMargins& frame)
{
    const bool framed = frame.top() > 0;
    const std::int64_t height = framed ? frame.top() : kAssumedTitleBarHeight;
    const std::int64_t top = std::int64_t{rect.top()} - (framed ? frame.top() : 0);
    const std::int64_t left = std::int64_t{rect.left()} - frame.left();
    const std::int64_t right = std::int64_t{rect.right()} + frame.right();
    const std::int64_t grabWidth =
        std::min(right - left + 1, std::max<std::int64_t>(kLeastGrabWidth, kGrabWidthInTitleBarHeights * height));
    return SharedPixels(top, top + height - 1, screen.top(), screen.bottom()) == height &&
           SharedPixels(left, right, screen.left(), screen.right()) >= grabWidth;
}

bool AnyScreenShowsTitleBar(const QList<QRect>& screens, const QRect& rect, const QMargins& frame)
{
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) {
        return ShowsTitleBar(screen, rect, BelievedFrame(screen, frame));
    });
}

// The rectangle cut to the screen's size and moved, as little as it takes, to lie on it.
QRect InsideScreen(const QRect& rect, const QRect& screen)
{
    const QSize size = rect.size().boundedTo(screen.size());
    const int x = std::clamp(rect.left(), screen.left(), screen.left() + screen.width() - size.width());
    const int y = std::clamp(rect.top(), screen.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

}  // namespace

void WindowPlacement::SetNormalRect(const QRect& rect)
{
    left = rect.left();
    top = rect.top();
    right = rect.left() + rect.width();
    bottom = rect.top() + rect.height();
}

QByteArray EncodeWindowPlacement(const WindowPlacement& placement)
{
    WindowPlacement copy = placement;
    QByteArray value(WindowPlacement::kRecordLength, '\0');
    int offset = 0;
    for (const std::int32_t* field : Fields(copy)) {
        qToLittleEndian<std::int32_t>(*field, value.data() + offset);
        offset += 4;
    }
    return value;
}

std::optional<WindowPlacement> DecodeWindowPlacement(const QByteArray& value)
{
    if (value.size() != WindowPlacement::kRecordLength)
        return std::nullopt;
    WindowPlacement placement;
    int offset = 0;
    for (std::int32_t* field : Fields(placement)) {
        *field = qFromLittleEndian<std::int32_t>(value.constData() + offset);
        offset += 4;
    }
    if (placement.length != WindowPlacement::kRecordLength || !HasDrawableNormalRect(placement))
        return std::nullopt;
    return placement;
}

std::optional<QRect> BringOntoScreen(const QRect& rect, const QList<QRect>& screens, const QMargins& frame)
{
    if (screens.isEmpty())
        return std::nullopt;
    QList<QRect> rooms;
    for (const QRect& screen : screens)
        rooms.append(ClientRoom(screen, frame));
    if (FitsOnAnyScreen(rect.size(), rooms) && AnyScreenShowsTitleBar(screens, rect, frame))
        return rect;
    if (!MeetsAnyScreen(rect, rooms)) {
        const QRect& first = rooms.constFirst();
        QRect placed(QPoint(0, 0), rect.size().boundedTo(first.size()).expandedTo(QSize(1, 1)));
        placed.moveCenter(first.center());
        return placed;
    }
    return InsideScreen(rect, ScreenToFitOn(rect, rooms));
}
