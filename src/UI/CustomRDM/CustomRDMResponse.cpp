/*
 * Builds the whole response window in its constructor: captions and their values in a grid, then
 * the hex view, then the OK button. The device and the data are read only while it runs and
 * neither is stored in a member, so the labels of an open window do not follow later changes to
 * the responder. The widgets hang from the dialog or its group box, and Qt deletes them with it.
 */
#include "UI/CustomRDM/CustomRDMResponse.h"

#include "UI/HexEdit/HexEdit.h"
#include "UI/RDMList/ResponderValues.h"
#include "Utils/Format.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace Ostrel::UI {

namespace {

// Gives the label an object name, by which findChild or a style sheet can reach it. Without an
// alignment it keeps Qt's default, left and vertically centred.
QLabel* label(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment = Qt::Alignment())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (alignment)
        l->setAlignment(alignment);
    return l;
}

} // namespace

// CustomizeWindowHint drops the default title bar hints, so the window gets just the ones listed
// after it.
CustomRDMResponse::CustomRDMResponse(
    ArtNet::ArtRdmDevice* device, ushort pid, ResponseType type, bool ack, const QByteArray& data, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    // The window must be created with new: closing it, by OK as well as by the title bar, deletes
    // it, and a plain pointer to it then dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CustomRDMResponse"));
    resize(640, 320);
    setWindowTitle(QStringLiteral("Response"));

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    const QString form = QStringLiteral("%1");
    grid->addWidget(label(this, "label", QStringLiteral("Device:"), Qt::AlignCenter), 0, 0);
    grid->addWidget(label(this, "deviceLabel", form.arg(ResponderValues::deviceLabel(device))), 0, 2, 1, 2);
    grid->addWidget(label(this, "label_3", QStringLiteral("PID:"), Qt::AlignCenter), 1, 0);
    // Lower-case hex without padding: PID 0x00F0 shows as 0xf0.
    grid->addWidget(label(this, "pidLabel", form.arg(QStringLiteral("0x") + QString::number(pid, 16))), 1, 2);
    grid->addWidget(label(this, "label_7", QStringLiteral("Repsonse Type: "), Qt::AlignCenter), 2, 0);
    grid->addWidget(label(this, "responseTypeLabel",
                        form.arg(type == Get ? QStringLiteral("GET RESPONSE") : QStringLiteral("SET RESPONSE"))),
        2, 2);
    grid->addWidget(label(this, "label_5", QStringLiteral("ACK:"), Qt::AlignCenter), 3, 0);
    grid->addWidget(label(this, "ackLabel", form.arg(ack ? QStringLiteral("ACK") : QStringLiteral("NACK"))), 3, 2);
    // A NACK's data is its reason code: named here, beside the bytes below.
    if (!ack)
        grid->addWidget(label(this, "reasonLabel", Utils::Format::NackDataToString(data)), 3, 3);

    auto* group = new QGroupBox(QStringLiteral("Data"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* inner = new QGridLayout(group);
    inner->setObjectName(QStringLiteral("gridLayout_2"));
    inner->setContentsMargins(4, 4, 4, 4);
    auto* hexData = new HexEdit(group);
    hexData->setObjectName(QStringLiteral("hexData"));
    hexData->setSelectionColor(QColor(100, 100, 100));
    hexData->setAddressAreaColor(QColor(40, 40, 40));
    hexData->setBytesPerLine(16);
    hexData->setHexCaps(false);
    hexData->setData(data);
    hexData->setReadOnly(true);
    inner->addWidget(hexData, 0, 0);
    grid->addWidget(group, 4, 0, 1, 3);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 5, 0, 1, 4);
}

} // namespace Ostrel::UI
