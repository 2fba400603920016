#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QStringList>

namespace Ostrel::Test {

// Delivers what is posted (updates, layout requests, the scene's queued
// dirty-item pass) for a few rounds, so whatever a change repaints has been
// painted when it returns.
inline void settleEvents()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Counts what touches the widgets it watches: paints (and the region they
// covered), layout requests and tool-tip changes, each as "objectName type".
class PaintWatch : public QObject {
public:
    void watch(QObject* object) { object->installEventFilter(this); }

    int paints = 0;
    QRegion painted;
    QStringList touches;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
            touches << QStringLiteral("%1 %2").arg(watched->objectName()).arg(int(event->type()));
            break;
        case QEvent::LayoutRequest:
        case QEvent::ToolTipChange:
            touches << QStringLiteral("%1 %2").arg(watched->objectName()).arg(int(event->type()));
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace Ostrel::Test
