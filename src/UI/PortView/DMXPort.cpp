#include "UI/PortView/DMXPort.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPair>
#include <QStyleOptionGraphicsItem>

namespace Ostrel::UI {

namespace {

I_Manager*& hubOverride()
{
    static I_Manager* hub = nullptr;
    return hub;
}

I_Manager* currentHub()
{
    if (I_Manager* hub = hubOverride())
        return hub;
    return I_Manager::processWide();
}

const char* const kFontFamily = "Source Code Pro";

// Qt refuses a point size of 0 or less with a warning (a box of size 0
// before its view is laid out); the old size then stays, which is harmless.
void setPointSize(QFont& font, qreal size)
{
    if (size > 0)
        font.setPointSizeF(size);
}

const char* const kBgTexture = ":/textures/DMX_NODE_PORT_BORDER_BG.png";
const char* const kInputIcon = ":/textures/DIR_IN.png";
const char* const kOutputIcon = ":/textures/DIR_OUT.png";
const char* const kRdmIcon = ":/textures/RDM_ON.png";

// Tinted textures, shared by every box that shows a texture in the same
// colour. A tint keeps each pixel's transparency and replaces its colour, so
// the result depends only on the texture and the colour: a big rig has a
// handful of colours but thousands of boxes, and the device list sets every
// box's colours again on each refresh.
struct TextureCache {
    QHash<QString, QPixmap> originals;
    QHash<QPair<QString, quint64>, QPixmap> tinted;
};

TextureCache*& textureCacheSlot()
{
    static TextureCache* cache = nullptr;
    return cache;
}

TextureCache& textureCache()
{
    TextureCache*& cache = textureCacheSlot();
    if (!cache) {
        cache = new TextureCache;
        // Pixmaps must go while the application still exists.
        qAddPostRoutine([] {
            delete textureCacheSlot();
            textureCacheSlot() = nullptr;
        });
    }
    return *cache;
}

// Only a few colours are in use at a time; a script cycling through many
// must not make the cache grow without end. Boxes keep their own references.
constexpr int kMaxTintedTextures = 512;

QPixmap tintedTexture(const char* name, const QColor& colour)
{
    TextureCache& cache = textureCache();
    // The box textures are compiled into the program (":/..."); their
    // resource path is the path, so a box needs no resource manager.
    const QString path = QString::fromLatin1(name);
    // An invalid colour is kept apart from the black it would otherwise share a key with.
    const QPair<QString, quint64> key(path, colour.isValid() ? quint64(colour.rgba()) : (quint64(1) << 32));
    auto found = cache.tinted.constFind(key);
    if (found != cache.tinted.constEnd())
        return found.value();

    auto original = cache.originals.constFind(path);
    if (original == cache.originals.constEnd())
        original = cache.originals.insert(path, QPixmap(path));
    QPixmap texture = original.value();
    if (!texture.isNull()) {
        QPainter painter(&texture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(texture.rect(), colour);
    }
    if (cache.tinted.size() >= kMaxTintedTextures)
        cache.tinted.clear();
    cache.tinted.insert(key, texture);
    return texture;
}

} // namespace

void DMXPort::setHub(I_Manager* hub)
{
    hubOverride() = hub;
}

DMXPort::DMXPort(const QVector2D& position, const QVector2D& size)
    : QGraphicsObject(nullptr)
{
    m_hub = currentHub();
    if (m_hub)
        m_format = m_hub->currentDisplayFormat();

    m_position = position;
    m_size = size;
    m_letter = { QFont(QString::fromLatin1(kFontFamily)), QColor(Qt::white), QRectF(), QStringLiteral("A") };
    m_universe = { QFont(QString::fromLatin1(kFontFamily)), QColor(Qt::white), QRectF(), QStringLiteral("-") };
    m_devCount = { QFont(QString::fromLatin1(kFontFamily)), QColor(Qt::white), QRectF(), QStringLiteral("1") };
    m_input_ = { QFont(QString::fromLatin1(kFontFamily)), QColor(0, 190, 255), QRectF(), QStringLiteral("INPUT") };
    m_input_.font.setWeight(75);

    // The layout takes the icons' proportions from the input icon.
    m_inputIcon = tintedTexture(kInputIcon, m_dirColor);
    updateSize();

    if (m_hub)
        connect(m_hub, &I_Manager::displayFormatChanged, this, &DMXPort::changeDisplayFormat);
}

// Every setter returns at once when nothing it sets would change: the device
// list sets every port of every node on each refresh, and an unchanged box
// must cost neither a retint nor a repaint.

void DMXPort::setPortText(const QString& text)
{
    if (text == m_letter.text)
        return;
    m_letter.text = text;
    update();
}

void DMXPort::setPortUniText(const QString& text)
{
    if (text == m_universe.text)
        return;
    m_universe.text = text;
    update();
}

void DMXPort::setDevCountText(const QString& text)
{
    if (text == m_devCount.text)
        return;
    m_devCount.text = text;
    update();
}

void DMXPort::setRDMStatus(bool on)
{
    const QColor colour = on ? QColor(0, 240, 0) : QColor(128, 128, 128);
    if (colour == m_rdmColor)
        return;
    m_rdmColor = colour;
    m_rdmIcon = tintedTexture(kRdmIcon, m_rdmColor);
    update();
}

void DMXPort::setDir(bool input)
{
    // The direction picks the icon even when its colour stays the same, and
    // a new box's white icon takes its colour with the first direction.
    if (input == m_input && directionColour(input, m_highlight) == m_dirColor)
        return;
    m_input = input;
    updateDirColor();
    update();
}

void DMXPort::setDirHighLight(bool highlight)
{
    if (highlight == m_highlight && directionColour(m_input, highlight) == m_dirColor)
        return;
    m_highlight = highlight;
    updateDirColor();
    update();
}

void DMXPort::setDMXAddr(int address)
{
    // The input block's colour and weight are set with the first address.
    if (m_addressShown && address == m_dmxAddress && !m_input && directionColour(false, m_highlight) == m_dirColor)
        return;
    m_addressShown = true;
    m_dmxAddress = address;
    m_input_.colour = QColor(0, 240, 0);
    m_input_.font.setWeight(50);
    m_input = false;
    updateDirColor();
    update();
}

void DMXPort::setBgColor(const QColor& colour)
{
    if (colour == m_bgColor)
        return;
    m_bgColor = colour;
    m_bgTexture = tintedTexture(kBgTexture, m_bgColor);
    update();
}

void DMXPort::setSize(const QVector2D& size)
{
    m_size = size;
    updateSize();
}

void DMXPort::setPosition(const QVector2D& position)
{
    m_position = position;
    setPos(position.toPointF());
}

void DMXPort::changeDisplayFormat(Ostrel::DisplayFormat format)
{
    m_format = format;
    update();
}

QColor DMXPort::directionColour(bool input, bool highlight)
{
    // Unlit, both directions show red; lit, an output is amber and an input blue.
    if (!highlight)
        return QColor(255, 32, 0);
    return input ? QColor(0, 180, 255) : QColor(255, 200, 0);
}

void DMXPort::updateDirColor()
{
    m_dirColor = directionColour(m_input, m_highlight);
    m_inputIcon = tintedTexture(kInputIcon, m_dirColor);
    m_outputIcon = tintedTexture(kOutputIcon, m_dirColor);
}

void DMXPort::updateSize()
{
    prepareGeometryChange();
    const qreal w = m_size.x();
    const qreal h = m_size.y();
    const qreal aspect = m_inputIcon.height() > 0 ? qreal(m_inputIcon.width()) / qreal(m_inputIcon.height()) : 0.0;

    m_dirRect = QRectF(0.075 * w, 0.075 * h, aspect * h / 4.0, h / 4.0);
    m_rdmRect = QRectF(0.01875 * w, 0.7 * h, aspect * h / 4.0, h / 4.0);

    setPointSize(m_letter.font, h / 5.0);
    m_letter.rect = QRectF(0.625 * w, 0.05 * h, 0.25 * w, 0.25 * h);
    setPointSize(m_universe.font, h / 5.0);
    m_universe.rect = QRectF(0.0, 0.25 * h, w, 0.46875 * h);
    setPointSize(m_devCount.font, h / 6.0);
    m_devCount.rect = QRectF(0.5 * w - 0.125 * w / 3.0, 0.675 * h, 0.5 * w, 0.25 * h);
    setPointSize(m_input_.font, h / 6.0);
    m_input_.rect = QRectF(0.0, 0.7 * h, w, 0.25 * h);

    setPos(m_position.toPointF());
    paintPixmaps();
}

void DMXPort::paintPixmaps()
{
    m_bgTexture = tintedTexture(kBgTexture, m_bgColor);
    m_inputIcon = tintedTexture(kInputIcon, m_dirColor);
    m_outputIcon = tintedTexture(kOutputIcon, m_dirColor);
    m_rdmIcon = tintedTexture(kRdmIcon, m_rdmColor);
    update();
}

void DMXPort::updateUniFontSizeToFormat(const QString& text, DisplayFormat format)
{
    const qreal h = m_size.y();
    qreal size = h / 3.5;
    switch (format) {
    case DisplayFormat::Decimal:
        size = text.size() <= 3 ? h / 3.5 : (text.size() == 4 ? h / 4.5 : h / 5.0);
        break;
    case DisplayFormat::Hex:
        size = h / 6.0;
        break;
    case DisplayFormat::Base16:
        size = h / 7.5;
        break;
    case DisplayFormat::Abc:
        size = text.size() < 3 ? h / 3.5 : h / 4.0;
        break;
    }
    setPointSize(m_universe.font, size);
}

QString DMXPort::letterCode(quint16 universe)
{
    if (universe == 0)
        return QStringLiteral("0");
    const int n = int(universe) - 1;
    auto letter = [](int value) { return value == 0 ? QString() : QString(QChar(64 + value)); };
    return QStringLiteral("%1%2%3%4")
        .arg(letter(n / 17576), letter((n / 676) % 26), letter((n / 26) % 26), QString(QChar('A' + n % 26)));
}

QString DMXPort::universeText(const QString& text, DisplayFormat format)
{
    if (format != DisplayFormat::Hex && format != DisplayFormat::Base16 && format != DisplayFormat::Abc)
        return text;
    bool ok = false;
    quint16 v = text.toUShort(&ok, 10);
    if (!ok)
        v = 0;
    switch (format) {
    case DisplayFormat::Hex:
        // Net, Sub-Net, Universe.
        return QString::asprintf("%02X.%X.%X", unsigned(v >> 8), unsigned((v >> 4) & 0x0F), unsigned(v & 0x0F));
    case DisplayFormat::Base16:
        return QString::asprintf("%d%d.%d.%d", (v >> 12) & 0x0F, (v >> 8) & 0x0F, (v >> 4) & 0x0F, v & 0x0F);
    default:
        return letterCode(v);
    }
}

QRectF DMXPort::boundingRect() const
{
    return QRectF(0.0, 0.0, m_size.x(), m_size.y());
}

QPainterPath DMXPort::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void DMXPort::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (option)
        painter->setClipRect(option->exposedRect);

    painter->drawPixmap(boundingRect(), m_bgTexture, QRectF(m_bgTexture.rect()));

    if (m_input || m_addressShown) {
        painter->drawPixmap(m_dirRect, m_inputIcon, QRectF(m_inputIcon.rect()));
    } else {
        painter->drawPixmap(m_dirRect, m_outputIcon, QRectF(m_outputIcon.rect()));
        painter->drawPixmap(m_rdmRect, m_rdmIcon, QRectF(m_rdmIcon.rect()));
    }

    painter->setFont(m_letter.font);
    painter->setPen(Qt::white);
    painter->drawText(m_letter.rect, Qt::AlignCenter, m_letter.text);

    // The font follows the universe's own decimal text in every format: in
    // the letter code, universes 100 to 702 take the smaller size although
    // their code is only two letters long.
    const QString universe = universeText(m_universe.text, m_format);
    updateUniFontSizeToFormat(m_universe.text, m_format);
    painter->setPen(m_universe.colour);
    painter->setFont(m_universe.font);
    painter->drawText(m_universe.rect, Qt::AlignCenter, universe);

    if (m_addressShown) {
        painter->setFont(m_input_.font);
        painter->setPen(m_input_.colour);
        painter->drawText(m_input_.rect, Qt::AlignCenter, QString::number(m_dmxAddress));
    } else if (m_input) {
        painter->setFont(m_input_.font);
        painter->setPen(m_input_.colour);
        painter->drawText(m_input_.rect, Qt::AlignCenter, m_input_.text);
    } else {
        painter->setFont(m_devCount.font);
        painter->setPen(m_devCount.colour);
        painter->drawText(m_devCount.rect, Qt::AlignCenter, m_devCount.text);
    }
}

} // namespace Ostrel::UI
