#include "USB/USBDevice.h"

#include "USB/USBWorker.h"

#include <QThread>

namespace Ostrel::USB {

USBDevice::USBDevice(QObject* parent)
    : QObject(parent)
    , workerThread(new QThread(this))
    , worker(new USBWorker(this))
{
    worker->moveToThread(workerThread);
    connect(workerThread, &QThread::started, worker, &USBWorker::StartWorker);
}

USBDevice::~USBDevice()
{
    workerThread->quit();
    workerThread->wait();
    delete worker;
}

} // namespace Ostrel::USB
