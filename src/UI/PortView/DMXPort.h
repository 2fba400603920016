#pragma once

#include "I_Manager.h"

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QVector2D>

namespace Ostrel::UI {

// One DMX port of a node, drawn as a box: its letter, its universe in the
// display format the user chose, a direction icon, an RDM icon, and either
// the number of RDM devices, "INPUT" or the port's DMX start address. The
// colours are set by the scripts; boxes of the same colour share the tinted
// textures.
class DMXPort : public QGraphicsObject {
    Q_OBJECT
public:
    DMXPort(const QVector2D& position, const QVector2D& size);

    void setPortText(const QString& text);
    // The universe number in decimal; drawn in the hub's display format.
    void setPortUniText(const QString& text);
    void setDevCountText(const QString& text);
    void setRDMStatus(bool on);
    void setDir(bool input);
    void setDirHighLight(bool highlight);
    void setDMXAddr(int address);
    void setBgColor(const QColor& colour);
    void setSize(const QVector2D& size);
    // Places the box in its view's scene.
    void setPosition(const QVector2D& position);

    void updateSize();
    void paintPixmaps();
    // Sizes the universe font for a format by `text`, the universe's decimal
    // text as the scripts set it (not what the format draws).
    void updateUniFontSizeToFormat(const QString& text, DisplayFormat format);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // What a box shows for a universe text in a display format, and the
    // letter code of the Abc format; used by paint.
    static QString universeText(const QString& text, DisplayFormat format);
    static QString letterCode(quint16 universe);

    // The hub whose display format new boxes follow. By default the
    // process-wide hub once it is built (none before: the boxes then show
    // decimal numbers); a test may hand in its own before making boxes.
    static void setHub(I_Manager* hub);

    // Read access for the views' owners and for tests.
    bool isInput() const { return m_input; }
    bool isHighlighted() const { return m_highlight; }
    bool isAddressShown() const { return m_addressShown; }
    int dmxAddress() const { return m_dmxAddress; }
    DisplayFormat displayFormat() const { return m_format; }
    QColor bgColor() const { return m_bgColor; }
    QColor dirColor() const { return m_dirColor; }
    QColor rdmColor() const { return m_rdmColor; }
    QColor inputTextColor() const { return m_input_.colour; }
    QString portText() const { return m_letter.text; }
    QString portUniText() const { return m_universe.text; }
    QString devCountText() const { return m_devCount.text; }
    QVector2D position() const { return m_position; }
    QVector2D size() const { return m_size; }
    QFont universeFont() const { return m_universe.font; }

public slots:
    void changeDisplayFormat(Ostrel::DisplayFormat format);

private:
    struct TextBlock {
        QFont font;
        QColor colour;
        QRectF rect;
        QString text;
    };

    // Sets the direction colour and retints the two direction icons with it.
    void updateDirColor();
    static QColor directionColour(bool input, bool highlight);

    bool m_highlight = false;
    bool m_addressShown = false;
    int m_dmxAddress = 0;
    I_Manager* m_hub = nullptr;
    DisplayFormat m_format = DisplayFormat::Decimal;
    QVector2D m_position;
    QVector2D m_size;
    QColor m_bgColor = Qt::white;
    QPixmap m_bgTexture;
    QColor m_dirColor = Qt::white;
    QPixmap m_inputIcon;
    QPixmap m_outputIcon;
    QRectF m_dirRect;
    QColor m_rdmColor = Qt::white;
    QPixmap m_rdmIcon;
    QRectF m_rdmRect;
    TextBlock m_letter;
    TextBlock m_universe;
    TextBlock m_devCount;
    TextBlock m_input_;
    bool m_input = false;
};

} // namespace Ostrel::UI
