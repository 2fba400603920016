#pragma once
// The DMX monitor's widgets, built in code: the cell view on top, the
// universe choice and the source counts bottom left, the channel-number and
// value-display choices bottom right.

class QCheckBox;
class QComboBox;
class QFrame;
class QGraphicsView;
class QGridLayout;
class QLabel;
class QSpinBox;
class QWidget;

namespace Ostrel::UI {

class Ui_UIDMXView {
public:
    QGridLayout* gridLayout_2 = nullptr;
    QGraphicsView* graphicsView = nullptr;
    QFrame* frame_2 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* label = nullptr;
    QSpinBox* universeSpinBox = nullptr;
    QLabel* sourceLabel = nullptr;
    QFrame* frame = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCheckBox* channelIndexCheckBox = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* displayComboBox = nullptr;

    void setupUi(QWidget* window);
};

} // namespace Ostrel::UI
