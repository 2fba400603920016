#include "UI/ChangeLog/ChangeLogWindow.h"

#include "Resource/ResourceManager.h"
#include "UI/Main/ProgramVersion.h"

#include <QGridLayout>
#include <QMap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace Ostrel::UI {

ChangeLogWindow::ChangeLogWindow(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("ChangeLogWindow"));
    resize(627, 578);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(2, 2, 2, 2);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    m_textEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(m_textEdit, 0, 0);

    setWindowTitle(tr("Varnick Ostrel Changelog %1 [build_time: %2 @ %3]")
                       .arg(QLatin1String(kProgramVersion), QLatin1String(kBuildDate), QLatin1String(kBuildTime)));

    m_textEdit->setHtml(QStringLiteral("<html><body>") + releaseNotes() + QStringLiteral("</body></html>"));

    // The view knows its full height only after its first layout.
    QTimer::singleShot(20, this, &ChangeLogWindow::scrollToNewest);
}

ChangeLogWindow::~ChangeLogWindow() = default;

void ChangeLogWindow::scrollToNewest()
{
    m_textEdit->verticalScrollBar()->setValue(m_textEdit->verticalScrollBar()->maximum());
}

QString ChangeLogWindow::releaseNotes()
{
    Resource::ResourceManager* rm = Resource::ResourceManager::getInstance();
    QStringList names = rm->getFileNamesInFolder(rm->fullPath(QStringLiteral(":/changelog/")));
    names.sort(Qt::CaseSensitive);

    // "14_v2.1.0.2.kestin" is release 14; a later name with the same number
    // replaces an earlier one.
    static const QRegularExpression numbered(QStringLiteral("([0-9]+)_"));
    QMap<int, QString> byNumber;
    for (const QString& name : qAsConst(names)) {
        const QRegularExpressionMatch match = numbered.match(name);
        byNumber.insert(match.hasMatch() ? match.captured(1).toInt() : 0, name);
    }

    QString text;
    const int count = names.size();
    for (int number = 0; number < count; ++number) {
        const QString name = byNumber.value(number);
        if (!name.isEmpty())
            text += rm->loadString(rm->fullPath(QStringLiteral(":/changelog/") + name));
        if (number != count - 1)
            text += QStringLiteral("<hr/>");
    }
    text.replace(QStringLiteral("__PRODUCT__"), QStringLiteral("Varnick Kestin"));
    text.replace(QStringLiteral("__PROGRAM_NAME__"), QStringLiteral("Varnick Ostrel 2.exe"));
    return text;
}

} // namespace Ostrel::UI
