#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QVector>

#include <optional>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}
namespace Ostrel::RDM {
class RDMProcessor;
}

namespace Ostrel::UI {

class HexEdit;

// One request of the dialog still waiting for its answer.
struct RDMCustomMessage {
    quint16 pid = 0;
    int sendID = -1;
};

// The raw RDM request dialog for one responder: a GET or SET of any PID with
// parameter data typed as one, two or four bytes or edited byte by byte.
// Each answer opens a response dialog; an unanswered request ends in a
// message box. It deletes itself when closed; callers show it without
// waiting.
class CustomPID : public QDialog {
    Q_OBJECT
public:
    // Talks to the RDM device list's processor.
    CustomPID(ArtNet::ArtRdmDevice* device, QWidget* parent);
    // Talks to `processor` (tests hand in their own).
    CustomPID(ArtNet::ArtRdmDevice* device, RDM::RDMProcessor* processor, QWidget* parent);
    ~CustomPID() override;

    ArtNet::ArtRdmDevice* responder() const { return device; }
    // The requests sent and not yet answered or timed out, oldest first.
    const QVector<RDMCustomMessage>& pendingRequests() const { return pending; }
    QByteArray rawBytes() const { return rawData; }

    void GetPID();
    void SetPID();

private:
    void RawBytesChanged();
    void RawByteAmountChanged(int count);
    void GetResponse(int sendID, ushort pid, bool ack, const QByteArray& data);
    void SetResponse(int sendID, ushort pid, bool ack, const QByteArray& data);
    void MessageTimeout(int sendID, ushort pid);
    // The data of the current tab; nothing, with `problem` saying why, when
    // its text does not fit the tab or the data one RDM message.
    std::optional<QByteArray> GetDataInput(QString* problem) const;
    void send(bool isGet);
    // Takes the pending entry of this answer out; false when it is not this
    // dialog's.
    bool takePending(int sendID, ushort pid);
    void buildForm();

    // Gone with the RDM device list's controller, if that ever goes first.
    QPointer<RDM::RDMProcessor> processor;
    ArtNet::ArtRdmDevice* device = nullptr;
    QByteArray rawData;
    QVector<RDMCustomMessage> pending;

    QLineEdit* pidEdit = nullptr;
    QPushButton* getButton = nullptr;
    QPushButton* setButton = nullptr;
    QTabWidget* tabWidget = nullptr;
    QLineEdit* byteEdit = nullptr;
    QLineEdit* byteEditDouble = nullptr;
    QLineEdit* byteEditQuad = nullptr;
    QSpinBox* byteAmount = nullptr;
    HexEdit* hexEdit = nullptr;
};

} // namespace Ostrel::UI
