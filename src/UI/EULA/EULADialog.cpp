#include "UI/EULA/EULADialog.h"

#include "Log/Log.h"
#include "UI/EULA/EULAText.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>

namespace Ostrel::UI {

namespace {
// What the marker holds; only its existence is ever looked at.
const char kMarkerText[] = "the dedoid ting bruv";
} // namespace

EULADialog::EULADialog(QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("EULADialog"));
    setWindowTitle(tr("EULA"));
    resize(640, 480);

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(QStringLiteral("<span style=\"font-size:12pt; font-weight:600;\">End User License Agreement</span>"));
    grid->addWidget(m_label, 0, 0, 1, 3);

    m_eulaText = new QTextBrowser(this);
    m_eulaText->setObjectName(QStringLiteral("eulaText"));
    m_eulaText->setHtml(QString::fromUtf8(kEulaHtml));
    grid->addWidget(m_eulaText, 1, 0, 1, 3);

    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    m_acceptButton = new QPushButton(tr("Accept"), this);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    m_acceptButton->setEnabled(false);
    grid->addWidget(m_acceptButton, 2, 1);
    m_declineButton = new QPushButton(tr("Decline"), this);
    m_declineButton->setObjectName(QStringLiteral("declineButton"));
    grid->addWidget(m_declineButton, 2, 2);

    connect(m_acceptButton, &QPushButton::released, this, &EULADialog::checkInputA);
    connect(m_declineButton, &QPushButton::released, this, &EULADialog::checkInputD);
    QScrollBar* bar = m_eulaText->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &EULADialog::enableAccept);
    // A text that fits without scrolling has nothing to scroll to; without
    // this the agreement could never be accepted in a tall window.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (isVisible())
            enableWhenNothingToScroll();
    });
}

EULADialog::~EULADialog() = default;

QString EULADialog::markerPath()
{
    return QDir::tempPath() + QStringLiteral("/EULA.cv2");
}

bool EULADialog::writeMarker()
{
    return createMarker(markerPath(), QByteArray(kMarkerText));
}

bool EULADialog::createMarker(const QString& path, const QByteArray& contents)
{
    // The temporary folder is shared with every user of the machine: open
    // only a file we create ourselves (O_CREAT|O_EXCL), so a link planted
    // under the marker's name is never followed and nothing is overwritten.
    QFile marker(path);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        LOG_WARN("MAIN", "Could not create {0}: {1}", marker.fileName(), marker.errorString());
        return false;
    }
    marker.write(contents);
    marker.close();
    return true;
}

void EULADialog::enableAccept(int value)
{
    if (value == m_eulaText->verticalScrollBar()->maximum())
        m_acceptButton->setEnabled(true);
}

void EULADialog::enableWhenNothingToScroll()
{
    const QSizeF document = m_eulaText->document()->size();
    if (m_eulaText->verticalScrollBar()->maximum() == 0 && document.height() > 0
        && document.height() <= m_eulaText->viewport()->height())
        m_acceptButton->setEnabled(true);
}

void EULADialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The text is laid out once the window has its size.
    QTimer::singleShot(0, this, &EULADialog::enableWhenNothingToScroll);
}

void EULADialog::checkInputA()
{
    writeMarker();
    close();
}

void EULADialog::checkInputD()
{
    std::exit(-1);
}

} // namespace Ostrel::UI
