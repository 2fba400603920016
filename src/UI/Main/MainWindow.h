#pragma once

#include "UI/Main/ConfigFileDialogs.h"

#include <QIcon>
#include <QMainWindow>

#include <functional>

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
namespace Ostrel::ArtNet {
class I_ArtNet;
}
namespace Ostrel::sACN {
class I_sACN;
}

namespace Ostrel::UI {

class Ui_MainWindow;
class RDMList;

// What the main window works with, handed down by the start-up code. Left
// empty, each is the process's own service: the main window's constructor
// is where those defaults are wired for it and everything it builds.
struct MainWindowServices {
    Resource::I_ResourceManager* resources = nullptr;
    Lua::I_Lua* lua = nullptr;
    I_Manager* manager = nullptr;
    Corvane::I_Corvane* corvane = nullptr;
    ArtNet::I_ArtNet* artNet = nullptr;
    sACN::I_sACN* sacn = nullptr;
};

// How the tool windows behind the tool row are made, filled in by the start-up
// code. A maker left empty is a window this build does not have yet: its
// button then does nothing. Each made window is a new top-level window
// without a parent; the main window applies the one-at-a-time rules.
struct ToolWindowMakers {
    std::function<QWidget*()> usbList;      // the USB node list
    std::function<QWidget*()> dmxGenerator; // the DMX generator
    // The universe view is a window of its own controller: one at most.
    std::function<bool()> universeViewOpen;
    std::function<void()> openUniverseView;
    // Runs when the main window closes, before the process ends: stops the
    // USB interfaces' threads, which must not outlive the event loop.
    std::function<void()> stopUsbInterfaces;
};

// The program's one top-level window: the node list with its side and error
// panels, the RDM device list with its configuration panel, the tool row
// and the universe display choice. It binds the five lists to the Lua host
// and runs init() in the three list scripts.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    MainWindow(const MainWindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui_MainWindow* form() const { return ui; }
    QTimer* statusTimer() const { return uiTimer; }
    void setToolWindowMakers(const ToolWindowMakers& makers) { toolWindows = makers; }
    void setConfigFileDialogs(const ConfigFileDialogs& dialogs) { configDialogs = dialogs; }
    QWidget* openDmxGenWindow() const { return dmxGenWindow; }
    QWidget* openUsbListWindow() const { return usbListWindow; }

public slots:
    void menuButtonPressed(QAction* action);
    void openNetworkSettings();
    void openUSBNodeSettings();
    // A new, independent DMX monitor at every click.
    void openDmxView();
    void openDmxGen();
    void openDebugWindow();
    void displayComboBoxChanged(int i);
    void uiTimerEvent();
    void keyPressEvent(QKeyEvent* event) override;
    void saveAllButtonPressed();
    void loadAllButtonPressed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // EventHandler(event) in the script named `script`.
    void sendEvent(const QString& script, const char* event);
    // Shows `window` as the one open window of its kind, kept in `slot`
    // until it is destroyed.
    void showSingleToolWindow(QWidget*& slot, QWidget* window);
    // The network button's tool tip and icon, each set only when it differs.
    void showNetworkState(const QString& toolTip, const QIcon& icon);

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
    ArtNet::I_ArtNet* artNet = nullptr;
    sACN::I_sACN* sacn = nullptr;
    ToolWindowMakers toolWindows;
    ConfigFileDialogs configDialogs = ConfigFileDialogs::standard();
    QIcon ethIcon, ethIconRed, ethIconDarkRed;
    QIcon dmxViewIcon, dmxGenIcon, cleanIcon, gearIcon;
    int lastOnlineNodeCount = -1;
    // The count last written into the second tab's title (-1: none yet).
    int lastOnlineResponderCount = -1;
    // The icon the network button shows (QIcon::cacheKey; 0: none yet).
    qint64 shownNetworkIconKey = 0;
};

} // namespace Ostrel::UI
