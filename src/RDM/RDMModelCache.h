#pragma once
// The device model cache: what the responders of one model share (labels,
// supported parameters, personality descriptions), learnt from whichever of
// them answers, and the sweep that hands it to the model's other responders
// and withdraws the requests it has made unnecessary. The cache exists to
// save RDM traffic; the processor owns it and calls it on the GUI thread.

#include "RDM/RDMProcessor.h"

#include <QPair>
#include <QVector>

#include <deque>

namespace Ostrel::RDM {

class RDMModelCache {
public:
    using Model = RDMProcessor::RDMDeviceModel;
    using QueuedDevice = RDMProcessor::RDMQueuedDevice;

    // The model of a responder (its stored "ID"), or null. The caller holds
    // the responder lock. Entries never move while the cache grows.
    Model* find(ArtNet::ArtRdmDevice* device);
    // The model `id` names, made from `device` when there is none yet.
    Model* findOrCreate(ArtNet::ArtRdmDevice* device, const QByteArray& id, quint8 personalityCount);
    int size() const { return int(m_models.size()); }

    // A label or description a responder answered: kept unless it is empty
    // while the model already has one (a late, empty answer of one responder
    // must not wipe what another told).
    static void learnText(QString& modelText, const QString& answer);

    // What a sweep leaves to be announced once the responder lock is free.
    struct SweepResult {
        QVector<int> withdrawn; // send IDs to cancel in the transports
        QVector<QPair<ArtNet::ArtRdmDevice*, Model>> updates;
    };
    // Shares the model of `changed` with its other responders and withdraws
    // their requests for what the model now knows. Takes the responder lock
    // per responder; emits nothing.
    SweepResult sweep(std::deque<QueuedDevice>& devices, ArtNet::ArtRdmDevice* changed);

private:
    std::deque<Model> m_models;
};

} // namespace Ostrel::RDM
