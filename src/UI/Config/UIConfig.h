#pragma once

#include "UI/Config/NetworkConfigRow.h"

#include <QList>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QListWidgetItem;

namespace Ostrel::Resource {
class I_ResourceManager;
}
namespace Ostrel::Lua {
class I_Lua;
}
namespace Ostrel::Corvane {
class I_Corvane;
}
namespace Ostrel::Network {
struct NetworkInterfaceEntry;
}

namespace Ostrel::UI {

class Ui_UIConfig;

// The settings window: a category list beside a page stack. Its one
// category, the network page, lists every tracked interface with its name,
// IPv4 addresses and hardware address; a click on a row switches that
// interface on or off for all sending and receiving, tells the scripts and
// sends one node-family poll at once, so nodes on a newly enabled link show
// up without waiting for the next regular poll. Rows follow interfaces that
// come and go while the window is open.
class UIConfig : public QWidget {
    Q_OBJECT
public:
    enum class Category { Network = 0 };

    // The scripts are told through `lua`; polls go out through `corvane`.
    // Neither is owned. The window deletes itself when closed.
    UIConfig(Resource::I_ResourceManager& resources, Lua::I_Lua& lua, Corvane::I_Corvane& corvane,
        QWidget* parent = nullptr);
    ~UIConfig() override;

    void setCategory(Category category) const;

    Ui_UIConfig* form() const { return ui; }
    const QVector<NetworkConfigRow>& rows() const { return networkRows; }

    // The row backgrounds: an interface in use, and one a click switched off.
    static const QColor& enabledColour();
    static const QColor& disabledColour();

signals:
    void net_interface_selection_changed();

public slots:
    void categoryChanged(int newCategory);
    void net_selectionChanged(int row, int col);
    void UpdateInterfaceList();

private:
    void initNetworkPage();
    void AddNewInterface(const Network::NetworkInterfaceEntry& entry);
    void showCategory(int index) const;
    void updateCountLabel() const;
    void colourRow(const NetworkConfigRow& row, const QColor& colour) const;

    Ui_UIConfig* ui = nullptr;
    Resource::I_ResourceManager* resourceManager = nullptr;
    Lua::I_Lua& lua;
    Corvane::I_Corvane& corvane;
    QStringList categoryShortNames;
    QStringList categoryFullNames;
    QList<QListWidgetItem*> categoryItems;
    QVector<NetworkConfigRow> networkRows;
};

} // namespace Ostrel::UI
