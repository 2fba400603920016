#include "UI/Main/MainWindow.h"

#include "ArtNet/ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Corvane/Corvane.h"
#include "Config/GlobalConfig.h"
#include "Corvane/NodeConfigFile.h"
#include "Log/Log.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "Network/InterfaceController.h"
#include "Resource/ResourceManager.h"
#include "sACN/sACN.h"
#include "UI/ChangeLog/ChangeLogWindow.h"
#include "UI/Config/UIConfig.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/Main/MainWindowForm.h"
#include "UI/ProgramVersion.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMList.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>

namespace Ostrel::UI {

namespace {
constexpr int kStatusIntervalMs = 250;
const QSize kIconSize(30, 30);
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(MainWindowServices {}, parent)
{
}

MainWindow::MainWindow(const MainWindowServices& services, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    resourceManager = services.resources ? services.resources : Resource::ResourceManager::getInstance();
    lua = services.lua ? services.lua : Lua::Lua::getInstance(resourceManager);
    manager = services.manager ? services.manager : Manager::getInstance(resourceManager, lua);
    uiTimer = new QTimer(this);
    corvane = services.corvane ? services.corvane : Corvane::Corvane::getInstance();
    artNet = services.artNet ? services.artNet : ArtNet::ArtNet::getInstance();
    sacn = services.sacn ? services.sacn : sACN::sACN::getInstance();

    ui->setupUi(this);
    setWindowTitle(tr("Varnick Ostrel %1 [build_time: %2 @ %3]")
                       .arg(QLatin1String(kProgramVersion), QLatin1String(kBuildDate), QLatin1String(kBuildTime)));

    ethIcon = QIcon(QStringLiteral(":/img/theme/ethIcon.png"));
    ethIconRed = QIcon(QStringLiteral(":/img/theme/ethIcon_RED.png"));
    ethIconDarkRed = QIcon(QStringLiteral(":/img/theme/ethIcon_DARK_RED.png"));
    dmxViewIcon = QIcon(QStringLiteral(":/img/theme/dmxViewButton.png"));
    dmxGenIcon = QIcon(QStringLiteral(":/img/theme/dmxGenButton.png"));
    cleanIcon = QIcon(QStringLiteral(":/img/theme/cleanButton.png"));
    gearIcon = QIcon(QStringLiteral(":/img/GEAR2.png"));
    setWindowIcon(QIcon(QStringLiteral(":/img/ostrelicon2.png")));

    const auto giveIcon = [](QAbstractButton* button, const QIcon& icon) {
        button->setIcon(icon);
        button->setIconSize(kIconSize);
    };
    giveIcon(ui->networkSettingsButton, ethIcon);
    shownNetworkIconKey = ethIcon.cacheKey();
    giveIcon(ui->dmxViewButton, dmxViewIcon);
    giveIcon(ui->dmxGenButton, dmxGenIcon);
    giveIcon(ui->debugButton, gearIcon);
    ui->debugButton->hide();
    giveIcon(ui->saveAllButton, QIcon(QStringLiteral(":/img/theme/saveAll.png")));
    ui->saveAllButton->setToolTip(tr("Save all configurations"));
    giveIcon(ui->loadAllButton, QIcon(QStringLiteral(":/img/theme/loadMultiple.png")));
    ui->loadAllButton->setToolTip(tr("Load multiple configurations"));
    giveIcon(ui->clearCorvaneListButton, cleanIcon);
    giveIcon(ui->clearRDMDeviceListButton, cleanIcon);
    giveIcon(ui->forceDiscoveryButton, QIcon(QStringLiteral(":/img/theme/ForceDiscovery.png")));
    giveIcon(ui->expandAllButton, QIcon(QStringLiteral(":/img/theme/expand.png")));
    giveIcon(ui->collapseAllButton, QIcon(QStringLiteral(":/img/theme/collapse.png")));
    giveIcon(ui->usbNodeButton, QIcon(QStringLiteral(":/img/theme/ftdi.png")));

    connect(ui->clearCorvaneListButton, &QToolButton::pressed, this, [this] { sendEvent(QStringLiteral("main_deviceList"), "list_clear"); });
    connect(ui->clearRDMDeviceListButton, &QToolButton::pressed, this, [this] { sendEvent(QStringLiteral("main_artnetDeviceList"), "list_clear"); });
    connect(ui->expandAllButton, &QToolButton::pressed, this, [this] {
        QTreeWidget* tree = ui->corvaneDeviceList->getContent();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(true);
    });
    connect(ui->collapseAllButton, &QToolButton::pressed, this, [this] {
        QTreeWidget* tree = ui->corvaneDeviceList->getContent();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(false);
    });

    // Each list: the accessible name the list style sheet selects, and the
    // script its clicks and edits go to.
    struct ListSetup {
        UIModularList* list;
        const char* script;
        bool sorted;
    };
    const ListSetup lists[] = {
        { ui->corvaneDeviceList, "main_deviceList", true },
        { ui->corvaneErrorPanel, "main_deviceList", false },
        { ui->corvaneDeviceListSidePanel, "main_deviceListSidePanel", false },
        { ui->artnetDeviceList, "main_artnetDeviceList", true },
        { ui->rdmConfigPanel, "main_artnetDeviceList", false },
    };
    for (const ListSetup& setup : lists) {
        setup.list->setName(QStringLiteral("list"));
        if (setup.sorted)
            setup.list->enableSort();
        setup.list->setScript(lua->getScriptByName(QLatin1String(setup.script)));
        setup.list->setNodeEngine(corvane);
        setup.list->setScriptHost(lua, resourceManager);
    }

    connect(ui->forceDiscoveryButton, &QToolButton::clicked, this, [this] { artNet->ArtToDControl(); });
    connect(ui->networkSettingsButton, &QToolButton::clicked, this, &MainWindow::openNetworkSettings);
    connect(ui->usbNodeButton, &QToolButton::clicked, this, &MainWindow::openUSBNodeSettings);
    connect(ui->dmxViewButton, &QToolButton::clicked, this, &MainWindow::openDmxView);
    connect(ui->dmxGenButton, &QToolButton::clicked, this, &MainWindow::openDmxGen);
    connect(ui->debugButton, &QToolButton::clicked, this, &MainWindow::openDebugWindow);
    connect(uiTimer, &QTimer::timeout, this, &MainWindow::uiTimerEvent);
    connect(ui->menuBar, &QMenuBar::triggered, this, &MainWindow::menuButtonPressed);
    connect(ui->comboUniverseDisplay, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::displayComboBoxChanged);
    connect(ui->saveAllButton, &QPushButton::clicked, this, &MainWindow::saveAllButtonPressed);
    connect(ui->loadAllButton, &QPushButton::clicked, this, &MainWindow::loadAllButtonPressed);
    uiTimer->start(kStatusIntervalMs);

    // The device-list script's init() builds on these names.
    lua->setModularList(QStringLiteral("corvaneModularList"), ui->corvaneDeviceList);
    lua->setModularList(QStringLiteral("corvaneModularListSidePanel"), ui->corvaneDeviceListSidePanel);
    lua->setModularList(QStringLiteral("artnetDeviceList"), ui->artnetDeviceList);
    lua->setModularList(QStringLiteral("corvaneErrorPanel"), ui->corvaneErrorPanel);
    lua->setModularList(QStringLiteral("rdmConfigPanel"), ui->rdmConfigPanel);

    for (const char* name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" }) {
        if (Lua::I_LuaScript* script = lua->getScriptByName(QLatin1String(name)))
            script->executeFunction(QStringLiteral("init"), nullptr, 0);
    }

    // The RDM device list over the Art-Net list and the configuration panel.
    // The clear button's pressed() above tells the script first, clicked()
    // then hides the offline rows.
    rdmList = new RDMList(ui->artnetDeviceList, ui->rdmConfigPanel, nullptr, artNet);
    connect(ui->clearRDMDeviceListButton, &QToolButton::clicked, rdmList, &RDMList::ClearOfflineDevices);

    if (GlobalConfig::READ_ONLY)
        ui->loadAllButton->setEnabled(false);
}

MainWindow::~MainWindow()
{
    delete rdmList;
    delete ui;
}

void MainWindow::sendEvent(const QString& scriptName, const char* event)
{
    Lua::I_LuaScript* script = lua->getScriptByName(scriptName);
    if (!script)
        return;
    script->executeFunction(QStringLiteral("EventHandler"), [script, event] { script->push(event); }, 0);
}

void MainWindow::menuButtonPressed(QAction* action)
{
    if (!action || action->objectName() != QLatin1String("viewChangelog"))
        return;
    auto* window = new ChangeLogWindow(*resourceManager, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::openNetworkSettings()
{
    // A new one per click; it is application-modal, so this window takes no
    // clicks while it is open, and it deletes itself when closed.
    auto* settings = new UIConfig(*resourceManager, *lua, *corvane, nullptr);
    settings->setWindowIcon(windowIcon());
    settings->setCategory(UIConfig::Category::Network);
    settings->show();
}

void MainWindow::showSingleToolWindow(QWidget*& slot, QWidget* window)
{
    slot = window;
    // Cleared by the window that goes, so a pointer to a newer one stays.
    connect(window, &QObject::destroyed, this, [&slot, window] {
        if (slot == window)
            slot = nullptr;
    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::openUSBNodeSettings()
{
    // One USB node list at a time: the open one goes before a new one is
    // made. What it started runs on in statics of its class.
    delete usbListWindow;
    // The window comes from the maker the composition root handed down (a
    // window built without one, as in some tests, does nothing here).
    QWidget* window = toolWindows.usbList ? toolWindows.usbList() : nullptr;
    if (!window)
        return;
    window->setWindowIcon(windowIcon());
    showSingleToolWindow(usbListWindow, window);
}

void MainWindow::openDmxView()
{
    auto* view = new UIDMXView(artNet, sacn, nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
}

void MainWindow::openDmxGen()
{
    // One generator at a time: the open one goes before a new one is made.
    // Its streams and levels live in statics of its class and keep running.
    delete dmxGenWindow;
    // Made by the maker the composition root handed down; without one the
    // button does nothing.
    QWidget* window = toolWindows.dmxGenerator ? toolWindows.dmxGenerator() : nullptr;
    if (!window)
        return;
    window->setWindowTitle(tr("DMX Generator"));
    showSingleToolWindow(dmxGenWindow, window);
}

void MainWindow::openDebugWindow()
{
    // Opened through the makers the composition root handed down (none, no
    // view). While one is open, nothing happens.
    if (!toolWindows.openUniverseView)
        return;
    if (toolWindows.universeViewOpen && toolWindows.universeViewOpen())
        return;
    toolWindows.openUniverseView();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Q_UNUSED(event)
    // Closing the main window ends the program at once, with every other
    // window. A USB interface's thread must be stopped first: a thread still
    // running when static destruction reaches it aborts the process.
    if (toolWindows.stopUsbInterfaces)
        toolWindows.stopUsbInterfaces();
    LOG_INFO("MAINWINDOW", "Main window closed, exiting");
    std::exit(0);
}

void MainWindow::displayComboBoxChanged(int i)
{
    DisplayFormat format = DisplayFormat::Decimal;
    switch (i) {
    case 1: format = DisplayFormat::Hex; break;
    case 2: format = DisplayFormat::Base16; break;
    case 3: format = DisplayFormat::Abc; break;
    default: break; // 0, and -1 for an emptied choice
    }
    manager->changeDisplayFormat(format);
}

void MainWindow::uiTimerEvent()
{
    static int uiTimerEventTick = 0;
    ++uiTimerEventTick;

    int onlineNodes = 0;
    for (Corvane::I_CorvaneDevice* node : corvane->getDevices()) {
        if (node && node->isOnline())
            ++onlineNodes;
    }
    if (onlineNodes != lastOnlineNodeCount) {
        lastOnlineNodeCount = onlineNodes;
        ui->tabWidget->setTabText(0, QStringLiteral("Varnick Kestin Devices (%1)").arg(onlineNodes));
    }

    int onlineResponders = 0;
    {
        ArtNet::ResponderLocker locked;
        for (ArtNet::ArtRdmDevice* responder : artNet->GetRDMDevices()) {
            if (responder && responder->online)
                ++onlineResponders;
        }
    }
    // Every tick checks the count, so it follows responders that go offline
    // while they stay listed; the title is written only when it changes.
    if (onlineResponders != lastOnlineResponderCount) {
        lastOnlineResponderCount = onlineResponders;
        ui->tabWidget->setTabText(1, QStringLiteral("ArtNet RDM Devices (%1)").arg(onlineResponders));
    }

    const int enabled = Network::InterfaceController::EnabledInterfaceCount();
    if (enabled >= 2)
        showNetworkState(QStringLiteral("%1 network interfaces selected").arg(enabled), ethIcon);
    else if (enabled == 1)
        showNetworkState(QStringLiteral("1 network interface selected"), ethIcon);
    else // Nothing to talk on: the button blinks every 500 ms.
        showNetworkState(QStringLiteral("No network interfaces selected"),
            (uiTimerEventTick / 2) % 2 == 1 ? ethIconRed : ethIconDarkRed);
}

void MainWindow::showNetworkState(const QString& toolTip, const QIcon& icon)
{
    // Four times a second: a tool tip or an icon set again, unchanged, would
    // still cost the button a relayout and a repaint.
    QToolButton* button = ui->networkSettingsButton;
    if (button->toolTip() != toolTip)
        button->setToolTip(toolTip);
    if (icon.cacheKey() != shownNetworkIconKey) {
        shownNetworkIconKey = icon.cacheKey();
        button->setIcon(icon);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "press key" << event->key();
    if (event->key() == Qt::Key_Delete)
        sendEvent(QStringLiteral("main_deviceList"), "ClearPortSelection");
}

void MainWindow::saveAllButtonPressed()
{
    // Nodes found while the dialog is open are not part of this run.
    const QList<Corvane::I_CorvaneDevice*> nodes = corvane->getDevices();
    const QString folder = configDialogs.chooseSaveFolder(this);
    if (folder.isEmpty())
        return;
    Corvane::NodeConfigFile::saveAll(nodes, folder, "MAIN");
}

void MainWindow::loadAllButtonPressed()
{
    // The button is disabled then; a queued click must not slip through.
    if (GlobalConfig::READ_ONLY)
        return;
    const QList<Corvane::I_CorvaneDevice*> nodes = corvane->getDevices();
    const QStringList files = configDialogs.chooseFilesToLoad();
    Corvane::NodeConfigFile::loadAll(files, nodes, *corvane,
        [this](const QString& fileType, const QString& nodeType) {
            return configDialogs.confirmTypeMismatch(this, fileType, nodeType);
        },
        "MAIN");
}

} // namespace Ostrel::UI
