#pragma once

#include "USB/SerialAPI/SerialAPI.h"

#include <QObject>

#include <memory>

class QThread;

namespace Ostrel::ArtNet {
class ArtRdmDevice;
class I_ArtNetDevice;
}

namespace Ostrel::USB {

class USBWorker;

// One USB-serial interface: its worker and serial port live on a thread of
// their own, which this object (on the GUI thread) owns. The GUI thread
// reaches the worker through queued signals, or directly only while the
// thread is not running.
class USBDevice : public QObject {
    Q_OBJECT
public:
    // Longest a stop or removal waits for the thread; a worker blocks for
    // one transaction at most (bounded reads and writes), well below this.
    static constexpr int kStopTimeoutMs = 3000;
    // Longest Start waits for the worker to open the port on its thread.
    static constexpr int kStartTimeoutMs = 3000;

    // The adapter with this USB serial number, over Qt Serial Port.
    explicit USBDevice(const SerialAPI::SerialPort& port, QObject* parent = nullptr);
    // Any serial port layer (tests: a simulated line).
    USBDevice(std::shared_ptr<SerialAPI> serial, const SerialAPI::SerialPort& port, QObject* parent = nullptr);
    // Stops the thread (bounded wait), then destroys the worker.
    ~USBDevice() override;
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    // Starts the thread with this work type (0 DMX and RDM, 1 RDM only, 2
    // DMX only); the worker opens the port there. False, with the thread
    // stopped again, when the port cannot be opened.
    bool Start(int workType);
    // The same without waiting: starts the thread and returns; Started
    // tells, on this object's thread, whether the port opened (on failure
    // the thread is already asked to quit). False when the thread runs.
    bool StartAsync(int workType);
    // Asks the thread to quit; its end reports the responders offline and
    // closes the port. Returns at once.
    void Stop();
    // Stop, then wait (bounded) for the thread to end. True when it ended.
    bool StopAndWait(int timeoutMs = kStopTimeoutMs);
    bool IsRunning() const;
    // Thread not running only.
    bool OpenDevice();
    void Close();
    // Any time.
    bool IsOpen() const;
    int CurrentWorkType() const;
    void SetUSBArtNet(ArtNet::I_ArtNetDevice* node);
    // Removes a queued request; carried out on the worker's thread.
    void CancelPacket(int sendID);
    // Hands a GET or SET to the worker's thread when the worker runs and
    // carries RDM; false, with nothing queued anywhere, when it does not.
    bool ForwardRequest(int type, ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
        const QByteArray& data, quint16 transID, int sendID);
    const SerialAPI::SerialPort& Port() const { return port; }

    QThread* thread = nullptr;   // child of this object
    USBWorker* worker = nullptr; // no parent; lives on `thread`
    SerialAPI::SerialPort port;

signals:
    // The adapter failed (a frame could not be written).
    void DestroyDevice(Ostrel::USB::USBDevice* dev);
    void StartDMXOutput();
    void StopDMXOutput();
    // Start RDM discovery on the line again; the worker listens.
    void ForceUSBDiscovery();
    // The worker tried to open the port after a start.
    void Started(bool open);
    // To the worker's thread, queued (Qt copies the arguments across).
    void requestForWorker(quint64 run, int type, Ostrel::ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID,
        quint16 paramID, const QByteArray& data, quint16 transID, int sendID);
    void cancelForWorker(quint64 run, int sendID);

private:
    std::shared_ptr<SerialAPI> m_serial;
    bool m_stopTimedOut = false; // a bounded wait already gave up on the thread
    bool m_stopping = false;     // Stop asked the thread to quit; it may still run
};

} // namespace Ostrel::USB
