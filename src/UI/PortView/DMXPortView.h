#pragma once

#include <QGraphicsView>
#include <QList>

class QGraphicsScene;

namespace Ostrel::Lua {
class I_Lua;
}

namespace Ostrel::UI {

class DMXPort;

// The strip of port boxes of one node, placed in a list cell. Mouse presses,
// moves and releases go to the device-list script, which selects ports with
// them; the wheel does nothing, so it scrolls neither the view nor the list.
class DMXPortView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DMXPortView(QWidget* parent = nullptr);
    ~DMXPortView() override;

    void pushDMXPort(DMXPort* port);
    // A copy of the boxes in the order they were added; the scripts' port
    // number n is entry n - 1.
    QList<DMXPort*> getDMXPorts() const;
    void fitView();
    // The script host whose device-list script hears this view's mouse; the
    // list that places the view hands it down.
    void setScriptHost(Lua::I_Lua* host) { m_scriptHost = host; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellScript(const char* event, QMouseEvent* mouse);

    QGraphicsScene* m_scene = nullptr;
    QList<DMXPort*> m_ports;
    Lua::I_Lua* m_scriptHost = nullptr;
};

} // namespace Ostrel::UI
