#pragma once
// A GET or SET as it goes to a responder, and a response as it comes back:
// what the frame codec writes and reads, and what the reply decision keeps
// and judges. PIDs are numbers in host order here; parameter data is in wire
// order.

#include "RDMCore/E120.h"
#include "RDMCore/Uid.h"

#include <QByteArray>
#include <QtGlobal>

namespace Ostrel::RDMCore {

struct SentRequest {
    Uid responder;                           // the destination
    quint8 commandClass = E120::GET_COMMAND; // GET_COMMAND, SET_COMMAND (discovery: DISCOVERY_COMMAND)
    quint16 pid = 0;
    QByteArray data;
    quint8 transactionNumber = 0;

    bool isGet() const { return commandClass == E120::GET_COMMAND; }
    // A GET QUEUED_MESSAGE: answered with the queued message's own PID.
    bool isFetch() const { return isGet() && pid == E120::QUEUED_MESSAGE; }
    bool operator==(const SentRequest& other) const
    {
        return responder == other.responder && commandClass == other.commandClass && pid == other.pid
            && data == other.data && transactionNumber == other.transactionNumber;
    }
};

struct ReceivedResponse {
    Uid responder; // the source UID
    quint8 transactionNumber = 0;
    quint8 responseType = 0;
    quint8 messageCount = 0;
    quint8 commandClass = 0;
    quint16 pid = 0;
    QByteArray data;

    bool isGetResponse() const { return commandClass == E120::GET_COMMAND_RESPONSE; }
    bool isSetResponse() const { return commandClass == E120::SET_COMMAND_RESPONSE; }
};

} // namespace Ostrel::RDMCore
