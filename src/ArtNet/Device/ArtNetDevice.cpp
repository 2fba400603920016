/*
 * Copies an ArtPollReply into the node's record. The constructor and every later reply go through
 * updateProperties, which takes over the address, the RDM output ports and then the property
 * fields. The address is written under the responder lock because the RDM transport reads it under
 * that lock when it routes a request.
 */
#include "ArtNet/Device/ArtNetDevice.h"

#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"

#include <QtEndian>

namespace Ostrel::ArtNet {

ArtNetDevice::ArtNetDevice(ArtPollReply* reply, I_ArtNet* engine)
    : I_ArtNetDevice(DeviceType::Network, engine)
{
    updateProperties(reply);
}

void ArtNetDevice::updateProperties(ArtPollReply* reply)
{
    // A missing or short reply changes nothing, so the last good values stay.
    if (!reply || !reply->isValid())
        return;
    {
        ResponderLocker lock;
        address = reply->ipAddress();
    }
    // Replaced whole, so a port that stops offering RDM drops out.
    m_rdmPortAddresses = reply->rdmOutputPortAddresses();

    auto setInt = [this](const char* key, int value) { properties->getField(QLatin1String(key))->setData(value); };
    auto setText = [this](const char* key, const QString& value) { properties->getField(QLatin1String(key))->setData(value); };
    auto setBytes = [this](const char* key, const QByteArray& value) { properties->getField(QLatin1String(key))->setData(value); };

    setInt("Port", reply->port());
    setInt("ArtNetVersion", reply->artNetVersion());
    setInt("NetSwitch", reply->netSwitch());
    setInt("SubSwitch", reply->subSwitch());
    setInt("OEMCode", reply->oemCode());
    setInt("UBEAVersion", reply->ubeaVersion());
    setInt("Status1", reply->status1());
    setInt("ESTACode", reply->estaCode());
    setText("ShortName", reply->shortName());
    setText("LongName", reply->longName());
    setText("NodeReport", reply->nodeReport());
    setInt("NumPorts", reply->numPorts());
    setBytes("PortTypes", reply->portTypes());
    setBytes("InputPortStatus", reply->goodInput());
    setBytes("OutputPortStatus", reply->goodOutput());
    setBytes("SwIn", reply->swIn());
    setBytes("SwOut", reply->swOut());
    // Taken as a little-endian number so the field's four data bytes repeat
    // the wire order (the integer field stores host order).
    const QByteArray bindIp = reply->bindIp();
    setInt("BindIP", qFromLittleEndian<qint32>(bindIp.constData()));
    setInt("BindIndex", reply->bindIndex());
    setInt("Status2", reply->status2());
    setInt("DeviceCategory", reply->style());
    setBytes("MAC", reply->mac());
    setInt("IPAddress", static_cast<int>(reply->ipAddressValue()));
}

} // namespace Ostrel::ArtNet
