#pragma once
// The settings window's widgets, built in code: the category list beside a
// page stack, and on the network page the interface table and its count.

class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace Ostrel::UI {

class Ui_UIConfig {
public:
    QGridLayout* gridLayout = nullptr;
    QLabel* categoryLabel = nullptr;
    QLabel* categoryNameLabel = nullptr;
    QFrame* line = nullptr;
    QFrame* line_2 = nullptr;
    QFrame* line_3 = nullptr;
    QListWidget* configList = nullptr;
    QStackedWidget* configStack = nullptr;

    QWidget* networkSettingsPage = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* networkAdapterLabel = nullptr;
    QTableWidget* netifTable = nullptr;
    QLabel* selectedInterfacesLabel = nullptr;

    QWidget* appearanceSettingsPage = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QWidget* fileSettingsPage = nullptr;
    QWidget* updateSettingsPage = nullptr;

    void setupUi(QWidget* window);
};

} // namespace Ostrel::UI
