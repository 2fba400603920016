#pragma once
// What a road hands up to the request queue for one reply decision, the
// same for every road: the notices that requests still wait on ACK_TIMER,
// the answers, and the follow-ups it must send. The arguments are those of
// the Art-Net engine's signals, the responder record aside: PIDs with their
// two bytes exchanged, as both roads have always handed them up (DEVICE_INFO
// 0x0060 as 0x6000); the follow-ups are requests in host order.

#include "RDMCore/Message.h"
#include "RDMCore/ReplyAssembler.h"

#include <QByteArray>
#include <QVector>

namespace Ostrel::RDMCore {

struct HandUp {
    // RDM_REQUEST_REPLY
    struct Reply {
        Uid responder;
        quint16 pid = 0; // bytes exchanged
        QByteArray data;
        bool ack = false;
        quint8 transactionNumber = 0;
        bool isGet = false;
    };
    // RDM_GET_ACK_TIMER_REPLY
    struct Notice {
        Uid responder;
        quint16 pid = 0; // bytes exchanged
        quint8 transactionNumber = 0;
    };

    // The response answered a request outstanding.
    bool matched = false;
    QVector<Notice> notices;
    QVector<Reply> replies;
    // Ahead of every other request (the rest of an ACK_OVERFLOW answer).
    QVector<SentRequest> sendFirst;
    // At the end of the road's queue (GET QUEUED_MESSAGE).
    QVector<SentRequest> sendLast;

    bool isEmpty() const { return notices.isEmpty() && replies.isEmpty() && sendFirst.isEmpty() && sendLast.isEmpty(); }
};

// A PID with its two bytes exchanged: the form the reply signals carry.
constexpr quint16 swapPid(quint16 pid) { return quint16((pid << 8) | (pid >> 8)); }

HandUp handUp(const ReplyDecision& decision);

} // namespace Ostrel::RDMCore
