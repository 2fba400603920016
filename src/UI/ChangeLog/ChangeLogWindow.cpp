/*
 * Shows the changelog documents from the resource folder as one HTML page in a dialog. The
 * constructor builds the view, asks releaseNotes for the whole text, and scrolls to the end a
 * moment later. releaseNotes lists the folder and hands the names, with a loader, to
 * joinReleaseNotes, which orders, loads, joins and fills in tokens without touching the resource
 * manager itself.
 */
#include "UI/ChangeLog/ChangeLogWindow.h"

#include "Resource/ResourceManager.h"
#include "UI/ProgramVersion.h"

#include <QGridLayout>
#include <QPair>
#include <QVector>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace Ostrel::UI {

ChangeLogWindow::ChangeLogWindow(QWidget* parent)
    : ChangeLogWindow(*Resource::ResourceManager::getInstance(), parent)
{
}

ChangeLogWindow::ChangeLogWindow(Resource::I_ResourceManager& resources, QWidget* parent)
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
    // Must follow setReadOnly, which sets interaction flags of its own and would turn mouse
    // selection back on.
    m_textEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(m_textEdit, 0, 0);

    // The three values go in through one arg call, so a "%" sequence inside one of them is not
    // taken for a placeholder.
    setWindowTitle(tr("Varnick Ostrel Changelog %1 [build_time: %2 @ %3]")
                       .arg(QLatin1String(kProgramVersion), QLatin1String(kBuildDate), QLatin1String(kBuildTime)));

    m_textEdit->setHtml(QStringLiteral("<html><body>") + releaseNotes(resources) + QStringLiteral("</body></html>"));

    // The view knows its full height only after its first layout.
    QTimer::singleShot(20, this, &ChangeLogWindow::scrollToNewest);
}

ChangeLogWindow::~ChangeLogWindow() = default;

void ChangeLogWindow::scrollToNewest()
{
    // Before the first layout the maximum can still be 0, and this would leave the view at the
    // top.
    m_textEdit->verticalScrollBar()->setValue(m_textEdit->verticalScrollBar()->maximum());
}

QString ChangeLogWindow::releaseNotes()
{
    return releaseNotes(*Resource::ResourceManager::getInstance());
}

QString ChangeLogWindow::releaseNotes(Resource::I_ResourceManager& resources)
{
    Resource::I_ResourceManager* rm = &resources;
    const QString folder = rm->fullPath(QStringLiteral(":/changelog/"));
    return joinReleaseNotes(rm->getFileNamesInFolder(folder),
        [rm](const QString& name) { return rm->loadString(rm->fullPath(QStringLiteral(":/changelog/") + name)); });
}

QString ChangeLogWindow::joinReleaseNotes(QStringList names, const std::function<QString(const QString&)>& load)
{
    // This order decides between equal numbers, because the sort below is stable: "10_a", "2_a",
    // "2_b" becomes "2_a", "2_b", "10_a".
    names.sort(Qt::CaseSensitive);

    // "14_v2.1.0.2.kestin" is release 14. Releases are shown by number,
    // oldest first; two documents that carry the same number are both shown,
    // in name order, each once, so no release note is lost and no empty
    // section is left where a number had no document of its own.
    static const QRegularExpression numbered(QStringLiteral("([0-9]+)_"));
    QVector<QPair<qint64, QString>> byNumber;
    byNumber.reserve(names.size());
    for (const QString& name : qAsConst(names)) {
        // The first digits followed by "_" count, wherever they stand in the name. A name without
        // them gets 0 and sorts ahead of release 1, as does a number too large for qint64.
        const QRegularExpressionMatch match = numbered.match(name);
        byNumber.append({ match.hasMatch() ? match.captured(1).toLongLong() : 0, name });
    }
    std::stable_sort(byNumber.begin(), byNumber.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });

    QStringList sections;
    sections.reserve(byNumber.size());
    for (const auto& entry : qAsConst(byNumber))
        sections << load(entry.second);
    // The rule stands only between sections, so one document gets none and an empty list gives an
    // empty text.
    QString text = sections.join(QStringLiteral("<hr/>"));
    text.replace(QStringLiteral("__PRODUCT__"), QStringLiteral("Varnick Kestin"));
    text.replace(QStringLiteral("__PROGRAM_NAME__"), QStringLiteral("Varnick Ostrel 2.exe"));
    return text;
}

} // namespace Ostrel::UI
