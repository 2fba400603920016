#include "UI/PortView/DMXPortView.h"

#include "UI/ModularList/ScriptEvents.h"
#include "UI/PortView/DMXPort.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QWheelEvent>

namespace Ostrel::UI {

DMXPortView::DMXPortView(QWidget* parent)
    : QGraphicsView(parent)
{
    m_scene = new QGraphicsScene();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing
        | QGraphicsView::IndirectPainting);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setInteractive(false);
    viewport()->setAttribute(Qt::WA_StaticContents);
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_scene);
}

DMXPortView::~DMXPortView()
{
    // The scene has no parent; its boxes go with it.
    setScene(nullptr);
    delete m_scene;
}

void DMXPortView::pushDMXPort(DMXPort* port)
{
    m_ports.append(port);
    m_scene->addItem(port);
}

QList<DMXPort*> DMXPortView::getDMXPorts() const
{
    return m_ports;
}

void DMXPortView::fitView()
{
    fitInView(sceneRect(), Qt::IgnoreAspectRatio);
}

void DMXPortView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // A view sized while hidden gets its real viewport only now; the strip
    // must fill it, not the size the viewport had when it was sized.
    if (!sceneRect().isEmpty())
        fitView();
}

void DMXPortView::tellScript(const char* event, QMouseEvent* mouse)
{
    const int x = qRound(mouse->localPos().x());
    const int y = qRound(mouse->localPos().y());
    const int button = int(mouse->button());
    void* handle = this;
    Private::sendScriptEvent(m_scriptHost, Private::kDeviceListScript, [&](Lua::I_LuaScript* s) {
        s->push(event);
        s->push(handle);
        s->push(x);
        s->push(y);
        s->push(button);
    });
}

void DMXPortView::mousePressEvent(QMouseEvent* event)
{
    tellScript("GLMousePress", event);
}

void DMXPortView::mouseReleaseEvent(QMouseEvent* event)
{
    tellScript("GLMouseRelease", event);
}

void DMXPortView::mouseMoveEvent(QMouseEvent* event)
{
    tellScript("GLMouseMove", event);
}

void DMXPortView::wheelEvent(QWheelEvent* event)
{
    // Taken here and not passed on: the wheel over a port view scrolls
    // neither the view nor the list around it.
    event->accept();
}

} // namespace Ostrel::UI
