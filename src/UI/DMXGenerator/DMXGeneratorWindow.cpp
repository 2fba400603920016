/*
 * Runs a dialog that computes a universe of 512 levels on a timer, shows it as a grid of cells and
 * hands it to Art-Net, sACN and USB output. The constructor makes one stream for each network
 * engine it was given, and the start and stop handlers switch sending on and off. Each timer step
 * advances the effect's phase, refills the shared level buffer, then passes it to the cells and
 * the outputs, whether or not the generator is started. Input handlers only change the effect's
 * settings or the streams' address and universe, so an edit takes effect without a restart. Grid
 * and banner join the scene at the first show.
 */
#include "UI/DMXGenerator/DMXGeneratorWindow.h"

#include "ArtNet/I_ArtNet.h"
#include "ArtNet/I_ArtNetStream.h"
#include "Log/Log.h"
#include "Log/Notice.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/GraphicsTextItem.h"
#include "UI/DMXGenerator/DMXGeneratorWindowForm.h"
#include "UI/DMXGenerator/GeneratorStreams.h"
#include "USB/DmxOutput.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "USB/USBWorker.h"
#include "sACN/I_sACN.h"
#include "sACN/I_sACNStream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace Ostrel::UI {

bool DMXGeneratorWindow::s_Showed = false;
// The step counter and the blink state are shared by all windows of this class, while the phase
// and the levels belong to each window.
int DMXGeneratorWindow::s_step = 0;
bool DMXGeneratorWindow::s_draw = true;

namespace {
constexpr int kSlots = 512;
constexpr int kRows = 16;
constexpr int kColumns = 32;
// The monitor's grid: cells 36.57 wide on a pitch of 39.57 in a 1280 x 640 scene.
constexpr float kCellPitch = 39.57143f;
constexpr float kCellSize = 36.57143f;
constexpr quint16 kArtNetPort = 6454;

QString sacnGroupText(int universe)
{
    // The universe's high and low bytes become the last two octets: 300 is 1 * 256 + 44 and gives
    // 239.255.1.44.
    return QStringLiteral("239.255.%1.%2").arg((universe >> 8) & 0xFF).arg(universe & 0xFF);
}
} // namespace

DMXGeneratorWindow::DMXGeneratorWindow(ArtNet::I_ArtNet* artNet, sACN::I_sACN* sacn, USB::USBSettings* usb, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_sacn(sacn)
    , m_artNet(artNet)
    , m_usb(usb)
{
    // Stays outside the scene until the first show, so until then the destructor has to delete it
    // itself.
    m_banner = new GraphicsTextItem(QStringLiteral("GENERATOR\nSTOPPED"), QVector2D(0, 0));

    ui = new Ui_DMXGeneratorWindow;
    ui->setupUi(this);
    // The three alternatives cover 0 to 199 (leading zeros allowed), 200 to 249 and 250 to 255.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    const QRegExp ipv4(QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet
            + QStringLiteral("\\.") + octet + QStringLiteral("$"),
        Qt::CaseSensitive);
    ui->ipField->setValidator(new QRegExpValidator(ipv4, this));
    m_scene = new QGraphicsScene(this);
    // Without an index the scene keeps no search tree up to date and looks through all items
    // instead.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(QColor(33, 33, 33));
    ui->graphicsView->setScene(m_scene);

    // The streams follow the universe the window shows, from the start.
    m_universe = ui->uniField->value();
    // Must keep kSlots bytes: updateFunction reads that many by index for the cells.
    m_levels = QByteArray(kSlots, '\0');
    m_stepTimer = new QTimer(this);
    m_stepTimer->start(kStepMs);

    // The engines copy the levels when they make a stream.
    if (m_artNet) {
        m_artNetStream = m_artNet->addArtNetStream(QHostAddress(QStringLiteral("255.255.255.255")), kArtNetPort,
            quint16(m_universe), kStepMs, reinterpret_cast<quint8*>(m_levels.data()));
    }
    dmxGenStream = m_artNetStream;
    if (m_sacn) {
        m_sacnStream = m_sacn->addsACNStream(QHostAddress(sacnGroupText(m_universe)), quint16(m_universe), kStepMs,
            reinterpret_cast<uchar*>(m_levels.data()));
    }
    dmxSacnGen = m_sacnStream;

    // Connected only after the form is set up and the streams exist, so the initial values of the
    // widgets do not run the handlers.
    connect(ui->protField, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DMXGeneratorWindow::protChanged);
    connect(ui->uniField, QOverload<int>::of(&QSpinBox::valueChanged), this, &DMXGeneratorWindow::uniChanged);
    connect(ui->ipField, &QLineEdit::textChanged, this, &DMXGeneratorWindow::ipChanged);
    // Start and stop act when the button goes down, not on release, which is why a refused start
    // has to raise the button again.
    connect(ui->startBtn, &QPushButton::pressed, this, &DMXGeneratorWindow::startGen);
    connect(ui->stopBtn, &QPushButton::pressed, this, &DMXGeneratorWindow::stopGen);
    connect(m_stepTimer, &QTimer::timeout, this, &DMXGeneratorWindow::updateFunction);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &DMXGeneratorWindow::effectChanged);
    connect(ui->startChSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &DMXGeneratorWindow::startChannelChanged);
    connect(ui->endChSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &DMXGeneratorWindow::endChannelChanged);
    connect(ui->manualValueSlider, &QSlider::valueChanged, this, &DMXGeneratorWindow::manualValueChanged);
    connect(ui->sineSpeedSlider, &QSlider::valueChanged, this, &DMXGeneratorWindow::sineSpeedChanged);
    connect(ui->sineWidthSlider, &QSlider::valueChanged, this, &DMXGeneratorWindow::sineWidthChanged);
    connect(ui->chaseSpeedSlider, &QSlider::valueChanged, this, &DMXGeneratorWindow::chaseSpeedChanged);
    connect(ui->chaseWidthSlider, &QSlider::valueChanged, this, &DMXGeneratorWindow::chaseWidthChanged);
    // The checkbox reports a state number, so anything but unchecked counts as filled.
    connect(ui->chaseFillCheckbox, &QCheckBox::stateChanged, this,
        [this](int state) { chaseFillChanged(state != Qt::Unchecked); });
}

DMXGeneratorWindow::~DMXGeneratorWindow()
{
    dmxArtnetGenInited = false;
    dmxSACNGenInited = false;
    s_Showed = false;
    // No further step may run once the streams, the cells and the banner start to go.
    disconnect(m_stepTimer, &QTimer::timeout, this, &DMXGeneratorWindow::updateFunction);

    if (m_artNet && m_artNetStream)
        m_artNet->removeStream(m_artNetStream);
    m_artNetStream = nullptr;
    dmxGenStream = nullptr;
    if (m_sacn && m_sacnStream)
        m_sacn->removeStream(m_sacnStream);
    m_sacnStream = nullptr;
    dmxSacnGen = nullptr;
    if (m_usb)
        m_usb->StopDMXOutput();

    // The scene owns the cells and the banner once they were added to it.
    if (m_banner && !m_banner->scene())
        delete m_banner;
    m_banner = nullptr;
    // These pointers are dropped first because deleting the scene deletes the cells they point to.
    m_cells.clear();
    delete m_scene;
    m_scene = nullptr;
    delete m_stepTimer;
    m_stepTimer = nullptr;
    delete ui;
}

void DMXGeneratorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The cells belong to this window's scene; a flag shared by all
    // windows would leave a second window without them.
    if (!m_cells.isEmpty())
        return;
    m_scene->setSceneRect(0, 0, 1280, 640);
    ui->graphicsView->fitInView(m_scene->sceneRect(), Qt::IgnoreAspectRatio);
    // The view gets its final height only once the fixed-size form is laid
    // out; fit again then, so all 16 rows show.
    QTimer::singleShot(0, this, [this] { ui->graphicsView->fitInView(m_scene->sceneRect(), Qt::IgnoreAspectRatio); });
    m_cells.reserve(kSlots);
    // Cells are appended row by row, so the cell at index i shows channel i + 1: row 1, column 0
    // is channel 33 and the last is 15 * 32 + 31 + 1 = 512. updateFunction relies on this order.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* cell = new DMXChannel(QVector2D(float(c) * kCellPitch + 9.5f, float(r) * kCellPitch + 6.5f),
                QVector2D(kCellSize, kCellSize));
            cell->setChannelValue(0);
            cell->setChannelIndex(r * kColumns + c + 1);
            m_scene->addItem(cell);
            m_cells.append(cell);
        }
    }
    QFont font(QStringLiteral("Source Code Pro"), 48, 57);
    // The font has to be set before the width is read, since the banner's size is measured in its
    // current font. A width of 400 then puts its left edge at 640 - 200 = 440.
    m_banner->setFont(font);
    m_banner->setColor(QColor(255, 0, 0, 255));
    const qreal bannerWidth = m_banner->boundingRect().width();
    m_banner->setPosition(QVector2D(float(m_scene->width() / 2 - bannerWidth / 2), 0));
    m_banner->shouldDraw(false);
    m_banner->setZValue(1000);
    m_scene->addItem(m_banner);
    s_Showed = true;
}

void DMXGeneratorWindow::protChanged(int v)
{
    switch (v) {
    case 2:
        // The protocol is stored before the widgets are touched, because clearing the field or
        // raising the minimum can call ipChanged or uniChanged at once, and both choose by
        // m_protocol.
        m_protocol = 2;
        ui->ipField->clear();
        ui->ipField->setEnabled(false);
        ui->uniField->setEnabled(false);
        break;
    case 1:
        m_protocol = 1;
        ui->ipField->setEnabled(false);
        ui->uniField->setEnabled(true);
        // A universe of 0 becomes 1 in the spin box itself.
        ui->uniField->setMinimum(1);
        break;
    default:
        m_protocol = 0;
        ui->ipField->setEnabled(true);
        m_destination = m_artNetAddress;
        ui->uniField->setEnabled(true);
        ui->uniField->setMinimum(0);
        break;
    }
    // The universe the window shows, whichever protocol was chosen before
    // (USB leaves the spin box as it is, disabled).
    uniChanged(ui->uniField->value());
}

void DMXGeneratorWindow::uniChanged(int v)
{
    if (m_protocol == 1) {
        const QString group = sacnGroupText(v);
        // A changed text also runs ipChanged, which sends the group to the Art-Net stream but
        // leaves m_artNetAddress alone, as the protocol is not 0.
        ui->ipField->setText(group);
        if (m_sacnStream)
            m_sacnStream->setIP(QHostAddress(group));
        if (m_sacn)
            m_sacn->sACNJoinUniverse(quint16(v));
    } else if (m_protocol == 0) {
        // Puts the last complete address back over a half-typed one. When the text is already the
        // same, no textChanged follows, so the stream is given its address directly below.
        ui->ipField->setText(m_artNetAddress.toString());
        if (m_artNetStream)
            m_artNetStream->setIP(m_artNetAddress);
    }
    // Both streams follow the universe under every protocol, so either is up to date when it is
    // chosen later.
    if (m_artNetStream)
        m_artNetStream->setUni(quint16(v));
    if (m_sacnStream)
        m_sacnStream->setUni(quint16(v));
    m_universe = v;
}

void DMXGeneratorWindow::ipChanged(const QString& v)
{
    // The validator lets partial addresses through while they are typed
    // ("10.0."); they must not send the stream to a null address, so the
    // last complete one stays in use until the text parses again.
    const QHostAddress address(v);
    // The empty text left when USB is chosen also ends here, so the stream keeps its previous
    // address.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return;
    m_destination = address;
    if (m_protocol == 0)
        m_artNetAddress = address;
    // Every mode: the multicast address written under sACN reaches the
    // Art-Net stream too, and choosing Art-Net again restores the kept one.
    if (m_artNetStream)
        m_artNetStream->setIP(address);
}

bool DMXGeneratorWindow::usbOutputAvailable() const
{
    if (!m_usb)
        return false;
    // One interface is enough: it must have a device, be running and not be limited to RDM. The
    // list is read anew at each start, so switching one on counts at the next press.
    for (const USB::USBArtDevice* entry : m_usb->Devices()) {
        if (entry->dev && entry->dev->IsRunning() && entry->dev->CurrentWorkType() != USB::USBWorker::kRdmOnly)
            return true;
    }
    return false;
}

void DMXGeneratorWindow::refuseUsbStart()
{
    LOG_WARN("USB", "DMX generator not started: no USB interface is switched on to send DMX");
    // The press that asked for it ends here: the button must not stay down
    // behind the box, nor the box open from inside the button's signal.
    ui->startBtn->setDown(false);
    // With this window as the context, the queued call is dropped if the window is destroyed
    // before the event loop reaches it.
    QMetaObject::invokeMethod(
        this,
        [] {
            Log::reportNotice(Log::NoticeKind::Critical, QStringLiteral("DMX Generator"),
                QStringLiteral("No USB interface is switched on to send DMX: the generator has nothing to send "
                               "through.\nSwitch one on in the USB list (type RDM/DMX or DMX), then press Start "
                               "again."));
        },
        Qt::QueuedConnection);
}

void DMXGeneratorWindow::startGen()
{
    // USB output goes through the interfaces that are switched on; without
    // one, a started generator would look busy and send nothing.
    if (m_protocol == 2 && !usbOutputAvailable()) {
        refuseUsbStart();
        return;
    }
    ui->startBtn->setEnabled(false);
    ui->stopBtn->setEnabled(true);
    // Locked until stop, so the output started below stays the one the window shows. The universe
    // and address handlers still reach a running stream.
    ui->protField->setEnabled(false);
    m_running = true;
    switch (m_protocol) {
    case 0:
        if (m_artNetStream)
            m_artNetStream->startStream();
        break;
    case 1:
        if (m_sacnStream)
            m_sacnStream->startStream();
        break;
    case 2:
        if (m_usb)
            m_usb->StartDMXOutput();
        break;
    default:
        break;
    }
}

void DMXGeneratorWindow::stopGen()
{
    ui->startBtn->setEnabled(true);
    ui->stopBtn->setEnabled(false);
    ui->protField->setEnabled(true);
    m_running = false;
    // Stops every output without asking which protocol was started, so this also works when
    // nothing is running.
    if (m_sacnStream)
        m_sacnStream->stopStream();
    if (m_artNetStream)
        m_artNetStream->stopStream();
    if (m_usb)
        m_usb->StopDMXOutput();
}

void DMXGeneratorWindow::updateFunction()
{
    ++s_step;
    // The phase is accumulated, so a new speed changes the steps to come and keeps the phase
    // reached so far.
    m_phase += m_effect.phaseStep();
    m_effect.fill(m_phase, m_levels);
    if (!m_cells.isEmpty()) {
        const char* levels = m_levels.constData();
        // The bytes are read as char, which may be signed: a level of 200 can read as -56, and the
        // cast turns it back into 200.
        for (int i = 0; i < kSlots; ++i)
            m_cells[i]->setChannelValue(quint8(levels[i]));
    }

    USB::setDmxLevels(m_levels);
    if (m_artNetStream)
        m_artNetStream->updateDmxData(m_levels);
    if (m_sacnStream)
        m_sacnStream->UpdateDMXData(m_levels);

    // The blink state flips every kBlinkSteps steps even while running, when the banner is told to
    // hide. After a start, a visible banner therefore stays until the next multiple.
    if (s_step % kBlinkSteps == 0) {
        m_banner->shouldDraw(s_draw && !m_running);
        s_draw = !s_draw;
    }
}

void DMXGeneratorWindow::effectChanged(int idx)
{
    // The tab's index is the effect's number, so reordering the tabs in the form changes which
    // effect each one selects.
    m_effect.effect = idx;
}

void DMXGeneratorWindow::startChannelChanged(int val)
{
    m_effect.startChannel = quint16(val);
    // Keeps start <= end by pushing the other end along. With an end of 50, a start of 100 sets
    // the end box to 100; its handler finds 100 < 100 false and does not call back.
    if (m_effect.startChannel > m_effect.endChannel) {
        ui->endChSpin->setValue(val);
        m_effect.endChannel = m_effect.startChannel;
    }
}

void DMXGeneratorWindow::endChannelChanged(int val)
{
    m_effect.endChannel = quint16(val);
    // The mirror case: with a start of 50, an end of 20 pulls the start down to 20.
    if (m_effect.endChannel < m_effect.startChannel) {
        ui->startChSpin->setValue(val);
        m_effect.startChannel = m_effect.endChannel;
    }
}

void DMXGeneratorWindow::manualValueChanged(int val)
{
    // Only the low eight bits are kept, so the slider has to stay within 0 to 255; 256 would
    // become 0.
    m_effect.manualValue = quint8(val);
}

void DMXGeneratorWindow::sineSpeedChanged(int val)
{
    m_effect.sineSpeed = val;
}

void DMXGeneratorWindow::sineWidthChanged(int val)
{
    m_effect.sineWidth = val;
}

void DMXGeneratorWindow::chaseSpeedChanged(int val)
{
    m_effect.chaseSpeed = val;
}

void DMXGeneratorWindow::chaseWidthChanged(int val)
{
    m_effect.chaseWidth = val;
}

void DMXGeneratorWindow::chaseFillChanged(bool state)
{
    m_effect.chaseFill = state;
}

} // namespace Ostrel::UI
