// The modular list widget: its item operations and per-cell data, the clicks
// and edits it reports to the list scripts, the context menu and the
// handling of rows that go away.

#include "../PortView/FakeHub.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "Config/DynamicConfig.h"
#include "Config/GlobalConfig.h"
#include "Log/Log.h"
#include "HostFunctions/HostFunctions.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "ProgramHost.h"
#include "ScriptRecorder.h"
#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/ModularTree.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"
#include "UI/RDMList/RDMList.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

using namespace Ostrel;
using Ostrel::Test::ScriptRecorder;
using UI::UIModularList;

namespace {

// Everything setItemData() stores for a cell sits in one map under Qt::UserRole. This returns a
// copy, so changing it does not touch the row; a cell without data gives an empty map.
QVariantMap mapOf(QTreeWidgetItem* row, int column)
{
    return row->data(column, Qt::UserRole).toMap();
}

// Scripts see only the events of this process's lists; the timer's are
// filtered out by the recorder.
QStringList events()
{
    // Taking empties the log, so each call returns just what arrived since the last one. Tests
    // also call events() alone to drop what their own setup caused.
    return ScriptRecorder::take();
}

// The row's address in the same "%p" form in which the scripts log a handle, for building expected
// lines.
QString h(const void* p)
{
    return ScriptRecorder::handle(p);
}

} // namespace

// All tests share one process, one script log, the static port hub and GlobalConfig; init() resets
// the log and the read-only switch. Each test builds its own list, so rows and widgets never carry
// over.
class tst_UIModularList : public QObject {
    Q_OBJECT

private:
    // Handed to DMXPort as its static hub in initTestCase(). As a member it outlives the lists,
    // which are local to the tests.
    Test::FakeHub m_hub;

    // A shown list with `rows` top-level rows of six cells.
    struct Shown {
        UIModularList list;
        // The rows belong to the list's tree; after deleteItem() on a row its entry here must no
        // longer be followed.
        QList<QTreeWidgetItem*> rows;
        explicit Shown(int count = 1)
        {
            Ostrel::Test::useProgramHost(list);
            list.setColumnCount(6);
            for (int i = 0; i < count; ++i) {
                QTreeWidgetItem* row = list.createItem(nullptr);
                for (int c = 0; c < 6; ++c)
                    list.setItemColumnText(row, c, QStringLiteral("r%1c%2").arg(i).arg(c));
                rows << row;
            }
            list.resize(600, 300);
            list.show();
        }
        QWidget* viewport() { return list.getContent()->viewport(); }
        // A point in viewport coordinates just inside the cell's top left corner: the row's rect
        // gives the height, the header the column. Five pixels down still hits a low row. The
        // row's own indentation is part of x.
        QPoint centre(QTreeWidgetItem* row, int column)
        {
            return list.getContent()->visualItemRect(row).topLeft()
                + QPoint(list.getContent()->header()->sectionViewportPosition(column) + 5, 5);
        }
        void click(QTreeWidgetItem* row, int column)
        {
            // A real mouse event on the viewport, so the click takes the same way through view and
            // delegate as a user's.
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre(row, column));
        }
    };

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({});
        Ostrel::Test::showNoticesAsBoxes();
        ScriptRecorder::install();
        UI::DMXPort::setHub(&m_hub);
    }

    void init()
    {
        // Some tests below switch read-only on and leave it on, so it is cleared before each one.
        GlobalConfig::READ_ONLY = false;
        events();
    }

    void construction()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QCOMPARE(list.objectName(), QStringLiteral("UIModularList"));
        QCOMPARE(list.windowTitle(), QStringLiteral("UIModularList"));
        QTreeWidget* tree = list.getContent();
        QCOMPARE(tree->objectName(), QStringLiteral("content"));
        QCOMPARE(tree->columnCount(), 6);
        QCOMPARE(tree->headerItem()->text(5), QStringLiteral("F"));
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(tree->focusPolicy(), Qt::NoFocus);
        QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(qobject_cast<UI::ModularCellDelegate*>(tree->itemDelegate()));
        // Closing such a widget makes Qt delete it, which must not happen to the lists these tests
        // keep on the stack. They are hidden or simply go out of scope, never closed.
        QVERIFY(list.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(list.item_border_width_top, quint8(0));
        QVERIFY(!list.item_border_color.isValid());
    }

    // Setting the kind "string" writes a full set of defaults for an editable field: borders of 1,
    // their colour, the background and the edit flags. They overwrite what was there, so the
    // earlier "red" is lost, and a colour of one's own has to be set after the kind.
    void editDefaults()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        list.setItemData(row, 2, QStringLiteral("bgC"), QStringLiteral("red"));
        list.setItemData(row, 2, QStringLiteral("edit_field"), QStringLiteral("string"));
        QVariantMap expected {
            { "borderT", 1 }, { "borderB", 1 }, { "borderL", 1 }, { "borderR", 1 },
            { "borderC", QColor(110, 110, 110) }, { "bgC", QColor(45, 45, 45) },
            { "customColor", true }, { "canEdit", true }, { "edit_field", QStringLiteral("string") },
        };
        QCOMPARE(mapOf(row, 2), expected);

        // Written after the kind, a colour stays.
        list.setItemData(row, 2, QStringLiteral("bgC"), QStringLiteral("#102030"));
        QCOMPARE(mapOf(row, 2).value("bgC").toString(), QStringLiteral("#102030"));
    }

    void integerFormStoresWithoutSpecialMeaning()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        // The overload for integers only stores the number: no editor kind is read from 7 and none
        // of the defaults from editDefaults() appear in the map.
        list.setItemData(row, 1, QStringLiteral("edit_field"), 7);
        QCOMPARE(mapOf(row, 1), (QVariantMap { { "edit_field", 7 } }));
    }

    // These two keys also set what the cell displays. "DisplayRole_long" turns the text into a
    // 64-bit number, so "-9000000000", beyond 32 bits, survives and "abc" becomes 0. The map keeps
    // the text as given.
    void displayRoleKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QVariant>("display");
        QTest::newRow("long 42") << "DisplayRole_long" << "42" << QVariant(qlonglong(42));
        QTest::newRow("long not a number") << "DisplayRole_long" << "abc" << QVariant(qlonglong(0));
        QTest::newRow("long negative") << "DisplayRole_long" << "-9000000000" << QVariant(qlonglong(-9000000000LL));
        QTest::newRow("string") << "DisplayRole_string" << "abc" << QVariant(QStringLiteral("abc"));
    }

    void displayRoleKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QVariant, display);
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        list.setItemData(row, 0, key, value);
        QCOMPARE(row->data(0, Qt::DisplayRole), display);
        QCOMPARE(mapOf(row, 0).value(key), QVariant(value));
    }

    // The button takes its data at the moment it is made, which is when "edit_field" is set to
    // "button". Data set before is reported on a press; data set later reaches only the cell's
    // map, and the press reports an empty text.
    void pushButtonCell_data()
    {
        QTest::addColumn<bool>("dataFirst");
        QTest::addColumn<QString>("reported");
        QTest::newRow("data before the button") << true << "identify_1";
        QTest::newRow("data after the button") << false << "";
    }

    void pushButtonCell()
    {
        QFETCH(bool, dataFirst);
        QFETCH(QString, reported);
        Shown shown;
        UIModularList& list = shown.list;
        QTreeWidgetItem* row = shown.rows.first();
        if (dataFirst)
            list.setItemData(row, 5, QStringLiteral("button_data"), QStringLiteral("identify_1"));
        list.setItemData(row, 5, QStringLiteral("edit_field"), QStringLiteral("button"));
        if (!dataFirst)
            list.setItemData(row, 5, QStringLiteral("button_data"), QStringLiteral("identify_1"));

        auto* button = qobject_cast<QPushButton*>(list.getContent()->itemWidget(row, 5));
        QVERIFY(button);
        // The kind "button" is not kept as an edit field; "is_button" marks the cell in its place.
        QVERIFY(!mapOf(row, 5).contains("edit_field"));
        QCOMPARE(mapOf(row, 5).value("is_button"), QVariant(true));

        // Text and font go to the button; the cell's own text stays.
        list.setItemColumnText(row, 5, QStringLiteral("ID"));
        // 0x0A01 is size 10 in the upper bits (0x0A) and bit 0 for bold.
        list.setItemColumnTextStyle(row, 5, 0x0A01);
        QCOMPARE(button->text(), QStringLiteral("ID"));
        QCOMPARE(button->font().pointSize(), 10);
        // Still the text that Shown wrote at the start: reading goes to the cell, while the two
        // writes above went to the button.
        QCOMPARE(list.getItemColumnText(row, 5), QStringLiteral("r0c5"));

        QSignalSpy pressed(&list, &UIModularList::ButtonPressed);
        // Drops what the setup may have logged, so the comparison below sees the press alone.
        events();
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toString(), reported);
        // Here the Art-Net list's script hears of the press first; for StartEdit in clicks_data()
        // the order is the other way round.
        QCOMPARE(events(), (QStringList { "main_artnetDeviceList|ButtonPress|" + reported,
                               "main_deviceList|ButtonPress|" + reported }));
    }

    // Bit 0 of a style is bold, bit 1 italic, and the bits from 8 up are the point size, where 0
    // leaves the size alone. After 0x0E03 (bold, italic, 14) a style of 0 clears both marks but
    // keeps 14. 0xFFFFFF01 as an int is -255, whose size part is -1: the size stays at 9 while
    // bold is still set.
    void textStyle_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("pointSize");
        // The size a cell shows when no style ever set one is that of the application's font.
        const int base = QApplication::font().pointSize();
        QTest::newRow("0 keeps the size") << 0x0E03 << 0 << false << false << 14;
        QTest::newRow("0x0A03 bold italic 10") << 0 << 0x0A03 << true << true << 10;
        QTest::newRow("0x0C00 only the size") << 0x0A03 << 0x0C00 << false << false << 12;
        QTest::newRow("bit 1 italic") << 0 << 0x02 << false << true << base;
        QTest::newRow("negative size refused") << 0x0903 << int(0xFFFFFF01) << true << false << 9;
    }

    void textStyle()
    {
        QFETCH(int, before);
        QFETCH(int, style);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, pointSize);
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        if (before)
            list.setItemColumnTextStyle(row, 1, before);
        list.setItemColumnTextStyle(row, 1, style);
        const QFont font = row->font(1);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.pointSize(), pointSize);
    }

    void iconsAndHeights()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* a = list.createItem(nullptr);
        QTreeWidgetItem* b = list.createItem(nullptr);
        list.setItemIcon(a, 1, QStringLiteral("IND_GREEN_LEFT"));
        list.setItemIcon(b, 1, QStringLiteral("IND_GREEN_LEFT"));
        QVERIFY(!a->icon(1).isNull());
        // One load per name: both cells hold the same cached icon.
        QCOMPARE(a->icon(1).cacheKey(), b->icon(1).cacheKey());
        // The name "null" takes the icon away. An unknown name, as below, is no error either; it
        // gives an icon without a picture.
        list.setItemIcon(a, 1, QStringLiteral("null"));
        QVERIFY(a->icon(1).isNull());
        list.setItemIcon(a, 2, QStringLiteral("no_such_icon"));
        QVERIFY(a->icon(2).pixmap(16, 16).isNull());

        list.setItemHeight(a, 24);
        // The height is kept as the size hint of column 0 with width 0. A height of -1 removes the
        // hint, and the row returns to its natural height.
        QCOMPARE(a->sizeHint(0), QSize(0, 24));
        list.setItemHeight(a, -1);
        QVERIFY(!a->data(0, Qt::SizeHintRole).isValid());
        list.setItemIconSize(a, 3, 16, 12);
        QCOMPARE(a->sizeHint(3), QSize(16, 12));

        // 0x84 is Qt's AlignVCenter (0x80) with AlignHCenter (0x04). The value goes to the item's
        // alignment role and is noted in the cell's map as well.
        list.setItemTextAlignment(a, 2, 0x84);
        QCOMPARE(a->data(2, Qt::TextAlignmentRole).toInt(), 0x84);
        QVERIFY(mapOf(a, 2).contains("text_alignment"));
    }

    // A node going offline redraws its row while the technician has the list
    // scrolled to the right; its rows must keep their height, or the port
    // views below them overlap the next node.
    void rowHeightKeptWhileScrolledSideways()
    {
        Shown shown(2);
        // Six columns of 250 pixels make 1500 in a list 600 wide, enough to scroll column 0 out of
        // view.
        for (int c = 0; c < 6; ++c)
            shown.list.setColumnSize(c, 250);
        shown.list.setItemHeight(shown.rows[0], 40);
        QTreeWidget* tree = shown.list.getContent();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QCOMPARE(tree->visualItemRect(shown.rows[0]).height(), 40);

        tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->maximum());
        QVERIFY(tree->header()->visualIndexAt(0) > 0); // column 0 out of view
        // The new text makes the row be measured again. Qt looks only at the columns in view for
        // that, while the height of 40 is stored in column 0, which is now out of view.
        shown.list.setItemColumnText(shown.rows[0], 5, QStringLiteral("offline"));
        tree->doItemsLayout();
        QCOMPARE(tree->visualItemRect(shown.rows[0]).height(), 40);
    }

    // A list filled while off screen (the main window still being built, the
    // other tab) places its rows, cell widgets and scroll range when shown
    // exactly as a list filled on screen.
    void filledOffScreenLaysOutAsOnScreen_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("never shown before") << false;
        QTest::newRow("hidden after showing") << true;
    }

    void filledOffScreenLaysOutAsOnScreen()
    {
        QFETCH(bool, shownBefore);
        // Fills both lists the same way, so that any difference in the result comes from when they
        // were shown. The rows are 20, 30 and 40 pixels high in turn, 1190 for all 40, far more
        // than a window of 200 shows. Returns the last row, the one with a button.
        const auto fill = [](UIModularList& list) {
            // Narrower than the view: the last column fills the rest. (How
            // wide it stays when the columns do not fit depends on every
            // width the view had before, on screen or not.)
            list.setColumnCount(3);
            list.setColumnSize(0, 100);
            list.setColumnSize(1, 150);
            QTreeWidgetItem* last = nullptr;
            for (int i = 0; i < 40; ++i) {
                last = list.createItem(nullptr);
                list.setItemColumnText(last, 0, QStringLiteral("row %1").arg(i));
                list.setItemHeight(last, 20 + (i % 3) * 10);
            }
            list.setItemData(last, 2, QStringLiteral("edit_field"), QStringLiteral("button"));
            return last;
        };
        const auto showAndWait = [](UIModularList& list) {
            list.show();
            return QTest::qWaitForWindowExposed(&list);
        };

        UIModularList onScreen;
        Ostrel::Test::useProgramHost(onScreen);
        onScreen.resize(400, 200);
        QVERIFY(showAndWait(onScreen));
        QTreeWidgetItem* onLast = fill(onScreen);

        UIModularList offScreen;
        Ostrel::Test::useProgramHost(offScreen);
        offScreen.resize(400, 200);
        if (shownBefore) {
            QVERIFY(showAndWait(offScreen));
            // Hidden and not closed, because the list deletes itself on close.
            offScreen.hide();
        }
        QTreeWidgetItem* offLast = fill(offScreen);
        // Asking where a row is lays the rows out off screen, so nothing is
        // left for the showing to lay out.
        offScreen.getContent()->visualItemRect(offLast);
        QVERIFY(showAndWait(offScreen));

        QTreeWidget* on = onScreen.getContent();
        QTreeWidget* off = offScreen.getContent();
        // The layout may come a little after the window is exposed, hence the waiting checks. The
        // on-screen list must have a scroll range first, or the next comparison could pass with 0
        // on both sides.
        QTRY_VERIFY(on->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(off->verticalScrollBar()->maximum(), on->verticalScrollBar()->maximum());
        for (int column = 0; column < 3; ++column)
            QCOMPARE(off->header()->sectionSize(column), on->header()->sectionSize(column));
        QCOMPARE(off->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);

        // Both go to the end, so that the last row and its button are in view. Buttons are placed
        // only for rows in view, so their geometry means nothing before that.
        on->verticalScrollBar()->setValue(on->verticalScrollBar()->maximum());
        off->verticalScrollBar()->setValue(off->verticalScrollBar()->maximum());
        QCOMPARE(off->visualItemRect(offLast), on->visualItemRect(onLast));
        QWidget* onButton = on->itemWidget(onLast, 2);
        QWidget* offButton = off->itemWidget(offLast, 2);
        QVERIFY(onButton && offButton);
        QTRY_COMPARE(offButton->geometry(), onButton->geometry());
        QVERIFY(offButton->isVisible());
    }

    void pictureCells()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        list.setColumnImage(row, 6, QStringLiteral("LAMPOFF"));
        auto* first = qobject_cast<QLabel*>(list.getContent()->itemWidget(row, 6));
        QVERIFY(first && !first->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(first->testAttribute(Qt::WA_TranslucentBackground));

        list.setColumnImage(row, 6, QStringLiteral("LAMPON"), QColor(255, 0, 0));
        auto* second = qobject_cast<QLabel*>(list.getContent()->itemWidget(row, 6));
        // A new picture puts a new label into the cell; the pointer to the first one must not be
        // used any more.
        QVERIFY(second && second != first);
        // Tinting recolours the opaque pixels and keeps the transparency.
        const QImage image = second->pixmap(Qt::ReturnByValue).toImage();
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2 - 2);
        QCOMPARE(middle.red(), 255);
        QCOMPARE(middle.green(), 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    // Rows are followed by address: isLiveRow() answers whether a row is in this very list now, at
    // any depth. Deleting a row ends its children and grandchildren as well, so from then on their
    // pointers serve only as addresses to ask about.
    void rowsAndChildren()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* top = list.createItem(nullptr);
        QTreeWidgetItem* child = list.createItem(top);
        QTreeWidgetItem* grandChild = list.createItem(child);
        QVERIFY(child->flags() & Qt::ItemIsEditable);
        // Counts direct children only, or the top-level rows for null: three rows exist, yet each
        // of these two counts is 1.
        QCOMPARE(list.getItemCount(nullptr), 1);
        QCOMPARE(list.getItemCount(top), 1);
        QVERIFY(list.isLiveRow(grandChild));
        QVERIFY(!list.deleteItem(nullptr));

        // Deleting a row takes every row below it out of reach at once.
        QVERIFY(list.deleteItem(top));
        QVERIFY(!list.isLiveRow(top));
        QVERIFY(!list.isLiveRow(child));
        QVERIFY(!list.isLiveRow(grandChild));
        QCOMPARE(list.getItemCount(nullptr), 0);

        UIModularList other;
        Ostrel::Test::useProgramHost(other);
        QTreeWidgetItem* foreign = other.createItem(nullptr);
        QVERIFY(!list.isLiveRow(foreign));
        QVERIFY(other.isLiveRow(foreign));
        QCOMPARE(list.getItemColumnText(nullptr, 0), QString());
    }

    // The low seven bits of the byte are the number of ports, bit 7 asks for a split. 0x86 is six
    // ports as two rows of three. 0x10 is sixteen, which take two rows with or without the bit.
    // 0x09 is nine: two rows of 9 / 2 = 4, so the ninth port is dropped. Eight ports stay in one
    // row even with the bit set.
    void portViewLayout_data()
    {
        QTest::addColumn<int>("portByte");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("0x06 one row of six") << 0x06 << QStringList { "ABCDEF" };
        QTest::newRow("0x86 split six") << 0x86 << QStringList { "ABC", "DEF" };
        QTest::newRow("0x10 two rows of eight") << 0x10 << QStringList { "ABCDEFGH", "IJKLMNOP" };
        QTest::newRow("0x90 two rows of eight") << 0x90 << QStringList { "ABCDEFGH", "IJKLMNOP" };
        QTest::newRow("0x09 odd count loses one") << 0x09 << QStringList { "ABCD", "EFGH" };
        QTest::newRow("0x88 split of eight is one row") << 0x88 << QStringList { "ABCDEFGH" };
        QTest::newRow("0x01") << 0x01 << QStringList { "A" };
        QTest::newRow("0x00 none") << 0x00 << QStringList {};
        QTest::newRow("0x80 none") << 0x80 << QStringList {};
    }

    void portViewLayout()
    {
        QFETCH(int, portByte);
        QFETCH(QStringList, rows);
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        UI::DMXPortView* view = list.addGLWidget(row, 3, portByte);
        QVERIFY(view);
        // The view sits in column 1 although 3 was passed.
        QCOMPARE(list.getContent()->itemWidget(row, 1), view);
        QVERIFY(list.isLivePortView(view));
        QCOMPARE(view->minimumSize(), QSize(24, 24));

        const int perRow = rows.isEmpty() ? 0 : rows.first().size();
        // Gives each port a square of 40 pixels. A margin of 5 on every side leaves a port of 30
        // by 30, so the port in column i and row r starts at (i * 40 + 5, r * 40 + 5). The ports
        // come row by row, which is why index r * perRow + i finds them.
        list.setGLWidgetSize(view, QSize(perRow * 40, rows.size() * 40), portByte);
        const QList<UI::DMXPort*> ports = view->getDMXPorts();
        QCOMPARE(ports.size(), rows.join(QString()).size());
        for (int r = 0; r < rows.size(); ++r) {
            for (int i = 0; i < perRow; ++i) {
                UI::DMXPort* port = ports.at(r * perRow + i);
                QCOMPARE(port->portText(), rows.at(r).mid(i, 1));
                QCOMPARE(port->portUniText(), QStringLiteral("0"));
                QCOMPARE(port->devCountText(), QStringLiteral("-"));
                QCOMPARE(port->dirColor(), QColor(255, 32, 0));
                QCOMPARE(port->rdmColor(), QColor(128, 128, 128));
                QCOMPARE(port->pos(), QPointF(i * 40 + 5, r * 40 + 5));
                QCOMPARE(port->size(), QVector2D(30, 30));
            }
        }
    }

    void portViewSizing()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        UI::DMXPortView* view = list.addGLWidget(row, 1, 0x86);
        // Three ports in each of two rows within 100 by 60: the square is 60 / 2 = 30, not 100 / 3
        // = 33, so a step of 30 and ports of 20 after the margins. Width is left over on the
        // right.
        list.setGLWidgetSize(view, QSize(100, 60), 0x86);
        QCOMPARE(view->minimumSize(), QSize(100, 60));
        QCOMPARE(view->maximumSize(), QSize(100, 60));
        QCOMPARE(view->sceneRect(), QRectF(0, 0, 100, 60));
        const QList<UI::DMXPort*> ports = view->getDMXPorts();
        const QList<QPointF> expected { { 5, 5 }, { 35, 5 }, { 65, 5 }, { 5, 35 }, { 35, 35 }, { 65, 35 } };
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(ports.at(i)->pos(), expected.at(i));
            QCOMPARE(ports.at(i)->size(), QVector2D(20, 20));
        }
        // A byte asking for more ports than the view holds lays out those
        // that exist; a null view is ignored.
        list.setGLWidgetSize(view, QSize(160, 40), 0x10);
        // 0x10 means eight ports in a row, so the square is 160 / 8 = 20 and all six existing
        // ports fit into the first row. The last one starts at 5 * 20 + 5 = 105.
        QCOMPARE(ports.at(5)->pos(), QPointF(5 * 20 + 5, 5));
        list.setGLWidgetSize(nullptr, QSize(10, 10), 0x06);
        QVERIFY(!list.addGLWidget(nullptr, 1, 0x06));
    }

    // ---- painting -----------------------------------------------------------

    void cellPainting_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QColor>("edge");
        QTest::addColumn<QColor>("inside");
        const QColor untouched(Qt::white);
        // The map that setting the kind "string" produces, as editDefaults() checks; the rows
        // below each change one thing in it.
        const QVariantMap editable { { "borderT", 1 }, { "borderB", 1 }, { "borderL", 1 }, { "borderR", 1 },
            { "borderC", QColor(110, 110, 110) }, { "bgC", QColor(45, 45, 45) }, { "customColor", true }, { "canEdit", true },
            { "edit_field", "string" } };
        QVariantMap withBgC2 = editable;
        withBgC2.insert("bgC2", QColor(0, 90, 0));
        QVariantMap disabled = editable;
        disabled.insert("btn_state", "disabled");
        QVariantMap wide = editable;
        // A left border of 6 reaches past pixel (4, 4), so even the point that otherwise lies in
        // the box shows the frame colour.
        wide.insert("borderL", 6);
        QTest::newRow("empty map: standard look") << QVariantMap {} << untouched << untouched;
        QTest::newRow("editable field: grey frame, dark box") << editable << QColor(110, 110, 110) << QColor(45, 45, 45);
        QTest::newRow("bgC2 wins over bgC") << withBgC2 << QColor(110, 110, 110) << QColor(0, 90, 0);
        QTest::newRow("disabled: standard look") << disabled << untouched << untouched;
        QTest::newRow("wide left border") << wide << QColor(110, 110, 110) << QColor(110, 110, 110);
        QTest::newRow("colour given as text") << QVariantMap { { "customColor", true }, { "bgC", "#203040" } } << QColor(0x20, 0x30, 0x40)
                                              << QColor(0x20, 0x30, 0x40);
    }

    // The custom look fills the cell with the border colour and the inner
    // box with the background; pixel (0, 0) is the frame, (4, 4) the box.
    void cellPainting()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QColor, edge);
        QFETCH(QColor, inside);
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        // Written straight into the item and not through setItemData(), which would add its
        // defaults and change the cases.
        row->setData(1, Qt::UserRole, map);
        QImage image(100, 24, QImage::Format_ARGB32);
        // White tells the two looks apart: where the custom look is not used, both tested pixels
        // must still be white.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 24);
        option.widget = list.getContent();
        list.getContent()->itemDelegate()->paint(&painter, option, list.getContent()->model()->index(0, 1));
        // Painting has to be finished before the image is read.
        painter.end();
        QCOMPARE(image.pixelColor(0, 0), edge);
        QCOMPARE(image.pixelColor(4, 4), inside);
    }

    // ---- clicks -----------------------------------------------------------

    void clicks_data()
    {
        // A click on a cell that is not disabled sends StartEdit to both scripts. After that comes
        // one more event in any case: IdentifyPress to main_deviceList for an identify cell, or
        // else ItemPress to main_artnetDeviceList. "disabled" holds back only the StartEdit pair.
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QStringList>("expected");
        const QString r = "%ROW%";
        QTest::newRow("plain cell") << QVariantMap {}
                                    << QStringList { "main_deviceList|StartEdit|%ROW%|2", "main_artnetDeviceList|StartEdit|%ROW%|2",
                                           "main_artnetDeviceList|ItemPress|%ROW%" };
        QTest::newRow("enabled cell") << QVariantMap { { "btn_state", "enabled" } }
                                      << QStringList { "main_deviceList|StartEdit|%ROW%|2", "main_artnetDeviceList|StartEdit|%ROW%|2",
                                             "main_artnetDeviceList|ItemPress|%ROW%" };
        QTest::newRow("disabled cell") << QVariantMap { { "btn_state", "disabled" } }
                                       << QStringList { "main_artnetDeviceList|ItemPress|%ROW%" };
        QTest::newRow("identify cell") << QVariantMap { { "identify_button", 1 } }
                                       << QStringList { "main_deviceList|StartEdit|%ROW%|2", "main_artnetDeviceList|StartEdit|%ROW%|2",
                                              "main_deviceList|IdentifyPress|%ROW%" };
        QTest::newRow("disabled identify cell") << QVariantMap { { "identify_button", 1 }, { "btn_state", "disabled" } }
                                                << QStringList { "main_deviceList|IdentifyPress|%ROW%" };
    }

    void clicks()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QStringList, expected);
        Shown shown;
        QTreeWidgetItem* row = shown.rows.first();
        row->setData(2, Qt::UserRole, map);

        // Starts at -1, so the check for 0 below also fails when the signal never comes.
        int eventsAtSignal = -1;
        connect(&shown.list, &UIModularList::listItemPressed, this,
            [&](QTreeWidgetItem* item, int column) {
                QCOMPARE(item, row);
                QCOMPARE(column, 2);
                eventsAtSignal = ScriptRecorder::log().size();
            });
        events();
        shown.click(row, 2);
        QCOMPARE(eventsAtSignal, 0); // the signal comes before the scripts hear of it
        // %ROW% becomes the address of the row, known only now. The whole list is compared, so an
        // extra event or another order fails too.
        QCOMPARE(events(), expected.replaceInStrings("%ROW%", h(row)));
    }

    // ---- editing ----------------------------------------------------------

    void editing_data()
    {
        // "extra" is put into the cell before its kind. "event" is the name both scripts get when
        // the edit ends. "selection" is the chosen index of a combo box and -1 for the other
        // editors.
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("selection");
        QTest::newRow("string") << QVariantMap {} << "string" << "EndEdit" << "Stage Left" << -1;
        // The key "artnetDeviceList" in the cell's map changes only the name of the event; both
        // scripts still receive it.
        QTest::newRow("string, Art-Net list") << QVariantMap { { "artnetDeviceList", "yes" } } << "string"
                                              << "EndEdit_artnetDeviceList" << "Stage Left" << -1;
        QTest::newRow("address") << QVariantMap {} << "ip_string" << "EndEdit" << "10.0.0.1" << -1;
        QTest::newRow("spin") << QVariantMap { { "edit_field_min", "0" }, { "edit_field_max", "255" } } << "int_spin"
                              << "EndEdit" << "42" << -1;
        QTest::newRow("combo") << QVariantMap { { "combo_items", "In,Out" }, { "combo_index", "0" } } << "combobox"
                               << "EndEdit" << "Out" << 1;
    }

    void editing()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(QString, kind);
        QFETCH(QString, event);
        QFETCH(QString, value);
        QFETCH(int, selection);
        Shown shown;
        UIModularList& list = shown.list;
        // A child row, as those are created editable. Its parent has to be expanded, or the click
        // below would find no such row on screen.
        QTreeWidgetItem* row = list.createItem(shown.rows.first());
        shown.rows.first()->setExpanded(true);
        list.setItemColumnText(row, 2, QStringLiteral("In"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            list.setItemData(row, 2, it.key(), it.value().toString());
        list.setItemData(row, 2, QStringLiteral("edit_field"), kind);

        QSignalSpy edits(&list, &UIModularList::EditEvent);
        shown.click(row, 2);
        // The editor is found by its index: the first child of the first row, column 2.
        QWidget* editor = list.getContent()->indexWidget(list.getContent()->model()->index(0, 2,
            list.getContent()->model()->index(0, 0)));
        QVERIFY2(editor, "the click opens the cell's editor");
        // Reading the log here also empties it, so the last check of the test sees only the events
        // that end the edit.
        QVERIFY(events().contains("main_deviceList|StartEdit|" + h(row) + "|2"));

        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The kind "string" limits the text to 32 characters; the address editor keeps
            // QLineEdit's own default of 32767.
            QCOMPARE(line->maxLength(), kind == "string" ? 32 : 32767);
            line->setText(value);
            QTest::keyClick(line, Qt::Key_Return);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            QCOMPARE(spin->maximum(), 255);
            spin->setValue(value.toInt());
            QTest::keyClick(spin, Qt::Key_Return);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            QCOMPARE(combo->count(), 2);
            QCOMPARE(combo->currentText(), QStringLiteral("In")); // the cell's text wins over combo_index
            combo->setCurrentIndex(1);
            // Setting the index in code does not make a combo box emit activated(), which stands
            // for a choice by the user, so the test emits it.
            emit combo->activated(1);
        } else {
            QFAIL("unexpected editor");
        }
        // The edit may be reported only after the event loop has run, so the check waits for it.
        // The signal carries the value, the selection, the row's number under its parent, the
        // column and the row's address.
        QTRY_COMPARE(edits.count(), 1);
        QCOMPARE(edits.at(0).at(0).toString(), value);
        QCOMPARE(edits.at(0).at(1).toInt(), selection);
        QCOMPARE(edits.at(0).at(2).toInt(), 0);
        QCOMPARE(edits.at(0).at(3).toInt(), 2);
        QCOMPARE(edits.at(0).at(4).value<void*>(), static_cast<void*>(row)); // the cell's row
        QCOMPARE(events(), (QStringList { "main_deviceList|" + event + "|" + value, "main_artnetDeviceList|" + event + "|" + value }));
    }

    // Asks the delegate for editors directly, with neither click nor shown list, to look at how
    // each kind is set up from the cell's map.
    void editorSettings()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        list.setItemData(row, 1, QStringLiteral("edit_field"), QStringLiteral("ip_string"));
        list.setItemData(row, 2, QStringLiteral("edit_field"), QStringLiteral("int_spin"));
        list.setItemColumnText(row, 2, QStringLiteral("7"));
        list.setItemData(row, 3, QStringLiteral("edit_field"), QStringLiteral("combobox"));
        list.setItemData(row, 3, QStringLiteral("combo_items"), QStringLiteral("a,b,,"));
        list.setItemData(row, 3, QStringLiteral("combo_index"), QStringLiteral("x"));
        QAbstractItemDelegate* delegate = list.getContent()->itemDelegate();
        QAbstractItemModel* model = list.getContent()->model();
        // Declared before the editors, so it is destroyed after them. In the other order it would
        // delete its children first and the unique_ptrs would delete them again.
        QWidget parent;
        QStyleOptionViewItem option;

        std::unique_ptr<QWidget> address(delegate->createEditor(&parent, option, model->index(0, 1)));
        const QValidator* validator = qobject_cast<QLineEdit*>(address.get())->validator();
        struct Case { const char* text; QValidator::State state; };
        for (const Case& c : { Case { "10.0.0.1", QValidator::Acceptable }, Case { "255.255.255.255", QValidator::Acceptable },
                 Case { "256.1.1.1", QValidator::Invalid }, Case { "1.2.3", QValidator::Intermediate } }) {
            QString text = QString::fromLatin1(c.text);
            int pos = 0;
            QCOMPARE(validator->validate(text, pos), c.state);
        }

        // Without bounds a spin box's range is 0 to 0.
        std::unique_ptr<QWidget> spin(delegate->createEditor(&parent, option, model->index(0, 2)));
        QCOMPARE(qobject_cast<QSpinBox*>(spin.get())->maximum(), 0);

        std::unique_ptr<QWidget> combo(delegate->createEditor(&parent, option, model->index(0, 3)));
        auto* box = qobject_cast<QComboBox*>(combo.get());
        // "a,b,," splits into "a", "b" and two empty entries. The cell has no text, which matches
        // the entry at index 2 first.
        QCOMPARE(box->count(), 4); // empty entries are kept
        // A combo_index that is no number reads 0; the cell's empty text then
        // picks the first empty entry.
        QCOMPARE(box->currentIndex(), 2);

        // No editor without "canEdit", for a disabled cell, or read-only.
        list.setItemData(row, 4, QStringLiteral("canEdit"), 0);
        list.setItemData(row, 4, QStringLiteral("btn_state"), QStringLiteral("disabled"));
        QVERIFY(!delegate->createEditor(&parent, option, model->index(0, 4)));
        // An enabled state alone does not make a cell editable; without "canEdit" there is no
        // editor.
        list.setItemData(row, 5, QStringLiteral("btn_state"), QStringLiteral("enabled"));
        QVERIFY(!delegate->createEditor(&parent, option, model->index(0, 5)));
        GlobalConfig::READ_ONLY = true;
        // Column 1 gave an editor at the start of this test, so the read-only switch alone makes
        // the difference.
        QVERIFY(!delegate->createEditor(&parent, option, model->index(0, 1)));
    }

    void readOnlyClickOpensNoEditor()
    {
        GlobalConfig::READ_ONLY = true;
        Shown shown;
        shown.list.setItemData(shown.rows.first(), 2, QStringLiteral("edit_field"), QStringLiteral("string"));
        shown.click(shown.rows.first(), 2);
        // Editors are children of the viewport, so this would find one in whichever cell it had
        // opened.
        QVERIFY(shown.viewport()->findChildren<QLineEdit*>().isEmpty());
        // The click is still reported: the scripts decide what it means.
        QVERIFY(events().contains("main_deviceList|StartEdit|" + h(shown.rows.first()) + "|2"));
    }

    // Qt hands the editors and cell widgets of removed rows back through the
    // delegate; none of them is an edit.
    void removingRowsSendsNoEdit()
    {
        Shown shown(2);
        UIModularList& list = shown.list;
        QTreeWidgetItem* top = shown.rows.at(0);
        QTreeWidgetItem* child = list.createItem(top);
        top->setExpanded(true);
        // The removed rows hold each sort of cell widget: a button, a picture, a port view and an
        // open editor. All of them go back through the delegate.
        list.setItemData(child, 2, QStringLiteral("edit_field"), QStringLiteral("string"));
        list.setItemData(top, 5, QStringLiteral("edit_field"), QStringLiteral("button"));
        list.setColumnImage(top, 4, QStringLiteral("LAMPOFF"));
        list.addGLWidget(child, 1, 0x04);
        shown.click(child, 2);
        auto* editor = shown.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("half typed"));
        // Drops the StartEdit of the click; anything logged from here on comes from the removal.
        events();

        QSignalSpy edits(&list, &UIModularList::EditEvent);
        QVERIFY(list.deleteItem(top));
        // Qt lets go of the widgets of rows below the removed one at its next
        // layout; give it that chance.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.viewport()->findChildren<QLineEdit*>().isEmpty());
        QCOMPARE(edits.count(), 0);
        QCOMPARE(events(), QStringList {});

        // Fewer columns drop the widgets of the others, also without an edit.
        QTreeWidgetItem* other = shown.rows.at(1);
        list.setItemData(other, 5, QStringLiteral("edit_field"), QStringLiteral("button"));
        list.setColumnImage(other, 4, QStringLiteral("LAMPOFF"));
        // Columns 3 to 5 go, and with them the picture in 4 and the button in 5.
        list.setColumnCount(3);
        QCOMPARE(edits.count(), 0);
        QCOMPARE(events(), QStringList {});
    }

    void portViewGoesWithItsRow()
    {
        UIModularList list;
        Ostrel::Test::useProgramHost(list);
        QTreeWidgetItem* row = list.createItem(nullptr);
        // The QPointer turns null when the view is really deleted, which takes a deferred-delete
        // event after deleteItem().
        QPointer<UI::DMXPortView> view = list.addGLWidget(row, 1, 0x04);
        QVERIFY(list.isLivePortView(view));
        list.deleteItem(row);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view.isNull());
        QVERIFY(!list.isLivePortView(view.data()));

        // A new widget in the same cell replaces the view.
        row = list.createItem(nullptr);
        UI::DMXPortView* first = list.addGLWidget(row, 1, 0x02);
        list.setColumnImage(row, 1, QStringLiteral("LAMPOFF"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // `first` points to a deleted view by now, so it may only be asked about, never followed.
        QVERIFY(!list.isLivePortView(first));
    }

    // ---- context menu -------------------------------------------------------


    // Rows inserted into a list on screen whose cells hold widgets (as the
    // node list's port views and the RDM list's buttons do): Qt would lay the
    // whole tree out again for each row. Counted in layouts and in cells
    // measured, not in time.
    static UI::Private::ModularTree* treeOf(UIModularList& list)
    {
        // An unchecked cast: it holds as long as UIModularList makes its tree as a ModularTree.
        // The counters layoutPasses() and viewRepaints() are needed from there.
        return static_cast<UI::Private::ModularTree*>(list.getContent());
    }
    static const UI::ModularCellDelegate* delegateOf(UIModularList& list)
    {
        return qobject_cast<const UI::ModularCellDelegate*>(list.getContent()->itemDelegate());
    }
    // One row with a text in every column and a push button in column 1.
    static QTreeWidgetItem* addButtonRow(UIModularList& list, QTreeWidgetItem* parent, int i)
    {
        QTreeWidgetItem* row = list.createItem(parent);
        for (int c = 0; c < 6; ++c)
            list.setItemColumnText(row, c, QStringLiteral("r%1c%2").arg(i).arg(c));
        // Set before the kind, because the button takes its data when it is made.
        list.setItemData(row, 1, QStringLiteral("button_data"), QStringLiteral("b%1").arg(i));
        list.setItemData(row, 1, QStringLiteral("edit_field"), QStringLiteral("button"));
        return row;
    }

    void rowsInsertedInOneTurnLayOutOnce_data()
    {
        QTest::addColumn<bool>("children");
        QTest::newRow("top-level rows") << false;
        QTest::newRow("rows under an expanded row") << true;
    }
    void rowsInsertedInOneTurnLayOutOnce()
    {
        QFETCH(bool, children);
        Shown shown(1);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QTreeWidgetItem* parent = children ? shown.rows.first() : nullptr;
        if (parent)
            parent->setExpanded(true);
        // Lets the layouts still pending from showing and expanding run first, so they are not
        // counted below.
        QCoreApplication::processEvents();
        const int before = treeOf(shown.list)->layoutPasses();
        QList<QTreeWidgetItem*> added;
        for (int i = 0; i < 100; ++i)
            added << addButtonRow(shown.list, parent, i);
        // A hundred rows, each with six texts and a button, may cost one layout while they are
        // inserted and one more when the event loop runs.
        QVERIFY(treeOf(shown.list)->layoutPasses() - before <= 1);
        QCoreApplication::processEvents();
        QVERIFY(treeOf(shown.list)->layoutPasses() - before <= 2);
        // Laid out all the same: every row and its button in place.
        QTreeWidget* tree = shown.list.getContent();
        const QRect last = tree->visualItemRect(added.last());
        QVERIFY(last.isValid());
        QVERIFY(last.top() > tree->visualItemRect(added.first()).top());
        // Buttons are placed only for rows in view, so the last row has to be scrolled there
        // before its button can be checked.
        tree->scrollToItem(added.last());
        QCoreApplication::processEvents();
        QWidget* button = tree->itemWidget(added.last(), 1);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QCOMPARE(button->geometry().center().y(), tree->visualItemRect(added.last()).center().y());
    }

    // One row per turn of the event loop, as one table of devices or one
    // script event each brings them: every layout measures only what is new,
    // so the cells measured grow with the rows, not with their square.
    void rowsAddedOneByOneAreMeasuredOnce()
    {
        Shown shown(1);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QCoreApplication::processEvents();
        const int columns = shown.list.getColumnCount();
        const int measuredBefore = delegateOf(shown.list)->cellsMeasured();
        const int rows = 80;
        for (int i = 0; i < rows; ++i) {
            addButtonRow(shown.list, nullptr, i);
            QCoreApplication::processEvents();
        }
        const int measured = delegateOf(shown.list)->cellsMeasured() - measuredBefore;
        // Each new row's cells, a few times over at most; measuring every row
        // at each layout would be about rows * rows / 2 * columns.
        QVERIFY2(measured <= 3 * rows * columns, qPrintable(QString::number(measured)));
    }

    // A kept size goes as soon as its row changes: a larger font makes the
    // row taller at the next layout, and only that row is measured again.
    void aChangedRowIsMeasuredAgain()
    {
        Shown shown(30);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QCoreApplication::processEvents();
        QTreeWidget* tree = shown.list.getContent();
        QTreeWidgetItem* row = shown.rows.at(3);
        const int height = tree->visualItemRect(row).height();
        const int measuredBefore = delegateOf(shown.list)->cellsMeasured();
        shown.list.setItemColumnTextStyle(row, 2, 40 << 8); // 40 point
        tree->doItemsLayout();
        QVERIFY(tree->visualItemRect(row).height() > height);
        QCOMPARE(tree->visualItemRect(shown.rows.at(4)).height(), height);
        // At most the six cells of the changed row: the sizes kept for the other 29 rows are used
        // again.
        QVERIFY(delegateOf(shown.list)->cellsMeasured() - measuredBefore <= shown.list.getColumnCount());
        // A row's height given in column 0 holds for all its columns.
        shown.list.setItemHeight(shown.rows.at(5), 70);
        tree->doItemsLayout();
        QCOMPARE(tree->visualItemRect(shown.rows.at(5)).height(), 70);
        // Taking the given height back has to drop the kept size as well, so that the row returns
        // to its natural height.
        shown.list.setItemHeight(shown.rows.at(5), -1);
        tree->doItemsLayout();
        QCOMPARE(tree->visualItemRect(shown.rows.at(5)).height(), height);
    }


    // The cell widgets are placed for the rows in view only: they still
    // follow their rows through scrolling, column widths, rows hidden and
    // rows removed above them.
    void cellWidgetsFollowTheirRows()
    {
        Shown shown(0);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < 60; ++i)
            rows << addButtonRow(shown.list, nullptr, i);
        QCoreApplication::processEvents();
        QTreeWidget* tree = shown.list.getContent();
        // True when the row's button is visible and fills its cell exactly, the cell being worked
        // out anew from the header and the row's rect.
        auto placedRight = [&](QTreeWidgetItem* row) {
            QWidget* button = tree->itemWidget(row, 1);
            const QRect cell(tree->header()->sectionViewportPosition(1), tree->visualItemRect(row).top(),
                tree->header()->sectionSize(1), tree->visualItemRect(row).height());
            return button && button->isVisible() && button->geometry() == cell;
        };
        QVERIFY(placedRight(rows.at(2)));
        QVERIFY(!tree->itemWidget(rows.at(59), 1)->isVisible()); // never in view yet

        tree->scrollToItem(rows.at(59));
        QCoreApplication::processEvents();
        QVERIFY(placedRight(rows.at(59)));

        tree->scrollToItem(rows.at(0));
        QCoreApplication::processEvents();
        // Widening column 0 moves column 1 to the right; the buttons have to move along although
        // no row changed.
        shown.list.setColumnSize(0, 150);
        QCoreApplication::processEvents();
        QVERIFY(placedRight(rows.at(3)));

        rows.at(1)->setHidden(true);
        QCoreApplication::processEvents();
        QVERIFY(!tree->itemWidget(rows.at(1), 1)->isVisible());
        QVERIFY(placedRight(rows.at(2)));

        // With row 0 deleted and row 1 hidden, row 2 becomes the first one in view, which is why
        // its top is 0 below.
        shown.list.deleteItem(rows.at(0));
        QCoreApplication::processEvents();
        QVERIFY(placedRight(rows.at(2)));
        QVERIFY(placedRight(rows.at(3)));
        QCOMPARE(tree->visualItemRect(rows.at(2)).top(), 0);
    }

    // Rows that come in below the view change nothing in it: no repaint of
    // the view for them (Qt repaints the whole view after every layout).
    void rowsAddedBelowTheViewRepaintNothing()
    {
        Shown shown(40);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QCoreApplication::processEvents();
        const int repaints = treeOf(shown.list)->viewRepaints();
        const int layouts = treeOf(shown.list)->layoutPasses();
        for (int i = 0; i < 20; ++i) {
            addButtonRow(shown.list, nullptr, 100 + i);
            QCoreApplication::processEvents();
        }
        // The layouts must have taken place, or the unchanged repaint count would prove nothing.
        QVERIFY(treeOf(shown.list)->layoutPasses() > layouts);
        QCOMPARE(treeOf(shown.list)->viewRepaints(), repaints);
        // A change to a row in view still shows.
        shown.list.setItemColumnText(shown.rows.at(0), 0, QStringLiteral("changed"));
        // The event loop does not run between the changed text and the new row, so both together
        // must cost exactly one repaint.
        addButtonRow(shown.list, nullptr, 200);
        QCoreApplication::processEvents();
        QCOMPARE(treeOf(shown.list)->viewRepaints(), repaints + 1);
    }

    // An editor open in a row scrolled out of view stays open and goes
    // along with its row.
    void editorOutOfViewStaysWithItsRow()
    {
        Shown shown(60);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QTreeWidget* tree = shown.list.getContent();
        QTreeWidgetItem* row = shown.list.createItem(shown.rows.first());
        shown.rows.first()->setExpanded(true);
        shown.list.setItemData(row, 2, QStringLiteral("edit_field"), QStringLiteral("string"));
        QCoreApplication::processEvents();
        tree->editItem(row, 2);
        QWidget* editor = tree->itemWidget(row, 2);
        QVERIFY(editor);
        tree->scrollToItem(shown.rows.last());
        QCoreApplication::processEvents();
        // These rows cause further layouts while the editor's row is out of view, when its widget
        // is not among those being placed.
        for (int i = 0; i < 5; ++i)
            addButtonRow(shown.list, nullptr, 300 + i);
        QCoreApplication::processEvents();
        tree->scrollToItem(row);
        QCoreApplication::processEvents();
        QCOMPARE(tree->itemWidget(row, 2), editor);
        QVERIFY(tree->visualItemRect(row).contains(editor->geometry().center()));
    }

    // The scripts and the RDM list rewrite cells while the user types in one
    // (a poll answer, a refresh): the editor keeps what he typed.
    void openEditorKeepsTypedValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line") << "string";
        QTest::newRow("spin") << "int_spin";
        QTest::newRow("combo") << "combobox";
    }
    void openEditorKeepsTypedValue()
    {
        QFETCH(QString, kind);
        Shown shown(2);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QTreeWidgetItem* row = shown.list.createItem(shown.rows.first()); // child rows are editable
        shown.rows.first()->setExpanded(true);
        shown.list.setItemData(row, 2, QStringLiteral("edit_field"), kind);
        // The keys for every kind are set in each case; each editor reads those of its own kind.
        shown.list.setItemData(row, 2, QStringLiteral("edit_field_min"), 0);
        shown.list.setItemData(row, 2, QStringLiteral("edit_field_max"), 512);
        shown.list.setItemData(row, 2, QStringLiteral("combo_items"), QStringLiteral("1,2,3"));
        shown.list.setItemColumnText(row, 2, QStringLiteral("1"));
        QSignalSpy edits(&shown.list, &UIModularList::EditEvent);
        QTreeWidget* tree = shown.list.getContent();
        tree->editItem(row, 2);
        QWidget* editor = tree->itemWidget(row, 2);
        QVERIFY(editor);
        auto typed = [&] {
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                return line->text();
            if (auto* spin = qobject_cast<QSpinBox*>(editor))
                return spin->text();
            return qobject_cast<QComboBox*>(editor)->currentText();
        };
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(QStringLiteral("3"));
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(3);
        else
            qobject_cast<QComboBox*>(editor)->setCurrentIndex(2);

        // The cell itself, its map, and the other row change.
        shown.list.setItemColumnText(row, 2, QStringLiteral("2"));
        shown.list.setItemData(row, 2, QStringLiteral("btn_state"), QStringLiteral("enabled"));
        shown.list.setItemColumnText(shown.rows.at(1), 2, QStringLiteral("x"));
        QCoreApplication::processEvents();
        QCOMPARE(tree->itemWidget(row, 2), editor);
        QCOMPARE(typed(), QStringLiteral("3"));
        QCOMPARE(edits.count(), 0);
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("rowKind");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("actions");
        // An empty text is a separator. In read-only mode the separator goes together with the
        // entries that change or save the configuration. A responder gets its entry only if the
        // RDM list knows the row and the device has a label.
        QTest::newRow("node row") << "node" << false
                                  << QStringList { "Open in Browser", "", "Save Config to File", "Load Config From File", "Reset Config" };
        QTest::newRow("node row, read-only") << "node" << true << QStringList { "Open in Browser" };
        QTest::newRow("responder with label") << "labelled responder" << false << QStringList { "Custom PID" };
        QTest::newRow("responder with label, read-only") << "labelled responder" << true << QStringList { "Custom PID" };
        QTest::newRow("responder without label") << "responder" << false << QStringList {};
        QTest::newRow("responder row unknown to the RDM list") << "unknown responder" << false << QStringList {};
        QTest::newRow("plain row") << "plain" << false << QStringList {};
        QTest::newRow("empty space") << "none" << false << QStringList {};
    }

    void contextMenu()
    {
        QFETCH(QString, rowKind);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, actions);
        GlobalConfig::READ_ONLY = readOnly;
        Shown shown;
        QTreeWidgetItem* row = shown.rows.first();
        ArtNet::ArtRdmDevice responder(QByteArray::fromHex("7a70ffffff00"));
        if (rowKind == "node") {
            // 1 is no node's address, so making the menu may look at the key but must not follow
            // the value. No action is triggered here.
            shown.list.setItemData(row, 0, QStringLiteral("corvane_device"), QStringLiteral("1"));
        } else if (rowKind.endsWith("responder")) {
            shown.list.setItemData(row, 0, QStringLiteral("rdm_device"), 1);
            if (rowKind != "unknown responder")
                UI::RDMList::appendRow({ row, &responder, false, false });
            if (rowKind == "labelled responder")
                responder.properties->getField(QStringLiteral("Device Label"))->setData("Wash 1");
        }
        // The list is 300 pixels high and has a single row, so y = 250 lies in the empty space
        // below it.
        const QPoint at = rowKind == "none" ? QPoint(5, 250) : shown.centre(row, 1);
        emit shown.list.getContent()->customContextMenuRequested(at);

        const QList<QMenu*> menus = shown.list.getContent()->findChildren<QMenu*>();
        // The RDM list's rows are static and hold pointers to this test's row and responder. They
        // are cleared before any check can return early, so that no later test meets them.
        UI::RDMList::rdmDeviceRows.clear();
        if (actions.isEmpty()) {
            QVERIFY(menus.isEmpty());
            return;
        }
        QCOMPARE(menus.size(), 1);
        QStringList texts;
        for (QAction* action : menus.first()->actions())
            texts << action->text();
        QCOMPARE(texts, actions);
        QVERIFY(menus.first()->testAttribute(Qt::WA_DeleteOnClose));
        menus.first()->close();
    }
};

QTEST_MAIN(tst_UIModularList)
#include "tst_UIModularList.moc"
