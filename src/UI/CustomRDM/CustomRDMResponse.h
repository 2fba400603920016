#pragma once

#include <QByteArray>
#include <QDialog>

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}

namespace Ostrel::UI {

// Shows one answer to a raw RDM request: the responder, the PID, GET or SET,
// ACK or NACK (with the NACK's reason in words) and the parameter data in a
// read-only hex editor. It keeps nothing but its widgets and deletes itself
// when closed.
class CustomRDMResponse : public QDialog {
    Q_OBJECT
public:
    enum ResponseType { Get = 0, Set = 1 };

    CustomRDMResponse(ArtNet::ArtRdmDevice* device, ushort pid, ResponseType type, bool ack, const QByteArray& data,
        QWidget* parent);
};

} // namespace Ostrel::UI
