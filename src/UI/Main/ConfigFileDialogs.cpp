/*
 * Wires each question to a modal Qt dialog that blocks until answered; the lambdas capture
 * nothing, so the returned struct can be copied freely.
 */
#include "UI/Main/ConfigFileDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace Ostrel::UI {

namespace {
QString tr(const char* text)
{
    // Translations are looked up by this context as well as the text, so renaming it would leave
    // the dialogs untranslated.
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

ConfigFileDialogs ConfigFileDialogs::standard()
{
    ConfigFileDialogs dialogs;
    dialogs.chooseSaveFolder = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, tr("Choose Save Directory"), QString(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    dialogs.chooseFilesToLoad = [] {
        return QFileDialog::getOpenFileNames(nullptr, tr("Load Corvane Configs"), QString(), tr("Config (*.cfg)"));
    };
    dialogs.confirmTypeMismatch = [](QWidget* parent, const QString& fileType, const QString& nodeType) {
        // The two-argument arg() fills both places in one pass: a file type containing "%2" is
        // shown as it is.
        const auto answer = QMessageBox::question(parent, tr("Load Device Config"),
            tr("Config device type does not match\nConfig type: %1\nDevice type: %2\n\nAttempt to load config?")
                .arg(fileType, nodeType),
            QMessageBox::Yes | QMessageBox::No);
        // Escape or closing the box counts as No.
        return answer == QMessageBox::Yes;
    };
    return dialogs;
}

} // namespace Ostrel::UI
