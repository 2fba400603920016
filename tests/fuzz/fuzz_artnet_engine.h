#pragma once
// Shared by the Art-Net fuzz targets: beside the engine (timers stopped,
// inner steps reachable), a stand-in node-family engine with one node of the
// family whose per-port responder counts the tables of devices update. The
// caller has moved the process into a private, empty network namespace
// before building the engine: it binds port 6454.

#include "StubCorvane.h"
#include "TestArtNet.h"

#include <memory>

namespace FuzzArtNet {

using Engine = Ostrel::Test::TestArtNet;

inline std::unique_ptr<Ostrel::Test::StubCorvane> nodeFamilyWithOneNode()
{
    auto corvane = std::make_unique<Ostrel::Test::StubCorvane>();
    auto* node = corvane->addNode(Ostrel::Corvane::CorvaneDeviceType::CorvaneNew, QHostAddress(QStringLiteral("10.77.0.2")));
    node->getRawConfig()->getField(QStringLiteral("PORT_COUNT"))->setData(4);
    node->getRawConfig()->getField(QStringLiteral("Port_State"))->setData(QByteArray(4, '\x04'));
    node->getRawConfig()->getField(QStringLiteral("Port_Universe"))->setData(QByteArray::fromHex("0100020003000400"));
    return corvane;
}

} // namespace FuzzArtNet
