#pragma once

#include "ArtNet/Device/I_ArtNetDevice.h"

namespace Ostrel::ArtNet {

// An Art-Net node heard on the network, built from its first poll reply and
// refreshed by every later one.
class ArtNetDevice : public I_ArtNetDevice {
    Q_OBJECT
public:
    ArtNetDevice(ArtPollReply* reply, I_ArtNet* engine);

    // The node's address and its 23 properties from the reply's fields.
    void updateProperties(ArtPollReply* reply) override;

    // The Port-Addresses of the output ports the node announced with RDM in
    // its last poll reply: the table-of-devices requests and the discovery
    // flush cover them, whether or not the node belongs to the node family.
    QVector<quint16> rdmPortAddresses() const { return m_rdmPortAddresses; }

private:
    QVector<quint16> m_rdmPortAddresses;
};

} // namespace Ostrel::ArtNet
