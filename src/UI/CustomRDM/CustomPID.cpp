/*
 * Lets the user send a hand-made GET or SET request to one RDM responder and see what comes back.
 * A button press goes through send, which checks the PID and the data of the current tab, queues
 * the request with the processor and notes its PID and send ID in `pending`. The processor's
 * signals reach every open dialog of this kind, so each handler first asks takePending whether the
 * answer belongs here. On the raw tab, rawData holds the bytes to send and is kept in step with
 * the hex editor and the byte count.
 */
#include "UI/CustomRDM/CustomPID.h"

#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "UI/CustomRDM/CustomRDMResponse.h"
#include "UI/CustomRDM/RDMRequestInput.h"
#include "UI/HexEdit/HexEdit.h"
#include "UI/RDMList/RDMList.h"
#include "UI/RDMList/ResponderValues.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace Ostrel::UI {

namespace {

// The edit arrives without a parent; adding it to the layout makes it a child of the tab, which
// then owns it.
QWidget* tabWithEdit(const char* tabName, QLineEdit* edit)
{
    auto* tab = new QWidget;
    tab->setObjectName(QLatin1String(tabName));
    auto* layout = new QGridLayout(tab);
    layout->addWidget(edit, 0, 0);
    return tab;
}

// The length limit only bounds how much can be typed. Whether the value fits its size is decided
// by RDMRequestInput when a request is sent.
QLineEdit* numberEdit(const char* name, int maxLength)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

CustomPID::CustomPID(ArtNet::ArtRdmDevice* responder, QWidget* parent)
    : CustomPID(responder, RDMList::GetRDMProcessor(), parent)
{
}

// `rdm` may be null: the dialog then opens without listening for answers, and send stops before it
// queues anything.
CustomPID::CustomPID(ArtNet::ArtRdmDevice* responder, RDM::RDMProcessor* rdm, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , processor(rdm)
    , device(responder)
{
    // Closing deletes the dialog, so it has to be created with new. Its signal connections go with
    // it, and answers that arrive later are not shown.
    setAttribute(Qt::WA_DeleteOnClose);
    // Creates the widgets that the rest of the constructor sets up and connects, so it has to come
    // first.
    buildForm();
    setWindowTitle(QStringLiteral("Custom PID - %1").arg(ResponderValues::deviceLabel(device)));

    hexEdit->setSelectionColor(QColor(100, 100, 100));
    hexEdit->setAddressAreaColor(QColor(40, 40, 40));
    hexEdit->setBytesPerLine(16);
    hexEdit->setHexCaps(false);
    hexEdit->setData(rawData);

    connect(hexEdit, &HexEdit::dataChanged, this, &CustomPID::RawBytesChanged);
    connect(byteAmount, QOverload<int>::of(&QSpinBox::valueChanged), this, &CustomPID::RawByteAmountChanged);
    connect(getButton, &QPushButton::clicked, this, &CustomPID::GetPID);
    connect(setButton, &QPushButton::clicked, this, &CustomPID::SetPID);
    if (rdm) {
        connect(rdm, &RDM::RDMProcessor::CustomMessageGetResponse, this, &CustomPID::GetResponse);
        connect(rdm, &RDM::RDMProcessor::CustomMessageSetResponse, this, &CustomPID::SetResponse);
        connect(rdm, &RDM::RDMProcessor::CustomMessageTimeout, this, &CustomPID::MessageTimeout);
    }
}

CustomPID::~CustomPID() = default;

void CustomPID::buildForm()
{
    setObjectName(QStringLiteral("CustomPID"));
    resize(640, 320);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto* pidRow = new QHBoxLayout;
    pidRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* pidLabel = new QLabel(QStringLiteral("PID"), this);
    pidLabel->setObjectName(QStringLiteral("label"));
    pidEdit = numberEdit("PIDEdit", 6);
    pidEdit->setPlaceholderText(QString());
    pidRow->addWidget(pidLabel);
    pidRow->addWidget(pidEdit);
    grid->addLayout(pidRow, 0, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    getButton = new QPushButton(QStringLiteral("GET"), this);
    getButton->setObjectName(QStringLiteral("getButton"));
    setButton = new QPushButton(QStringLiteral("SET"), this);
    setButton->setObjectName(QStringLiteral("setButton"));
    // Enter in a field must not press a button by itself.
    getButton->setAutoDefault(false);
    setButton->setAutoDefault(false);
    buttons->addWidget(getButton);
    buttons->addWidget(setButton);
    grid->addLayout(buttons, 0, 2);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    byteEdit = numberEdit("byteEdit", 4);
    byteEditDouble = numberEdit("byteEditDouble", 6);
    byteEditQuad = numberEdit("byteEditQuad", 10);
    // GetDataInput picks the field by tab index, so these three must stay at 0, 1 and 2, with the
    // raw tab after them.
    tabWidget->addTab(tabWithEdit("tab_2", byteEdit), QStringLiteral("  1 Byte  "));
    tabWidget->addTab(tabWithEdit("tab_3", byteEditDouble), QStringLiteral("  2 Bytes  "));
    tabWidget->addTab(tabWithEdit("tab_4", byteEditQuad), QStringLiteral("  4 Bytes  "));

    auto* raw = new QWidget;
    raw->setObjectName(QStringLiteral("tab"));
    auto* rawGrid = new QGridLayout(raw);
    rawGrid->setObjectName(QStringLiteral("gridLayout_2"));
    rawGrid->setContentsMargins(2, 2, 2, 2);
    auto* bytesLabel = new QLabel(QStringLiteral("Bytes"), raw);
    bytesLabel->setObjectName(QStringLiteral("label_2"));
    byteAmount = new QSpinBox(raw);
    byteAmount->setObjectName(QStringLiteral("byteAmount"));
    // As many bytes as one RDM message carries.
    byteAmount->setRange(0, RDMRequestInput::kMaxParameterData);
    byteAmount->setValue(0);
    byteAmount->setAccelerated(true);
    byteAmount->setMinimumWidth(48);
    hexEdit = new HexEdit(raw);
    hexEdit->setObjectName(QStringLiteral("hexEdit"));
    rawGrid->addWidget(bytesLabel, 0, 0);
    rawGrid->addWidget(byteAmount, 0, 1, 1, 3);
    rawGrid->addWidget(hexEdit, 1, 0, 1, 5);
    tabWidget->addTab(raw, QStringLiteral("  Raw  "));
    tabWidget->setCurrentWidget(raw);
    grid->addWidget(tabWidget, 1, 0, 1, 3);
}

// ---------------------------------------------------------------- input

void CustomPID::RawByteAmountChanged(int count)
{
    // Bytes added at the end are 0x00 (resize alone leaves them undefined).
    rawData = rawData.leftJustified(std::max(0, count), '\0', true);
    // Shrinking drops bytes for good: 01 02 03 cut to a count of 1 leaves 01, and raising the
    // count to 3 again gives 01 00 00.
    hexEdit->setData(rawData);
}

void CustomPID::RawBytesChanged()
{
    // Takes over edits made in the hex view, so that a request sends the bytes shown there and a
    // later change of the count starts from them.
    rawData = hexEdit->data();
}

// Returns the parameter data of the current tab, or nothing with the reason in `problem`, which is
// overwritten on each call and must not be null.
std::optional<QByteArray> CustomPID::GetDataInput(QString* problem) const
{
    using RDMRequestInput::DataTab;
    DataTab tab = DataTab::Raw;
    const QLineEdit* edit = nullptr;
    switch (tabWidget->currentIndex()) {
    case 0: tab = DataTab::OneByte; edit = byteEdit; break;
    case 1: tab = DataTab::TwoBytes; edit = byteEditDouble; break;
    case 2: tab = DataTab::FourBytes; edit = byteEditQuad; break;
    default: break;
    }
    // A null `edit` means the raw tab. Its bytes are a valid result even when there are none,
    // which lets a request go out without parameter data, while a number field must first convert.
    const std::optional<QByteArray> data = edit ? RDMRequestInput::numberData(tab, edit->text()) : rawData;
    *problem = edit ? RDMRequestInput::numberProblem(tab, edit->text()) : QString();
    // The check on the finished bytes applies to number fields and raw input alike, but runs only
    // when no earlier problem is waiting to be reported.
    if (problem->isEmpty() && data)
        *problem = RDMRequestInput::parameterDataProblem(*data);
    if (!problem->isEmpty())
        return std::nullopt;
    return data;
}

// ---------------------------------------------------------------- sending

void CustomPID::GetPID() { send(true); }

void CustomPID::SetPID() { send(false); }

void CustomPID::send(bool isGet)
{
    // What was typed goes out as typed, or not at all: a PID or a value
    // that does not fit is refused here, never cut to fit.
    QString problem = RDMRequestInput::pidProblem(pidEdit->text());
    // The data is looked at only once the PID has passed, so the user is told about one problem at
    // a time, the PID first.
    const std::optional<quint16> pid = RDMRequestInput::parsePid(pidEdit->text());
    std::optional<QByteArray> data;
    if (problem.isEmpty())
        data = GetDataInput(&problem);
    // Testing `pid` and `data` as well as the text is what allows both to be dereferenced below.
    if (!problem.isEmpty() || !pid || !data) {
        LOG_DEBUG("RDM", "CUSTOM request not sent: {0}", problem);
        QMessageBox::warning(this, windowTitle(), problem);
        return;
    }
    if (!processor)
        return;
    // The data goes along with a GET as well as a SET; only `isGet` tells the two apart.
    const int sendID = processor->QueueCustomRDMPacket(processor->GetRDMDevice(device), *pid, *data, isGet);
    // -1: nothing went out (the same request is still pending, or no node
    // holds the responder), so no answer or time-out will ever name it.
    if (sendID == -1) {
        LOG_DEBUG("RDM", "CUSTOM request for PID {0} not queued", *pid);
        return;
    }
    // Several requests may wait at once. The ID is known only when the queue call returns, so an
    // answer signalled before this line would find no entry and be ignored.
    pending.append({ *pid, sendID });
}

// ---------------------------------------------------------------- answers

bool CustomPID::takePending(int sendID, ushort pid)
{
    // Both values must match. With PID 0x60 as ID 5 and PID 0x80 as ID 6 waiting, an answer for ID
    // 6 and PID 0x80 removes the second entry and leaves the first. Since the entry is gone
    // afterwards, a repeated answer or a late time-out for the same request is ignored.
    for (int i = 0; i < pending.size(); ++i) {
        if (pending.at(i).pid == pid && pending.at(i).sendID == sendID) {
            pending.removeAt(i);
            return true;
        }
    }
    return false;
}

void CustomPID::GetResponse(int sendID, ushort pid, bool ack, const QByteArray& data)
{
    if (!takePending(sendID, pid))
        return;
    LOG_DEBUG("RDM", "CUSTOM GET RESPONSE {0}", pid);
    // The window gets no parent, so it stays open when this dialog is closed. `ack` is handed on
    // rather than tested, so an answer without it opens a window too.
    auto* response = new CustomRDMResponse(device, pid, CustomRDMResponse::Get, ack, data, nullptr);
    response->show();
}

void CustomPID::SetResponse(int sendID, ushort pid, bool ack, const QByteArray& data)
{
    // A request of another dialog, or one already settled, ends here.
    if (!takePending(sendID, pid))
        return;
    LOG_DEBUG("RDM", "CUSTOM SET RESPONSE {0}", pid);
    auto* response = new CustomRDMResponse(device, pid, CustomRDMResponse::Set, ack, data, nullptr);
    response->show();
}

void CustomPID::MessageTimeout(int sendID, ushort pid)
{
    if (!takePending(sendID, pid))
        return;
    LOG_DEBUG("RDM", "CUSTOM Message Timeout {0}", pid);
    // The box waits in an event loop of its own. It opens from a queued call,
    // after the processor's tick has finished, not from inside it.
    const QString title = QStringLiteral("Message Timeout - %1").arg(ResponderValues::deviceLabel(device));
    // The PID appears in hexadecimal without leading zeros: 0x0060 reads "0x60".
    const QString text = QStringLiteral("Custom RDM message timeout. PID: 0x%1\nPlease try again.").arg(pid, 0, 16);
    // `this` is the context object: if the dialog is deleted before the queued call runs, Qt drops
    // the call. The lambda holds copies of both texts and the box has no parent, so nothing in it
    // depends on the dialog while it waits for OK.
    QMetaObject::invokeMethod(
        this,
        [title, text] {
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            box.exec();
        },
        Qt::QueuedConnection);
}

} // namespace Ostrel::UI
