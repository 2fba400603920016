#pragma once

#include <QNetworkInterface>

class QTableWidgetItem;

namespace Ostrel::UI {

// One row of the settings window's interface table: its three cells (owned
// by the table) and the interface it shows. Rows are matched to the tracked
// interfaces by index and name (Network::sameInterface): links that share a
// hardware address are rows of their own.
struct NetworkConfigRow {
    QTableWidgetItem* name = nullptr;
    QTableWidgetItem* ip = nullptr;
    QTableWidgetItem* mac = nullptr;
    QNetworkInterface iface;
};

} // namespace Ostrel::UI
