#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace Ostrel::UI {

// Where a top-level window opens when its own size does not fit the screen:
// the position of its frame's top-left corner (as QWidget::move takes it)
// and the size of its inside (as QWidget::resize takes it).
struct WindowPlacement {
    QPoint framePosition;
    QSize size;

    bool operator==(const WindowPlacement& other) const
    {
        return framePosition == other.framePosition && size == other.size;
    }
};

// The window manager's frame around a window, before the window is shown and
// the real one is known: room for a title bar and thin borders.
inline const QMargins kFrameAllowance(4, 40, 4, 4);

// For a window of `wanted` size inside `frame`, on a screen whose free area
// (without panels and docks) is `available`: nothing when it fits as it is
// (the window manager places it); otherwise the largest size up to `wanted`
// that fits with its frame, never below `minimum`, centred in the free area
// with its title bar inside it.
std::optional<WindowPlacement> placeWithin(const QSize& wanted, const QSize& minimum, const QRect& available,
    const QMargins& frame = kFrameAllowance);

// Gives `window` its placement on the screen it opens on, if it needs one.
void fitToScreen(QWidget* window);

} // namespace Ostrel::UI
