#include "UI/DMXView/UIDMXViewForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QWidget>

namespace Ostrel::UI {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("UIDMXView", text);
}

template <class Widget>
Widget* named(QWidget* parent, const char* name)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    QFont font = widget->font();
    font.setPointSize(10);
    widget->setFont(font);
    return widget;
}

QFrame* plainFrame(QWidget* parent, const char* name)
{
    auto* frame = named<QFrame>(parent, name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

} // namespace

void Ui_UIDMXView::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("UIDMXView"));
    window->setWindowTitle(tr("DMX View"));
    window->resize(1280, 720);
    window->setMaximumSize(1280, 720);

    gridLayout_2 = new QGridLayout(window);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(4);
    gridLayout_2->setContentsMargins(6, 6, 6, 6);

    graphicsView = named<QGraphicsView>(window, "graphicsView");
    graphicsView->setInteractive(false);
    graphicsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    graphicsView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // No background cache: the scene paints its solid colour only around
    // the cells (DMXChannelScene), while a cached background is copied
    // under every repainted pixel, the cells' included.
    graphicsView->setCacheMode(QGraphicsView::CacheNone);
    // A few changed cells repaint only themselves, not the rectangle around
    // them all (two changed corners would repaint the whole grid); many
    // changed cells are repainted as one rectangle.
    graphicsView->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // Items painted directly: indirect painting would find, and make a
    // style option for, each of the 512 cells at every repaint, though
    // they paint nothing themselves (their layer draws them all).
    graphicsView->setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    graphicsView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    graphicsView->viewport()->setAttribute(Qt::WA_StaticContents);
    // The view paints every pixel of what it repaints (the scene's solid
    // background, cached, then the cells): the window and the viewport's
    // own background beneath it need not be painted first at every update.
    graphicsView->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    graphicsView->viewport()->setMouseTracking(false);
    gridLayout_2->addWidget(graphicsView, 0, 0, 1, 5);

    frame_2 = plainFrame(window, "frame_2");
    gridLayout_3 = new QGridLayout(frame_2);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setHorizontalSpacing(8);
    gridLayout_3->setVerticalSpacing(4);
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    label = named<QLabel>(frame_2, "label");
    label->setText(tr("Universe:"));
    gridLayout_3->addWidget(label, 0, 0);
    universeSpinBox = named<QSpinBox>(frame_2, "universeSpinBox");
    universeSpinBox->setMinimumWidth(50);
    universeSpinBox->setRange(0, 65535);
    universeSpinBox->setValue(0);
    gridLayout_3->addWidget(universeSpinBox, 0, 1);
    sourceLabel = named<QLabel>(frame_2, "sourceLabel");
    sourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sourceLabel->setText(QStringLiteral(
        "<html><head/><body><p align=\"right\">ArtNet sources: 0<br/>sACN sources: 0</p></body></html>"));
    gridLayout_3->addWidget(sourceLabel, 0, 2);
    gridLayout_2->addWidget(frame_2, 1, 0);

    gridLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);

    frame = plainFrame(window, "frame");
    gridLayout = new QGridLayout(frame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(4);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    channelIndexCheckBox = named<QCheckBox>(frame, "channelIndexCheckBox");
    channelIndexCheckBox->setText(tr("Channel Numbers"));
    channelIndexCheckBox->setChecked(true);
    gridLayout->addWidget(channelIndexCheckBox, 0, 0, 1, 2);
    label_2 = named<QLabel>(frame, "label_2");
    label_2->setText(tr("Values"));
    label_2->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(label_2, 1, 0);
    displayComboBox = named<QComboBox>(frame, "displayComboBox");
    displayComboBox->setMinimumWidth(76);
    displayComboBox->addItems({ tr("Decimal"), tr("HEX"), tr("%"), tr("None") });
    gridLayout->addWidget(displayComboBox, 1, 1);
    gridLayout_2->addWidget(frame, 1, 4);
}

} // namespace Ostrel::UI
