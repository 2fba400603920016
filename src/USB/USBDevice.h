#pragma once

#include <QObject>

class QThread;

namespace Ostrel::USB {

class USBWorker;

// One USB-serial interface: its worker lives on a thread of its own, which
// this object owns together with the worker.
class USBDevice : public QObject {
    Q_OBJECT
public:
    explicit USBDevice(QObject* parent = nullptr);
    // Stops the thread, waits for it, then destroys the worker.
    ~USBDevice() override;
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    QThread* workerThread = nullptr; // child of this object
    USBWorker* worker = nullptr;     // no parent; lives on workerThread

signals:
    // Start RDM discovery on the line again; the worker listens.
    void ForceUSBDiscovery();
};

} // namespace Ostrel::USB
