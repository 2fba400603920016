/*
 * Builds the widget tree of the settings window in code and leaves the pointers in Ui_UIConfig for
 * UIConfig to use. setupUi must run before any of those pointers is read. The outer grid puts
 * headings in row 0, lines in row 1, and the category list and page stack in row 3, with a
 * vertical line between them. Qt's parent links own the widgets, so deleting the Ui_UIConfig
 * object frees only the pointers. The order in which pages join the stack matters, because
 * UIConfig selects them by index.
 */
#include "UI/Config/UIConfigForm.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTableWidget>

namespace Ostrel::UI {

namespace {

// The context is fixed to "UIConfig" so that these free functions look their texts up under the
// window class's name.
QString tr(const char* text)
{
    return QCoreApplication::translate("UIConfig", text);
}

QFrame* sunkenLine(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// A null `text` leaves the label empty for the caller to fill: categoryNameLabel gets its text
// from UIConfig::showCategory whenever a category is shown.
QLabel* headingLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(QFont(QStringLiteral("Verdana"), 12));
    if (text)
        label->setText(tr(text));
    return label;
}

} // namespace

void Ui_UIConfig::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("UIConfig"));
    // Modality takes effect when a window is shown, so it is set here, while the form is still
    // being built.
    window->setWindowModality(Qt::ApplicationModal);
    window->resize(677, 559);
    window->setMinimumSize(600, 400);
    // 16777215 is Qt's own upper limit for a widget's size, so the window can grow freely.
    window->setMaximumSize(16777215, 16777215);

    gridLayout = new QGridLayout(window);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(4);
    gridLayout->setContentsMargins(6, 6, 6, 6);

    categoryLabel = headingLabel(window, "categoryLabel", "Category");
    categoryLabel->setMinimumHeight(24);
    gridLayout->addWidget(categoryLabel, 0, 1);
    categoryNameLabel = headingLabel(window, "categoryNameLabel", nullptr);
    categoryNameLabel->setMinimumHeight(24);
    gridLayout->addWidget(categoryNameLabel, 0, 3);

    line = sunkenLine(window, "line", QFrame::HLine);
    gridLayout->addWidget(line, 1, 1);
    line_2 = sunkenLine(window, "line_2", QFrame::HLine);
    gridLayout->addWidget(line_2, 1, 3);

    configList = new QListWidget(window);
    configList->setObjectName(QStringLiteral("configList"));
    configList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // List and stack both ask to expand; this cap makes the extra width of a larger window go to
    // the stack.
    configList->setMaximumWidth(150);
    configList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    configList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridLayout->addWidget(configList, 3, 1);

    line_3 = sunkenLine(window, "line_3", QFrame::VLine);
    line_3->setFixedWidth(1);
    gridLayout->addWidget(line_3, 3, 2);

    configStack = new QStackedWidget(window);
    configStack->setObjectName(QStringLiteral("configStack"));
    configStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    configStack->setFrameShape(QFrame::NoFrame);
    gridLayout->addWidget(configStack, 3, 3);

    // The network page.
    networkSettingsPage = new QWidget;
    networkSettingsPage->setObjectName(QStringLiteral("networkSettingsPage"));
    gridLayout_2 = new QGridLayout(networkSettingsPage);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setHorizontalSpacing(6);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    networkAdapterLabel = headingLabel(networkSettingsPage, "networkAdapterLabel", "Network Interfaces");
    gridLayout_2->addWidget(networkAdapterLabel, 0, 0);

    netifTable = new QTableWidget(networkSettingsPage);
    netifTable->setObjectName(QStringLiteral("netifTable"));
    netifTable->setFont(QFont(QStringLiteral("Verdana")));
    // The columns must exist before the loop below, since the table ignores a header item for a
    // column it does not have.
    netifTable->setColumnCount(3);
    // UIConfig::AddNewInterface fills the cells by the same positions: 0 name, 1 IPv4 addresses, 2
    // hardware address. Change both together.
    const char* const headings[] = { "Name", "IP", "MAC" };
    for (int column = 0; column < 3; ++column) {
        auto* heading = new QTableWidgetItem(tr(headings[column]));
        heading->setFont(QFont(QStringLiteral("Verdana")));
        netifTable->setHorizontalHeaderItem(column, heading);
    }
    netifTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    netifTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    netifTable->setWordWrap(false);
    netifTable->horizontalHeader()->setDefaultSectionSize(150);
    netifTable->horizontalHeader()->setStretchLastSection(true);
    netifTable->verticalHeader()->setVisible(false);
    // Without editing, focus or selection the table still reports cellClicked, which is what
    // UIConfig uses to switch an interface on or off.
    netifTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    netifTable->setFocusPolicy(Qt::NoFocus);
    netifTable->setSelectionMode(QAbstractItemView::NoSelection);
    gridLayout_2->addWidget(netifTable, 1, 0);

    selectedInterfacesLabel = new QLabel(networkSettingsPage);
    selectedInterfacesLabel->setObjectName(QStringLiteral("selectedInterfacesLabel"));
    gridLayout_2->addWidget(selectedInterfacesLabel, 2, 0);
    gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    // Added first, so its index is 0, the value of Category::Network that showCategory passes to
    // setCurrentIndex. The page was made without a parent; the stack takes it over here.
    configStack->addWidget(networkSettingsPage);

    // Pages no category leads to yet.
    appearanceSettingsPage = new QWidget;
    appearanceSettingsPage->setObjectName(QStringLiteral("appearanceSettingsPage"));
    gridLayout_3 = new QGridLayout(appearanceSettingsPage);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    // The remaining pages get indexes 1 to 3. showCategory refuses an index beyond its list of
    // category names, so with one name they cannot be reached; a new category has to be appended
    // at the position its page has here.
    configStack->addWidget(appearanceSettingsPage);
    fileSettingsPage = new QWidget;
    fileSettingsPage->setObjectName(QStringLiteral("fileSettingsPage"));
    configStack->addWidget(fileSettingsPage);
    updateSettingsPage = new QWidget;
    updateSettingsPage->setObjectName(QStringLiteral("updateSettingsPage"));
    configStack->addWidget(updateSettingsPage);
}

} // namespace Ostrel::UI
