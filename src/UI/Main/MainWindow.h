#pragma once

#include <QIcon>
#include <QMainWindow>

class QAction;
class QKeyEvent;
class QTimer;

namespace Ostrel {
class I_Manager;
}
namespace Ostrel::Lua {
class I_Lua;
}
namespace Ostrel::Resource {
class I_ResourceManager;
}
namespace Ostrel::Corvane {
class I_Corvane;
}

namespace Ostrel::UI {

class Ui_MainWindow;
class RDMList;

// The program's one top-level window: the node list with its side and error
// panels, the RDM device list with its configuration panel, the tool row
// and the universe display choice. It binds the five lists to the Lua host
// and runs init() in the three list scripts.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui_MainWindow* form() const { return ui; }
    QTimer* statusTimer() const { return uiTimer; }
    // The one open DMX generator and USB node list, or null.
    QWidget* generatorWindow() const { return dmxGenWindow; }
    QWidget* usbNodeListWindow() const { return usbListWindow; }

public slots:
    void menuButtonPressed(QAction* action);
    // One USB node list at a time: an open one is deleted first.
    void openUSBNodeSettings();
    // A new, independent DMX monitor at every click.
    void openDmxView();
    // One DMX generator at a time: an open one is deleted first.
    void openDmxGen();
    // The universe view, unless it is open already.
    void openDebugWindow();
    void displayComboBoxChanged(int i);
    void uiTimerEvent();
    void keyPressEvent(QKeyEvent* event) override;

private:
    // EventHandler(event) in the script named `script`.
    void sendEvent(const QString& script, const char* event);

    Ui_MainWindow* ui = nullptr;
    Lua::I_Lua* lua = nullptr;
    I_Manager* manager = nullptr;
    QTimer* uiTimer = nullptr;
    QWidget* dmxGenWindow = nullptr;
    QWidget* usbListWindow = nullptr;
    // The RDM device list over the Art-Net list and the configuration panel;
    // created here once its controller can be built from the two lists.
    RDMList* rdmList = nullptr;
    Resource::I_ResourceManager* resourceManager = nullptr;
    Corvane::I_Corvane* corvane = nullptr;
    QIcon ethIcon, ethIconRed, ethIconDarkRed;
    QIcon dmxViewIcon, dmxGenIcon, cleanIcon, gearIcon;
    int lastOnlineNodeCount = -1;
};

} // namespace Ostrel::UI
