// The main window's stored layout: any bytes as the "WindowPlacement" record, brought onto a few
// screen arrangements as the window does at start-up, and as the "TreePaneWidth" value.
#include "app/framesettings.h"
#include "app/windowplacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool IsOnScreenAndFits(const QRect& rect, const QList<QRect>& screens)
{
    const bool meets = std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& s) { return s.intersects(rect); });
    const bool fits = std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& s) {
        return rect.width() <= s.width() && rect.height() <= s.height();
    });
    return meets && fits && !rect.isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray value = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)framesettings::TreePaneWidthFrom(value);

    const std::optional<WindowPlacement> placement = DecodeWindowPlacement(value);
    if (!placement)
        return 0;
    // What is read back is what would be written again.
    if (EncodeWindowPlacement(*placement) != value)
        std::abort();
    const QList<QList<QRect>> arrangements = {
        {},
        {QRect(0, 0, 1920, 1080)},
        {QRect(0, 0, 1280, 1024), QRect(-1920, 0, 1920, 1200)},
    };
    for (const QList<QRect>& screens : arrangements) {
        const std::optional<QRect> placed = BringOntoScreen(placement->NormalRect(), screens);
        if (screens.isEmpty() != !placed)
            std::abort();
        // Whatever the record held, the window lands on a screen at a size that fits one.
        if (placed && !IsOnScreenAndFits(*placed, screens))
            std::abort();
    }
    return 0;
}
