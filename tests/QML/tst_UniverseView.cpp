// The universe view runs headless (Qt Quick's software back end on the
// offscreen platform): its tabs, tiles and open/close cycle are read
// through the QML objects' properties.
#include "LogCapture.h"
#include "Log/Log.h"
#include "QML/UniverseViewController.h"
#include "QML/ViewFactory.h"
#include "QML/WindowModel.h"
#include "QML/WindowModels.h"
#include "Resource/ResourceBundle.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace Ostrel;

// Drives the universe view through its controller and compares what the QML items report with
// fixed expectations; the last tests work on the window models directly, with no view on screen.
// The engine, logging and resources are set up once and shared by the whole run. A view test opens
// the window, looks items up by objectName, sets or reads their properties and lets the event loop
// run until the bindings have caught up. The window pointer and the selected universe are held by
// the controller, outside this class, so one test can affect the next: the view has to be closed
// between tests, and the selection is reset where it matters.
class tst_UniverseView : public QObject {
    Q_OBJECT

    QQmlApplicationEngine* engine = nullptr;

    // Asks the model afresh on each call, so no window pointer is kept over a close. Gives null
    // when there is no window object or when it is not a QQuickWindow.
    static QQuickWindow* window() { return qobject_cast<QQuickWindow*>(UniverseViewController::s_WindowModel.windowObject()); }

    // Delegates made by repeaters and loaders hang in the visual tree only.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
    {
        // A match does not end the descent: its children are searched too, and a parent lands in
        // the list before its descendants.
        if (item->objectName() == name)
            out << item;
        for (QQuickItem* child : item->childItems())
            collect(child, name, out);
    }
    static QList<QQuickItem*> findAll(const QString& name)
    {
        QList<QQuickItem*> out;
        // With no window open the list stays empty, so a lookup then finds nothing instead of
        // reading a null content item.
        if (QQuickWindow* w = window())
            collect(w->contentItem(), name, out);
        return out;
    }
    template <typename T = QObject>
    static T* find(const QString& name)
    {
        const QList<QQuickItem*> all = findAll(name);
        // Several loaded pages can hold items of the same name; this takes the first in tree
        // order. Null means either no match or a first match that is not a T.
        return all.isEmpty() ? nullptr : qobject_cast<T*>(all.first());
    }

    // Starts from a closed view and checks that on entry, so a window left over from an earlier
    // step shows up here and not as an odd result later on.
    void openView()
    {
        QVERIFY(!UniverseViewController::IsOpen());
        UniverseViewController::CreateUniverseViewWindow();
        QVERIFY(UniverseViewController::IsOpen());
        QVERIFY(window());
    }

    void closeView()
    {
        QQuickWindow* w = window();
        QVERIFY(w);
        // The QPointer turns null when the window is destroyed, which lets the checks below tell a
        // closed window from a deleted one without touching freed memory.
        QPointer<QQuickWindow> guard(w);
        w->close();
        // The window goes from the event loop, after its closing handler.
        QVERIFY(guard);
        // Runs the event loop until the deletion has happened. IsOpen() is asked only after that,
        // so it also proves that the controller has let go of the window.
        QTRY_VERIFY(!guard);
        QVERIFY(!UniverseViewController::IsOpen());
    }

    // The tile of `universe` on the page now shown.
    static QQuickItem* tile(int universe) { return find<QQuickItem>(QStringLiteral("tile_%1").arg(universe)); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<const Ostrel::WindowModel*>();
        Log::init(false);
        Resource::registerBundle();
        // Owned by the test object, so the engine lives until all tests have run and outlasts the
        // windows opened in between.
        engine = new QQmlApplicationEngine(this);
        ViewFactory::RegisterControllers();
        ViewFactory::setEngine(engine);
    }

    // Qt Test calls this after each test function and each data row, also when a check failed half
    // way. Tests may therefore return with the view open, and the next openView() still finds it
    // closed.
    void cleanup()
    {
        if (UniverseViewController::IsOpen())
            closeView();
    }

    void tabsCoverAllUniverses()
    {
        openView();
        QCOMPARE(window()->title(), QStringLiteral("Universe View"));
        QCOMPARE(window()->width(), 1280);
        QCOMPARE(window()->height(), 720);
        QObject* bar = find(QStringLiteral("tabBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("count").toInt(), 1000);
        // Tab n covers universes n * 64 to n * 64 + 63. For the last, n = 999 gives 63936 to
        // 63999, so 1000 tabs hold 64000 universes.
        const QStringList tabs = UniverseViewController::instance()->universeTabList();
        QCOMPARE(tabs.size(), 1000);
        QCOMPARE(tabs.first(), QStringLiteral("0 - 63"));
        QCOMPARE(tabs.at(1), QStringLiteral("64 - 127"));
        QCOMPARE(tabs.last(), QStringLiteral("63936 - 63999"));
        QCOMPARE(find(QStringLiteral("pages"))->property("count").toInt(), 1000);
        QCOMPARE(UniverseViewController::instance()->property("universesPerTab").toInt(), 64);
    }

    // With k as the universe's place within its tab, a tile is active when k is a multiple of 7,
    // and its counts are then 3k, 2k, k and k. Universe 71 on tab 1 has k = 71 - 64 = 7, hence 21,
    // 14, 7, 7. Inactive tiles have zero counts.
    void tilesShowMadeUpFigures_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("universe");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QVector<int>>("counts"); // sACN, Art-Net, RTTrPL, RDM

        // k = 0 is a multiple of 7, so the tile is active although its counts are all 0. This row
        // keeps "active" apart from "has something to count".
        QTest::newRow("first tile of 64-127: active, every count hidden") << 1 << 64 << true << QVector<int> { 0, 0, 0, 0 };
        QTest::newRow("eighth tile of 64-127") << 1 << 71 << true << QVector<int> { 21, 14, 7, 7 };
        QTest::newRow("second tile of 64-127: inactive") << 1 << 65 << false << QVector<int> { 0, 0, 0, 0 };
        QTest::newRow("last tile of the first tab (k = 63)") << 0 << 63 << true << QVector<int> { 189, 126, 63, 63 };
        // Here k = 63998 - 63936 = 62, which 7 does not divide.
        QTest::newRow("last tab, k = 62") << 999 << 63998 << false << QVector<int> { 0, 0, 0, 0 };
    }
    void tilesShowMadeUpFigures()
    {
        QFETCH(int, tab);
        QFETCH(int, universe);
        QFETCH(bool, active);
        QFETCH(QVector<int>, counts);

        openView();
        QObject* bar = find(QStringLiteral("tabBar"));
        bar->setProperty("currentIndex", tab);
        // Only the bar was written to; the pages follow through QML. The tile is waited for
        // separately, since a page's content exists only once that page has been loaded.
        QTRY_COMPARE(find(QStringLiteral("pages"))->property("currentIndex").toInt(), tab);
        QTRY_VERIFY(tile(universe));
        QQuickItem* t = tile(universe);
        QCOMPARE(t->property("universe").toInt(), universe);
        QCOMPARE(t->property("active").toBool(), active);
        QCOMPARE(t->property("sacnCount").toInt(), counts[0]);
        QCOMPARE(t->property("artnetCount").toInt(), counts[1]);
        QCOMPARE(t->property("rttrplCount").toInt(), counts[2]);
        QCOMPARE(t->property("rdmCount").toInt(), counts[3]);
        QCOMPARE(t->property("color").value<QColor>(), QColor(active ? "#002200" : "#160000"));
        // A row with a count of 0 is not shown.
        const char* rows[] = { "row_sACN", "row_Art-Net", "row_RTTrPL", "row_RDM Devs." };
        for (int i = 0; i < 4; ++i) {
            QList<QQuickItem*> found;
            collect(t, QLatin1String(rows[i]), found);
            // value(0) gives null for an empty list, so a missing row fails with its name in the
            // next check instead of crashing.
            QQuickItem* row = found.value(0);
            QVERIFY2(row, rows[i]);
            // isVisible() is the effective state and takes the parents into account: a row with a
            // positive count passes only if its tile and page are visible as well.
            QCOMPARE(row->isVisible(), counts[i] != 0);
        }
    }

    void onlyNeighbouringPagesHoldTiles()
    {
        openView();
        find(QStringLiteral("tabBar"))->setProperty("currentIndex", 5);
        QTRY_COMPARE(find(QStringLiteral("pages"))->property("currentIndex").toInt(), 5);
        // The loader's item is set once the content has been created, which can come later than
        // the index change.
        QTRY_VERIFY(find(QStringLiteral("page_5"))->property("item").value<QObject*>());
        for (int page : { 4, 6 })
            QVERIFY(find(QStringLiteral("page_%1").arg(page))->property("active").toBool());
        // Pages 3 and 7 lie two steps from page 5 and fix the limit at one neighbour on either
        // side; 0 and 999 are the two ends.
        for (int page : { 0, 3, 7, 999 })
            QVERIFY(!find(QStringLiteral("page_%1").arg(page))->property("active").toBool());
        // The swipe view follows the bar, and the bar the swipe view.
        find(QStringLiteral("pages"))->setProperty("currentIndex", 9);
        QTRY_COMPARE(find(QStringLiteral("tabBar"))->property("currentIndex").toInt(), 9);
    }

    // A click on a tab turns the page, and the bar keeps following the pages
    // afterwards (a click must not cut the bar loose from the swipe view).
    void clickedTabStillFollowsThePages()
    {
        openView();
        QObject* bar = find(QStringLiteral("tabBar"));
        QObject* pages = find(QStringLiteral("pages"));
        QTRY_VERIFY(find(QStringLiteral("tab_3")));
        // Invoking the signal runs its handlers without a mouse event, so the result does not
        // depend on where the tab lies in the bar.
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("tab_3")), "clicked"));
        QTRY_COMPARE(pages->property("currentIndex").toInt(), 3);
        QCOMPARE(bar->property("currentIndex").toInt(), 3);
        pages->setProperty("currentIndex", 8);
        QTRY_COMPARE(bar->property("currentIndex").toInt(), 8);
    }

    void selectedUniverseNotifiesOnChangeOnly_data()
    {
        QTest::addColumn<QVector<int>>("writes");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<int>("finalValue");

        QTest::newRow("same value") << QVector<int> { 0 } << 0 << 0;
        QTest::newRow("new value") << QVector<int> { 71 } << 1 << 71;
        QTest::newRow("new then same") << QVector<int> { 71, 71 } << 1 << 71;
        // The start value is 0, so going to 5 and back makes two changes although the final value
        // equals the first.
        QTest::newRow("there and back") << QVector<int> { 5, 0 } << 2 << 0;
    }
    void selectedUniverseNotifiesOnChangeOnly()
    {
        QFETCH(QVector<int>, writes);
        QFETCH(int, notifications);
        QFETCH(int, finalValue);

        UniverseViewController* c = UniverseViewController::instance();
        // The controller instance is shared, and another test may have left a universe selected.
        // The reset comes before the spy is made, so its own notification is not counted.
        c->setSelectedUniverse(0);
        QSignalSpy spy(c, &UniverseViewController::SelectedUniverseChanged);
        for (int w : writes)
            c->setProperty("selectedUniverse", w);
        QCOMPARE(spy.count(), notifications);
        QCOMPARE(c->selectedUniverse(), finalValue);
    }

    void clickingATileSelectsItsUniverse()
    {
        UniverseViewController::instance()->setSelectedUniverse(0);
        openView();
        find(QStringLiteral("tabBar"))->setProperty("currentIndex", 1);
        QTRY_VERIFY(tile(71));
        QQuickItem* t = tile(71);
        // Until the layout has given the tile a size, its centre would be computed from a zero
        // width and the click could miss.
        QTRY_VERIFY(t->width() > 0);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTest::qWait(50); // let the page settle where the bar put it
        // The click needs window coordinates, while the tile's width and height are in its own;
        // mapToScene() converts between them.
        const QPointF centre = t->mapToScene(QPointF(t->width() / 2, t->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(UniverseViewController::instance()->selectedUniverse(), 71, 2000);
        // The details panel of the shown page follows.
        QQuickItem* details = nullptr;
        // Neighbouring pages are loaded too and may have a panel of their own, so both visibility
        // and universe number pick the right one.
        for (QQuickItem* item : findAll(QStringLiteral("selectedTile"))) {
            if (item->isVisible() && item->property("universe").toInt() == 71)
                details = item;
        }
        QVERIFY(details);
        // On its page tile 71 is active, as k = 7; the panel divides 71 itself, which leaves 1, so
        // the same universe shows as inactive here.
        QCOMPARE(details->property("interactive").toBool(), false);
        // The panel's tile applies the rule to the universe number: 71 is no multiple of 7.
        QCOMPARE(details->property("active").toBool(), false);
        QCOMPARE(find(QStringLiteral("sources"))->property("count").toInt(), 7);
        // Pictures need a real X server (xvfb-run, QT_QPA_PLATFORM=xcb):
        // offscreen grabs of a Qt Quick window are empty.
        const QString shotDir = qEnvironmentVariable("OSTREL_SHOT_DIR");
        // Without the variable no picture is taken, and the test ends with the checks above.
        if (!shotDir.isEmpty()) {
            QTest::qWait(300);
            window()->grabWindow().save(shotDir + QStringLiteral("/universe-view.png"));
        }
    }

    // Three rounds of open and close. The first window must be gone before the second is made, so
    // a reopened view is a new object and not the old one shown again.
    void closeAndOpenAgain()
    {
        openView();
        QPointer<QQuickWindow> first(window());
        closeView();
        QVERIFY(!first);
        openView();
        QVERIFY(window());
        closeView();
        openView();
        closeView();
    }

    void aDocumentThatFailsLeavesNoWindow()
    {
        Test::LogCapture log;
        // Attached before the load, as the messages of interest are logged while the component is
        // being created.
        log.attach(Log::coreLogger);
        UniverseViewController::s_WindowModel.setWindow(ViewFactory::CreateWindowComponent(QStringLiteral(":/QML/UniverseView/Missing.qml")));
        QVERIFY(!UniverseViewController::IsOpen());
        const QStringList lines = log.texts();
        QVERIFY2(lines.contains(QStringLiteral("COMPONENT WAS NOT READY")), qPrintable(lines.join('\n')));
        // The fixed message alone is not enough: at least one more line has to be logged with it.
        QVERIFY(lines.size() >= 2);
    }

    // Role 257 is Qt::UserRole + 1. Rows 2 and -1 lie just outside a list of two and must give an
    // empty QVariant.
    void windowModelsRoles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("title role") << 0 << 257 << QVariant(QStringLiteral("first"));
        QTest::newRow("any other role gives the title") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("second"));
        QTest::newRow("row past the end") << 2 << 257 << QVariant();
        QTest::newRow("negative row") << -1 << 257 << QVariant();
    }
    void windowModelsRoles()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, expected);

        // Declared before the list that stores their addresses, so they are destroyed after it.
        WindowModel a, b;
        a.setWindowTitle(QStringLiteral("first"));
        b.setWindowTitle(QStringLiteral("second"));
        WindowModels models;
        models.models() << &a << &b;
        QCOMPARE(models.rowCount(), 2);
        QCOMPARE(models.roleNames().value(257), QByteArray("windowTitle"));
        QCOMPARE(models.roleNames().value(258), QByteArray("windowComponent"));
        const QModelIndex index = models.index(row); // invalid outside the list
        QCOMPARE(models.data(index, role), expected);
    }

    void windowModelGivesItsWindowAndTitleChanges()
    {
        WindowModel model;
        QSignalSpy spy(&model, &WindowModel::WindowTitleChanged);
        model.setWindowTitle(QStringLiteral("x"));
        model.setWindowTitle(QStringLiteral("x"));
        // Setting the title it already has must not notify again, hence one signal for two calls.
        QCOMPARE(spy.count(), 1);
        // Has no parent; after setWindow() it is the model's Delete() that frees it.
        auto* root = new QObject;
        QPointer<QObject> guard(root);
        model.setWindow(root);
        WindowModels models;
        models.models() << &model;
        QCOMPARE(models.data(models.index(0), 258).value<QObject*>(), root);
        model.Delete();
        // Checked without running the event loop: Delete() destroys the object at once, unlike
        // closing a real window, which goes later.
        QVERIFY(!guard);
        QVERIFY(!model.windowObject());
        model.Delete(); // nothing left to delete
    }
};

QTEST_MAIN(tst_UniverseView)
#include "tst_UniverseView.moc"
