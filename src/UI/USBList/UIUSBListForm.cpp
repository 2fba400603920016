/*
 * Builds the adapter window in one call: a grid with the refresh button at the top right and a
 * four-column table below it. Every widget gets `window` as its parent, so Qt deletes them with it
 * and the form's pointers do not own them. Those pointers are null until setupUi has run, and it
 * runs once per window, since a widget takes only one layout.
 */
#include "UI/USBList/UIUSBListForm.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QWidget>

namespace Ostrel::UI {

void Ui_UIUSBList::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("UIUSBList"));
    window->resize(640, 480);
    window->setMinimumSize(640, 480);
    window->setWindowTitle(QStringLiteral("USB List"));

    gridLayout = new QGridLayout(window);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // The expanding spacer takes the spare width of column 0, which keeps the button at the right
    // edge.
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);

    refreshButton = new QPushButton(window);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setText(QStringLiteral(" Refresh List "));
    QFont font = refreshButton->font();
    font.setPointSize(11);
    refreshButton->setFont(font);
    gridLayout->addWidget(refreshButton, 0, 1);

    usbListUI = new QTableWidget(window);
    usbListUI->setObjectName(QStringLiteral("usbListUI"));
    usbListUI->setColumnCount(4);
    // Needs the column count set first: labels are applied only to columns that exist.
    usbListUI->setHorizontalHeaderLabels({ QStringLiteral("Port"), QStringLiteral("Name"), QStringLiteral("SN"), QStringLiteral("Type") });
    usbListUI->setEditTriggers(QAbstractItemView::NoEditTriggers);
    usbListUI->setTabKeyNavigation(false);
    usbListUI->setAlternatingRowColors(false);
    // Cells cannot be selected, but clicks on them are still signalled.
    usbListUI->setSelectionMode(QAbstractItemView::NoSelection);
    usbListUI->setSelectionBehavior(QAbstractItemView::SelectColumns);
    usbListUI->setShowGrid(false);
    usbListUI->horizontalHeader()->setCascadingSectionResizes(true);
    usbListUI->horizontalHeader()->setDefaultSectionSize(150);
    usbListUI->horizontalHeader()->setProperty("showSortIndicator", false);
    usbListUI->horizontalHeader()->setStretchLastSection(true);
    usbListUI->verticalHeader()->setVisible(false);
    usbListUI->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(usbListUI, 1, 0, 1, 2);
}

} // namespace Ostrel::UI
