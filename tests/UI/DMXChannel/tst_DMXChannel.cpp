// The channel cell and the text item: colours, texts per display mode,
// detail level, and what they paint.
#include "PaintWatch.h"
#include "UI/DMXChannel/CellTextCache.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/DMXChannelLayer.h"
#include "UI/DMXChannel/DMXChannelScene.h"
#include "UI/DMXChannel/GraphicsTextItem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

using Ostrel::UI::DMXChannel;
using Ostrel::UI::DMXChannelLayer;
using Ostrel::UI::GraphicsTextItem;
using ValueDisplay = Ostrel::UI::DMXChannel::ValueDisplay;

Q_DECLARE_METATYPE(ValueDisplay)

namespace {

// What an item paints onto a dark canvas at the given scale.
template <class Item>
QImage render(Item& item, qreal scale = 1.0)
{
    const QRectF bounds = item.boundingRect();
    QImage image(qMax(1, int(bounds.width() * scale)), qMax(1, int(bounds.height() * scale)), QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QPainter painter(&image);
    painter.scale(scale, scale);
    QStyleOptionGraphicsItem option;
    option.exposedRect = bounds;
    item.paint(&painter, &option, nullptr);
    return image;
}

// Pixels inside `area` whose colour is not `background`.
int marks(const QImage& image, const QRectF& area, const QColor& background)
{
    int count = 0;
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += image.pixelColor(x, y) != background;
    return count;
}

// A cell painted the way the monitor's view paints it (its hints, the
// view's scale and the cell's place in the scene) onto a canvas, either by
// the cell or by laying its texts out with QPainter::drawText.
QImage paintCell(DMXChannel& cell, const QTransform& view, bool laidOutByDrawText)
{
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(QColor(33, 33, 33));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(QTransform::fromTranslate(cell.pos().x(), cell.pos().y()) * view);
    QStyleOptionGraphicsItem option;
    option.exposedRect = cell.boundingRect();
    if (!laidOutByDrawText) {
        cell.paint(&painter, &option, nullptr);
        return image;
    }
    painter.setClipRect(option.exposedRect);
    painter.setRenderHint(QPainter::Antialiasing, false); // filled to whole pixels
    painter.fillRect(cell.boundingRect(), cell.backgroundColour());
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (cell.drawsChannelIndex()) {
        painter.setFont(cell.indexFont());
        painter.setPen(Qt::white);
        painter.drawText(cell.indexRect(), Qt::AlignLeft | Qt::AlignVCenter, cell.indexText());
    }
    if (!cell.valueLabel().isEmpty()) {
        painter.setFont(cell.valueFont());
        painter.setPen(Qt::white);
        painter.drawText(cell.valueRect(), Qt::AlignCenter, cell.valueLabel());
    }
    return image;
}

// 512 cells laid out as the DMX windows lay them out, in a view set up as
// the monitor sets up its own (or with the background cached), fitted to
// the view's size.
struct CellGrid {
    Ostrel::UI::DMXChannelScene scene;
    QGraphicsView view;
    QVector<DMXChannel*> cells;

    explicit CellGrid(QSize size, QGraphicsView::CacheMode cache = QGraphicsView::CacheNone)
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        scene.setBackgroundBrush(QColor(33, 33, 33));
        scene.setSceneRect(0, 0, 1280, 640);
        view.setScene(&scene);
        view.setInteractive(false);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view.setCacheMode(cache);
        view.setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
        view.setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing
            | QGraphicsView::IndirectPainting);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 32; ++c) {
                auto* cell = new DMXChannel(QVector2D(float(c) * 39.57143f + 9.5f, float(r) * 39.57143f + 6.5f),
                    QVector2D(36.57143f, 36.57143f));
                cell->setChannelIndex(r * 32 + c + 1);
                scene.addItem(cell);
                cells.append(cell);
            }
        }
        view.resize(size);
        view.show();
        view.fitInView(scene.sceneRect(), Qt::IgnoreAspectRatio);
    }

    DMXChannelLayer* layer() const
    {
        for (QGraphicsItem* item : scene.items()) {
            if (auto* found = dynamic_cast<DMXChannelLayer*>(item))
                return found;
        }
        return nullptr;
    }

    // What the view shows, drawn afresh.
    QImage shown() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Every cell drawn by itself, under the transform the view gives an
    // item at its place, on the scene's background.
    QImage drawnCellByCell()
    {
        QWidget* viewport = view.viewport();
        QImage image(viewport->size(), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(viewport->logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(viewport->logicalDpiY() / 0.0254));
        image.fill(QColor(33, 33, 33));
        QPainter painter(&image);
        painter.setRenderHints(view.renderHints());
        for (DMXChannel* cell : qAsConst(cells)) {
            if (!cell->isVisible())
                continue;
            QTransform world = QTransform::fromTranslate(cell->pos().x(), cell->pos().y());
            world *= view.viewportTransform();
            painter.save();
            painter.setWorldTransform(world);
            cell->drawCell(&painter, cell->boundingRect());
            painter.restore();
        }
        return image;
    }
};

// Where two pictures differ: how many pixels, and the first.
QString difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
        }
    }
    return count == 0 ? QString() : QStringLiteral("%1 pixels, first at %2,%3").arg(count).arg(first.x()).arg(first.y());
}

} // namespace

class tst_DMXChannel : public QObject {
    Q_OBJECT

private slots:
    // A new cell shows 255 on pure green with index 512 until its owner
    // sets them; setting 255 first changes nothing.
    void newCell()
    {
        DMXChannel cell(QVector2D(9.5f, 6.5f), QVector2D(36.57143f, 36.57143f));
        QCOMPARE(cell.pos(), QPointF(9.5, 6.5));
        QCOMPARE(cell.indexText(), QStringLiteral("512"));
        QCOMPARE(cell.valueLabel(), QStringLiteral("255"));
        QCOMPARE(cell.backgroundColour(), QColor(0, 255, 0));
        QVERIFY(cell.drawsChannelIndex());
        QCOMPARE(cell.valueDisplay(), ValueDisplay::Decimal);
        cell.setChannelValue(255);
        QCOMPARE(cell.backgroundColour(), QColor(0, 255, 0));
        cell.setChannelIndex(17);
        QCOMPARE(cell.indexText(), QStringLiteral("17"));
        QVERIFY(!cell.parentItem());
    }

    void geometry()
    {
        const float w = 36.57143f, h = 36.57143f;
        DMXChannel cell(QVector2D(0, 0), QVector2D(w, h));
        QCOMPARE(cell.boundingRect(), QRectF(0, 0, double(w), double(h)));
        QCOMPARE(cell.shape().boundingRect(), cell.boundingRect());
        QCOMPARE(cell.indexRect(), QRectF(double(0.1f * w), double(0.08f * h), double(w), double(h / 5.0f)));
        QCOMPARE(cell.valueRect(), QRectF(0, double(0.45f * h), double(w), double(0.55f * h)));
        QCOMPARE(cell.indexFont().family(), QStringLiteral("Source Code Pro"));
        QCOMPARE(cell.indexFont().pointSizeF(), double(h / 5.0f));
        QCOMPARE(cell.valueFont().pointSizeF(), double(h / 3.5f));
    }

    void levelColour_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("green");
        QTest::newRow("0") << 0 << 44;
        QTest::newRow("1") << 1 << 44;
        QTest::newRow("128") << 128 << 122;
        QTest::newRow("254") << 254 << 199;
        QTest::newRow("255") << 255 << 200;
    }

    // rgb(44, g, 44) with g = int(value / 255 * 156 + 44) in single precision.
    void levelColour()
    {
        QFETCH(int, value);
        QFETCH(int, green);
        DMXChannel cell(QVector2D(0, 0), QVector2D(40, 40));
        cell.setChannelValue(uchar(value == 255 ? 0 : 255)); // leave the start value first
        cell.setChannelValue(uchar(value));
        QCOMPARE(cell.backgroundColour(), QColor(44, green, 44));
        const QImage image = render(cell);
        QCOMPARE(image.pixelColor(1, 35), QColor(44, green, 44)); // a corner no text reaches
    }

    void valueLabel_data()
    {
        QTest::addColumn<ValueDisplay>("display");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("decimal 128") << ValueDisplay::Decimal << 128 << "128";
        QTest::newRow("decimal 0") << ValueDisplay::Decimal << 0 << "0";
        QTest::newRow("hex 10") << ValueDisplay::Hex << 10 << "A";
        QTest::newRow("hex 128") << ValueDisplay::Hex << 128 << "80";
        QTest::newRow("hex 255") << ValueDisplay::Hex << 255 << "FF";
        QTest::newRow("hex 0") << ValueDisplay::Hex << 0 << "0";
        QTest::newRow("percent 128") << ValueDisplay::Percent << 128 << "50";
        QTest::newRow("percent 255") << ValueDisplay::Percent << 255 << "100";
        QTest::newRow("percent 1") << ValueDisplay::Percent << 1 << "0";
        QTest::newRow("none") << ValueDisplay::None << 128 << "";
        QTest::newRow("an unknown mode writes decimal") << ValueDisplay(7) << 66 << "66";
    }

    void valueLabel()
    {
        QFETCH(ValueDisplay, display);
        QFETCH(int, value);
        QFETCH(QString, label);
        DMXChannel cell(QVector2D(0, 0), QVector2D(40, 40));
        cell.setChannelValue(uchar(value));
        cell.setValueDisplay(display);
        QCOMPARE(cell.valueLabel(), label);
    }

    void paintedParts_data()
    {
        QTest::addColumn<bool>("drawIndex");
        QTest::addColumn<ValueDisplay>("display");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("indexDrawn");
        QTest::addColumn<bool>("valueDrawn");
        QTest::newRow("both at full size") << true << ValueDisplay::Decimal << 1.0 << true << true;
        QTest::newRow("index switched off") << false << ValueDisplay::Decimal << 1.0 << false << true;
        QTest::newRow("value display none") << true << ValueDisplay::None << 1.0 << true << false;
        QTest::newRow("zoomed out past 0.85: no index") << true << ValueDisplay::Decimal << 0.8 << false << true;
        QTest::newRow("just above 0.85: index") << true << ValueDisplay::Decimal << 0.9 << true << true;
    }

    // The background always, the number and the level as chosen.
    void paintedParts()
    {
        QFETCH(bool, drawIndex);
        QFETCH(ValueDisplay, display);
        QFETCH(qreal, scale);
        QFETCH(bool, indexDrawn);
        QFETCH(bool, valueDrawn);
        DMXChannel cell(QVector2D(0, 0), QVector2D(120, 120));
        cell.setChannelIndex(188);
        cell.setChannelValue(0);
        cell.setDrawChannelIndex(drawIndex);
        cell.setValueDisplay(display);
        const QImage image = render(cell, scale);
        const QColor background(44, 44, 44);
        const QTransform toImage = QTransform::fromScale(scale, scale);
        QCOMPARE(marks(image, toImage.mapRect(cell.indexRect()), background) > 0, indexDrawn);
        QCOMPARE(marks(image, toImage.mapRect(cell.valueRect()), background) > 0, valueDrawn);
    }

    void cachedTextsLookLaidOut_data()
    {
        QTest::addColumn<QTransform>("view");
        QTest::newRow("unscaled") << QTransform();
        // The monitor fits its 1280 x 640 scene into a view of another
        // size, ignoring the aspect ratio.
        QTest::newRow("monitor's view") << QTransform::fromScale(1262.0 / 1280.0, 620.0 / 640.0);
        QTest::newRow("enlarged") << QTransform::fromScale(1.37, 1.21);
    }

    // The texts drawn from the cache are those drawText lays out, to the
    // pixel, in every display, for channel numbers of one to three digits
    // and levels of every width.
    void cachedTextsLookLaidOut()
    {
        QFETCH(QTransform, view);
        const ValueDisplay displays[] = { ValueDisplay::Decimal, ValueDisplay::Hex, ValueDisplay::Percent,
            ValueDisplay::None };
        for (const float x : { 9.5f, 405.21f }) {
            DMXChannel cell(QVector2D(x, 6.5f), QVector2D(36.57143f, 36.57143f));
            for (const int index : { 1, 47, 512 }) {
                cell.setChannelIndex(index);
                for (const ValueDisplay display : displays) {
                    cell.setValueDisplay(display);
                    for (const int level : { 0, 1, 10, 99, 128, 171, 255 }) {
                        cell.setChannelValue(uchar(level));
                        const QString where = QStringLiteral("x %1, channel %2, display %3, level %4")
                                                  .arg(x).arg(index).arg(int(display)).arg(level);
                        QVERIFY2(paintCell(cell, view, false) == paintCell(cell, view, true), qPrintable(where));
                    }
                }
            }
        }
    }

    void layerDrawsEveryCellAsItWouldItself_data()
    {
        QTest::addColumn<QSize>("viewSize");
        QTest::addColumn<bool>("cached"); // the view caches its background
        QTest::newRow("the monitor's size") << QSize(1268, 628) << false;
        QTest::newRow("a larger view") << QSize(1713, 911) << false;
        QTest::newRow("the generator's size: no channel numbers") << QSize(990, 420) << false;
        QTest::newRow("a small view, background cached") << QSize(641, 333) << true;
    }

    // The layer draws all cells in one pass from pictures; what it draws is
    // what each cell draws by itself, to the pixel, in every display, for
    // every level text, with and without channel numbers.
    void layerDrawsEveryCellAsItWouldItself()
    {
        QFETCH(QSize, viewSize);
        QFETCH(bool, cached);
        CellGrid grid(viewSize, cached ? QGraphicsView::CacheBackground : QGraphicsView::CacheNone);
        QVERIFY(QTest::qWaitForWindowExposed(&grid.view));
        const ValueDisplay displays[] = { ValueDisplay::Decimal, ValueDisplay::Hex, ValueDisplay::Percent,
            ValueDisplay::None };
        for (int round = 0; round < 2; ++round) {
            for (const ValueDisplay display : displays) {
                for (int i = 0; i < grid.cells.size(); ++i) {
                    grid.cells[i]->setValueDisplay(display);
                    grid.cells[i]->setChannelValue(uchar((i * 7 + round * 128) & 0xFF));
                    grid.cells[i]->setDrawChannelIndex(round == 0 || i % 3 != 0);
                }
                const QImage shownNow = grid.shown(), directNow = grid.drawnCellByCell();
                const QString where = difference(shownNow, directNow);
                if (!where.isEmpty()) { shownNow.save("/tmp/monprof/shown.png"); directNow.save("/tmp/monprof/direct.png"); }
                QVERIFY2(where.isEmpty(),
                    qPrintable(QStringLiteral("display %1, round %2: %3").arg(int(display)).arg(round).arg(where)));
            }
        }
        QCOMPARE(grid.layer()->cellCount(), 512);
        QVERIFY(grid.layer()->copiesTexts());
    }

    // Cells leave their layer when they leave the scene or are deleted, and
    // what the layer drew of them goes with them.
    void cellsLeaveTheLayer()
    {
        CellGrid grid(QSize(640, 330));
        QVERIFY(QTest::qWaitForWindowExposed(&grid.view));
        DMXChannelLayer* layer = grid.layer();
        QVERIFY(layer);
        QCOMPARE(grid.scene.items().size(), 513);
        grid.cells[5]->setChannelValue(200);
        grid.scene.removeItem(grid.cells[5]);
        QCOMPARE(layer->cellCount(), 511);
        delete grid.cells[5];
        delete grid.cells[100];
        grid.cells.remove(100);
        grid.cells.remove(5);
        QCOMPARE(layer->cellCount(), 510);
        // A hidden cell shows the background; shown again, itself.
        grid.cells[40]->hide();
        QVERIFY(difference(grid.shown(), grid.drawnCellByCell()).isEmpty());
        grid.cells[40]->show();
        QVERIFY(difference(grid.shown(), grid.drawnCellByCell()).isEmpty());
    }

    // A text is laid out once per font: painting the same levels again, in
    // the same cell or another, lays nothing out.
    void textsAreLaidOutOnce()
    {
        Ostrel::UI::CellTextCache& cache = Ostrel::UI::CellTextCache::shared();
        DMXChannel first(QVector2D(0, 0), QVector2D(52.5f, 52.5f));
        DMXChannel second(QVector2D(60, 0), QVector2D(52.5f, 52.5f));
        first.setChannelIndex(7);
        second.setChannelIndex(7);
        first.setChannelValue(200);
        second.setChannelValue(200);
        const int before = cache.layouts();
        render(first);
        QCOMPARE(cache.layouts(), before + 2); // "7" and "200"
        render(first);
        render(second);
        first.setValueDisplay(ValueDisplay::Hex);
        render(first);
        QCOMPARE(cache.layouts(), before + 3); // and "C8"
        first.setValueDisplay(ValueDisplay::Decimal);
        render(first);
        QCOMPARE(cache.layouts(), before + 3);
    }

    // A window sets the mode and the channel number of all its cells at
    // once: a cell that already shows what is asked is not repainted, one
    // that changes is.
    void unchangedSettingsCostNoRepaint()
    {
        QGraphicsScene scene(0, 0, 200, 100);
        auto* cell = new DMXChannel(QVector2D(10, 10), QVector2D(40, 40));
        cell->setChannelIndex(5);
        cell->setChannelValue(9);
        scene.addItem(cell);
        QGraphicsView view(&scene);
        view.resize(240, 140);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Ostrel::Test::settleEvents();
        Ostrel::Test::PaintWatch counter;
        counter.watch(view.viewport());

        cell->setChannelValue(9);
        cell->setChannelIndex(5);
        cell->setDrawChannelIndex(true);
        cell->setValueDisplay(ValueDisplay::Decimal);
        Ostrel::Test::settleEvents();
        QCOMPARE(counter.paints, 0);

        cell->setValueDisplay(ValueDisplay::Hex);
        Ostrel::Test::settleEvents();
        QCOMPARE(counter.paints, 1);
        cell->setDrawChannelIndex(false);
        Ostrel::Test::settleEvents();
        QCOMPARE(counter.paints, 2);
    }

    // The text item: centred text, hidden without losing its size.
    void textItem()
    {
        GraphicsTextItem item(QStringLiteral("GENERATOR\nSTOPPED"), QVector2D(10, 20));
        QCOMPARE(item.pos(), QPointF(10, 20));
        QVERIFY(item.draws());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(24);
        item.setFont(font);
        item.setColor(QColor(255, 0, 0));
        const QRectF bounds = item.boundingRect();
        QCOMPARE(bounds.topLeft(), QPointF(0, 0));
        QVERIFY(bounds.width() > 0 && bounds.height() > QFontMetricsF(font).height() * 1.5); // two lines
        QCOMPARE(item.shape().boundingRect(), bounds);
        QVERIFY(marks(render(item), bounds, QColor(1, 2, 3)) > 0);

        item.shouldDraw(false);
        QCOMPARE(item.boundingRect(), bounds);
        QCOMPARE(marks(render(item), bounds, QColor(1, 2, 3)), 0);

        item.setPosition(QVector2D(5, 6));
        QCOMPARE(item.pos(), QPointF(5, 6));
        font.setPointSize(12);
        item.setFont(font);
        QVERIFY(item.boundingRect().width() < bounds.width());
    }
};

QTEST_MAIN(tst_DMXChannel)
#include "tst_DMXChannel.moc"
