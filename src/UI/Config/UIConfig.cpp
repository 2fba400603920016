#include "UI/Config/UIConfig.h"

#include "Corvane/I_Corvane.h"
#include "Log/Log.h"
#include "Lua/I_Lua.h"
#include "Network/InterfaceController.h"
#include "UI/Config/UIConfigForm.h"

#include <QAbstractSocket>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTableWidget>

namespace Ostrel::UI {

namespace {

const char* const kLogger = "NETWORK";

// The tracked entry for an interface, by index and name (links that share a
// hardware address each have their own row); null when the interface is no
// longer tracked.
Network::NetworkInterfaceEntry* trackedEntryOf(const QNetworkInterface& iface)
{
    for (Network::NetworkInterfaceEntry& entry : Network::InterfaceController::interfaces) {
        if (Network::sameInterface(entry.networkInterface, iface))
            return &entry;
    }
    return nullptr;
}

// The interface's IPv4 addresses in the order it lists them, joined by ","
// without blanks; IPv6 addresses are not shown.
QString ipv4Text(const QNetworkInterface& iface)
{
    QStringList addresses;
    const auto entries = iface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            addresses << entry.ip().toString();
    }
    return addresses.join(QLatin1Char(','));
}

} // namespace

const QColor& UIConfig::enabledColour()
{
    static const QColor colour(0, 90, 150);
    return colour;
}

const QColor& UIConfig::disabledColour()
{
    static const QColor colour(50, 50, 50);
    return colour;
}

UIConfig::UIConfig(Resource::I_ResourceManager& resources, Lua::I_Lua& luaHost, Corvane::I_Corvane& corvaneEngine,
    QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_UIConfig)
    , resourceManager(&resources)
    , lua(luaHost)
    , corvane(corvaneEngine)
{
    ui->setupUi(this);
    setWindowTitle(tr("Varnick Ostrel 2 Setup"));
    setAttribute(Qt::WA_DeleteOnClose);

    initNetworkPage();

    ui->configList->setGridSize(QSize(32, 32));
    auto* network = new QListWidgetItem(tr("Network"), ui->configList);
    network->setSizeHint(QSize(0, 32));
    categoryItems.append(network);
    categoryShortNames << tr("Network");
    categoryFullNames << tr("Network Configuration");

    showCategory(int(Category::Network));
    connect(ui->configList, &QListWidget::currentRowChanged, this, &UIConfig::categoryChanged);
}

UIConfig::~UIConfig()
{
    delete ui;
}

void UIConfig::setCategory(Category category) const
{
    showCategory(int(category));
}

void UIConfig::categoryChanged(int newCategory)
{
    showCategory(newCategory);
}

void UIConfig::showCategory(int index) const
{
    // The list reports -1 when it loses its current row; there is no page
    // for that.
    if (index < 0 || index >= categoryFullNames.size())
        return;
    ui->categoryNameLabel->setText(categoryFullNames.at(index));
    ui->configStack->setCurrentIndex(index);
    if (ui->configList->currentRow() != index)
        ui->configList->setCurrentRow(index);
}

void UIConfig::initNetworkPage()
{
    ui->netifTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->netifTable->setFocusPolicy(Qt::NoFocus);
    ui->netifTable->setSelectionMode(QAbstractItemView::NoSelection);

    for (const Network::NetworkInterfaceEntry& entry : qAsConst(Network::InterfaceController::interfaces))
        AddNewInterface(entry);
    updateCountLabel();

    connect(Network::InterfaceController::GetInterfaceNotifier(), &Network::InterfaceNotifier::InterfacesUpdated, this,
        &UIConfig::UpdateInterfaceList);
    // The click toggles the interface and then sends the poll itself (see
    // net_selectionChanged), so a click on a row whose interface has gone
    // sends nothing.
    connect(ui->netifTable, &QTableWidget::cellClicked, this, &UIConfig::net_selectionChanged);
}

void UIConfig::AddNewInterface(const Network::NetworkInterfaceEntry& entry)
{
    const QNetworkInterface& iface = entry.networkInterface;
    NetworkConfigRow row;
    row.name = new QTableWidgetItem(QStringLiteral(" ") + iface.humanReadableName());
    row.name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.ip = new QTableWidgetItem(ipv4Text(iface));
    row.ip->setTextAlignment(Qt::AlignCenter);
    row.mac = new QTableWidgetItem(iface.hardwareAddress());
    row.mac->setTextAlignment(Qt::AlignCenter);
    row.iface = iface;

    const int at = ui->netifTable->rowCount();
    ui->netifTable->insertRow(at);
    ui->netifTable->setItem(at, 0, row.name);
    ui->netifTable->setItem(at, 1, row.ip);
    ui->netifTable->setItem(at, 2, row.mac);
    // A disabled interface keeps the table's own background.
    if (entry.enabled)
        colourRow(row, enabledColour());
    networkRows.append(row);
}

void UIConfig::UpdateInterfaceList()
{
    // Rows of interfaces that are no longer tracked go first, table row and
    // record together, so both stay aligned.
    for (int i = networkRows.size() - 1; i >= 0; --i) {
        if (trackedEntryOf(networkRows.at(i).iface))
            continue;
        ui->netifTable->removeRow(i);
        networkRows.removeAt(i);
    }
    for (const Network::NetworkInterfaceEntry& entry : qAsConst(Network::InterfaceController::interfaces)) {
        bool shown = false;
        for (const NetworkConfigRow& row : qAsConst(networkRows)) {
            if (Network::sameInterface(row.iface, entry.networkInterface)) {
                shown = true;
                break;
            }
        }
        if (!shown)
            AddNewInterface(entry);
    }
    updateCountLabel();
}

void UIConfig::net_selectionChanged(int row, int col)
{
    Q_UNUSED(col) // any cell of the row toggles it
    if (row < 0 || row >= networkRows.size())
        return;
    Network::NetworkInterfaceEntry* entry = trackedEntryOf(networkRows.at(row).iface);
    if (!entry) {
        // The interface went away since the last refresh: nothing to switch,
        // and the stale row must not stay clickable.
        UpdateInterfaceList();
        return;
    }

    entry->enabled = !entry->enabled;
    const QString name = entry->networkInterface.humanReadableName();
    if (entry->enabled) {
        LOG_INFO(kLogger, "Enabling interface: {0}", name);
        colourRow(networkRows.at(row), enabledColour());
    } else {
        LOG_INFO(kLogger, "Disabling interface: {0}", name);
        colourRow(networkRows.at(row), disabledColour());
    }
    updateCountLabel();

    // The node list redraws each node's interface and name cells.
    lua.uiEvent(QStringLiteral("NetworkInterfaceSelectionChanged"));
    emit net_interface_selection_changed();
    // Nodes on a newly enabled link answer this poll at once.
    corvane.sendPollPacket();
}

void UIConfig::updateCountLabel() const
{
    ui->selectedInterfacesLabel->setText(
        tr("Selected Network Interfaces: ") + QString::number(Network::InterfaceController::EnabledInterfaceCount()));
}

void UIConfig::colourRow(const NetworkConfigRow& row, const QColor& colour) const
{
    for (QTableWidgetItem* cell : { row.name, row.ip, row.mac })
        cell->setBackground(colour);
}

} // namespace Ostrel::UI
