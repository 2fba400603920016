// The DMX monitor offscreen, fed by fake engines and the generator's fake
// streams, with the merge's clock set by the test.
#include "DMX/DMXMix.h"
#include "FakeDmxEngines.h"
#include "PaintWatch.h"
#include "Time/ManualClock.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/DMXChannelLayer.h"
#include "UI/DMXGenerator/GeneratorStreams.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/DMXView/UIDMXViewForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace Ostrel;
using Ostrel::Time::ManualClock;
using Ostrel::UI::DMXChannel;
using Ostrel::UI::UIDMXView;

namespace {

const QHostAddress kNodeA(QStringLiteral("10.77.0.2"));
const QHostAddress kNodeB(QStringLiteral("10.77.0.3"));

// 512 levels: level(i) = (i * step + offset) mod 256.
QByteArray levels(int step, int offset)
{
    QByteArray out(512, '\0');
    for (int i = 0; i < 512; ++i)
        out[i] = char((i * step + offset) & 0xFF);
    return out;
}

QByteArray cid(char last)
{
    QByteArray out(16, char(0x5A));
    out[15] = last;
    return out;
}

QString labelFor(int artNet, int sacn)
{
    return QStringLiteral("ArtNet sources: %1\nsACN sources: %2").arg(artNet).arg(sacn);
}

// The counts the source label shows; its first text says 0 and 0 as well.
QString counts(const UIDMXView& view)
{
    const QString text = view.form()->sourceLabel->text();
    return text.startsWith(QLatin1String("<html>")) && text.contains(QLatin1String("ArtNet sources: 0<br/>sACN sources: 0"))
        ? labelFor(0, 0)
        : text;
}

QByteArray shown(const UIDMXView& view)
{
    QByteArray out;
    for (const DMXChannel* cell : view.channels())
        out.append(char(cell->value()));
    return out;
}

// Where a shown monitor's cell differs from the cell drawn by itself: its
// device pixels as they reached the window (the offscreen platform's copy
// of what is on screen, not a fresh paint), against the cell drawn alone
// under the transform the view gives it. Empty when they are the same.
QString cellOnWindow(const UIDMXView& view, int channel)
{
    Test::settleEvents();
    QGraphicsView* graphics = view.form()->graphicsView;
    QWidget* viewport = graphics->viewport();
    const DMXChannel* cell = view.channels().at(channel - 1);
    QTransform world = QTransform::fromTranslate(cell->pos().x(), cell->pos().y());
    world *= graphics->viewportTransform();
    const QRectF mapped = world.mapRect(cell->boundingRect());
    const QRect pixels(QPoint(qRound(mapped.left()), qRound(mapped.top())),
        QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));

    QImage alone(viewport->size(), QImage::Format_RGB32);
    alone.setDotsPerMeterX(qRound(viewport->logicalDpiX() / 0.0254));
    alone.setDotsPerMeterY(qRound(viewport->logicalDpiY() / 0.0254));
    alone.fill(QColor(33, 33, 33));
    {
        QPainter painter(&alone);
        painter.setRenderHints(graphics->renderHints());
        painter.setWorldTransform(world);
        const_cast<DMXChannel*>(cell)->drawCell(&painter, cell->boundingRect());
    }
    const QPoint offset = viewport->mapTo(view.window(), QPoint());
    const QImage window = view.screen()->grabWindow(view.window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = window.copy(pixels.translated(offset));
    const QImage expected = alone.copy(pixels);
    if (shown == expected)
        return QString();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    return QStringLiteral("channel %1: %2 of %3 pixels differ").arg(channel).arg(differing).arg(pixels.width() * pixels.height());
}

// One row per protocol with the time-out after which its sender's levels
// are dropped.
void addSenderTimeOuts()
{
    QTest::addColumn<bool>("sacn");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("Art-Net") << false << 4000;
    QTest::newRow("sACN") << true << 2500;
}

} // namespace

class tst_UIDMXView : public QObject {
    Q_OBJECT

    Test::FakeArtNet m_artNet;
    Test::FakeSacn m_sacn;
    ManualClock m_clock { 50000 };

    // A shown monitor whose timers the test runs by hand.
    std::unique_ptr<UIDMXView> open()
    {
        auto view = std::make_unique<UIDMXView>(&m_artNet, &m_sacn, nullptr, m_clock);
        view->mergeTimer().stop();
        view->displayTimer().stop();
        view->show();
        return view;
    }

    // Time passes; every open monitor runs its merge and display.
    void pass(int ms, std::initializer_list<UIDMXView*> views)
    {
        m_clock.advance(ms);
        for (UIDMXView* view : views) {
            view->mergeStep();
            view->updateDMXChannels();
        }
    }

    void sendArtDmx(quint16 universe, const QHostAddress& node, const QByteArray& data)
    {
        emit m_artNet.ArtDmxData(data, universe, node, 1);
    }

    void sendSacn(quint16 universe, char cidLast, quint8 priority, const QByteArray& data, quint8 startCode = 0)
    {
        emit m_sacn.sACNDmxData(QByteArray(1, char(startCode)) + data, universe, cid(cidLast), QByteArray(64, '\0'), 1,
            priority, kNodeB);
    }

private slots:
    void init()
    {
        DMX::DMXmix_init();
        m_sacn.joined.clear();
    }

    void cleanup()
    {
        UI::dmxGenStream = nullptr;
        UI::dmxSacnGen = nullptr;
        UI::dmxArtnetGenInited = false;
        UI::dmxSACNGenInited = false;
    }

    void formAndCells()
    {
        UIDMXView view(&m_artNet, &m_sacn, nullptr, m_clock);
        UI::Ui_UIDMXView* ui = view.form();
        QCOMPARE(view.objectName(), QStringLiteral("UIDMXView"));
        QCOMPARE(view.windowTitle(), QStringLiteral("DMX View"));
        QCOMPARE(view.maximumSize(), QSize(1280, 720));
        QCOMPARE(ui->universeSpinBox->minimum(), 0);
        QCOMPARE(ui->universeSpinBox->maximum(), 65535);
        QCOMPARE(ui->universeSpinBox->value(), 0);
        QCOMPARE(ui->sourceLabel->text(),
            QStringLiteral("<html><head/><body><p align=\"right\">ArtNet sources: 0<br/>sACN sources: 0</p></body></html>"));
        QVERIFY(ui->channelIndexCheckBox->isChecked());
        QCOMPARE(ui->channelIndexCheckBox->text(), QStringLiteral("Channel Numbers"));
        QCOMPARE(ui->displayComboBox->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ui->displayComboBox->itemText(i), (QStringList { "Decimal", "HEX", "%", "None" }).at(i));
        QVERIFY(!ui->graphicsView->isInteractive());
        QCOMPARE(view.scene()->backgroundBrush().color(), QColor(33, 33, 33));
        QCOMPARE(view.scene()->itemIndexMethod(), QGraphicsScene::NoIndex);
        QCOMPARE(view.displayTimer().interval(), 16);
        QCOMPARE(view.mergeTimer().interval(), 25);
        QVERIFY(view.displayTimer().isActive() && view.mergeTimer().isActive());

        // No cells before the first show; nothing to update.
        QVERIFY(view.channels().isEmpty());
        view.updateDMXChannels();
        view.show();
        QCOMPARE(view.channels().size(), 512);
        QCOMPARE(view.scene()->sceneRect(), QRectF(0, 0, 1280, 640));
        const DMXChannel* first = view.channels().first();
        const DMXChannel* last = view.channels().last();
        QCOMPARE(first->pos(), QPointF(9.5, 6.5));
        QCOMPARE(first->indexText(), QStringLiteral("1"));
        QCOMPARE(first->value(), uchar(0));
        QCOMPARE(last->indexText(), QStringLiteral("512"));
        QCOMPARE(last->pos(), QPointF(double(31 * 39.57143f + 9.5f), double(15 * 39.57143f + 6.5f)));
        QCOMPARE(last->boundingRect().size(), QSizeF(double(36.57143f), double(36.57143f)));
        view.hide();
        view.show(); // a second show builds nothing more
        QCOMPARE(view.channels().size(), 512);
        int cellsInScene = 0;
        for (QGraphicsItem* item : view.scene()->items())
            cellsInScene += dynamic_cast<DMXChannel*>(item) != nullptr;
        QCOMPARE(cellsInScene, 512);
    }

    // A display tick repaints the cells whose level changed and no other:
    // two changed slots at opposite corners repaint two cells, not the
    // whole grid between them.
    void onlyChangedCellsRepaint()
    {
        auto view = open();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QGraphicsView* graphics = view->form()->graphicsView;
        Test::settleEvents();
        Test::PaintWatch painted;
        painted.watch(graphics->viewport());
        // A cell's pixels on the view, less the edge rows and columns it
        // may share with the background between cells.
        const auto onView = [&](int channel) {
            const QRect bounds = graphics->mapFromScene(view->channels().at(channel - 1)->sceneBoundingRect()).boundingRect();
            return bounds.adjusted(1, 1, -1, -1);
        };

        view->form()->universeSpinBox->setValue(1);
        QByteArray data(512, '\0');
        data[0] = char(50);
        data[511] = char(60);
        sendArtDmx(1, kNodeA, data);
        pass(30, { view.get() });
        Test::settleEvents();
        QCOMPARE(view->channels().first()->value(), uchar(50));
        QCOMPARE(view->channels().last()->value(), uchar(60));
        QVERIFY(painted.painted.intersects(onView(1)));
        QVERIFY(painted.painted.intersects(onView(512)));
        for (const int untouched : { 2, 33, 256, 480, 511 })
            QVERIFY2(!painted.painted.intersects(onView(untouched)), qPrintable(QString::number(untouched)));

        // The same levels again: nothing to repaint.
        painted.painted = QRegion();
        sendArtDmx(1, kNodeA, data);
        pass(30, { view.get() });
        Test::settleEvents();
        QVERIFY(painted.painted.isEmpty());
    }

    // A level change reaches its cell's pixels on the window, and so do a
    // new display and a resized window: drawn in one pass by the cells'
    // layer from its pictures, the cell looks as it does drawn by itself.
    void levelsReachTheWindow()
    {
        auto view = open();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QByteArray data(512, '\0');
        const auto send = [&](uchar level) {
            data[99] = char(level);
            data[100] = char(255 - level);
            sendArtDmx(0, kNodeA, data);
            pass(1, { view.get() });
            pass(25, { view.get() }); // sink 0 merges in the step after the one that saw the packet
        };
        send(200);
        QCOMPARE(view->channels()[99]->value(), uchar(200));
        QVERIFY2(cellOnWindow(*view, 100).isEmpty(), qPrintable(cellOnWindow(*view, 100)));
        QVERIFY(UI::DMXChannelLayer::of(view->scene())->copiesTexts());
        send(17);
        QVERIFY2(cellOnWindow(*view, 100).isEmpty(), qPrintable(cellOnWindow(*view, 100)));
        QVERIFY2(cellOnWindow(*view, 101).isEmpty(), qPrintable(cellOnWindow(*view, 101)));

        view->form()->displayComboBox->setCurrentIndex(1); // HEX
        QVERIFY2(cellOnWindow(*view, 100).isEmpty(), qPrintable(cellOnWindow(*view, 100)));
        view->form()->channelIndexCheckBox->setChecked(false);
        QVERIFY2(cellOnWindow(*view, 101).isEmpty(), qPrintable(cellOnWindow(*view, 101)));

        // Smaller, the window shows part of the grid and scrolls: the cells
        // land on other pixels, for which the layer makes its pictures anew.
        view->resize(700, 420);
        Test::settleEvents();
        QGraphicsView* graphics = view->form()->graphicsView;
        QVERIFY(graphics->horizontalScrollBar()->maximum() > 0);
        graphics->horizontalScrollBar()->setValue(graphics->horizontalScrollBar()->maximum() / 2 + 7);
        Test::settleEvents();
        int shownChannel = 0;
        for (int channel = 1; channel <= 512 && shownChannel == 0; ++channel) {
            const QRect onView =
                graphics->mapFromScene(view->channels()[channel - 1]->sceneBoundingRect()).boundingRect();
            if (graphics->viewport()->rect().contains(onView) && channel > 64)
                shownChannel = channel;
        }
        QVERIFY(shownChannel > 0);
        data[shownChannel - 1] = char(99);
        send(128);
        QVERIFY2(cellOnWindow(*view, shownChannel).isEmpty(), qPrintable(cellOnWindow(*view, shownChannel)));
        QCOMPARE(view->channels()[shownChannel - 1]->value(), uchar(99));
    }

    void merge_data()
    {
        QTest::addColumn<int>("universe");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("label");

        QByteArray higher(512, '\0');
        const QByteArray a = levels(3, 0), b = levels(5, 100);
        for (int i = 0; i < 512; ++i)
            higher[i] = char(qMax(quint8(a[i]), quint8(b[i])));
        QTest::newRow("two Art-Net nodes: the higher level") << 1 << higher << labelFor(2, 0);
        QTest::newRow("sACN 120 beats Art-Net 100") << 2 << levels(0, 9) << labelFor(1, 1);
        QTest::newRow("no sender: zeros") << 3 << QByteArray(512, '\0') << labelFor(0, 0);
    }

    // What the cells show for senders on the chosen universe.
    void merge()
    {
        QFETCH(int, universe);
        QFETCH(QByteArray, expected);
        QFETCH(QString, label);
        auto view = open();
        view->form()->universeSpinBox->setValue(universe);
        sendArtDmx(1, kNodeA, levels(3, 0));
        sendArtDmx(1, kNodeB, levels(5, 100));
        sendArtDmx(2, kNodeA, levels(1, 200));
        sendSacn(2, 'x', 120, levels(0, 9));
        pass(30, { view.get() });
        QCOMPARE(shown(*view), expected);
        QCOMPARE(counts(*view), label);
        for (int i : { 0, 100, 511 })
            QCOMPARE(view->channels()[i]->backgroundColour(), DMXChannel::levelColour(uchar(expected[i])));
    }

    // Whatever length a packet has, the feed reads only what is there:
    // missing levels count as 0, extra bytes are ignored, a packet without
    // a start code is dropped.
    void packetLengths_data()
    {
        QTest::addColumn<bool>("sacn");
        QTest::addColumn<QByteArray>("payload"); // Art-Net: levels; sACN: start code + levels
        QTest::addColumn<int>("sources");
        QTest::addColumn<QByteArray>("expected");

        QByteArray ten = levels(1, 1).left(10);
        QTest::newRow("Art-Net, 10 levels") << false << ten << 1 << ten + QByteArray(502, '\0');
        QTest::newRow("Art-Net, 600 bytes") << false << levels(1, 1) + QByteArray(88, char(9)) << 1 << levels(1, 1);
        QTest::newRow("Art-Net, empty") << false << QByteArray() << 1 << QByteArray(512, '\0');
        QTest::newRow("sACN, empty: no start code") << true << QByteArray() << 0 << QByteArray(512, '\0');
        QTest::newRow("sACN, start code only") << true << QByteArray(1, '\0') << 1 << QByteArray(512, '\0');
        QTest::newRow("sACN, 10 levels") << true << QByteArray(1, '\0') + ten << 1 << ten + QByteArray(502, '\0');
        QTest::newRow("sACN, 700 bytes") << true << QByteArray(1, '\0') + levels(1, 1) + QByteArray(187, char(9)) << 1
                                         << levels(1, 1);
        QTest::newRow("sACN, start code 0x17") << true << QByteArray(1, char(0x17)) + levels(0, 99) << 0
                                               << QByteArray(512, '\0');
    }

    void packetLengths()
    {
        QFETCH(bool, sacn);
        QFETCH(QByteArray, payload);
        QFETCH(int, sources);
        QFETCH(QByteArray, expected);
        auto view = open();
        view->form()->universeSpinBox->setValue(1);
        if (sacn) // a short CID and an overlong name are clamped as well
            emit m_sacn.sACNDmxData(payload, 1, QByteArray(3, char(0x11)), QByteArray(300, 'n'), 1, 100, kNodeB);
        else
            emit m_artNet.ArtDmxData(payload, 1, kNodeA, 1);
        pass(1, { view.get() });
        QCOMPARE(DMX::DMX_sink[1].status.source_count, quint8(sources));
        QCOMPARE(shown(*view), expected);
    }

    // After the last sender the cells fall to 0 once its time-out has
    // passed, and the counts return to 0.
    void levelsFallAfterTimeOut_data()
    {
        addSenderTimeOuts();
    }

    void levelsFallAfterTimeOut()
    {
        QFETCH(bool, sacn);
        QFETCH(int, timeoutMs);
        auto view = open();
        view->form()->universeSpinBox->setValue(7);
        if (sacn)
            sendSacn(7, 'y', 100, levels(0, 180));
        else
            sendArtDmx(7, kNodeA, levels(0, 180));
        pass(1, { view.get() });
        QCOMPARE(shown(*view), levels(0, 180));
        QCOMPARE(counts(*view), sacn ? labelFor(0, 1) : labelFor(1, 0));

        pass(timeoutMs - 1, { view.get() }); // exactly the time-out after the packet
        QCOMPARE(shown(*view), levels(0, 180));
        pass(1, { view.get() });
        pass(1, { view.get() });
        QCOMPARE(shown(*view), QByteArray(512, '\0'));
        QCOMPARE(counts(*view), labelFor(0, 0));
    }

    // Within a page the senders stay; a new page starts from nothing until
    // its senders send again. Each change asks sACN for the universe.
    void universeAndPageChanges()
    {
        auto view = open();
        QSpinBox* spin = view->form()->universeSpinBox;
        spin->setValue(5);
        sendArtDmx(5, kNodeA, levels(0, 55));
        sendArtDmx(6, kNodeA, levels(0, 66));
        sendArtDmx(31, kNodeA, levels(0, 31));
        pass(1, { view.get() });
        QCOMPARE(shown(*view), levels(0, 55));
        spin->setValue(6);
        view->updateDMXChannels();
        QCOMPARE(shown(*view), levels(0, 66));
        spin->setValue(31);
        view->updateDMXChannels();
        QCOMPARE(shown(*view), levels(0, 31));

        spin->setValue(32);
        pass(1, { view.get() });
        QCOMPARE(shown(*view), QByteArray(512, '\0'));
        QCOMPARE(counts(*view), labelFor(0, 0));
        QVERIFY(!DMX::DMXmix_need_universe(5));
        sendArtDmx(32, kNodeA, levels(0, 32));
        pass(1, { view.get() });
        pass(25, { view.get() }); // sink 0 merges in the step after the one that saw the packet
        QCOMPARE(shown(*view), levels(0, 32));
        QCOMPARE(counts(*view), labelFor(1, 0));
        QCOMPARE(m_sacn.joined, (QList<quint16> { 5, 6, 31, 32 }));
    }

    void cellOptions()
    {
        auto view = open();
        view->form()->channelIndexCheckBox->setChecked(false);
        for (const DMXChannel* cell : view->channels())
            QVERIFY(!cell->drawsChannelIndex());
        view->form()->channelIndexCheckBox->setChecked(true);
        QVERIFY(view->channels()[300]->drawsChannelIndex());
        view->form()->displayComboBox->setCurrentIndex(3);
        for (const DMXChannel* cell : view->channels())
            QCOMPARE(cell->valueDisplay(), DMXChannel::ValueDisplay::None);
        view->form()->displayComboBox->setCurrentIndex(1);
        QCOMPARE(view->channels()[0]->valueDisplay(), DMXChannel::ValueDisplay::Hex);
        view->displayValueChanged(9);
        QCOMPARE(view->channels()[0]->valueDisplay(), DMXChannel::ValueDisplay::Decimal);
    }

    // The merge reads the clock the window was given whenever it files a
    // packet or steps, with no timer keeping a copy of the time: a packet is
    // stamped with the time it arrived, and a sender drops out at the first
    // step past its time-out, to the millisecond.
    void mergeReadsTheWindowsClock()
    {
        m_clock.set(777000);
        UIDMXView view(&m_artNet, &m_sacn, nullptr, m_clock);
        view.mergeTimer().stop();
        view.displayTimer().stop();
        sendArtDmx(0, kNodeA, levels(1, 1));
        QCOMPARE(DMX::DMX_pool[0].src[0].level_time, quint64(777000));
        m_clock.advance(300);
        sendArtDmx(0, kNodeA, levels(1, 2)); // the same sender, stamped anew
        QCOMPARE(DMX::DMX_pool[0].src[0].level_time, quint64(777300));
        m_clock.advance(300);
        emit m_sacn.sACNDmxData(QByteArray(513, '\0'), 0, cid('c'), QByteArray(64, '\0'), 1, 100, kNodeB);
        QCOMPARE(DMX::DMX_pool[0].src[1].level_time, quint64(777600));
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(1, 1));

        m_clock.set(777600 + 2500); // the sACN sender's last live millisecond
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(1, 1));
        m_clock.advance(1);
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(1, 0));
        m_clock.set(777300 + 4000);
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(1, 0));
        m_clock.advance(1);
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(0, 0));
    }

    // The process's steady clock reads 0 in its first millisecond. A packet
    // filed then is not taken for a sender never seen: the sender's next
    // packet finds it again, and it still times out.
    void packetAtClockZeroKeepsItsSender_data()
    {
        addSenderTimeOuts();
    }

    void packetAtClockZeroKeepsItsSender()
    {
        QFETCH(bool, sacn);
        QFETCH(int, timeoutMs);
        ManualClock justStarted(0);
        UIDMXView view(&m_artNet, &m_sacn, nullptr, justStarted);
        view.mergeTimer().stop();
        const QString oneSender = sacn ? labelFor(0, 1) : labelFor(1, 0);
        const auto send = [&](uchar sequence) {
            if (sacn)
                emit m_sacn.sACNDmxData(QByteArray(1, '\0') + levels(1, sequence), 0, cid('z'), QByteArray(64, '\0'),
                    sequence, 100, kNodeB);
            else
                sendArtDmx(0, kNodeA, levels(1, sequence));
        };

        send(1);
        justStarted.advance(1);
        send(2);
        view.mergeStep();
        QCOMPARE(counts(view), oneSender);
        QCOMPARE(DMX::DMX_pool[0].src[0].level_time, quint64(1));
        QCOMPARE(DMX::DMX_pool[0].src[1].level_time, quint64(0));

        justStarted.advance(timeoutMs);
        view.mergeStep();
        QCOMPARE(counts(view), oneSender);
        justStarted.advance(1);
        view.mergeStep();
        QCOMPARE(counts(view), labelFor(0, 0));
    }

    // Two monitors on different pages share the one merge: the one whose
    // page is not configured shows zeros, never another universe's levels,
    // until its page is configured again.
    void windowsOnDifferentPages()
    {
        auto first = open();
        auto second = open();
        first->form()->universeSpinBox->setValue(3);
        second->form()->universeSpinBox->setValue(35); // page 1: sink 3 now serves universe 35
        pass(1, { first.get(), second.get() });
        sendArtDmx(3, kNodeA, levels(0, 3));
        sendArtDmx(35, kNodeA, levels(0, 35));
        pass(1, { first.get(), second.get() });
        QCOMPARE(shown(*second), levels(0, 35));
        QCOMPARE(counts(*second), labelFor(1, 0));
        QCOMPARE(shown(*first), QByteArray(512, '\0'));
        QCOMPARE(counts(*first), labelFor(0, 0));

        // A universe chosen in the first takes the sinks back for its page.
        first->form()->universeSpinBox->setValue(4);
        first->form()->universeSpinBox->setValue(3);
        pass(1, { first.get(), second.get() });
        sendArtDmx(3, kNodeA, levels(0, 3));
        sendArtDmx(35, kNodeA, levels(0, 35));
        pass(1, { first.get(), second.get() });
        QCOMPARE(shown(*first), levels(0, 3));
        QCOMPARE(counts(*first), labelFor(1, 0));
        QCOMPARE(shown(*second), QByteArray(512, '\0'));
        QCOMPARE(counts(*second), labelFor(0, 0));
    }

    // The generator's streams feed every monitor, also those opened after
    // the one that connected them was closed.
    void generatorLoopBackOutlivesItsMonitor()
    {
        Test::FakeArtNetStream artStream(2, levels(0, 77));
        Test::FakeSacnStream sacnStream(2, levels(0, 222));
        UI::dmxGenStream = &artStream;
        UI::dmxSacnGen = &sacnStream;

        auto first = open();
        pass(1, { first.get() });
        QVERIFY(UI::dmxArtnetGenInited && UI::dmxSACNGenInited);
        first.reset();

        for (int round = 0; round < 2; ++round) {
            auto view = open();
            view->form()->universeSpinBox->setValue(2);
            // What the generator sends is stamped with the time it is sent.
            m_clock.advance(40);
            emit artStream.send(&artStream);
            QCOMPARE(DMX::find_pool_for_universe(2)->src[0].level_time, quint64(m_clock.nowMs()));
            sacnStream.streamSend();
            pass(1, { view.get() });
            QCOMPARE(counts(*view), labelFor(1, 1));
            QCOMPARE(shown(*view), levels(0, 222)); // both at 100: the higher level
            const DMX::tag_sDMX_pool* pool = DMX::find_pool_for_universe(2);
            QVERIFY(pool);
            bool named = false;
            for (const DMX::tag_sDMX_source& src : pool->src) {
                if (src.info.kind == DMX::DMX_SRC_SACN)
                    named = std::strcmp(reinterpret_cast<const char*>(src.info.name), "Varnick Ostrel 2") == 0;
            }
            QVERIFY(named);
        }
    }
};

QTEST_MAIN(tst_UIDMXView)
#include "tst_UIDMXView.moc"
