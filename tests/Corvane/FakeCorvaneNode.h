#pragma once
// A node of the family, played by a plain UDP socket on port 6554 inside the
// test bed's peer namespace. While a test lets it serve, it answers every
// poll request with a poll reply carrying the configuration block it was
// given, and keeps everything else the controller sent it (identify
// requests, commands, configuration writes) for the test to check. It can
// fall silent, reply to a multicast group, and have its block changed.

#include "NetworkNamespace.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QVector>
#include <QtEndian>
#include <memory>

class FakeCorvaneNode {
public:
    struct Received {
        QByteArray data;
        QHostAddress sender;
        quint16 senderPort = 0;
        QHostAddress destination;
        qint64 at = 0; // ms on the test's clock
        quint16 opcode() const
        {
            return data.size() >= 10 ? qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(data.constData()) + 8) : 0;
        }
        bool isPoll() const { return opcode() == 0x3000 && data.size() == 28; }
        bool isIdentify() const { return opcode() == 0x3000 && data.size() == 38; }
    };

    FakeCorvaneNode(Ostrel::Test::NetworkNamespace& bed, const QElapsedTimer& clock, const QByteArray& mac,
        quint8 deviceType, const QByteArray& block)
        : m_socket(bed.openPeerSocket(6554))
        , m_clock(clock)
        , m_mac(mac)
        , m_deviceType(deviceType)
        , m_block(block)
    {
    }

    bool isValid() const { return m_socket && m_socket->isValid(); }
    QString errorString() const { return m_socket ? m_socket->errorString() : QStringLiteral("no socket"); }

    void setBlock(const QByteArray& block) { m_block = block; }
    void setMac(const QByteArray& mac) { m_mac = mac; }
    void setDeviceType(quint8 type) { m_deviceType = type; }
    void setSilent(bool silent) { m_silent = silent; }
    // Replies go to the poll's sender, or to this group with the 16 extra
    // bytes that replies to a group carry before the block.
    void replyToGroup(const QHostAddress& group) { m_group = group; }

    // The reply as the node sends it: the header, then the block.
    QByteArray pollReply() const
    {
        QByteArray reply = QByteArray::fromHex("43 6F 72 76 61 6E 65 00"); // "Corvane\0"
        reply += QByteArray::fromHex("10 30");                            // poll reply
        reply += QByteArray::fromHex("04 00");                            // protocol version 4
        reply += m_mac;                                                   // sender MAC
        reply += QByteArray::fromHex("00 00 00 00 00 00");                // target MAC
        reply += QByteArray::fromHex("00 00");                            // payload length, not read
        reply += char(m_deviceType);                                      // device type
        reply += char(0);
        if (!m_group.isNull())
            reply += QByteArray(16, '\x5A');
        return reply + m_block;
    }

    // Serves for windowMs: answers polls, keeps everything the controller
    // sent. Returns what arrived in the window.
    QVector<Received> serve(int windowMs)
    {
        QVector<Received> arrived;
        const qint64 end = m_clock.elapsed() + windowMs;
        for (qint64 left = windowMs; left > 0; left = end - m_clock.elapsed()) {
            auto datagram = m_socket->receive(int(left));
            if (!datagram)
                continue;
            Received r { datagram->data, datagram->sender, datagram->senderPort, datagram->destination, m_clock.elapsed() };
            if (r.opcode() == 0x3010)
                continue; // a reply seen on the wire is not for us
            arrived.append(r);
            m_received.append(r);
            if (r.isPoll() && !m_silent) {
                ++m_replies;
                m_lastReplyAt = m_clock.elapsed();
                if (m_group.isNull())
                    m_socket->send(pollReply(), datagram->sender, 6554);
                else
                    m_socket->send(pollReply(), m_group, 6554);
            }
        }
        return arrived;
    }

    // Sends any bytes to the controller's port, as this node.
    bool sendRaw(const QByteArray& data, const QHostAddress& to) { return m_socket->send(data, to, 6554); }

    const QVector<Received>& received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    int replies() const { return m_replies; }
    qint64 lastReplyAt() const { return m_lastReplyAt; }

private:
    std::unique_ptr<Ostrel::Test::PeerSocket> m_socket;
    const QElapsedTimer& m_clock;
    QByteArray m_mac;
    quint8 m_deviceType;
    QByteArray m_block;
    QHostAddress m_group;
    bool m_silent = false;
    int m_replies = 0;
    qint64 m_lastReplyAt = 0;
    QVector<Received> m_received;
};
