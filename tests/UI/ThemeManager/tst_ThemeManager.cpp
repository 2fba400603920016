// The theme's fonts and the order of its style sheets, in a process of its
// own: the theme manager is built once per process.

#include "Log/Log.h"
#include "LogCapture.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/ThemeManager/ThemeManager.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

using namespace Ostrel;
using Ostrel::Test::LogCapture;

class tst_ThemeManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Log::init(false);
        Resource::registerBundle();
    }

    void themeFontsAndSheetOrder()
    {
        LogCapture core;
        core.attach(Log::coreLogger);
        Resource::ResourceManager* rm = Resource::ResourceManager::getInstance();
        UI::ThemeManager* theme = UI::ThemeManager::getInstance(rm);

        // Both families exist; the one whose file is not shipped answers
        // with the monospace face that is.
        QVERIFY(QFontDatabase().families().contains(QStringLiteral("Source Code Pro")));
        QVERIFY(QFontDatabase().styles(QStringLiteral("Source Code Pro")).contains(QStringLiteral("Semibold")));
        const QFontInfo droid(QFont(QStringLiteral("Droid Sans Mono"), 8));
        QCOMPARE(droid.family(), QStringLiteral("Source Code Pro"));
        QVERIFY(droid.fixedPitch());
        QStringList fontLines;
        for (const QString& text : core.texts()) {
            if (text.contains(QLatin1String("FONT")) || text.contains(QLatin1String("Droid")))
                fontLines << text;
        }
        QCOMPARE(fontLines, (QStringList { "LOADING FONT Droid", "Droid Sans Mono is not shipped; Source Code Pro answers to its name",
                                "LOADING FONT SCP" }));

        // The main sheet, then the fifteen widget sheets in this order.
        const QString folder = QStringLiteral(":/stylesheets/themes/dark/");
        QString expected = rm->loadString(folder + QStringLiteral("ui_theme_dark_Main.main_css"));
        for (const char* kind : { "CheckBox", "ComboBox", "LineEdit", "ListWidget", "Menu", "PushButton", "QFrame", "QSpinBox",
                 "QToolTip", "ScrollBar", "StackedWidget", "Tab", "TableWidget", "ToolBar", "TreeView" })
            expected += rm->loadString(folder + QStringLiteral("ui_theme_dark_%1.css").arg(QLatin1String(kind)));
        QCOMPARE(theme->styleSheet(), expected);
        QCOMPARE(theme->styleSheet().count(QStringLiteral("/* Dark theme")), 1); // the main sheet once
    }

};

QTEST_MAIN(tst_ThemeManager)
#include "tst_ThemeManager.moc"
