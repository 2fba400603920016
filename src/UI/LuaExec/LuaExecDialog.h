#pragma once

#include <QDialog>

#include <chrono>

class QComboBox;
class QPushButton;
class QTextEdit;

class LuaHighlighter;

namespace Ostrel::Lua {
class I_Lua;
class I_LuaScript;
}

namespace Ostrel::UI {

// The Lua console: runs the editor's text inside the chosen script's own
// state through the core module's exec(). For people who work on the scripts.
class LuaExecDialog : public QDialog {
    Q_OBJECT
public:
    // Over the process's Lua host.
    explicit LuaExecDialog(QWidget* parent = nullptr);
    // Over the given host, whose scripts it lists and runs.
    explicit LuaExecDialog(Lua::I_Lua& lua, QWidget* parent = nullptr);
    ~LuaExecDialog() override;

    QTextEdit* editor() const { return m_textEdit; }
    QComboBox* scriptChoice() const { return m_comboBox; }
    QPushButton* executeButton() const { return m_pushButton; }
    Lua::I_LuaScript* chosenScript() const { return m_script; }
    LuaHighlighter* highlighter() const { return m_highlighter; }

    // Runs the editor's text in the chosen script, for at most the run limit.
    void execute();

    // How long one run may take before it is stopped.
    static constexpr std::chrono::milliseconds kRunLimit { 5000 };
    std::chrono::milliseconds runLimit() const { return m_runLimit; }
    void setRunLimit(std::chrono::milliseconds limit) { m_runLimit = limit; }

private:
    Lua::I_Lua& m_lua;
    QTextEdit* m_textEdit = nullptr;
    LuaHighlighter* m_highlighter = nullptr;
    QComboBox* m_comboBox = nullptr;
    QPushButton* m_pushButton = nullptr;
    Lua::I_LuaScript* m_script = nullptr;
    std::chrono::milliseconds m_runLimit = kRunLimit;
};

} // namespace Ostrel::UI
