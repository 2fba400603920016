/*
 * Builds the main window's whole widget tree in one pass: a central grid with a divider line, the
 * tool row and the tab widget, then the two tab pages, then the menu bar. File-local helpers make
 * the recurring buttons, lines, bars and lists. Widgets get a Qt parent when created or when added
 * to the tab widget, so they go with the window and the form's pointers own nothing. Pages and
 * splitter sides are attached while still empty and filled afterwards, an order later changes have
 * to keep. No signal is connected and no icon is set here.
 */
#include "UI/Main/MainWindowForm.h"

#include "UI/ModularList/UIModularList.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ostrel::UI {

namespace {

// A free function, since the form is no QObject. The context is fixed to "MainWindow", so
// translations must be filed under that name; a text without a translation comes back unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Button is a template parameter so that callers get the concrete type the form stores,
// QToolButton or QPushButton. Pass the tool tip untranslated, because it goes through tr() here.
template <class Button>
Button* toolButton(QWidget* parent, const char* name, const char* toolTip)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tr(toolTip));
    // The fixed size keeps the layouts from stretching the button, and 36 fits inside the 40 pixel
    // button bars.
    button->setFixedSize(36, 36);
    return button;
}

// The shape decides the direction: HLine lies flat, VLine stands between buttons. The caller still
// has to put the line into a layout.
QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QFrame* buttonBar(QWidget* parent)
{
    auto* bar = new QFrame(parent);
    bar->setFixedHeight(40);
    // The QFrame selector also reaches frames placed inside the bar, labels included, because
    // QLabel derives from QFrame. Buttons are not frames and are not matched.
    bar->setStyleSheet(QStringLiteral("QFrame {background-color: rgba(0, 0, 0, 0); border: none}"));
    return bar;
}

// The name passed in is the form's field name. Style sheets and findChild match on it as plain
// text, so a rename is not caught by the compiler.
UIModularList* list(QWidget* parent, const char* name)
{
    auto* widget = new UIModularList(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Call this once, on a fresh window: a second call would build another set of widgets and point
// the fields at that one.
void Ui_MainWindow::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("MainWindow"));
    // A starting size, not a minimum, so the window can still be made smaller afterwards.
    window->resize(1658, 767);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto* central = new QGridLayout(centralWidget);
    central->setHorizontalSpacing(6);
    central->setVerticalSpacing(2);
    central->setContentsMargins(2, 2, 2, 2);
    central->addWidget(line(centralWidget, "line", QFrame::HLine), 0, 0);

    // Tool row.
    auto* toolRow = new QFrame(centralWidget);
    toolRow->setMinimumHeight(36);
    auto* tools = new QHBoxLayout(toolRow);
    tools->setSpacing(2);
    tools->setContentsMargins(0, 0, 0, 0);
    networkSettingsButton = toolButton<QToolButton>(toolRow, "networkSettingsButton", "Network Interfaces");
    usbNodeButton = toolButton<QToolButton>(toolRow, "usbNodeButton", "Select USB Node");
    auto* line2 = line(toolRow, "line_2", QFrame::VLine);
    line2->setMinimumSize(4, 32);
    dmxViewButton = toolButton<QToolButton>(toolRow, "dmxViewButton", "DMX View");
    dmxGenButton = toolButton<QToolButton>(toolRow, "dmxGenButton", "DMX Generator");
    auto* line4 = line(toolRow, "line_4", QFrame::VLine);
    debugButton = toolButton<QToolButton>(toolRow, "debugButton", "DebugOnly");
    label_4 = new QLabel(tr(" Universe Display "), toolRow);
    label_4->setObjectName(QStringLiteral("label_4"));
    // Starts from the label's own font, so the family stays and just the point size changes.
    QFont labelFont = label_4->font();
    labelFont.setPointSize(10);
    label_4->setFont(labelFont);
    comboUniverseDisplay = new QComboBox(toolRow);
    comboUniverseDisplay->setObjectName(QStringLiteral("comboUniverseDisplay"));
    // The position here is the index the combo box reports, from 0 for Decimal to 3 for ABC.
    // Reordering the entries changes what an index means to its readers.
    comboUniverseDisplay->addItems({ tr("Decimal"), tr("HEX"), tr("Base 16"), tr("ABC") });
    comboUniverseDisplay->setMinimumWidth(100);
    QFont comboFont = comboUniverseDisplay->font();
    comboFont.setPointSize(11);
    comboUniverseDisplay->setFont(comboFont);
    // The list's type is spelled out because the pointers are of different classes, which a bare
    // braced list could not deduce.
    for (QWidget* w : std::initializer_list<QWidget*> { networkSettingsButton, usbNodeButton, line2, dmxViewButton, dmxGenButton, line4, debugButton })
        tools->addWidget(w);
    // The stretch takes the spare width and pushes the label and the combo box to the right edge.
    tools->addStretch(1);
    tools->addWidget(label_4);
    tools->addWidget(comboUniverseDisplay);
    central->addWidget(toolRow, 1, 0);

    tabWidget = new QTabWidget(centralWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Child widgets without a font of their own inherit this one, page contents included; the
    // panel titles override it with panelFont.
    tabWidget->setFont(QFont(QStringLiteral("Verdana"), 14));
    tabWidget->setTabPosition(QTabWidget::North);
    central->addWidget(tabWidget, 2, 0);

    const QFont panelFont(QStringLiteral("Verdana"), 12);

    // Tab 0: the node family's nodes.
    corvaneDeviceTab = new QWidget;
    corvaneDeviceTab->setObjectName(QStringLiteral("corvaneDeviceTab"));
    // Each page goes into the tab widget while still empty: adding a page
    // shows it, and showing a filled page lays out and polishes every widget
    // on it in the style the theme replaces before the window is shown.
    tabWidget->addTab(corvaneDeviceTab, tr("Varnick Kestin Devices"));
    auto* nodeGrid = new QGridLayout(corvaneDeviceTab);
    nodeGrid->setSpacing(0);
    nodeGrid->setContentsMargins(0, 0, 0, 0);
    auto* nodeBar = buttonBar(corvaneDeviceTab);
    auto* nodeBarGrid = new QGridLayout(nodeBar);
    nodeBarGrid->setContentsMargins(0, 0, 0, 0);
    clearCorvaneListButton = toolButton<QToolButton>(nodeBar, "clearCorvaneListButton", "Clear Offline Devices");
    auto* nodeLine = line(nodeBar, "line_3", QFrame::VLine);
    nodeLine->setFixedWidth(4);
    collapseAllButton = toolButton<QToolButton>(nodeBar, "collapseAllButton", "Collapse All");
    expandAllButton = toolButton<QToolButton>(nodeBar, "expandAllButton", "Expand All");
    saveAllButton = toolButton<QPushButton>(nodeBar, "saveAllButton", "Save all configurations");
    loadAllButton = toolButton<QPushButton>(nodeBar, "loadAllButton", "Load multiple configurations");
    nodeBarGrid->addWidget(clearCorvaneListButton, 0, 0);
    nodeBarGrid->addWidget(nodeLine, 0, 1);
    nodeBarGrid->addWidget(collapseAllButton, 0, 3);
    nodeBarGrid->addWidget(expandAllButton, 0, 4);
    // Column 5 holds no widget and takes the spare width, which keeps the list buttons on the left
    // and the save and load buttons on the right.
    nodeBarGrid->setColumnStretch(5, 1);
    nodeBarGrid->addWidget(saveAllButton, 0, 6);
    nodeBarGrid->addWidget(loadAllButton, 0, 7);
    nodeGrid->addWidget(nodeBar, 0, 0);

    auto* panelHead = new QFrame(corvaneDeviceTab);
    panelHead->setMinimumWidth(430);
    auto* panelHeadLayout = new QHBoxLayout(panelHead);
    panelHeadLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(tr(" Node Port Selection & Configuration"), panelHead);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(panelFont);
    panelHeadLayout->addWidget(label);
    nodeGrid->addWidget(panelHead, 0, 1);

    corvaneDeviceList = list(corvaneDeviceTab, "corvaneDeviceList");
    corvaneDeviceList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    nodeGrid->addWidget(corvaneDeviceList, 1, 0);

    auto* sideColumn = new QWidget(corvaneDeviceTab);
    // The heading above is at least 430 wide and this column at most 430, so the panels in it,
    // with their minimum of 425, stay between 425 and 430 pixels.
    sideColumn->setMaximumWidth(430);
    auto* side = new QVBoxLayout(sideColumn);
    side->setContentsMargins(0, 0, 0, 0);
    corvaneDeviceListSidePanel = list(sideColumn, "corvaneDeviceListSidePanel");
    corvaneDeviceListSidePanel->setMinimumWidth(425);
    label_2 = new QLabel(sideColumn);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFont(panelFont);
    corvaneErrorPanel = list(sideColumn, "corvaneErrorPanel");
    corvaneErrorPanel->setMinimumWidth(425);
    // The stretch factors are 3 to 1: of 640 pixels left beside the label and the gaps, 480 go to
    // the side panel and 160 to the error panel, if their minimum heights allow it.
    side->addWidget(corvaneDeviceListSidePanel, 3);
    side->addWidget(label_2);
    side->addWidget(corvaneErrorPanel, 1);
    nodeGrid->addWidget(sideColumn, 1, 1);

    // Tab 1: RDM responders.
    artnetDeviceTab = new QWidget;
    artnetDeviceTab->setObjectName(QStringLiteral("artnetDeviceTab"));
    tabWidget->addTab(artnetDeviceTab, tr("ArtNet RDM Devices"));
    auto* rdmLayout = new QGridLayout(artnetDeviceTab);
    rdmLayout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Horizontal, artnetDeviceTab);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(5);
    splitter->setOpaqueResize(true);
    // Without collapsing, dragging the handle stops at each side's minimum width instead of hiding
    // the side.
    splitter->setChildrenCollapsible(false);
    splitter->setFont(QFont(QStringLiteral("Verdana"), 14));

    // Both sides exist, empty, before either is filled: the splitter measures
    // every side each time one is added, and a filled side measured before the
    // theme is applied is measured in vain.
    auto* leftSide = new QWidget(splitter);
    leftSide->setObjectName(QStringLiteral("leftSideAL"));
    auto* rightSide = new QWidget(splitter);
    rightSide->setObjectName(QStringLiteral("rightSideAL"));
    // Adding a widget that is already in the splitter moves it to the end, so these two calls fix
    // the order: left first, then right.
    splitter->addWidget(leftSide);
    splitter->addWidget(rightSide);

    auto* left = new QVBoxLayout(leftSide);
    left->setContentsMargins(0, 0, 0, 0);
    auto* rdmBar = buttonBar(leftSide);
    auto* rdmBarGrid = new QGridLayout(rdmBar);
    rdmBarGrid->setContentsMargins(0, 0, 0, 0);
    clearRDMDeviceListButton = toolButton<QToolButton>(rdmBar, "clearRDMDeviceListButton", "Clear Offline Devices");
    forceDiscoveryButton = toolButton<QToolButton>(rdmBar, "forceDiscoveryButton", "Force RDM Device Discovery");
    rdmBarGrid->addWidget(clearRDMDeviceListButton, 0, 0);
    rdmBarGrid->addWidget(forceDiscoveryButton, 0, 1);
    rdmBarGrid->setColumnStretch(2, 1);
    left->addWidget(rdmBar);
    artnetDeviceList = list(leftSide, "artnetDeviceList");
    left->addWidget(artnetDeviceList, 1);

    auto* right = new QVBoxLayout(rightSide);
    right->setContentsMargins(0, 0, 0, 0);
    label_3 = new QLabel(tr(" RDM Device Selection & Configuration"), rightSide);
    label_3->setObjectName(QStringLiteral("label_3"));
    // The width of 410 is also the least the right side can be dragged to. The height of 40
    // matches the button bar opposite, so both lists start level.
    label_3->setMinimumSize(410, 40);
    label_3->setFont(panelFont);
    right->addWidget(label_3);
    rdmConfigPanel = list(rightSide, "rdmConfigPanel");
    right->addWidget(rdmConfigPanel, 1);
    rdmLayout->addWidget(splitter, 0, 0);
    tabWidget->setCurrentIndex(0);

    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuHelp = new QMenu(tr("Help"), menuBar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    // The window is the parent because adding an existing action to a menu does not hand over its
    // ownership.
    viewChangelog = new QAction(tr("View Changelog"), window);
    viewChangelog->setObjectName(QStringLiteral("viewChangelog"));
    menuHelp->addAction(viewChangelog);
    menuBar->addMenu(menuHelp);
    window->setMenuBar(menuBar);
}

} // namespace Ostrel::UI
