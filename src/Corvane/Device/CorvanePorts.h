#pragma once

#include <QByteArray>
#include <QVector>

namespace Ostrel::Config {
class I_DynamicConfig;
}

namespace Ostrel::Corvane {

// How a node of the family describes its ports in its record. Nodes of the
// New layout (their record has "CVN") keep the direction in bit 0 and RDM in
// bit 1 of each "Port_State" byte and one byte per universe; the others keep
// them in bits 1 and 2 and a 16-bit little-endian universe per port. Every
// reader of a node's ports (the Art-Net table-of-devices requests, the node
// list) goes through here.
namespace CorvanePorts {

// No node lists more ports than a port view code holds; anything larger in
// "PORT_COUNT" is clamped to this.
constexpr int kMaxPorts = 255;
// "RDM_Device_Count": one 32-bit little-endian count per port, for the
// first sixteen ports.
constexpr int kRdmCountPorts = 16;
constexpr int kRdmCountWidth = 4;

struct Layout {
    quint8 directionBit;
    quint8 rdmBit;
    int universeWidth; // bytes per port in "Port_Universe"
};

Layout layoutOf(bool newLayout);
Layout layoutOf(Config::I_DynamicConfig* record);

struct Port {
    quint16 universe = 0; // the Port-Address the port follows
    bool output = false;
    bool rdmEnabled = false;
    quint32 rdmDeviceCount = 0;
};

// The node's ports, "PORT_COUNT" of them (clamped to 0..kMaxPorts), read
// without adding a field to the record: a missing field, or a byte past the
// end of a shorter one, reads as 0. A null record has no ports.
QVector<Port> read(Config::I_DynamicConfig* record);

// "RDM_Device_Count" with the count of port `port` (1-based) replaced. A
// shorter field is padded to the sixteen counts first, never written past;
// a port outside 1..kRdmCountPorts leaves the field as it was.
QByteArray withRdmDeviceCount(QByteArray counts, int port, quint32 count);

} // namespace CorvanePorts

} // namespace Ostrel::Corvane
