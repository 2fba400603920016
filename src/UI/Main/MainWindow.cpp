#include "UI/Main/MainWindow.h"

#include "ArtNet/ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Corvane/Corvane.h"
#include "Config/GlobalConfig.h"
#include "Log/Log.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "Network/InterfaceController.h"
#include "Resource/ResourceManager.h"
#include "sACN/sACN.h"
#include "UI/ChangeLog/ChangeLogWindow.h"
#include "QML/UniverseViewController.h"
#include "UI/DMXGenerator/DMXGeneratorWindow.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/Main/MainWindowForm.h"
#include "UI/Main/ProgramVersion.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/USBList/UIUSBList.h"
#include "USB/USBSettings.h"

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

namespace Ostrel::UI {

namespace {
constexpr int kStatusIntervalMs = 250;
const QSize kIconSize(30, 30);
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    resourceManager = Resource::ResourceManager::getInstance();
    lua = Lua::Lua::getInstance(resourceManager);
    manager = Manager::getInstance(resourceManager, lua);
    uiTimer = new QTimer(this);
    corvane = Corvane::Corvane::getInstance();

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
    }

    connect(ui->forceDiscoveryButton, &QToolButton::clicked, this, [] { ArtNet::ArtNet::getInstance()->ArtToDControl(); });
    connect(ui->usbNodeButton, &QToolButton::clicked, this, &MainWindow::openUSBNodeSettings);
    connect(ui->dmxViewButton, &QToolButton::clicked, this, &MainWindow::openDmxView);
    connect(ui->dmxGenButton, &QToolButton::clicked, this, &MainWindow::openDmxGen);
    connect(ui->debugButton, &QToolButton::clicked, this, &MainWindow::openDebugWindow);
    connect(uiTimer, &QTimer::timeout, this, &MainWindow::uiTimerEvent);
    connect(ui->menuBar, &QMenuBar::triggered, this, &MainWindow::menuButtonPressed);
    connect(ui->comboUniverseDisplay, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::displayComboBoxChanged);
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

    // The RDM device list controller over artnetDeviceList and rdmConfigPanel
    // is created here (rdmList) together with the clear button's clicked()
    // hook, once that controller takes its two lists.

    if (GlobalConfig::READ_ONLY)
        ui->loadAllButton->setEnabled(false);
}

MainWindow::~MainWindow()
{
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
    auto* window = new ChangeLogWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::openDmxView()
{
    auto* view = new UIDMXView(ArtNet::ArtNet::getInstance(), sACN::sACN::getInstance(), nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
}

void MainWindow::openUSBNodeSettings()
{
    delete usbListWindow;
    auto* list = new UIUSBList(USB::USBSettings::getInstance(), nullptr, nullptr);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->setWindowIcon(windowIcon());
    usbListWindow = list;
    connect(list, &QObject::destroyed, this, [this, list] {
        if (usbListWindow == list)
            usbListWindow = nullptr;
    });
    list->show();
}

void MainWindow::openDmxGen()
{
    delete dmxGenWindow;
    auto* gen = new DMXGeneratorWindow(ArtNet::ArtNet::getInstance(), sACN::sACN::getInstance(), USB::USBSettings::getInstance(), nullptr);
    gen->setAttribute(Qt::WA_DeleteOnClose);
    gen->setWindowTitle(QStringLiteral("DMX Generator"));
    dmxGenWindow = gen;
    connect(gen, &QObject::destroyed, this, [this, gen] {
        if (dmxGenWindow == gen)
            dmxGenWindow = nullptr;
    });
    gen->show();
}

void MainWindow::openDebugWindow()
{
    if (!UniverseViewController::IsOpen())
        UniverseViewController::CreateUniverseViewWindow();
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
        for (ArtNet::ArtRdmDevice* responder : ArtNet::ArtNet::getInstance()->GetRDMDevices()) {
            if (responder && responder->online)
                ++onlineResponders;
        }
    }
    ui->tabWidget->setTabText(1, QStringLiteral("ArtNet RDM Devices (%1)").arg(onlineResponders));

    const int enabled = Network::InterfaceController::EnabledInterfaceCount();
    if (enabled >= 2) {
        ui->networkSettingsButton->setToolTip(QStringLiteral("%1 network interfaces selected").arg(enabled));
        ui->networkSettingsButton->setIcon(ethIcon);
    } else if (enabled == 1) {
        ui->networkSettingsButton->setToolTip(QStringLiteral("1 network interface selected"));
        ui->networkSettingsButton->setIcon(ethIcon);
    } else {
        // Nothing to talk on: the button blinks every 500 ms.
        ui->networkSettingsButton->setToolTip(QStringLiteral("No network interfaces selected"));
        ui->networkSettingsButton->setIcon((uiTimerEventTick / 2) % 2 == 1 ? ethIconRed : ethIconDarkRed);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "press key" << event->key();
    if (event->key() == Qt::Key_Delete)
        sendEvent(QStringLiteral("main_deviceList"), "ClearPortSelection");
}

} // namespace Ostrel::UI
