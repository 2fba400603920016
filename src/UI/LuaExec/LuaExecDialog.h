#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QTextEdit;

namespace Ostrel::Lua {
class I_LuaScript;
}

namespace Ostrel::UI {

// The Lua console: runs the editor's text inside the chosen script's own
// state through the core module's exec(). For people who work on the scripts.
class LuaExecDialog : public QDialog {
    Q_OBJECT
public:
    explicit LuaExecDialog(QWidget* parent = nullptr);
    ~LuaExecDialog() override;

    QTextEdit* editor() const { return m_textEdit; }
    QComboBox* scriptChoice() const { return m_comboBox; }
    QPushButton* executeButton() const { return m_pushButton; }
    Lua::I_LuaScript* chosenScript() const { return m_script; }

    // Runs the editor's text in the chosen script.
    void execute();

private:
    QTextEdit* m_textEdit = nullptr;
    QComboBox* m_comboBox = nullptr;
    QPushButton* m_pushButton = nullptr;
    Lua::I_LuaScript* m_script = nullptr;
};

} // namespace Ostrel::UI
