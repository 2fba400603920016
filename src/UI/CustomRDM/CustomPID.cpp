#include "UI/CustomRDM/CustomPID.h"

namespace Ostrel::UI {

CustomPID::CustomPID(ArtNet::ArtRdmDevice* device, QWidget* parent)
    : QDialog(parent)
    , m_device(device)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace Ostrel::UI
