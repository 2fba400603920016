#include "RDM/RDMModelCache.h"

#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "RDM/RDMParameterIDs.h"
#include "RDM/RDMProtocol.h"

namespace Ostrel::RDM {

namespace {

    QByteArray fieldData(Config::DynamicConfig* record, const char* name)
    {
        return record->getField(QString::fromLatin1(name))->getValue();
    }

    // Whether a responder's record holds data for a field, without creating
    // the field when it does not.
    bool holds(ArtNet::ArtRdmDevice* device, const char* name)
    {
        return device && device->properties && device->properties->fieldExists(QString::fromLatin1(name))
            && !fieldData(device->properties, name).isEmpty();
    }

} // namespace

RDMModelCache::Model* RDMModelCache::find(ArtNet::ArtRdmDevice* device)
{
    if (!device || !device->properties)
        return nullptr;
    const QByteArray id = device->properties->getField(QStringLiteral("ID"))->getValue();
    for (Model& model : m_models) {
        if (model.id == id)
            return &model;
    }
    return nullptr;
}

RDMModelCache::Model* RDMModelCache::findOrCreate(ArtNet::ArtRdmDevice* device, const QByteArray& id, quint8 personalityCount)
{
    for (Model& model : m_models) {
        if (model.id == id)
            return &model;
    }
    Model model;
    model.id = id;
    model.personalityCount = personalityCount;
    model.source = device;
    m_models.push_back(model);
    return &m_models.back();
}

void RDMModelCache::learnText(QString& modelText, const QString& answer)
{
    if (!answer.isEmpty() || modelText.isEmpty())
        modelText = answer;
}

RDMModelCache::SweepResult RDMModelCache::sweep(std::deque<QueuedDevice>& devices, ArtNet::ArtRdmDevice* changed)
{
    static const char* const kSharedFromSource[] = { "Manufacturer Label", "Device Model Description" };
    static const char* const kSharedAfterDecode[] = { "Supported Parameters", "DMX Personality Description" };

    SweepResult result;
    const Model* changedModel = nullptr;
    {
        ArtNet::ResponderLocker lock;
        changedModel = find(changed);
    }
    if (!changedModel)
        return result;

    // Where each shared field comes from: the responder that made the model
    // when it has the data, else the one that just answered, else none. A
    // responder that has not answered yet has nothing to give, and copying
    // its empty field would wipe another responder's own answer for good.
    auto donorFor = [&](const char* name) -> ArtNet::ArtRdmDevice* {
        if (holds(changedModel->source, name))
            return changedModel->source;
        if (holds(changed, name))
            return changed;
        return nullptr;
    };
    auto share = [&](ArtNet::ArtRdmDevice* device, const char* name) {
        ArtNet::ArtRdmDevice* donor = donorFor(name);
        if (donor && donor != device)
            device->properties->getField(QString::fromLatin1(name))->setData(fieldData(donor->properties, name));
    };

    for (QueuedDevice& queued : devices) {
        ArtNet::ArtRdmDevice* device = queued.device;
        ArtNet::ResponderLocker lock;
        // Only the model that changed: the others are as their last sweep
        // left them.
        const Model* model = find(device);
        if (model != changedModel || !device->properties)
            continue;
        for (const char* name : kSharedFromSource)
            share(device, name);
        if (holds(device, "Device Model Description"))
            RDMProtocol::LoadFields(device, QString(), RDMProtocol::GetResponseFields(QStringLiteral("DEVICE_MODEL_DESCRIPTION")),
                fieldData(device->properties, "Device Model Description"));
        for (const char* name : kSharedAfterDecode)
            share(device, name);

        QVector<RDMProcessor::RDMQueuedMessage>& messages = queued.messages;
        for (int i = 0; i < messages.size();) {
            const RDMProcessor::RDMQueuedMessage& message = messages.at(i);
            bool known = false;
            // A custom request is the user's: it is answered or times out,
            // never silently withdrawn.
            if (!message.custom && message.isGet) {
                switch (message.pid) {
                case Pids::SUPPORTED_PARAMETERS:
                    known = !model->supportedPIDs.isEmpty();
                    break;
                case Pids::DEVICE_MODEL_DESCRIPTION:
                    known = !model->modelDescription.isEmpty();
                    break;
                case Pids::MANUFACTURER_LABEL:
                    known = !model->manufacturerLabel.isEmpty();
                    break;
                case Pids::DMX_PERSONALITY_DESCRIPTION:
                    known = !message.data.isEmpty() && model->personalities.contains(quint8(message.data.at(0)));
                    break;
                default:
                    break;
                }
            }
            if (!known) {
                ++i;
                continue;
            }
            // -1 is never cancelled: on a USB interface it would match a
            // discovery frame of the worker's own.
            if (message.sendID != -1)
                result.withdrawn.append(message.sendID);
            messages.removeAt(i);
        }
        result.updates.append({ device, *model });
    }
    return result;
}

} // namespace Ostrel::RDM
