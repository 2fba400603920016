// The port boxes and their view: how a universe is written in each display
// format, the colours the scripts set, what a box draws, and the mouse
// events the view reports to the device-list script.

#include "../ModularList/ScriptRecorder.h"
#include "FakeHub.h"
#include "Log/Log.h"
#include "HostFunctions/HostFunctions.h"
#include "ProgramHost.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QTreeWidget>

#include <iterator>

using namespace Ostrel;
using Ostrel::Test::ScriptRecorder;
using UI::DMXPort;
using UI::DMXPortView;

namespace {

// True when some pixel inside `area` of `image` is close to `colour`.
bool holdsColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24)
{
    // QRect::bottom() and right() are the last row and column inside the rectangle, so both loops
    // include them: QRect(6, 58, 20, 16) covers x 6 to 25 and y 58 to 73.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel is compared on its own with a strict bound: a tolerance of 24 accepts a
            // difference of 23, so a wanted 180 matches 157 to 203.
            if (qAbs(c.red() - colour.red()) < tolerance && qAbs(c.green() - colour.green()) < tolerance
                && qAbs(c.blue() - colour.blue()) < tolerance)
                return true;
        }
    }
    return false;
}

// What one box draws on a dark ground.
QImage picture(DMXPort& port)
{
    QImage image(port.boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, pixels the box leaves unpainted
    // would make two equal pictures differ.
    image.fill(QColor(60, 60, 60));
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.exposedRect = port.boundingRect();
    port.paint(&painter, &option, nullptr);
    return image;
}

// Setters as the device list calls them on each refresh: a first value and
// a different second one.
struct SetterCase {
    void (*first)(DMXPort&);
    // Has to change what the box draws: repeatedSetter requires a different picture after it.
    void (*second)(DMXPort&);
};

// The order matters: repeatedSetter_data names the entries by position, so an entry added here
// needs its name at the same place there, or names[i] runs past its end.
const SetterCase kSetters[] = {
    { [](DMXPort& p) { p.setBgColor(QColor(200, 200, 200)); }, [](DMXPort& p) { p.setBgColor(QColor(200, 200, 255)); } },
    { [](DMXPort& p) { p.setRDMStatus(true); }, [](DMXPort& p) { p.setRDMStatus(false); } },
    // Unlit, both directions are red: only the icon and the text change.
    { [](DMXPort& p) { p.setDir(true); }, [](DMXPort& p) { p.setDir(false); } },
    { [](DMXPort& p) { p.setDirHighLight(true); }, [](DMXPort& p) { p.setDirHighLight(false); } },
    { [](DMXPort& p) { p.setDMXAddr(12); }, [](DMXPort& p) { p.setDMXAddr(13); } },
    { [](DMXPort& p) { p.setPortText(QStringLiteral("B")); }, [](DMXPort& p) { p.setPortText(QStringLiteral("C")); } },
    { [](DMXPort& p) { p.setPortUniText(QStringLiteral("4660")); }, [](DMXPort& p) { p.setPortUniText(QStringLiteral("4661")); } },
    { [](DMXPort& p) { p.setDevCountText(QStringLiteral("3")); }, [](DMXPort& p) { p.setDevCountText(QStringLiteral("4")); } },
};

} // namespace

// Tests of the boxes and their view against one FakeHub. Format tests write its field or call
// changeDisplayFormat(), picture tests paint boxes into images, and the mouse test compares the
// calls the recorder took down.
class tst_DMXPort : public QObject {
    Q_OBJECT

private:
    Test::FakeHub m_hub;

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({});
        ScriptRecorder::install();
        DMXPort::setHub(&m_hub);
    }

    void init()
    {
        // Written directly, so no signal is sent; without the reset a test would start in the
        // format the last one left, such as Abc after followsTheDisplayFormat.
        m_hub.format = DisplayFormat::Decimal;
        // The result is dropped here: calls left from an earlier test would otherwise turn up in
        // the list mouseEventsReachTheScript compares.
        ScriptRecorder::take();
    }

    void universeText_data()
    {
        QTest::addColumn<QString>("universe");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("base16");
        QTest::addColumn<QString>("abc");
        // 4660 is 0x1234: the high byte, then the two low nibbles. In letters it is 6 * 676 + 23 *
        // 26 + 6, which is F, W, F.
        QTest::newRow("4660") << "4660" << "4660" << "12.3.4" << "12.3.4" << "FWF";
        QTest::newRow("0") << "0" << "0" << "00.0.0" << "00.0.0" << "0";
        // 0x7FFF: Base16 writes each nibble as a decimal number, so the high byte 7F becomes 7 and
        // 15, run together as 715.
        QTest::newRow("32767") << "32767" << "32767" << "7F.F.F" << "715.15.15" << "AVLG";
        QTest::newRow("26: a group above 9 takes two digits") << "26" << "26" << "00.1.A" << "00.1.10" << "Z";
        QTest::newRow("65535") << "65535" << "65535" << "FF.F.F" << "1515.15.15" << "CRXO";
        // Text that is no number passes through unchanged in decimal and counts as 0 in the other
        // formats.
        QTest::newRow("not yet set") << "-" << "-" << "00.0.0" << "00.0.0" << "0";
        // Not wrapped to 16 bits: 70000 - 65536 is 4464, which would read 11.7.0 in hex.
        QTest::newRow("above 16 bits") << "70000" << "70000" << "00.0.0" << "00.0.0" << "0";
        QTest::newRow("negative") << "-1" << "-1" << "00.0.0" << "00.0.0" << "0";
    }

    void universeText()
    {
        QFETCH(QString, universe);
        QFETCH(QString, decimal);
        QFETCH(QString, hex);
        QFETCH(QString, base16);
        QFETCH(QString, abc);
        QCOMPARE(DMXPort::universeText(universe, DisplayFormat::Decimal), decimal);
        QCOMPARE(DMXPort::universeText(universe, DisplayFormat::Hex), hex);
        QCOMPARE(DMXPort::universeText(universe, DisplayFormat::Base16), base16);
        QCOMPARE(DMXPort::universeText(universe, DisplayFormat::Abc), abc);
        // A format value outside the four gives the text back as it came.
        QCOMPARE(DMXPort::universeText(universe, DisplayFormat(7)), universe);
    }

    // A is 1 and Z is 26, with 0 written as the digit: 1000 is 1 * 676 + 12 * 26 + 12, hence ALL.
    void letterCode_data()
    {
        QTest::addColumn<int>("universe");
        QTest::addColumn<QString>("code");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("677 also AA") << 677 << "AA";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("1000") << 1000 << "ALL";
        QTest::newRow("0") << 0 << "0";
    }

    void letterCode()
    {
        QFETCH(int, universe);
        QFETCH(QString, code);
        QCOMPARE(DMXPort::letterCode(quint16(universe)), code);
    }

    // The sizes are the box size of 100 divided by a number that depends on the format and, for
    // decimal and letters, on the length of the text. The test casts 0 to 3 to DisplayFormat.
    void universeFontSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::newRow("decimal, 3 characters") << 0 << "512" << 100 / 3.5;
        QTest::newRow("decimal, 4 characters") << 0 << "4660" << 100 / 4.5;
        QTest::newRow("decimal, 5 characters") << 0 << "32767" << 100 / 5.0;
        QTest::newRow("hex") << 1 << "12.3.4" << 100 / 6.0;
        QTest::newRow("base16") << 2 << "12.3.4" << 100 / 7.5;
        QTest::newRow("abc, 2 letters") << 3 << "AA" << 100 / 3.5;
        QTest::newRow("abc, 3 letters") << 3 << "FWF" << 100 / 4.0;
    }

    void universeFontSize()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(double, size);
        DMXPort port(QVector2D(0, 0), QVector2D(100, 100));
        port.updateUniFontSizeToFormat(text, DisplayFormat(format));
        // The expected sizes are 28.57, 25, 22.22, 20, 16.67 and 13.33 points, so a margin of 0.01
        // tells them apart.
        QVERIFY(qAbs(port.universeFont().pointSizeF() - size) < 0.01);
    }

    // What a painted box sizes its universe by: the universe's decimal text,
    // in the letter code as in the decimal format.
    void paintedUniverseFontSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("universe");
        QTest::addColumn<double>("size");
        QTest::newRow("abc 0") << 3 << "0" << 100 / 3.5;
        QTest::newRow("abc 26, Z") << 3 << "26" << 100 / 3.5;
        // 99 and 100 both have two letters, CU and CV, but two and three decimal digits. The step
        // from 100 / 3.5 to 100 / 4.0 between them shows that the digits decide.
        QTest::newRow("abc 99, CU") << 3 << "99" << 100 / 3.5;
        QTest::newRow("abc 100, CV") << 3 << "100" << 100 / 4.0;
        QTest::newRow("abc 702, ZZ") << 3 << "702" << 100 / 4.0;
        QTest::newRow("abc 703, AAA") << 3 << "703" << 100 / 4.0;
        QTest::newRow("abc 4660, FWF") << 3 << "4660" << 100 / 4.0;
        QTest::newRow("abc not yet set") << 3 << "-" << 100 / 3.5;
        QTest::newRow("decimal 702") << 0 << "702" << 100 / 3.5;
        QTest::newRow("decimal 4660") << 0 << "4660" << 100 / 4.5;
        QTest::newRow("hex 702") << 1 << "702" << 100 / 6.0;
        QTest::newRow("base16 702") << 2 << "702" << 100 / 7.5;
    }

    void paintedUniverseFontSize()
    {
        QFETCH(int, format);
        QFETCH(QString, universe);
        QFETCH(double, size);
        m_hub.format = DisplayFormat(format);
        DMXPort port(QVector2D(0, 0), QVector2D(100, 100));
        QCOMPARE(port.displayFormat(), DisplayFormat(format));
        port.setPortUniText(universe);
        picture(port);
        QVERIFY2(qAbs(port.universeFont().pointSizeF() - size) < 0.01, qPrintable(QString::number(port.universeFont().pointSizeF())));
    }

    // Unlit, input and output share the red, so the direction tells only in the lit colours: amber
    // for output, blue for input.
    void directionColour_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("output") << false << false << QColor(255, 32, 0);
        QTest::newRow("output lit") << false << true << QColor(255, 200, 0);
        QTest::newRow("input") << true << false << QColor(255, 32, 0);
        QTest::newRow("input lit") << true << true << QColor(0, 180, 255);
    }

    void directionColour()
    {
        QFETCH(bool, input);
        QFETCH(bool, highlight);
        QFETCH(QColor, colour);
        DMXPort port(QVector2D(0, 0), QVector2D(100, 100));
        // The two setters run in both orders, since the colour depends on both states. If setDir()
        // left the colour alone, a box lit first and turned to input afterwards would show a stale
        // colour.
        port.setDirHighLight(highlight);
        port.setDir(input);
        QCOMPARE(port.dirColor(), colour);
        DMXPort other(QVector2D(0, 0), QVector2D(100, 100));
        other.setDir(input);
        other.setDirHighLight(highlight);
        QCOMPARE(other.dirColor(), colour);
    }

    void addressAndRdm()
    {
        DMXPort port(QVector2D(0, 0), QVector2D(100, 100));
        QCOMPARE(port.portText(), QStringLiteral("A"));
        QCOMPARE(port.portUniText(), QStringLiteral("-"));
        QCOMPARE(port.devCountText(), QStringLiteral("1"));
        QCOMPARE(port.inputTextColor(), QColor(0, 190, 255));

        port.setRDMStatus(true);
        QCOMPARE(port.rdmColor(), QColor(0, 240, 0));
        port.setRDMStatus(false);
        QCOMPARE(port.rdmColor(), QColor(128, 128, 128));

        port.setDir(true);
        // Giving an address ends the input state set just before: isInput() turns false and the
        // text colour goes from blue to green.
        port.setDMXAddr(1);
        QVERIFY(port.isAddressShown());
        QVERIFY(!port.isInput());
        QCOMPARE(port.dmxAddress(), 1);
        QCOMPARE(port.inputTextColor(), QColor(0, 240, 0));
        QCOMPARE(port.boundingRect(), QRectF(0, 0, 100, 100));
    }

    // The device list sets every port again on each refresh: a value that
    // is already set neither changes the picture nor asks for a repaint; a
    // new one does both.
    void repeatedSetter_data()
    {
        QTest::addColumn<int>("setter");
        const char* const names[] = { "background", "RDM status", "direction", "highlight", "address", "letter",
            "universe", "device count" };
        for (int i = 0; i < int(std::size(kSetters)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void repeatedSetter()
    {
        QFETCH(int, setter);
        const SetterCase& c = kSetters[setter];
        QGraphicsScene scene;
        auto* port = new DMXPort(QVector2D(0, 0), QVector2D(100, 100));
        scene.addItem(port);
        c.first(*port);
        // QGraphicsScene emits changed() from the event loop. The first change has to be flushed
        // before the spy exists, or it would be counted as a repaint of the repeated call.
        QCoreApplication::processEvents();
        const QImage before = picture(*port);

        QSignalSpy repaints(&scene, &QGraphicsScene::changed);
        c.first(*port);
        c.first(*port);
        // Needed before the count: a repaint asked for by the setters would still be pending, and
        // 0 would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(repaints.count(), 0);
        QCOMPARE(picture(*port), before);

        // The counterpart: a new value must be seen by the same spy, which shows that the 0 above
        // was a real result.
        c.second(*port);
        QCoreApplication::processEvents();
        QVERIFY(repaints.count() > 0);
        QVERIFY(picture(*port) != before);
    }

    // A box shows a colour the same whatever colours it had before, and the
    // same as a box that only ever had that colour.
    void retintDependsOnlyOnTheColour()
    {
        // Takes the final colours at once, while the other box reaches them by way of blue, grey
        // and unlit. A tint laid over an already tinted picture, instead of over the plain one,
        // would make the two differ.
        DMXPort fresh(QVector2D(0, 0), QVector2D(100, 100));
        fresh.setBgColor(QColor(255, 0, 0));
        fresh.setRDMStatus(true);
        fresh.setDirHighLight(true);

        DMXPort reused(QVector2D(0, 0), QVector2D(100, 100));
        reused.setBgColor(QColor(255, 0, 0));
        reused.setRDMStatus(true);
        reused.setDirHighLight(true);
        reused.setBgColor(QColor(0, 0, 255));
        reused.setRDMStatus(false);
        reused.setDirHighLight(false);
        reused.setBgColor(QColor(255, 0, 0));
        reused.setRDMStatus(true);
        reused.setDirHighLight(true);
        QCOMPARE(picture(reused), picture(fresh));

        // Both boxes showed the same colours until now, so a tinted picture shared between them
        // would show up when one turns blue.
        const QImage red = picture(fresh);
        fresh.setBgColor(QColor(0, 0, 255));
        QVERIFY(picture(fresh) != red);
        // The other box keeps its own colour.
        QCOMPARE(picture(reused), red);
        // Laying a box out again keeps its colours.
        reused.setSize(QVector2D(100, 100));
        QCOMPARE(picture(reused), red);
    }

    void followsTheDisplayFormat()
    {
        // Written without a signal, so the ports pushed next must pick Base16 up from the hub on
        // their own.
        m_hub.format = DisplayFormat::Base16;
        DMXPortView first;
        DMXPortView second;
        for (int i = 0; i < 3; ++i) {
            first.pushDMXPort(new DMXPort(QVector2D(0, 0), QVector2D(50, 50)));
            second.pushDMXPort(new DMXPort(QVector2D(0, 0), QVector2D(50, 50)));
        }
        QCOMPARE(first.getDMXPorts().first()->displayFormat(), DisplayFormat::Base16);
        m_hub.changeDisplayFormat(DisplayFormat::Abc);
        for (DMXPortView* view : { &first, &second }) {
            for (DMXPort* port : view->getDMXPorts())
                QCOMPARE(port->displayFormat(), DisplayFormat::Abc);
        }
    }

    void mouseEventsReachTheScript()
    {
        DMXPortView view;
        Ostrel::Test::useProgramHost(view);
        view.resize(200, 80);
        view.show();
        const QString handle = ScriptRecorder::handle(&view);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(10, 12));
        // Built by hand because QTest::mouseMove() takes whole pixels. The position 30.4, 12.6
        // must arrive as 30 and 13: rounded, as cutting off would give 12. A move has no button of
        // its own, hence the 0 at the end of its call.
        QMouseEvent move(QEvent::MouseMove, QPointF(30.4, 12.6), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(31, 13));
        QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(4, 5));
        // Each entry ends in x, y and the button, 1 for left and 2 for right. The whole list is
        // compared, so an extra, missing or reordered call fails.
        QCOMPARE(ScriptRecorder::take(), (QStringList {
                                             "main_deviceList|GLMousePress|" + handle + "|10|12|1",
                                             "main_deviceList|GLMouseMove|" + handle + "|30|13|0",
                                             "main_deviceList|GLMouseRelease|" + handle + "|31|13|1",
                                             "main_deviceList|GLMousePress|" + handle + "|4|5|2",
                                         }));
    }

    void wheelOverAViewScrollsNothing()
    {
        UI::UIModularList list;
        Ostrel::Test::useProgramHost(list);
        list.setColumnCount(2);
        QTreeWidgetItem* viewRow = list.createItem(nullptr);
        list.setGLWidgetSize(list.addGLWidget(viewRow, 1, 0x04), QSize(160, 40), 0x04);
        // 200 rows in a list 200 pixels high give the scroll bar room to move; otherwise it would
        // stay at 0 whatever the wheel did.
        for (int i = 0; i < 200; ++i)
            list.setItemColumnText(list.createItem(nullptr), 0, QString::number(i));
        list.resize(400, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* bar = list.getContent()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        auto wheelAt = [](QWidget* target) {
            const QPoint pos(5, 5);
            // The angle delta of -120 is one notch towards the user, which scrolls a list down and
            // raises the bar's value.
            QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            // Qt passes a wheel event on to the parent widget when the receiver ignores it, so an
            // ignoring view would let it reach the list.
            QApplication::sendEvent(target, &wheel);
        };
        auto* view = qobject_cast<DMXPortView*>(list.getContent()->itemWidget(viewRow, 1));
        wheelAt(view->viewport());
        QCOMPARE(bar->value(), 0);
        // The same wheel over the list itself scrolls it.
        wheelAt(list.getContent()->viewport());
        QVERIFY(bar->value() > 0);
    }

    // Draws one strip in every display format, checks the colours the boxes
    // show and keeps the picture (port_view_formats.png in the build folder).
    void drawing()
    {
        UI::UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        DMXPortView* view = list.addGLWidget(row, 1, 0x04);
        list.setGLWidgetSize(view, QSize(320, 80), 0x04);
        const QList<DMXPort*> ports = view->getDMXPorts();
        for (DMXPort* port : ports)
            port->setBgColor(QColor(200, 200, 200));
        ports[0]->setPortUniText(QStringLiteral("4660"));
        ports[0]->setRDMStatus(true);
        ports[0]->setDevCountText(QStringLiteral("3"));
        ports[1]->setPortUniText(QStringLiteral("27"));
        ports[1]->setDir(true);
        ports[1]->setDirHighLight(true);
        ports[2]->setPortUniText(QStringLiteral("1"));
        ports[2]->setDMXAddr(1);
        ports[3]->setPortUniText(QStringLiteral("32767"));
        ports[3]->setDirHighLight(true);
        ports[3]->setDevCountText(QStringLiteral("-"));
        // Taken out of the list and shown as a window of its own, so grab() below renders the
        // strip alone.
        view->setParent(nullptr);
        view->setStyleSheet(QStringLiteral("background: rgb(60, 60, 60); border: none"));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));

        QImage sheet(320, 4 * 80, QImage::Format_ARGB32);
        QList<QImage> shots;
        QPainter painter(&sheet);
        for (int format = 0; format < 4; ++format) {
            // Goes through the signal, which the boxes need to take up the new format; grab() then
            // renders at once, without waiting for the event loop.
            m_hub.changeDisplayFormat(DisplayFormat(format));
            shots << view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            painter.drawImage(0, format * 80, shots.last());
        }
        painter.end();
        const QString path = QDir(qEnvironmentVariable("OSTREL_BINARY_DIR", QDir::tempPath())).filePath("port_view_formats.png");
        QVERIFY(sheet.save(path));
        qInfo("port view picture: %s", qPrintable(path));

        for (const QImage& shot : shots) {
            // In device pixels: at a screen scale of 2 the shot would be 640 by 160 and the areas
            // below would miss their boxes.
            QCOMPARE(shot.size(), QSize(320, 80));
            // Box A, an output with RDM on: a green RDM badge bottom left.
            QVERIFY(holdsColour(shot, QRect(6, 58, 20, 16), QColor(0, 240, 0)));
            // Box B, a lit input: a blue arrow top left, "INPUT" where the
            // badge and the count would be.
            QVERIFY(holdsColour(shot, QRect(85, 7, 20, 16), QColor(0, 180, 255)));
            // This text blue and the arrow's 0, 180, 255 lie within the tolerance of each other,
            // so it is the area that tells them apart.
            QVERIFY(holdsColour(shot, QRect(82, 57, 70, 20), QColor(0, 190, 255)));
            // Box C shows its address in green.
            QVERIFY(holdsColour(shot, QRect(165, 57, 50, 20), QColor(0, 240, 0)));
            // Box D, a lit output with RDM off: an amber arrow, a grey badge.
            QVERIFY(holdsColour(shot, QRect(245, 7, 20, 16), QColor(255, 200, 0)));
            // The tolerance of 24 would accept 105 to 151, where blends of the 60 ground and the
            // 200 box colour fall as well; 4 accepts 125 to 131.
            QVERIFY(holdsColour(shot, QRect(246, 58, 20, 16), QColor(128, 128, 128), 4));
        }
    }
};

QTEST_MAIN(tst_DMXPort)
#include "tst_DMXPort.moc"
