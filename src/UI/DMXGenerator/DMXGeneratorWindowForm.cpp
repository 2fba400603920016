/*
 * Builds the widget tree of the generator dialog in code. setupUi creates each control through
 * four small helpers that set its object name, range and starting value, then places it in nested
 * grid layouts. No signals are connected here, so the owner of the dialog attaches its handlers
 * after setupUi returns. The starting values of the effect tabs and the channel range equal the
 * defaults in GeneratorEffect, so controls and effect agree before the first change; alter both
 * together.
 */
#include "UI/DMXGenerator/DMXGeneratorWindowForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>

namespace Ostrel::UI {

namespace {

// The parent owns and deletes the new widget. With a null parent, as for the tab pages, the widget
// has no owner until it is handed to a container.
template <typename T>
T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text)
{
    auto* l = named<QLabel>(parent, name);
    l->setText(QLatin1String(text));
    return l;
}

// The range has to come before the value: a new QSlider spans 0 to 99 and clamps, so a value of
// 400 set first would end up as 99.
QSlider* slider(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* s = named<QSlider>(parent, name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

// Range before value here too: a new QSpinBox stops at 99, so an end channel of 512 set first
// would be cut to 99.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* s = named<QSpinBox>(parent, name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

} // namespace

// Call it once on a new dialog, before any member is used. The widgets become children of the
// dialog, so deleting the form object deletes none of them.
void Ui_DMXGeneratorWindow::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("DMXGeneratorWindow"));
    dialog->setFixedSize(1010, 586);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    QFont font = dialog->font();
    font.setPointSize(10);
    dialog->setFont(font);

    // Row 2 of this outer grid holds the controls in columns 1 to 5; row 4 holds the channel view
    // across the same five columns.
    gridLayout_3 = new QGridLayout(dialog);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));

    frame = named<QFrame>(dialog, "frame");
    frame->setFixedWidth(100);
    gridLayout_5 = new QGridLayout(frame);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    startBtn = named<QPushButton>(frame, "startBtn");
    startBtn->setText(QStringLiteral("Start"));
    stopBtn = named<QPushButton>(frame, "stopBtn");
    stopBtn->setText(QStringLiteral("Stop"));
    gridLayout_5->addWidget(startBtn, 0, 0, 1, 2);
    gridLayout_5->addWidget(stopBtn, 2, 0, 1, 2);
    // The expanding spacer takes the spare height and keeps both buttons at the top. The layout
    // owns it.
    gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    gridLayout_3->addWidget(frame, 2, 1);

    setupFrame = named<QFrame>(dialog, "setupFrame");
    gridLayout = new QGridLayout(setupFrame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    this->label = makeLabel(setupFrame, "label", "Protocol");
    label_2 = makeLabel(setupFrame, "label_2", "Universe");
    label_3 = makeLabel(setupFrame, "label_3", "Destination IP");
    protField = named<QComboBox>(setupFrame, "protField");
    // An item's position is its index: 0 for ArtNet, 1 for sACN, 2 for USB. Reordering the list
    // changes the number that index handlers receive.
    protField->addItems({ QStringLiteral("ArtNet"), QStringLiteral("sACN"), QStringLiteral("USB") });
    uniField = spin(setupFrame, "uniField", 0, 65535, 1);
    ipField = named<QLineEdit>(setupFrame, "ipField");
    ipField->setText(QStringLiteral("255.255.255.255"));
    gridLayout->addWidget(this->label, 0, 1);
    gridLayout->addWidget(label_2, 0, 2);
    gridLayout->addWidget(label_3, 0, 3, 1, 2);
    gridLayout->addWidget(protField, 2, 1);
    gridLayout->addWidget(uniField, 2, 2);
    gridLayout->addWidget(ipField, 2, 3, 1, 2);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1, 1, 4);
    gridLayout_3->addWidget(setupFrame, 2, 2, 1, 2);

    tabWidget = named<QTabWidget>(dialog, "tabWidget");
    // The three pages start without a parent; the addTab calls below hand them to the tab widget.
    tab_3 = named<QWidget>(nullptr, "tab_3");
    {
        auto* g = new QGridLayout(tab_3);
        manualValueLabel = makeLabel(tab_3, "manualValueLabel", "Value ");
        manualValueSlider = slider(tab_3, "manualValueSlider", 0, 255, 0);
        g->addWidget(manualValueLabel, 0, 0);
        g->addWidget(manualValueSlider, 0, 1);
    }
    tab = named<QWidget>(nullptr, "tab");
    {
        auto* g = new QGridLayout(tab);
        sineSpeedLabel = makeLabel(tab, "sineSpeedLabel", "Speed ");
        // Speeds are hundredths of a degree per step: 400 is 4 degrees, so a full turn takes 90
        // steps, about 3 s at 33 ms each. 0 stands still.
        sineSpeedSlider = slider(tab, "sineSpeedSlider", 0, 800, 400);
        sineWidthLabel = makeLabel(tab, "sineWidthLabel", "Width ");
        // Widths are hundredths of a wave: 100 puts one full wave across the channel range, 400
        // puts four.
        sineWidthSlider = slider(tab, "sineWidthSlider", 100, 400, 100);
        g->addWidget(sineSpeedLabel, 0, 0);
        g->addWidget(sineSpeedSlider, 0, 1);
        g->addWidget(sineWidthLabel, 1, 0);
        g->addWidget(sineWidthSlider, 1, 1);
    }
    tab_2 = named<QWidget>(nullptr, "tab_2");
    {
        auto* g = new QGridLayout(tab_2);
        chaseSpeedLabel = makeLabel(tab_2, "chaseSpeedLabel", "Speed ");
        // Without Fill the light moves one channel per 10 degrees of phase, so 400 moves it on
        // every 2.5 steps on average.
        chaseSpeedSlider = slider(tab_2, "chaseSpeedSlider", 0, 800, 400);
        chaseWidthlabel = makeLabel(tab_2, "chaseWidthlabel", "Width ");
        // The width only matters while Fill is ticked; the single running light ignores it.
        chaseWidthSlider = slider(tab_2, "chaseWidthSlider", 100, 400, 100);
        chaseFillCheckbox = named<QCheckBox>(tab_2, "chaseFillCheckbox");
        chaseFillCheckbox->setText(QStringLiteral("Fill"));
        g->addWidget(chaseSpeedLabel, 0, 0);
        g->addWidget(chaseSpeedSlider, 0, 1);
        g->addWidget(chaseWidthlabel, 1, 0);
        g->addWidget(chaseWidthSlider, 1, 1);
        g->addWidget(chaseFillCheckbox, 2, 1);
    }
    // The tab order has to stay that of GeneratorEffect::Kind (Manual 0, Sine 1, Chase 2) for a
    // tab index to serve as the effect number.
    tabWidget->addTab(tab_3, QStringLiteral(" Manual "));
    tabWidget->addTab(tab, QStringLiteral(" Sine "));
    tabWidget->addTab(tab_2, QStringLiteral(" Chase "));
    tabWidget->setCurrentIndex(0);
    gridLayout_3->addWidget(tabWidget, 2, 4);

    rangeFrame = named<QFrame>(dialog, "rangeFrame");
    rangeFrame->setMinimumWidth(120);
    gridLayout_6 = new QGridLayout(rangeFrame);
    gridLayout_6->setObjectName(QStringLiteral("gridLayout_6"));
    label_4 = makeLabel(rangeFrame, "label_4", "Start Ch ");
    startChSpin = spin(rangeFrame, "startChSpin", 1, 512, 1);
    label_5 = makeLabel(rangeFrame, "label_5", "End Ch ");
    endChSpin = spin(rangeFrame, "endChSpin", 1, 512, 512);
    gridLayout_6->addWidget(label_4, 0, 0);
    gridLayout_6->addWidget(startChSpin, 0, 1);
    gridLayout_6->addWidget(label_5, 1, 0);
    gridLayout_6->addWidget(endChSpin, 1, 1);
    gridLayout_3->addWidget(rangeFrame, 2, 5);

    channelFrame = named<QFrame>(dialog, "channelFrame");
    gridLayout_2 = new QGridLayout(channelFrame);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    graphicsView = named<QGraphicsView>(channelFrame, "graphicsView");
    // 500 would push the last rows of cells out of the fixed 586-pixel
    // dialog; the view takes what the controls above leave.
    graphicsView->setMinimumHeight(400);
    // With both scroll bars off, the user of the view has to fit the scene into it for all cells
    // to be visible.
    graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLayout_2->addWidget(graphicsView, 0, 0);
    gridLayout_3->addWidget(channelFrame, 4, 1, 1, 5);
}

} // namespace Ostrel::UI
