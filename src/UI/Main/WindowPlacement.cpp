#include "UI/Main/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Ostrel::UI {

std::optional<WindowPlacement> placeWithin(const QSize& wanted, const QSize& minimum, const QRect& available,
    const QMargins& frame)
{
    const QSize room = available.size().shrunkBy(frame);
    if (available.isEmpty() || (wanted.width() <= room.width() && wanted.height() <= room.height()))
        return std::nullopt;
    const QSize size(std::max(minimum.width(), std::min(wanted.width(), room.width())),
        std::max(minimum.height(), std::min(wanted.height(), room.height())));
    // A window larger than the free area even at its minimum keeps its
    // title bar on the screen: its top-left corner is the area's.
    const QSize framed = size.grownBy(frame);
    const QPoint position(available.x() + std::max(0, (available.width() - framed.width()) / 2),
        available.y() + std::max(0, (available.height() - framed.height()) / 2));
    return WindowPlacement { position, size };
}

void fitToScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const std::optional<WindowPlacement> placement
        = placeWithin(window->size(), window->minimumSizeHint().expandedTo(window->minimumSize()), screen->availableGeometry());
    if (!placement)
        return;
    window->resize(placement->size);
    window->move(placement->framePosition);
}

} // namespace Ostrel::UI
