#pragma once

#include "UI/DMXGenerator/GeneratorEffect.h"

#include <QByteArray>
#include <QDialog>
#include <QHostAddress>
#include <QVector>

class QGraphicsScene;
class QShowEvent;
class QTimer;

namespace Ostrel::ArtNet {
class I_ArtNet;
class I_ArtNetStream;
}
namespace Ostrel::sACN {
class I_sACN;
class I_sACNStream;
}
namespace Ostrel::USB {
class USBSettings;
}

namespace Ostrel::UI {

class DMXChannel;
class GraphicsTextItem;
class Ui_DMXGeneratorWindow;

// The "DMX Generator": a fixed level, a moving sine or a running light on a
// range of channels of one universe, sent over Art-Net, sACN or the USB
// interfaces. A new set of levels every 33 ms, handed to both streams and
// to the USB output whatever is chosen; only the started one sends.
class DMXGeneratorWindow : public QDialog {
    Q_OBJECT
public:
    // The engines and the USB interface list come from the main window;
    // `usb` may be null (no USB output).
    DMXGeneratorWindow(ArtNet::I_ArtNet* artNet, sACN::I_sACN* sacn, USB::USBSettings* usb, QWidget* parent = nullptr);
    // Removes both streams and stops the USB output.
    ~DMXGeneratorWindow() override;

    Ui_DMXGeneratorWindow* form() const { return ui; }
    QTimer* stepTimer() const { return m_stepTimer; }
    const QByteArray& levels() const { return m_levels; }
    const QVector<DMXChannel*>& cells() const { return m_cells; }
    GraphicsTextItem* banner() const { return m_banner; }
    float phase() const { return m_phase; }
    int protocol() const { return m_protocol; }
    int universe() const { return m_universe; }
    bool running() const { return m_running; }
    QHostAddress destinationAddress() const { return m_destination; }
    QHostAddress artNetAddress() const { return m_artNetAddress; }
    const GeneratorEffect& effectSettings() const { return m_effect; }
    ArtNet::I_ArtNetStream* artNetStream() const { return m_artNetStream; }
    sACN::I_sACNStream* sacnStream() const { return m_sacnStream; }

    // Steps since the process started (all generators share the count, and
    // with it the banner's blink phase).
    static int stepCount() { return s_step; }

    static constexpr int kStepMs = 33;
    // The banner toggles every this many steps (about 0.76 s).
    static constexpr int kBlinkSteps = 23;

public slots:
    void protChanged(int v);
    void uniChanged(int v);
    void ipChanged(const QString& v);
    void startGen();
    void stopGen();
    void updateFunction();
    void effectChanged(int idx);
    void startChannelChanged(int val);
    void endChannelChanged(int val);
    void manualValueChanged(int val);
    void sineSpeedChanged(int val);
    void sineWidthChanged(int val);
    void chaseSpeedChanged(int val);
    void chaseWidthChanged(int val);
    void chaseFillChanged(bool state);
    void showEvent(QShowEvent* event) override;

private:
    // A USB interface runs in a work type that sends DMX (the levels have
    // somewhere to go).
    bool usbOutputAvailable() const;
    // Start under USB without such an interface: a log line and a box that
    // say so; the generator stays stopped.
    void refuseUsbStart();

    Ui_DMXGeneratorWindow* ui = nullptr;
    int m_protocol = 0;
    int m_universe = 0;
    QHostAddress m_destination { QStringLiteral("255.255.255.255") };
    QHostAddress m_artNetAddress { QStringLiteral("255.255.255.255") };
    bool m_running = false;
    QGraphicsScene* m_scene = nullptr;
    QVector<DMXChannel*> m_cells;
    GraphicsTextItem* m_banner = nullptr;
    QByteArray m_levels;
    QTimer* m_stepTimer = nullptr;
    GeneratorEffect m_effect;
    float m_phase = 0.0f;
    sACN::I_sACN* m_sacn = nullptr;
    ArtNet::I_ArtNet* m_artNet = nullptr;
    USB::USBSettings* m_usb = nullptr;
    ArtNet::I_ArtNetStream* m_artNetStream = nullptr;
    sACN::I_sACNStream* m_sacnStream = nullptr;

    static bool s_Showed;
    static int s_step;
    static bool s_draw;
};

} // namespace Ostrel::UI
