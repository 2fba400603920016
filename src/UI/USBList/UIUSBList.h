#pragma once

#include "USB/SerialAPI/SerialAPI.h"

#include <QList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class QComboBox;
class QTableWidgetItem;

namespace Ostrel::USB {
class USBSettings;
struct USBArtDevice;
}

namespace Ostrel::UI {

class Ui_UIUSBList;

// The "USB List": the USB-to-RS-485 adapters plugged in, what each is to
// carry (DMX and RDM, RDM only, DMX only) and whether it runs. The known
// adapters live in `tableRows`, not in the window: closing the window
// leaves running adapters running, and the next window shows them again.
class UIUSBList : public QWidget {
    Q_OBJECT
public:
    using SerialPort = USB::SerialAPI::SerialPort;
    // The adapters present now (those with a USB serial number).
    using PortLister = std::function<QList<SerialPort>()>;
    // Whether a port can be opened now; runs on a pool thread, never on
    // the window's (opening a port can take the driver seconds).
    using PortProber = std::function<bool(const SerialPort&)>;

    struct USBTableRow {
        QTableWidgetItem* portItem = nullptr;
        QTableWidgetItem* nameItem = nullptr;
        QTableWidgetItem* serialItem = nullptr;
        QComboBox* typeCombo = nullptr; // null while no window shows it
        bool active = false;
        SerialPort port;
        bool available = false;
        USB::USBArtDevice* device = nullptr; // never used once `removed`
        bool removed = false;
        // A probe of the port runs off the GUI thread; its answer is due.
        bool probing = false;
        // Switched on; the worker is opening the port on its thread.
        bool starting = false;
        // A click came while the probe ran: the row shows that it is busy
        // until the probe answers.
        bool clickWaits = false;
    };

    static constexpr int kRefreshMs = 2000;
    // How long the window waits for a stopped adapter's thread once it has
    // said it is finishing.
    static constexpr int kThreadEndWaitMs = 100;

    // `settings`: the process's USB interface list; `lister` null: the
    // system's serial ports; `prober` null: opening the port for real.
    UIUSBList(USB::USBSettings* settings, PortLister lister = nullptr, PortProber prober = nullptr,
        QWidget* parent = nullptr);
    // Takes the rows' cells out of the table so they outlive it; running
    // adapters keep running.
    ~UIUSBList() override;

    Ui_UIUSBList* form() const { return ui; }
    QTimer* refreshTimer() { return &timer; }

    // USBSettings is about to delete this entry (its adapter failed): the
    // next refresh drops its row. Works with or without a window.
    static void RemoveUSBDevice(Ostrel::USB::USBArtDevice* device);
    // Forgets every record and deletes its cells (the process's end, tests).
    static void ForgetAllRows();

    int GetPortRow(const SerialPort& port) const;
    void AddDevicesToUI();
    void CheckLostUSBDevices();
    void CheckNewUSBDevices();
    void CheckCurrentUSBDevices();

    static QVector<USBTableRow> tableRows;

    // The work types, in the combo's order.
    static const QStringList& workTypeNames();
    static const QColor& idleColour();
    static const QColor& unavailableColour();
    static const QColor& activeColour();
    // A row whose port is being opened, closed or tried: a click on it does
    // nothing until that is over.
    static const QColor& busyColour();
    // What the row is busy with, as its tool tip says; empty when a click
    // on it would be carried out.
    static QString busyText(const USBTableRow& record);

public slots:
    void USBRefresh();
    void USBSelectionChanged(int row, int column);

private:
    // Finds out, off the GUI thread, whether the adapter can be opened now;
    // only for an adapter whose thread does not run (a running one owns its
    // port). A port the listing shows busy or absent is unavailable at once.
    void probe(USBTableRow& record, const QList<SerialPort>& present);
    // The answers, on the GUI thread; they work with or without a window.
    static void probeFinished(const QString& serialNumber, bool canOpen);
    static void startFinished(const QString& serialNumber, bool open);
    static void stopFinished(const QString& serialNumber);
    QComboBox* makeCombo(int workType, bool enabled);
    // Removes the record's row, if shown, and deletes its cells.
    void dropCells(USBTableRow& record);
    // The row's colour, tool tip and combo as its record's state has them;
    // the cursor over the table follows.
    static void restyle(USBTableRow& record);
    static bool comboEnabled(const USBTableRow& record);
    // The busy cursor while the mouse rests on a busy row.
    void updateCursor();
    // After the records are settled, from the event loop.
    void reportOpenFailure(const QString& serialNumber);
    void showOpenFailure(const QString& serialNumber);

    Ui_UIUSBList* ui = nullptr;
    USB::USBSettings* settings = nullptr;
    PortLister lister;
    PortProber prober;
    QList<SerialPort> lastListing;
    QTimer timer;
};

} // namespace Ostrel::UI
