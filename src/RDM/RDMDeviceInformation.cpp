// What the processor asks each responder and what it does with the answers:
// the greeting, storing and decoding, the follow-ups, polling, identify, the
// configuration rows and writes. The model cache and its sweep are
// RDMModelCache's.
#include "RDM/RDMProcessor.h"

#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "RDM/RDMModelCache.h"
#include "RDM/RDMParameterIDs.h"
#include "RDM/RDMRequiredParameters.h"
#include "RDM/RDMProtocol.h"

namespace Ostrel::RDM {

namespace {

    // A stored number: its bytes least significant first. A field cut short
    // by the answer holds no number: it counts as 0, never as the part of
    // one that arrived.
    quint32 storedNumber(const QByteArray& bytes, int width)
    {
        if (bytes.size() < width)
            return 0;
        quint32 value = 0;
        // Walks from the last byte of the number down to the first, so the most significant one is
        // shifted in first: bytes 34 12 with width 2 give 0x12, then 0x1234.
        for (int i = std::min(width, int(bytes.size())) - 1; i >= 0; --i)
            value = (value << 8) | quint8(bytes.at(i));
        return value;
    }

    // A stored text: up to its first zero byte.
    QString storedText(const QByteArray& bytes)
    {
        // Fixed-size text fields may be padded with zeros. With no zero byte the whole field is
        // text, and a leading zero gives an empty string.
        const int end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    }

    // getField creates a field that is missing, so reading an unknown name gives empty bytes,
    // which storedNumber turns into 0. Where absence matters, ask fieldExists first.
    QByteArray fieldData(Config::DynamicConfig* record, const char* name)
    {
        return record->getField(QString::fromLatin1(name))->getValue();
    }

    void setRaw(Config::DynamicConfig* record, const char* name, const QByteArray& data)
    {
        record->getField(QString::fromLatin1(name))->setData(data);
    }

    const QVector<RDMProtocolPacketField>& responseOf(const char* key)
    {
        return RDMProtocol::GetResponseFields(QString::fromLatin1(key));
    }

} // namespace

// ------------------------------------------------------------ responders

void RDMProcessor::AddRDMDevice(ArtNet::ArtRdmDevice* dev, ArtNet::I_ArtNetDevice*)
{
    // The engine announces a responder once; a repeat would make a second
    // queue that no reply ever reaches.
    if (!dev || deviceIndex.contains(dev))
        return;
    OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "new responder", "RDM", spdlog::level::info, "NEW RDM DEVICE");
    emit NewDevice(dev);
    devices.push_back(RDMQueuedDevice { dev, {} });
    // The index keeps this pointer for later lookups. That holds because push_back on a deque
    // leaves references to its existing entries valid; a vector here would leave the index
    // dangling.
    RDMQueuedDevice* queued = &devices.back();
    deviceIndex.insert(dev, queued);
    // Starts the greeting: the answer makes or finds the model in ProcessCurrentPID, then
    // ProcessNextMessage asks for what is still missing.
    QueueRDMPacket(queued, Pids::DEVICE_INFO, QByteArray(), true);
}

// The list hears of a change, not of every table of devices or time-to-live
// tick that repeats what it knows: each signal makes it redraw the row.
void RDMProcessor::RDMDeviceOnline(ArtNet::ArtRdmDevice* dev, ArtNet::I_ArtNetDevice*)
{
    // A responder without a queue has no remembered state to compare with, so it is announced on
    // every call.
    if (RDMQueuedDevice* queued = GetRDMDevice(dev)) {
        if (queued->online)
            return;
        queued->online = true;
    }
    emit RDMDeviceOnlined(dev);
}

// Changes just the flag: queue and index entry stay, so a responder that comes back goes on with
// the same requests.
void RDMProcessor::RDMDeviceOffline(ArtNet::ArtRdmDevice* dev, ArtNet::I_ArtNetDevice*)
{
    if (RDMQueuedDevice* queued = GetRDMDevice(dev)) {
        if (!queued->online)
            return;
        queued->online = false;
    }
    emit RDMDeviceOfflined(dev);
}

// ------------------------------------------------------------ models

RDMProcessor::RDMDeviceModel* RDMProcessor::findModelLocked(ArtNet::ArtRdmDevice* device)
{
    return models->find(device);
}

const RDMProcessor::RDMDeviceModel* RDMProcessor::GetDeviceModel(ArtNet::ArtRdmDevice* device)
{
    // The lock covers the lookup, not the caller's later use of the pointer. The pointer itself
    // stays good because the cache appends to a deque; a caller that emits the model copies it
    // first, as ProcessGet does.
    ArtNet::ResponderLocker lock;
    return findModelLocked(device);
}

// ------------------------------------------------------------ answers

void RDMProcessor::ProcessCurrentPID(ArtNet::ArtRdmDevice* rdmDevice, ushort pid, const QByteArray& data)
{
    if (!rdmDevice)
        return;
    // The sweep is put off until the block below has released the lock: it takes the lock itself
    // for each responder, then calls the engine and emits signals.
    bool sweep = false;
    {
        ArtNet::ResponderLocker lock;
        Config::DynamicConfig* record = rdmDevice->properties;
        if (!record)
            return;
        switch (pid) {
        case Pids::SUPPORTED_PARAMETERS: {
            // The answer is kept whole as well as decoded: the sweep copies this raw field to the
            // model's other responders, and QueueDeviceConfigs takes its presence as proof that
            // the list is known.
            setRaw(record, "Supported Parameters", data);
            const auto& layout = responseOf("SUPPORTED_PARAMETERS");
            if (!layout.isEmpty())
                RDMProtocol::LoadListField(rdmDevice, QString(), layout.first(), data);
            if (RDMDeviceModel* model = findModelLocked(rdmDevice)) {
                // The decoded list is read back as "Parameter ID0", "Parameter ID1" and so on, up
                // to FieldCount. PIDs are added to the model's set and none is taken out, so a
                // repeated answer changes nothing.
                const int count = record->getField(QStringLiteral("FieldCount"))->getValueInt();
                for (int i = 0; i < count; ++i) {
                    const QByteArray item = record->getField(QStringLiteral("Parameter ID") + QString::number(i))->getValue();
                    model->supportedPIDs.insert(quint16(storedNumber(item, 2)), true);
                }
            }
            sweep = true;
            break;
        }
        case Pids::DEVICE_INFO: {
            setRaw(record, "Device Info", data);
            RDMProtocol::LoadFields(rdmDevice, QString(), responseOf("DEVICE_INFO"), data);
            // The model's key is the first two UID bytes followed by the model ID as stored, low
            // byte first: a UID starting 12 34 with model ID 0x0005 gives 12 34 05 00. Equal model
            // IDs under different UID prefixes thus stay separate models.
            const QByteArray id = rdmDevice->UID.left(2) + fieldData(record, "Device Model ID");
            // Must be read before "ID" is overwritten on the next line, or every answer would look
            // like a repeat. The first answer has no "ID" yet and counts as a new model.
            const bool sameModel = record->fieldExists(QStringLiteral("ID")) && fieldData(record, "ID") == id;
            setRaw(record, "ID", id);
            // The personality count is used just when the model is created; an existing model
            // keeps the count of the responder that made it.
            models->findOrCreate(rdmDevice, id, quint8(storedNumber(fieldData(record, "Number of Personalities"), 1)));
            // The poll's answers (every responder every 8 s) change nothing
            // the model shares; only a responder new to its model needs the
            // sweep. Sweeping on each of them costs a thousand responders
            // a second of work and three million signals per poll round.
            sweep = !sameModel;
            break;
        }
        case Pids::DEVICE_MODEL_DESCRIPTION:
            setRaw(record, "Device Model Description", data);
            RDMProtocol::LoadFields(rdmDevice, QString(), responseOf("DEVICE_MODEL_DESCRIPTION"), data);
            // Without a model, which needs a DEVICE_INFO answer first, the text stays in this
            // responder's own record and is not shared.
            if (RDMDeviceModel* model = findModelLocked(rdmDevice))
                RDMModelCache::learnText(model->modelDescription, storedText(data));
            sweep = true;
            break;
        case Pids::MANUFACTURER_LABEL:
            setRaw(record, "Manufacturer Label", data);
            RDMProtocol::LoadFields(rdmDevice, QString(), responseOf("MANUFACTURER_LABEL"), data);
            if (RDMDeviceModel* model = findModelLocked(rdmDevice))
                RDMModelCache::learnText(model->manufacturerLabel, storedText(data));
            sweep = true;
            break;
        // A label belongs to one responder, not to its model, so it is neither learnt nor swept.
        case Pids::DEVICE_LABEL:
            setRaw(record, "Device Label", data);
            RDMProtocol::LoadFields(rdmDevice, QString(), responseOf("DEVICE_LABEL"), data);
            break;
        case Pids::DMX_PERSONALITY_DESCRIPTION: {
            setRaw(record, "DMX Personality Description", data);
            RDMProtocol::LoadFields(rdmDevice, QString(), responseOf("DMX_PERSONALITY_DESCRIPTION"), data);
            if (RDMDeviceModel* model = findModelLocked(rdmDevice)) {
                // The key is the number in the answer, not the one that was asked for. The sweep
                // looks requests up by this key and withdraws those of the model's other
                // responders for the same personality.
                const int number = int(storedNumber(fieldData(record, "Personality Requested"), 1));
                model->personalities.insert(number,
                    RDMMode { storedText(fieldData(record, "Description")),
                        quint16(storedNumber(fieldData(record, "Footprint"), 2)) });
            }
            sweep = true;
            break;
        }
        case Pids::IDENTIFY_DEVICE:
            setRaw(record, "Identify Device", data);
            break;
        // Any other PID is stored under its descriptor's name and decoded by the descriptor's
        // response layout. It stays with this responder: the model is not touched and no sweep
        // follows.
        default: {
            const RDMProtocolField& descriptor = RDMProtocol::GetProtocolField(pid);
            record->getField(descriptor.name)->setData(data);
            const RDMProtocolPayload& response = descriptor.get.response;
            if (response.isList) {
                if (!response.fields.isEmpty())
                    RDMProtocol::LoadListField(rdmDevice, QString(), response.fields.first(), data);
            } else {
                RDMProtocol::LoadFields(rdmDevice, QString(), RDMProtocol::GetResponseFields(pid), data);
            }
            break;
        }
        }
    }
    if (sweep)
        CheckQueuedDuplicates(rdmDevice);
}

// Second half of handling an answer: ProcessGet calls it after ProcessCurrentPID, so the record
// and the model already hold the new data. DEVICE_INFO leads to the labels and supported
// parameters, and those lead to the personalities.
void RDMProcessor::ProcessNextMessage(ArtNet::ArtRdmDevice* dev, ushort PID)
{
    RDMQueuedDevice* queued = GetRDMDevice(dev);
    if (!queued)
        return;
    if (PID == Pids::DEVICE_INFO) {
        bool askSupported = false;
        bool askManufacturer = false;
        bool askDescription = false;
        {
            ArtNet::ResponderLocker lock;
            const RDMDeviceModel* model = findModelLocked(dev);
            if (!model)
                return;
            // Only gaps in the shared model are asked for. As each poll answer comes through here
            // too, a follow-up that was refused or lost is asked again on a later poll.
            askSupported = model->supportedPIDs.isEmpty();
            askManufacturer = model->manufacturerLabel.isEmpty();
            askDescription = model->modelDescription.isEmpty();
        }
        if (askSupported)
            QueueRDMPacket(queued, Pids::SUPPORTED_PARAMETERS, QByteArray(), true);
        if (askManufacturer)
            QueueRDMPacket(queued, Pids::MANUFACTURER_LABEL, QByteArray(), true);
        if (askDescription)
            QueueRDMPacket(queued, Pids::DEVICE_MODEL_DESCRIPTION, QByteArray(), true);
        // Asked after every DEVICE_INFO answer, since no other responder can supply it; this is
        // also how an edited label is read back.
        QueueRDMPacket(queued, Pids::DEVICE_LABEL, QByteArray(), true);
    } else if (PID == Pids::SUPPORTED_PARAMETERS) {
        int personalities = 0;
        {
            ArtNet::ResponderLocker lock;
            if (dev->properties)
                personalities = int(storedNumber(fieldData(dev->properties, "Number of Personalities"), 1));
        }
        // Personalities are numbered from 1: a count of 3 queues the payloads 01, 02 and 03, and a
        // count of 0 queues nothing. The count is one byte, so p fits the payload byte.
        for (int p = 1; p <= personalities; ++p)
            QueueRDMPacket(queued, Pids::DMX_PERSONALITY_DESCRIPTION, QByteArray(1, char(p)), true);
    }
}

void RDMProcessor::CheckQueuedDuplicates(ArtNet::ArtRdmDevice* changed)
{
    // Queues and records change first; the engine hears of the withdrawals
    // and the list of the updates afterwards, with the lock released.
    const RDMModelCache::SweepResult result = models->sweep(devices, changed);
    for (int sendID : result.withdrawn)
        engine->CancelPacket(sendID);
    // There is one entry for each responder of the model, the changed one included, so a model
    // with 4 responders sends 12 signals. Each carries a copy of the model taken under the lock.
    for (const auto& update : result.updates) {
        emit UpdateDevice(update.first, update.second, Pids::MANUFACTURER_LABEL);
        emit UpdateDevice(update.first, update.second, Pids::DEVICE_MODEL_DESCRIPTION);
        emit UpdateDevice(update.first, update.second, Pids::DMX_PERSONALITY_DESCRIPTION);
    }
}

// ------------------------------------------------------------ polling, identify

void RDMProcessor::PollDevices()
{
    // By index: the deque does not move its entries, and a responder
    // announced meanwhile is greeted by its own request anyway.
    for (size_t i = 0; i < devices.size(); ++i)
        QueueRDMPacket(&devices[i], Pids::DEVICE_INFO, QByteArray(), true);
}

void RDMProcessor::RDMIdentifyDevice(ArtNet::ArtRdmDevice* device, bool toggle)
{
    RDMQueuedDevice* queued = GetRDMDevice(device);
    if (!queued)
        return;
    if (toggle) {
        identifying.append(device);
        // Besides the SET sent now, the timer makes QueueDeviceIdentifying ask for the state again
        // while any responder is in the list.
        identifyTimer.start(timings.identifyMs);
        QueueRDMPacket(queued, Pids::IDENTIFY_DEVICE, QByteArray(1, '\x01'), false);
    } else {
        identifying.removeOne(device);
        // One timer serves all identifying responders, so it may stop only when the last one has
        // left.
        if (identifying.isEmpty())
            identifyTimer.stop();
        // The payload is one byte of value zero, not an empty array. A pending identify GET does
        // not block it, as CheckIfQueued compares the command class too.
        QueueRDMPacket(queued, Pids::IDENTIFY_DEVICE, QByteArray(1, '\x00'), false);
    }
}

void RDMProcessor::QueueDeviceIdentifying()
{
    // Works on a copy, so the list may change during the calls into the engine. A responder
    // without a queue gives null here, which queueMessage turns down with -1.
    const QVector<ArtNet::ArtRdmDevice*> now = identifying;
    for (ArtNet::ArtRdmDevice* device : now)
        QueueRDMPacket(GetRDMDevice(device), Pids::IDENTIFY_DEVICE, QByteArray(), true);
}

// ------------------------------------------------------------ configuration panel

void RDMProcessor::QueueDeviceConfigs(ArtNet::ArtRdmDevice* device, const QVector<UI::RDMDeviceConfigModel>& configModels)
{
    RDMQueuedDevice* queued = GetRDMDevice(device);
    if (!queued)
        return;
    RDMDeviceModel model;
    quint16 footprint = 0;
    {
        ArtNet::ResponderLocker lock;
        // isSupported below needs both answers: the footprint from the device information and the
        // PIDs from the supported parameters. Until both are stored, nothing is asked or shown.
        if (!device->properties || !device->properties->fieldExists(QStringLiteral("Device Info"))
            || !device->properties->fieldExists(QStringLiteral("Supported Parameters")))
            return;
        const RDMDeviceModel* found = findModelLocked(device);
        if (!found)
            return;
        // Copied so that the checks and signals below can run without the lock.
        model = *found;
        footprint = quint16(storedNumber(fieldData(device->properties, "DMX Footprint"), 2));
    }
    QVector<quint16> toAsk;
    QVector<quint16> toShow;
    for (const UI::RDMDeviceConfigModel& group : configModels) {
        for (const UI::RDMDeviceConfigModelField& row : group.fields) {
            if (!row.protocolField)
                continue;
            const quint16 pid = row.protocolField->pid;
            // Device information and model description are shown from what is stored, and an
            // unsupported PID is announced without a request. Rows may share a PID: a second
            // identical GET is dropped while the first is pending, whereas UpdateDeviceConfig goes
            // out once per row.
            if (pid != Pids::DEVICE_INFO && pid != Pids::DEVICE_MODEL_DESCRIPTION
                && RDMRequiredParameters::isSupported(model, pid, footprint))
                toAsk.append(pid);
            else
                toShow.append(pid);
        }
    }
    for (quint16 pid : qAsConst(toAsk))
        QueueRDMPacket(queued, pid, QByteArray(), true);
    for (quint16 pid : qAsConst(toShow))
        emit UpdateDeviceConfig(device, model, pid);
}

void RDMProcessor::SetRDMConfigInt(ArtNet::ArtRdmDevice* device, ushort PID, int value)
{
    RDMQueuedDevice* queued = GetRDMDevice(device);
    if (!queued)
        return;
    const RDMProtocolField& descriptor = RDMProtocol::GetProtocolField(PID);
    // Four bytes is all a quint32 holds; a larger width would shift by 32 or more, which is
    // undefined.
    const int width = std::min<int>(descriptor.set.minLength, 4);
    QByteArray data;
    // The wire order is the reverse of what storedNumber reads: 258 with width 2 goes out as 01
    // 02. A value too big for the width loses its high bytes, so 258 with width 1 becomes 02.
    for (int i = width - 1; i >= 0; --i)
        data.append(char((quint32(value) >> (8 * i)) & 0xFF)); // most significant first
    QueueRDMPacket(queued, PID, data, false);
    // Reads the result back: the answer refreshes the stored device information, and its follow-up
    // asks for the label. If such a GET is already pending, this one is dropped.
    QueueRDMPacket(queued, Pids::DEVICE_INFO, QByteArray(), true);
}

void RDMProcessor::SetRDMConfigString(ArtNet::ArtRdmDevice* device, ushort PID, const QString& text)
{
    RDMQueuedDevice* queued = GetRDMDevice(device);
    if (!queued)
        return;
    const RDMProtocolField& descriptor = RDMProtocol::GetProtocolField(PID);
    // The first SET field sets the longest text: with width 4, "Stage" goes out as "Stag". Shorter
    // text is not padded, and a descriptor without SET fields gives an empty payload.
    const int width = descriptor.set.fields.isEmpty() ? 0 : descriptor.set.fields.first().width;
    QByteArray data;
    for (int i = 0; i < std::min(width, int(text.size())); ++i) {
        const ushort unit = text.at(i).unicode();
        data.append(char(unit <= 0xFF ? unit : 0)); // one byte per character, Latin-1 or nothing
    }
    QueueRDMPacket(queued, PID, data, false);
    QueueRDMPacket(queued, Pids::DEVICE_INFO, QByteArray(), true);
}

} // namespace Ostrel::RDM
