#pragma once
// The main window's widgets, built in code: the tool row with the universe
// display choice, the node tab (node list, side panel, error panel) and the
// RDM tab (RDM device list, configuration panel), and the Help menu.

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace Ostrel::UI {

class UIModularList;

class Ui_MainWindow {
public:
    QWidget* centralWidget = nullptr;
    QToolButton* networkSettingsButton = nullptr;
    QToolButton* usbNodeButton = nullptr;
    QToolButton* dmxViewButton = nullptr;
    QToolButton* dmxGenButton = nullptr;
    QToolButton* debugButton = nullptr;
    QLabel* label_4 = nullptr;
    QComboBox* comboUniverseDisplay = nullptr;
    QTabWidget* tabWidget = nullptr;

    QWidget* corvaneDeviceTab = nullptr;
    QToolButton* clearCorvaneListButton = nullptr;
    QToolButton* collapseAllButton = nullptr;
    QToolButton* expandAllButton = nullptr;
    QPushButton* saveAllButton = nullptr;
    QPushButton* loadAllButton = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    UIModularList* corvaneDeviceList = nullptr;
    UIModularList* corvaneDeviceListSidePanel = nullptr;
    UIModularList* corvaneErrorPanel = nullptr;

    QWidget* artnetDeviceTab = nullptr;
    QSplitter* splitter = nullptr;
    QToolButton* clearRDMDeviceListButton = nullptr;
    QToolButton* forceDiscoveryButton = nullptr;
    QLabel* label_3 = nullptr;
    UIModularList* artnetDeviceList = nullptr;
    UIModularList* rdmConfigPanel = nullptr;

    QMenuBar* menuBar = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* viewChangelog = nullptr;

    void setupUi(QMainWindow* window);
};

} // namespace Ostrel::UI
