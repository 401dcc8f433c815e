// The main window's placement as the "WindowPlacement" setting stores it: a 44-byte record of
// eleven little-endian 32-bit fields. A value of any other size, whose length field is not 44, or
// whose normal rectangle has no area or a width or height beyond an int, counts as missing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>

#include <cstdint>
#include <optional>

struct WindowPlacement
{
    static constexpr std::int32_t kRecordLength = 44;
    // Show commands.
    static constexpr std::uint32_t kShowNormal = 1;
    static constexpr std::uint32_t kShowMinimized = 2;
    static constexpr std::uint32_t kShowMaximized = 3;
    // Flag: a minimised window goes back to maximised when restored.
    static constexpr std::uint32_t kRestoreToMaximized = 0x0002;

    std::int32_t length = kRecordLength;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = kShowNormal;
    std::int32_t minX = -1;
    std::int32_t minY = -1;
    std::int32_t maxX = -1;
    std::int32_t maxY = -1;
    // The normal (restored) rectangle; right and bottom are exclusive.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    QRect NormalRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    void SetNormalRect(const QRect& rect);
    bool operator==(const WindowPlacement&) const = default;
};

QByteArray EncodeWindowPlacement(const WindowPlacement& placement);
std::optional<WindowPlacement> DecodeWindowPlacement(const QByteArray& value);

// Where a window with this normal rectangle (its client area) goes on these screens (their
// available areas), its frame of `frame` margins around it (none before the window manager has
// framed it). One that fits on a screen and whose title bar a screen shows enough of to grab it
// (the bar's whole height, along at least three times its height or 100 pixels) is kept as it
// is, across screens or partly off them: what the user chose. Any other is moved, as little as it
// takes, onto the screen it covers most among those it fits (the one it covers most if it fits
// none, cut to that screen's size: so a damaged or foreign record never asks for a giant window).
// One that lies on none of the screens is centred on the first, at a size that fits. Nothing
// when there is no screen to measure against.
std::optional<QRect> BringOntoScreen(const QRect& rect, const QList<QRect>& screens, const QMargins& frame = {});
