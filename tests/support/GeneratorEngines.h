/*
 * A stream made through addArtNetStream or addsACNStream goes into the engine's public streams
 * list, where a test reads its fields and levels after the code under test has driven it. The
 * engine owns the streams it makes: removeStream deletes one that is listed, and the destructor
 * deletes those left over. A pointer taken from the list is therefore good only until that stream
 * is removed or the engine goes.
 */
#pragma once
// Engines whose output streams record what the DMX generator asks of them
// (address, universe, started, levels) and send nothing. Header-only, like
// FakeDmxEngines.h, on which they build.

#include "FakeDmxEngines.h"

#include <QHostAddress>

namespace Ostrel::Test {

class RecordingArtNetStream : public FakeArtNetStream {
public:
    RecordingArtNetStream(QHostAddress ip, quint16 port, quint16 universe, const QByteArray& levels)
        : FakeArtNetStream(universe, levels), ip(ip), port(port) { }
    void startStream() override { started = true; }
    void stopStream() override { started = false; }
    void setIP(QHostAddress address) override { ip = address; ++ipWrites; }
    QHostAddress getIP() const override { return ip; }
    quint16 getPort() const override { return port; }

    QHostAddress ip;
    quint16 port;
    bool started = false;
    // Goes up on each setIP call, even one that repeats the address; the address given to the
    // constructor is not counted.
    int ipWrites = 0;
};

class RecordingSacnStream : public FakeSacnStream {
public:
    RecordingSacnStream(QHostAddress ip, quint16 universe, const QByteArray& levels)
        : FakeSacnStream(universe, levels), ip(ip) { }
    void startStream() override { started = true; }
    void stopStream() override { started = false; }
    void setIP(QHostAddress address) override { ip = address; }
    QHostAddress getIP() const override { return ip; }

    QHostAddress ip;
    bool started = false;
};

// Makes recording streams and deletes them when asked to remove one.
class RecordingArtNet : public FakeArtNet {
public:
    ~RecordingArtNet() override { qDeleteAll(streams); }
    ArtNet::I_ArtNetStream* addArtNetStream(QHostAddress ip, quint16 port, quint16 universe, quint16, quint8* data) override
    {
        // Copies exactly 512 bytes, so data must point to at least that many. The stream starts
        // from this copy and does not follow later changes in the caller's buffer.
        auto* s = new RecordingArtNetStream(ip, port, universe, QByteArray(reinterpret_cast<const char*>(data), 512));
        streams << s;
        return s;
    }
    void removeStream(ArtNet::I_ArtNetStream* stream) override
    {
        // Only a listed pointer is counted and deleted, so a stream that is not in the list leaves
        // removed unchanged.
        if (streams.removeOne(static_cast<RecordingArtNetStream*>(stream))) {
            ++removed;
            delete stream;
        }
    }
    QList<RecordingArtNetStream*> streams;
    int removed = 0;
};

class RecordingSacn : public FakeSacn {
public:
    ~RecordingSacn() override { qDeleteAll(streams); }
    sACN::I_sACNStream* addsACNStream(QHostAddress ip, quint16 universe, quint16, uchar* data) override
    {
        auto* s = new RecordingSacnStream(ip, universe, QByteArray(reinterpret_cast<const char*>(data), 512));
        streams << s;
        return s;
    }
    void removeStream(sACN::I_sACNStream* stream) override
    {
        if (streams.removeOne(static_cast<RecordingSacnStream*>(stream))) {
            ++removed;
            delete stream;
        }
    }
    QList<RecordingSacnStream*> streams;
    int removed = 0;
};

} // namespace Ostrel::Test
