#pragma once

#include <QDialog>

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}

namespace Ostrel::UI {

// The raw RDM request dialog for one responder: a GET or SET of any PID.
// It deletes itself when closed; callers show it without waiting.
class CustomPID : public QDialog {
    Q_OBJECT
public:
    CustomPID(ArtNet::ArtRdmDevice* device, QWidget* parent);

    ArtNet::ArtRdmDevice* device() const { return m_device; }

private:
    ArtNet::ArtRdmDevice* m_device = nullptr;
};

} // namespace Ostrel::UI
