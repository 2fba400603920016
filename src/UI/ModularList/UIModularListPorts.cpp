// The port views of node rows: one box per port, laid out from the port byte
// the node reports.
#include "UI/ModularList/UIModularList.h"

#include "UI/ModularList/ModularTree.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QVector2D>

namespace Ostrel::UI {

namespace {

// Rows and ports per row of a port view, from its port byte: the port count
// in bits 0 to 6, bit 7 splits six ports into two rows of three.
struct PortLayout {
    int rows = 0;
    int perRow = 0;
};

PortLayout portLayoutOf(int portByte)
{
    const int count = portByte & 0x7F;
    const bool split = (portByte & 0x80) != 0;
    if (split && count == 6)
        return { 2, 3 };
    if (count > 8)
        return { 2, count / 2 };
    if (count >= 1)
        return { 1, count };
    return {};
}

} // namespace

DMXPortView* UIModularList::addGLWidget(QTreeWidgetItem* row, int /*column*/, int portByte)
{
    if (!row)
        return nullptr;
    // Always column 1, whatever the caller asks: the scripts rely on it.
    auto* view = new DMXPortView(m_content);
    view->setScriptHost(m_scriptHost);
    view->setMinimumSize(24, 24);
    m_livePortViews.insert(view);
    connect(view, &QObject::destroyed, this, [this](QObject* gone) { m_livePortViews.remove(gone); });
    placeCellWidget(row, 1, view);

    const PortLayout layout = portLayoutOf(portByte);
    int k = 0;
    for (int r = 0; r < layout.rows; ++r) {
        for (int i = 0; i < layout.perRow; ++i, ++k) {
            auto* port = new DMXPort(QVector2D(0, 0), QVector2D(0, 0));
            port->setPortText(QString(QChar(65 + k)));
            port->setPortUniText(QStringLiteral("0"));
            port->setDevCountText(QStringLiteral("-"));
            port->setDir(false);
            port->setRDMStatus(false);
            view->pushDMXPort(port);
        }
    }
    return view;
}

void UIModularList::setGLWidgetSize(DMXPortView* view, const QSize& size, int portByte)
{
    if (!view)
        return;
    view->setMinimumSize(size);
    view->setMaximumSize(size);
    view->setSceneRect(0, 0, size.width(), size.height());
    view->fitView();

    const PortLayout layout = portLayoutOf(portByte);
    if (layout.rows == 0)
        return;
    const float pitch = float(size.height()) / float(layout.rows);
    const QList<DMXPort*> ports = view->getDMXPorts();
    for (int r = 0; r < layout.rows; ++r) {
        for (int i = 0; i < layout.perRow; ++i) {
            const int index = r * layout.perRow + i;
            // A byte asking for more ports than the view holds lays out only
            // the ports that exist.
            if (index >= ports.size())
                return;
            DMXPort* port = ports.at(index);
            port->setSize(QVector2D(pitch - 10.0f, pitch - 10.0f));
            port->setPosition(QVector2D(i * pitch + 5.0f, r * pitch + 5.0f));
        }
    }
}

} // namespace Ostrel::UI
