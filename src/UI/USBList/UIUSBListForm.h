#pragma once
// The USB node list's widgets, built in code: " Refresh List " top right,
// the table of adapters below.

class QGridLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace Ostrel::UI {

class Ui_UIUSBList {
public:
    QGridLayout* gridLayout = nullptr;
    QPushButton* refreshButton = nullptr;
    QTableWidget* usbListUI = nullptr;

    void setupUi(QWidget* window);
};

} // namespace Ostrel::UI
