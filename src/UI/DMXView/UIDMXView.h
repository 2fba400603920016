#pragma once

#include "Time/Clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>

class QGraphicsScene;

namespace Ostrel::ArtNet {
class I_ArtNet;
}
namespace Ostrel::sACN {
class I_sACN;
}

namespace Ostrel::UI {

class DMXChannel;
class Ui_UIDMXView;

// The "DMX View" window: the levels that arrive for one universe, merged
// from every Art-Net and sACN sender of it (and the DMX generator's own
// streams), as 512 cells, with the number of senders of each protocol.
//
// The merge is one per process: each window configures its 32 sinks for the
// page of 32 universes it shows. Several windows share them, so a window
// shows and counts only while the sink it reads serves its own universe;
// otherwise its cells stay at 0 until its page is configured again (by a
// universe choice in it, or another window moving back).
class UIDMXView : public QWidget {
    Q_OBJECT
public:
    // The engines are the program's (the main window passes them); the
    // clock is the one the merge reads for its time stamps and time-outs
    // (the process's steady clock unless a test hands its own, which must
    // outlive the window).
    UIDMXView(ArtNet::I_ArtNet* artNet, sACN::I_sACN* sacn, QWidget* parent = nullptr,
        Time::Clock& clock = Time::Clock::steady());
    ~UIDMXView() override;

    Ui_UIDMXView* form() const { return ui; }
    QGraphicsScene* scene() const { return m_scene; }
    const QVector<DMXChannel*>& channels() const { return m_channels; }
    QTimer& displayTimer() { return m_displayTimer; }
    QTimer& mergeTimer() { return m_mergeTimer; }

public slots:
    void universeChanged(int i);
    void artDMXDataReceive(const QByteArray& dmxData, quint16 universe, const QHostAddress& artNetIPAddr,
        uchar sequence) const;
    void sACNDmxDataReceive(const QByteArray& dmxData, quint16 universe, const QByteArray& src_CID,
        const QByteArray& sourceName, uchar seq, uchar prio, const QHostAddress& srcIP) const;
    void updateDMXChannels();
    void channelIndexEnabled(int enabled);
    void displayValueChanged(int index);
    // Every 25 ms: the merge for every sink, then the source counts.
    void mergeStep();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The sink that shows universe v serves it now.
    static bool sinkServes(int universe);
    static bool pageConfigured(int page);
    static void configurePage(int page);

    ArtNet::I_ArtNet* m_artNet;
    sACN::I_sACN* m_sacn;
    Ui_UIDMXView* ui;
    QGraphicsScene* m_scene;
    QTimer m_displayTimer;
    quint16 m_shownArtNetSources = 0;
    quint16 m_shownSacnSources = 0;
    QVector<DMXChannel*> m_channels;
    // The levels the cells show, in channel order.
    std::array<std::uint8_t, 512> m_shownLevels {};
    QTimer m_mergeTimer;
    int m_page = 0;
    bool m_cellsBuilt = false;
};

} // namespace Ostrel::UI
