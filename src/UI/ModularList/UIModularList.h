#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

class QGridLayout;
class QTreeWidget;
class QTreeWidgetItem;
class QPoint;

namespace Ostrel::Lua {
class I_Lua;
class I_LuaScript;
}
namespace Ostrel::Resource {
class I_ResourceManager;
}
namespace Ostrel::Corvane {
class I_Corvane;
}

namespace Ostrel::UI {

class ModularCellDelegate;
class DMXPortView;
class NodeContextMenu;

namespace Private {
class ModularTree;
}

// The script-driven tree list. It knows nothing about nodes or responders:
// the scripts and the RDM device list build its rows and cells, and every
// cell carries a map of named values (under Qt::UserRole) that tells the
// delegate, the click handling and the context menu what the cell is.
class UIModularList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint8 item_border_width_top MEMBER item_border_width_top)
    Q_PROPERTY(quint8 item_border_width_bottom MEMBER item_border_width_bottom)
    Q_PROPERTY(quint8 item_border_width_left MEMBER item_border_width_left)
    Q_PROPERTY(quint8 item_border_width_right MEMBER item_border_width_right)
    Q_PROPERTY(QColor item_border_color MEMBER item_border_color)

public:
    explicit UIModularList(QWidget* parent = nullptr);
    ~UIModularList() override;

    // Item operations, called by the list host functions, the port-view host
    // functions and the RDM device list. A null row does nothing (or gives
    // the empty result), except in createItem and getItemCount, where null
    // stands for the top level.
    void enableSort();
    void setColumnCount(int count);
    int getColumnCount() const;
    void setColumnSize(int column, int width);
    int getItemCount(QTreeWidgetItem* row) const;
    void setItemHeight(QTreeWidgetItem* row, int height);
    QTreeWidgetItem* createItem(QTreeWidgetItem* parent);
    bool deleteItem(QTreeWidgetItem* row);
    void setItemColumnText(QTreeWidgetItem* row, int column, const QString& text);
    QString getItemColumnText(QTreeWidgetItem* row, int column) const;
    void setItemColumnTextColor(QTreeWidgetItem* row, int column, const QColor& colour);
    void setItemColumnTextStyle(QTreeWidgetItem* row, int column, int style);
    void setItemIcon(QTreeWidgetItem* row, int column, const QString& name);
    void setItemIconSize(QTreeWidgetItem* row, int column, int width, int height);
    void setItemData(QTreeWidgetItem* row, int column, const QString& key, const QString& value);
    void setItemData(QTreeWidgetItem* row, int column, const QString& key, int value);
    void setItemTextAlignment(QTreeWidgetItem* row, int column, int flags);
    void setColumnImage(QTreeWidgetItem* row, int column, const QString& name);
    void setColumnImage(QTreeWidgetItem* row, int column, const QString& name, const QColor& colour);
    DMXPortView* addGLWidget(QTreeWidgetItem* row, int column, int portByte);
    void setGLWidgetSize(DMXPortView* view, const QSize& size, int portByte);
    void setName(const QString& name);
    void setScript(Lua::I_LuaScript* script);
    // The node-family engine whose nodes the node rows' context menu acts
    // on; handed down by whoever builds the list.
    void setNodeEngine(Corvane::I_Corvane* engine);
    // The script host whose list scripts hear this list's events (clicks,
    // edits, cell buttons, its port views' mouse), and the resources its
    // cell pictures are read from; handed down by whoever builds the list.
    // Without a host no event goes out; without resources a picture is read
    // from its compiled-in path as it is.
    void setScriptHost(Lua::I_Lua* host, Resource::I_ResourceManager* resources);
    Lua::I_Lua* scriptHost() const { return m_scriptHost; }
    QTreeWidget* getContent() const;

    // Handles come back from scripts as bare addresses. These tell whether an
    // address is a row in this list's tree, or a port view in one of its
    // rows, right now, without ever reading through the address: a row or
    // view that has been deleted is never reached through a stale handle.
    bool isLiveRow(const void* row) const;
    bool isLivePortView(const void* view) const;
    // Whether the address is a list widget that still exists.
    static bool isLiveList(const void* list);
    // Every list widget that exists, in creation order.
    static QList<UIModularList*> liveLists();

    // Border properties a style sheet may set ("qproperty-item_border_width_top").
    quint8 item_border_width_top = 0;
    quint8 item_border_width_bottom = 0;
    quint8 item_border_width_left = 0;
    quint8 item_border_width_right = 0;
    QColor item_border_color;

signals:
    void listItemPressed(QTreeWidgetItem* item, int column);
    void ButtonPressed(const QString& buttonData);
    void EditEvent(const QString& text, int selectionIndex, int row, int column, void* internalPointer);

public slots:
    void ButtonPress();
    void RDMContext_OpenCustomPID();

private slots:
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void itemClicked(QTreeWidgetItem* item, int column);
    void itemEntered(QTreeWidgetItem* item, int column);
    void contextOpen(const QPoint& pos);
    void Corvanecontext_OpenInBrowser();
    void Corvanecontext_SaveConfig();
    void Corvanecontext_LoadConfig() const;

private:
    friend class Private::ModularTree;

    void OpenCorvaneDeviceContext(const QPoint& pos);
    void resetConfig();
    // The node address the context row holds, when the row still exists;
    // 0 otherwise. The node menu trusts it only once the engine lists it.
    quintptr contextNodeAddress() const;
    // The script's data of one cell (button state, identify button, node).
    static QVariantMap cellMap(const QTreeWidgetItem* row, int column);
    void placeCellWidget(QTreeWidgetItem* row, int column, QWidget* widget);
    void placeImage(QTreeWidgetItem* row, int column, const QString& name, const QColor* tint);

    // Kept exact by the tree itself: rows enter when the model inserts them
    // and leave, with every row below them, before the model removes them.
    void rowsEntered(QTreeWidgetItem* row);
    void rowsLeaving(QTreeWidgetItem* row);
    void allRowsLeaving();

    QGridLayout* m_layout = nullptr;
    Private::ModularTree* m_content = nullptr;
    QMap<QString, QIcon*> m_iconCache;
    // Cell pictures as drawn, by path and tint: every responder row shows the
    // same lamp, and reading and tinting it for each row cost more than the
    // rest of the row.
    QHash<QString, QPixmap> m_imageCache;
    ModularCellDelegate* m_delegate = nullptr;
    Lua::I_LuaScript* m_script = nullptr;
    QTreeWidgetItem* m_contextRow = nullptr;
    NodeContextMenu* m_nodeMenu = nullptr;
    Lua::I_Lua* m_scriptHost = nullptr;
    Resource::I_ResourceManager* m_resources = nullptr;

    QSet<const void*> m_liveRows;
    QSet<const void*> m_livePortViews;
};

} // namespace Ostrel::UI
