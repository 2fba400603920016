/*
 * Builds the right-click menu of a node row and carries out its choices: opening the node's web
 * page, and saving, loading or resetting its config. popup() ties each action to a "Chosen"
 * member, not to the method that does the work. Those methods hold no node between calls: each
 * asks node() for a pointer, which matches the row's address against the engine's device list. A
 * pointer got before a dialog must not be used after it, so they ask again once the dialog closes.
 */
#include "UI/ModularList/NodeContextMenu.h"

#include "Config/DynamicConfig.h"
#include "Corvane/CorvanePacket.h"
#include "Corvane/I_Corvane.h"
#include "Corvane/NodeConfigFile.h"
#include "Config/GlobalConfig.h"
#include "Log/Log.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace Ostrel::UI {

using Corvane::NodeConfigFile;

namespace {

// A field's text is its data up to the first NUL byte; empty when missing.
QString fieldText(Config::I_DynamicConfig* config, const QString& name)
{
    // The existence test has to come first, because the result of getField is dereferenced
    // unchecked below.
    if (!config || !config->fieldExists(name))
        return QString();
    return config->getField(name)->getValueString();
}

} // namespace

// The address comes as a callable so that every lookup reads the row's current value, not the one
// it had when the menu opened. The list is the QObject parent and so deletes this object.
NodeContextMenu::NodeContextMenu(std::function<quintptr()> nodeAddress, QWidget* list, QWidget* tree)
    : QObject(list)
    , m_nodeAddress(std::move(nodeAddress))
    , m_list(list)
    , m_tree(tree)
{
}

// With a null engine node() finds nothing, so every menu choice ends without effect.
void NodeContextMenu::setEngine(Corvane::I_Corvane* engine)
{
    m_engine = engine;
}

void NodeContextMenu::popup(const QPoint& globalPos)
{
    auto* menu = new QMenu(m_tree);
    QAction* open = menu->addAction(QStringLiteral("Open in Browser"));
    connect(open, &QAction::triggered, this, &NodeContextMenu::openInBrowserChosen);
    if (!GlobalConfig::READ_ONLY) {
        menu->addSeparator();
        QAction* save = menu->addAction(QStringLiteral("Save Config to File"));
        QAction* load = menu->addAction(QStringLiteral("Load Config From File"));
        QAction* reset = menu->addAction(QStringLiteral("Reset Config"));
        connect(save, &QAction::triggered, this, &NodeContextMenu::saveConfigChosen);
        connect(load, &QAction::triggered, this, &NodeContextMenu::loadConfigChosen);
        connect(reset, &QAction::triggered, this, &NodeContextMenu::resetConfigChosen);
    }
    // popup() returns at once, so the menu must outlive this call: it deletes itself on closing,
    // or goes with the tree if that is destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

Corvane::I_CorvaneDevice* NodeContextMenu::node() const
{
    // The menu stays open while the event loop runs: the row may be gone and
    // the address in it is only trusted once the engine still lists it.
    const quintptr address = m_nodeAddress ? m_nodeAddress() : 0;
    if (!address || !m_engine)
        return nullptr;
    // Addresses are compared as plain numbers, so a stale one is never dereferenced; it just
    // matches no device.
    for (Corvane::I_CorvaneDevice* node : m_engine->getDevices()) {
        if (quintptr(node) == address)
            return node;
    }
    return nullptr;
}

void NodeContextMenu::openInBrowser()
{
    Corvane::I_CorvaneDevice* target = node();
    if (!target)
        return;
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + target->getIPAddress().toString() + QStringLiteral("/"),
        QUrl::TolerantMode));
}

void NodeContextMenu::saveConfig()
{
    // Checked here as well as in popup(), so a call that does not come through the menu is refused
    // too.
    if (GlobalConfig::READ_ONLY)
        return;
    Corvane::I_CorvaneDevice* target = node();
    if (!target)
        return;
    // Serves as both dialog title and suggested file name; a node without the field gets an empty
    // suggestion.
    const QString name = fieldText(target->getRawConfig(), QStringLiteral("Node_Name"));
    const QString chosen = QFileDialog::getSaveFileName(
        nullptr, QStringLiteral("Save %1 Config").arg(name), name, QStringLiteral("Config (*.cfg)"));

    // The dialog runs an event loop: the node may have gone meanwhile.
    target = node();
    if (!target)
        return;
    // A cancelled dialog saves nothing; a name typed without an extension
    // still gets the address and ".cfg".
    const QString path = NodeConfigFile::singleNodePath(chosen, target->getMACAddress());
    if (path.isEmpty())
        return;
    QString reason;
    // The logged path lacks its last four characters: "rig.cfg" is reported as "rig".
    if (!NodeConfigFile::write(path, target->getRawConfig()->toString(), &reason))
        LOG_CRITICAL("MODULARLIST", "ERROR WRITING CONFIG FILE: {0} - {1}", path.left(path.size() - 4), reason);
}

void NodeContextMenu::loadConfig()
{
    if (GlobalConfig::READ_ONLY)
        return;
    Corvane::I_CorvaneDevice* target = node();
    if (!target)
        return;
    const QString name = fieldText(target->getRawConfig(), QStringLiteral("Node_Name"));
    const QString fileName = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Load %1 Config").arg(name), QString(), QStringLiteral("Config (*.cfg)"));

    // The file is read into a local config first, so one that cannot be read leaves the node
    // untouched.
    Config::DynamicConfig loaded;
    QString reason;
    if (!NodeConfigFile::read(fileName, loaded, &reason)) {
        LOG_CRITICAL("MODULARLIST", "ERROR LOADING CONFIG FILE: {0} - {1}", fileName, reason);
        return;
    }
    target = node();
    if (!target)
        return;
    // The type question opens a modal box: the node is looked up again
    // before anything is applied.
    const auto ask = [this](const QString& fileType, const QString& nodeType) {
        const auto answer = QMessageBox::question(m_tree, QStringLiteral("Load Device Config"),
            QStringLiteral("Config device type does not match\nConfig type: %1\nDevice type: %2\n\nAttempt to load config?")
                .arg(fileType, nodeType),
            QMessageBox::Yes | QMessageBox::No);
        // The lookup runs after the box has closed, and only on Yes; a node that went meanwhile
        // counts as a No.
        return answer == QMessageBox::Yes && node() != nullptr;
    };
    // Dereferencing m_engine relies on node() having returned a device, which it does only with an
    // engine set.
    NodeConfigFile::apply(loaded, *target, *m_engine, ask, "MODULARLIST");
}

void NodeContextMenu::resetConfig()
{
    if (GlobalConfig::READ_ONLY)
        return;
    const auto answer = QMessageBox::question(m_list, QStringLiteral("Reset Config"),
        QStringLiteral("Reset config to default values?"), QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // One lookup is enough here, since the question names no node and nothing is fetched before
    // it.
    Corvane::I_CorvaneDevice* target = node();
    if (!target)
        return;
    m_engine->sendConfigPacket(target->getMACAddress(), Corvane::CorvaneLayout::kCommandResetConfig, 0);
}

} // namespace Ostrel::UI
