/*
 * Holds the pointers to the widgets of the generator dialog and the one method that creates them.
 * The pointers are null until setupUi has run; from then on they point at objects owned by the
 * dialog, so they are valid only as long as it lives.
 */
#pragma once
// The DMX generator's widgets, built in code: Start/Stop on the left, the
// protocol, universe and destination, the effect tabs and the channel range
// on top; the 512 cells below.

class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QGraphicsView;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace Ostrel::UI {

class Ui_DMXGeneratorWindow {
public:
    // The outermost grid, installed on the dialog itself; the other grids each lie inside one of
    // the frames.
    QGridLayout* gridLayout_3 = nullptr;
    QFrame* frame = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QPushButton* startBtn = nullptr;
    QPushButton* stopBtn = nullptr;
    QFrame* setupFrame = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* protField = nullptr;
    QSpinBox* uniField = nullptr;
    QLineEdit* ipField = nullptr;
    QTabWidget* tabWidget = nullptr;
    // The page names do not follow the tab order: tab_3 is Manual, tab is Sine and tab_2 is Chase.
    QWidget* tab_3 = nullptr;
    QLabel* manualValueLabel = nullptr;
    QSlider* manualValueSlider = nullptr;
    QWidget* tab = nullptr;
    QLabel* sineSpeedLabel = nullptr;
    QSlider* sineSpeedSlider = nullptr;
    QLabel* sineWidthLabel = nullptr;
    QSlider* sineWidthSlider = nullptr;
    QWidget* tab_2 = nullptr;
    QLabel* chaseSpeedLabel = nullptr;
    QSlider* chaseSpeedSlider = nullptr;
    QLabel* chaseWidthlabel = nullptr;
    QSlider* chaseWidthSlider = nullptr;
    QCheckBox* chaseFillCheckbox = nullptr;
    QFrame* rangeFrame = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QLabel* label_4 = nullptr;
    QSpinBox* startChSpin = nullptr;
    QLabel* label_5 = nullptr;
    QSpinBox* endChSpin = nullptr;
    QFrame* channelFrame = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    // Created without a scene; the owner of the dialog supplies one.
    QGraphicsView* graphicsView = nullptr;

    void setupUi(QDialog* dialog);
};

} // namespace Ostrel::UI
