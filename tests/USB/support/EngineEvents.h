#pragma once
// Collects what USB workers announce on the engine object, on the thread
// the collector lives on: the signals come from worker threads and are
// queued here, so the lists are only ever touched by the test's thread
// (a QSignalSpy would append on the emitting thread). Each reply and
// ACK_TIMER notice carries when it arrived (ms since the collector was made).

#include "ArtNet/I_ArtNet.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

namespace Ostrel::Test {

class EngineEvents : public QObject {
    Q_OBJECT
public:
    struct Reply {
        ArtNet::ArtRdmDevice* device;
        quint16 pid;
        QByteArray data;
        bool ack;
        quint8 transID;
        bool isGet;
        qint64 atMs;
    };
    struct AckTimer {
        ArtNet::ArtRdmDevice* device;
        quint16 pid; // as the signal carries it (bytes exchanged)
        quint8 transID;
        qint64 atMs;
    };

    explicit EngineEvents(ArtNet::I_ArtNet* engine)
    {
        using E = ArtNet::I_ArtNet;
        clock.start();
        connect(engine, &E::ArtRDMDeviceAdded, this, [this](ArtNet::ArtRdmDevice* d, ArtNet::I_ArtNetDevice*) { added.append(d); });
        connect(engine, &E::ArtRDMDeviceOnline, this, [this](ArtNet::ArtRdmDevice* d, ArtNet::I_ArtNetDevice*) { online.append(d); });
        connect(engine, &E::ArtRDMDeviceOffline, this, [this](ArtNet::ArtRdmDevice* d, ArtNet::I_ArtNetDevice*) { offline.append(d); });
        connect(engine, &E::SentPacket, this, [this](int id) { sent.append(id); });
        connect(engine, &E::RDM_REQUEST_REPLY, this,
            [this](ArtNet::ArtRdmDevice* d, quint16 pid, QByteArray data, bool ack, quint8 transID, bool isGet) {
                replies.append({ d, pid, data, ack, transID, isGet, clock.elapsed() });
            });
        connect(engine, &E::RDM_GET_ACK_TIMER_REPLY, this, [this](ArtNet::ArtRdmDevice* d, quint16 pid, quint8 transID) {
            ackTimers.append({ d, pid, transID, clock.elapsed() });
        });
    }

    QVector<ArtNet::ArtRdmDevice*> added;
    QVector<ArtNet::ArtRdmDevice*> online;
    QVector<ArtNet::ArtRdmDevice*> offline;
    QVector<int> sent;
    QVector<Reply> replies;
    QVector<AckTimer> ackTimers;
    QElapsedTimer clock;
};

} // namespace Ostrel::Test
