#include "UI/LuaExec/LuaExecDialog.h"

#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Lua/RunTimeLimit.h"
#include "Resource/ResourceManager.h"
#include "UI/LuaExec/LuaHighlighter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace Ostrel::UI {

namespace {

const char* const kSampleText = "for i, v in pairs(RDMDeviceTable) do\n"
                                "\tlocal dev    = v.obj\n"
                                "\tlocal parent = v.parent\n"
                                "end";

} // namespace

LuaExecDialog::LuaExecDialog(QWidget* parent)
    : LuaExecDialog(*Lua::Lua::getInstance(Resource::ResourceManager::getInstance()), parent)
{
}

LuaExecDialog::LuaExecDialog(Lua::I_Lua& lua, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_lua(lua)
{
    setObjectName(QStringLiteral("LuaExecDialog"));
    resize(752, 522);
    setWindowTitle(tr("Lua Exec"));

    QFont font = this->font();
    font.setPointSize(12);

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setFont(font);
    grid->addWidget(m_textEdit, 0, 0, 1, 3);
    m_comboBox = new QComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("comboBox"));
    m_comboBox->setMinimumWidth(200);
    m_comboBox->setFont(font);
    grid->addWidget(m_comboBox, 1, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    m_pushButton = new QPushButton(tr("Execute"), this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setFont(font);
    grid->addWidget(m_pushButton, 1, 2);

    // Monospace text on the editor's own background; plain text only.
    QFont mono(QStringLiteral("Droid Sans Mono"), 12);
    m_textEdit->setAcceptRichText(false);
    m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_textEdit->setCurrentFont(mono);
    m_textEdit->setTextBackgroundColor(QColor(45, 45, 45));
    m_textEdit->setTabStopDistance(4 * QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')));
    m_textEdit->setPlainText(QString::fromLatin1(kSampleText));
    m_highlighter = new LuaHighlighter(m_textEdit->document());

    const QList<Lua::I_LuaScript*>* scripts = m_lua.getScripts();
    for (Lua::I_LuaScript* script : *scripts)
        m_comboBox->addItem(script->getScriptName());
    m_script = scripts->isEmpty() ? nullptr : scripts->first();

    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        const QList<Lua::I_LuaScript*>* scripts = m_lua.getScripts();
        m_script = (index >= 0 && index < scripts->size()) ? scripts->at(index) : nullptr;
    }, Qt::DirectConnection);
    connect(m_pushButton, &QPushButton::pressed, this, &LuaExecDialog::execute, Qt::DirectConnection);
    connect(m_textEdit, &QTextEdit::textChanged, this, [this] {
        const bool blocked = m_textEdit->blockSignals(true);
        m_textEdit->setFont(QFont(QStringLiteral("Droid Sans Mono"), 12));
        m_textEdit->setFontFamily(QStringLiteral("Droid Sans Mono"));
        m_textEdit->blockSignals(blocked);
    }, Qt::DirectConnection);
}

LuaExecDialog::~LuaExecDialog()
{
    delete m_highlighter;
}

void LuaExecDialog::execute()
{
    Lua::I_LuaScript* script = m_script;
    // The script must still be one of the host's: the registry may have
    // changed since the choice was made.
    if (!script || !m_lua.getScripts()->contains(script))
        return;
    const QString text = m_textEdit->toPlainText();
    // A run holds the whole program until it returns: a loop that never
    // ends is stopped with an error (shown like any failed run), and the
    // script's state stays usable for the next run. The limit ends as soon
    // as the call has unwound, before that error is shown.
    const Lua::RunTimeLimit limit(script->getLuaState(), m_runLimit);
    script->executeFunction(QStringLiteral("exec"), [script, &text] { script->push(text); }, 0);
}

} // namespace Ostrel::UI
