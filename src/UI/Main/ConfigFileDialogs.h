#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Ostrel::UI {

// The questions the main window's save-all and load-several buttons ask the
// user. standard() asks with Qt's file dialogs and a message box; a test
// answers them itself.
struct ConfigFileDialogs {
    // The folder to save every node into; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseSaveFolder;
    // The files to load, in the order chosen; none when cancelled.
    std::function<QStringList()> chooseFilesToLoad;
    // A file's device type differs from the node's: load it all the same?
    std::function<bool(QWidget* parent, const QString& fileType, const QString& nodeType)> confirmTypeMismatch;

    static ConfigFileDialogs standard();
};

} // namespace Ostrel::UI
