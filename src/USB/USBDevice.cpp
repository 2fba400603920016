#include "USB/USBDevice.h"

#include "Log/Log.h"
#include "USB/USBWorker.h"

#include <QMetaObject>
#include <QThread>

namespace Ostrel::USB {

USBDevice::USBDevice(const SerialAPI::SerialPort& record, QObject* parent)
    : USBDevice(SerialAPI::Create(SerialAPI::API::QtSerialPort, record, nullptr), record, parent)
{
}

USBDevice::USBDevice(std::shared_ptr<SerialAPI> serial, const SerialAPI::SerialPort& record, QObject* parent)
    : QObject(parent)
    , thread(new QThread(this))
    , worker(new USBWorker(serial, record, this))
    , port(record)
    , m_serial(std::move(serial))
{
    thread->setObjectName(QStringLiteral("USB ") + record.serialNumber);
    // The serial port object goes with the worker: it is opened, used and
    // closed on the worker's thread only. It is held by shared pointers,
    // not parented, so it is deleted exactly once.
    worker->moveToThread(thread);
    if (m_serial)
        m_serial->moveToThread(thread);
    connect(thread, &QThread::started, worker, &USBWorker::StartWorker);
    connect(thread, &QThread::finished, worker, &USBWorker::ThreadFinished);
    connect(worker, &USBWorker::DestroyDevice, this, &USBDevice::DestroyDevice);
    connect(this, &USBDevice::requestForWorker, worker, &USBWorker::acceptRequest);
    connect(this, &USBDevice::cancelForWorker, worker, &USBWorker::acceptCancel);
    connect(worker, &USBWorker::StartResult, this, [this](bool open) {
        if (!open && !m_stopping)
            Stop();
        emit Started(open);
    });
}

USBDevice::~USBDevice()
{
    thread->quit();
    // Waited for once already (RemoveDevice): the window is not held twice.
    if (thread->wait(m_stopTimedOut ? 0 : kStopTimeoutMs)) {
        worker->finishedRuns();
        delete worker;
        return;
    }
    // The thread is stuck in a transaction: leave it to end on its own and
    // clean up after it, rather than freeze the window that removes it.
    LOG_ERROR("USB", "Interface {0}: its thread did not stop within {1} ms; released when it ends", port.serialNumber,
        kStopTimeoutMs);
    QThread* stuck = thread;
    USBWorker* orphan = worker;
    stuck->setParent(nullptr);
    connect(stuck, &QThread::finished, stuck, [stuck, orphan] {
        orphan->finishedRuns();
        delete orphan;
        stuck->deleteLater();
    });
}

bool USBDevice::Start(int workType)
{
    if (thread->isRunning())
        return worker->startedOpen();
    worker->SetWorkType(workType);
    worker->forgetStarted();
    worker->nextRun();
    m_stopping = false;
    thread->start(QThread::InheritPriority);
    if (!worker->waitStarted(kStartTimeoutMs)) {
        LOG_ERROR("USB", "Interface {0}: its thread did not start within {1} ms", port.serialNumber, kStartTimeoutMs);
        StopAndWait();
        return false;
    }
    if (worker->startedOpen())
        return true;
    StopAndWait();
    return false;
}

bool USBDevice::StartAsync(int workType)
{
    if (thread->isRunning())
        return false;
    worker->SetWorkType(workType);
    worker->forgetStarted();
    worker->nextRun();
    m_stopping = false;
    thread->start(QThread::InheritPriority);
    return true;
}

void USBDevice::Stop()
{
    // Whatever is forwarded from now on belongs to no run.
    worker->nextRun();
    m_stopping = true;
    thread->quit();
}

bool USBDevice::StopAndWait(int timeoutMs)
{
    worker->nextRun();
    m_stopping = true;
    thread->quit();
    if (thread->wait(static_cast<unsigned long>(timeoutMs))) {
        worker->finishedRuns();
        return true;
    }
    LOG_ERROR("USB", "Interface {0}: its thread did not stop within {1} ms", port.serialNumber, timeoutMs);
    m_stopTimedOut = true;
    return false;
}

bool USBDevice::IsRunning() const
{
    return thread->isRunning();
}

bool USBDevice::OpenDevice()
{
    // Opening happens on the worker's thread when it starts (Start).
    // Qt's port object must not be opened on this thread, so while the
    // worker does not run this only tells whether the adapter is present
    // and free.
    if (thread->isRunning())
        return worker->IsOpen();
    const auto ports = SerialAPI::GetAllPorts();
    for (const SerialAPI::SerialPort& present : ports) {
        if (present.serialNumber == port.serialNumber)
            return !present.isBusy;
    }
    LOG_DEBUG("USB", "Device {0} is not present", port.serialNumber);
    return false;
}

void USBDevice::Close()
{
    if (!thread->isRunning())
        worker->CloseDevice();
}

bool USBDevice::IsOpen() const
{
    return worker->IsOpen();
}

int USBDevice::CurrentWorkType() const
{
    return worker->CurrentWorkType();
}

void USBDevice::SetUSBArtNet(ArtNet::I_ArtNetDevice* node)
{
    if (!thread->isRunning())
        worker->SetUSBArtNet(node);
}

void USBDevice::CancelPacket(int sendID)
{
    // A worker that does not run holds no request; a call posted to it
    // would wait for its next start.
    if (!thread->isRunning() || m_stopping)
        return;
    emit cancelForWorker(worker->runTicket(), sendID);
}

bool USBDevice::ForwardRequest(int type, ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
    const QByteArray& data, quint16 transID, int sendID)
{
    // Posted calls to an object whose thread does not run stay in memory
    // until it starts, and are then all replayed: an idle or stopped
    // interface takes none.
    if (!thread->isRunning() || m_stopping || !worker->carriesRdm())
        return false;
    emit requestForWorker(worker->runTicket(), type, rdmDevice, destUID, paramID, data, transID, sendID);
    return true;
}

} // namespace Ostrel::USB
