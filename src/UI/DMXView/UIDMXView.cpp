/*
 * Shows the merged levels of one universe as a grid of 512 cells and counts its Art-Net and sACN
 * sources. Incoming packets pass through MergeFeed into the merge; one timer steps the merge and
 * counts sources, a faster one brings the merged levels to the cells. The sinks are global and
 * shared by all open monitors, each of which sets them to a page of DMX_SINK_COUNT consecutive
 * universes. mergeStep and updateDMXChannels therefore use a sink only after sinkServes has
 * confirmed that it carries the displayed universe.
 */
#include "UI/DMXView/UIDMXView.h"

#include "ArtNet/I_ArtNet.h"
#include "DMX/DMXMix.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/DMXChannelScene.h"
#include "UI/DMXView/MergeFeed.h"
#include "UI/DMXView/UIDMXViewForm.h"
#include "sACN/I_sACN.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QShowEvent>
#include <QSpinBox>

#include <cstring>

namespace Ostrel::UI {

namespace {

using namespace Ostrel::DMX;

constexpr int kDisplayIntervalMs = 16;
constexpr int kMergeIntervalMs = 25;
constexpr int kRows = 16;
constexpr int kColumns = 32;
// The difference between pitch and size leaves a gap of 3 units. The last column ends near 1273
// and the last row near 637, inside the 1280 by 640 scene.
constexpr float kCellPitch = 39.57143f;
constexpr float kCellSize = 36.57143f;

// The merge is set up once per process, by the first monitor.
bool DMXMixInited = false;

// A universe divided by DMX_SINK_COUNT gives its page, and the remainder its sink. Configuring and
// checking both go through here, so their words can be compared directly.
tag_uDMX_sink_config pageSinkConfig(int page, int k)
{
    return tag_uDMX_sink_config::make(quint16(page * DMX_SINK_COUNT + k), 0xFF, true);
}

} // namespace

UIDMXView::UIDMXView(ArtNet::I_ArtNet* artNet, sACN::I_sACN* sacn, QWidget* parent, Time::Clock& clock)
    : QWidget(parent)
    , m_artNet(artNet)
    , m_sacn(sacn)
    , ui(new Ui_UIDMXView)
    , m_scene(new DMXChannelScene(this))
{
    ui->setupUi(this);
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(QColor(33, 33, 33));
    ui->graphicsView->setScene(m_scene);

    if (!DMXMixInited) {
        // Has to run before the clock is set and the sinks are configured below.
        DMXmix_init();
        DMXMixInited = true;
    }
    // The merge reads the time itself whenever it files a packet or steps,
    // so no timer needs to keep a copy of it current.
    DMXmix_use_clock(clock);

    configurePage(0);
    // One task call per sink, the same round that mergeStep runs on each tick.
    for (int n = 0; n < DMX_SINK_COUNT; ++n)
        DMXmix_task();

    connect(&m_mergeTimer, &QTimer::timeout, this, &UIDMXView::mergeStep);
    // Either engine may be null; the monitor then works without that protocol's packets.
    if (m_artNet)
        connect(m_artNet, &ArtNet::I_ArtNet::ArtDmxData, this, &UIDMXView::artDMXDataReceive);
    if (m_sacn)
        connect(m_sacn, &sACN::I_sACN::sACNDmxData, this, &UIDMXView::sACNDmxDataReceive);
    connect(ui->universeSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &UIDMXView::universeChanged);
    connect(ui->channelIndexCheckBox, &QCheckBox::stateChanged, this, &UIDMXView::channelIndexEnabled);
    connect(ui->displayComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &UIDMXView::displayValueChanged);
    connect(&m_displayTimer, &QTimer::timeout, this, &UIDMXView::updateDMXChannels);

    m_mergeTimer.start(kMergeIntervalMs);
    m_displayTimer.start(kDisplayIntervalMs);
}

UIDMXView::~UIDMXView()
{
    // The scene deletes the cells with itself.
    delete ui;
}

// Sets all the global sinks, and so takes them from any other monitor that shows a different page.
void UIDMXView::configurePage(int page)
{
    for (int k = 0; k < DMX_SINK_COUNT; ++k)
        DMXmix_sink_configure(unsigned(k), pageSinkConfig(page, k));
}

bool UIDMXView::pageConfigured(int page)
{
    for (int k = 0; k < DMX_SINK_COUNT; ++k) {
        // A configuration still pending counts before the active one, so a page that was just
        // requested is not requested again.
        const std::uint32_t word = new_sink_config[k].pending ? new_sink_config[k].word : DMX_sink[k].config.word;
        if (word != pageSinkConfig(page, k).word)
            return false;
    }
    return true;
}

// The universe must not be negative, since the remainder would then index before the array. The
// second test fails when the sink is set to the same position of another page.
bool UIDMXView::sinkServes(int universe)
{
    const tag_sDMX_sink& sink = DMX_sink[universe % DMX_SINK_COUNT];
    return sink.config.enabled() && sink.config.universe() == universe;
}

void UIDMXView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The cells are built on the first show only; a later show must not add a second set.
    if (m_cellsBuilt)
        return;
    m_scene->setSceneRect(0, 0, 1280, 640);
    // Stretches the 2:1 scene over the whole view, so cells need not stay square.
    ui->graphicsView->fitInView(m_scene->sceneRect(), Qt::IgnoreAspectRatio);
    m_channels.reserve(kRows * kColumns);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* cell = new DMXChannel(QVector2D(float(c) * kCellPitch + 9.5f, float(r) * kCellPitch + 6.5f),
                QVector2D(kCellSize, kCellSize));
            m_channels.append(cell);
            cell->setChannelValue(0);
            // Channel numbers start at 1 and run along the rows: row 1, column 0 is channel 33.
            cell->setChannelIndex(r * kColumns + c + 1);
            // Has to match the value given to the cell, because updateDMXChannels compares against
            // this copy and skips the cells when nothing differs.
            m_shownLevels[std::size_t(r * kColumns + c)] = 0;
            m_scene->addItem(cell);
        }
    }
    m_cellsBuilt = true;
}

// Packets of all universes arrive here; the merge, not the displayed universe, decides which are
// kept.
void UIDMXView::artDMXDataReceive(const QByteArray& dmxData, quint16 universe, const QHostAddress& artNetIPAddr,
    uchar sequence) const
{
    MergeFeed::fileArtDmx(dmxData, universe, artNetIPAddr, sequence);
}

void UIDMXView::sACNDmxDataReceive(const QByteArray& dmxData, quint16 universe, const QByteArray& src_CID,
    const QByteArray& sourceName, uchar seq, uchar prio, const QHostAddress& srcIP) const
{
    MergeFeed::fileSacn(dmxData, universe, src_CID, sourceName, seq, prio, srcIP);
}

void UIDMXView::mergeStep()
{
    const int v = ui->universeSpinBox->value();
    // Tried on each tick because the generator can be opened, or its streams replaced, while the
    // monitor is running.
    MergeFeed::connectGeneratorLoopBacks();
    for (int n = 0; n < DMX_SINK_COUNT; ++n)
        DMXmix_task();

    // Both counts stay 0 when the sink serves another universe, and the label then says so.
    quint16 artNetSources = 0;
    quint16 sacnSources = 0;
    tag_sDMX_sink& sink = DMX_sink[v % DMX_SINK_COUNT];
    // A sink configured by another window for another page is not ours to
    // count or to clear.
    if (sinkServes(v)) {
        if (sink.pool) {
            for (const tag_sDMX_source& src : sink.pool->src) {
                // Only sources flagged as supplying levels count; other entries of the pool are
                // passed over.
                if ((src.flags & DMX_SRC_LEVELS) == 0)
                    continue;
                if (src.info.kind == DMX_SRC_ARTNET)
                    ++artNetSources;
                else if (src.info.kind == DMX_SRC_SACN)
                    ++sacnSources;
            }
        }
        // The monitor does not hold the last look of a universe gone silent.
        if (artNetSources == 0 && sacnSources == 0 && sink.level_out)
            std::memset(sink.level_out->values, 0, sizeof sink.level_out->values);
    }

    // The label is rewritten only when a count changes, not on each of the 40 ticks a second.
    if (artNetSources != m_shownArtNetSources || sacnSources != m_shownSacnSources) {
        m_shownArtNetSources = artNetSources;
        m_shownSacnSources = sacnSources;
        ui->sourceLabel->setText(QStringLiteral("ArtNet sources: %1\nsACN sources: %2").arg(artNetSources).arg(sacnSources));
    }
}

void UIDMXView::updateDMXChannels()
{
    if (m_channels.isEmpty())
        return;
    const int v = ui->universeSpinBox->value();
    const tag_sDMX_sink& sink = DMX_sink[v % DMX_SINK_COUNT];
    // Without a serving sink, or without an output buffer in it, the grid goes dark instead of
    // showing another universe's levels.
    const tag_sDMX_buf* levels = sinkServes(v) ? sink.level_out : nullptr;
    // Sixty times a second, mostly with the levels of the last tick: those
    // cost one comparison, not 512 calls.
    static const std::uint8_t kDark[kRows * kColumns] = {};
    const std::uint8_t* now = levels ? levels->values : kDark;
    if (std::memcmp(now, m_shownLevels.data(), m_shownLevels.size()) == 0)
        return;
    for (int i = 0; i < m_channels.size(); ++i)
        m_channels[i]->setChannelValue(now[i]);
    // Records what the cells now show; without it the comparison above would keep testing against
    // outdated levels.
    std::memcpy(m_shownLevels.data(), now, m_shownLevels.size());
}

// A move within the configured page leaves the sinks alone, as they already merge the new
// universe. Only a change of page, or sinks taken over by another monitor, clears and reconfigures
// them.
void UIDMXView::universeChanged(int i)
{
    const int page = i / DMX_SINK_COUNT;
    // Also when another window has taken the sinks for its page since.
    if (page != m_page || !pageConfigured(page)) {
        m_page = page;
        for (tag_sDMX_sink& sink : DMX_sink) {
            if (!sink.pool)
                continue;
            // Sources of the old page must not be counted for the new one, so each loses its
            // levels flag until it is set again.
            for (tag_sDMX_source& src : sink.pool->src)
                src.flags &= std::uint8_t(~DMX_SRC_LEVELS);
        }
        for (tag_sDMX_sink& sink : DMX_sink) {
            if (sink.level_out)
                std::memset(sink.level_out->values, 0, sizeof sink.level_out->values);
        }
        configurePage(page);
    }
    // Joins on each change, even within a page, since the sinks cover the whole page but the join
    // is made for the selected universe.
    if (m_sacn)
        m_sacn->sACNJoinUniverse(quint16(i));
}

void UIDMXView::channelIndexEnabled(int enabled)
{
    // The check box reports 0 for unchecked and 2 for checked, hence the comparison with 0.
    // qAsConst keeps the loop from detaching the vector.
    for (DMXChannel* cell : qAsConst(m_channels))
        cell->setDrawChannelIndex(enabled != 0);
}

void UIDMXView::displayValueChanged(int index)
{
    // A combo box without a selection reports -1, which falls back to Decimal like any index above
    // 3.
    const auto display = index >= 0 && index <= 3 ? DMXChannel::ValueDisplay(index) : DMXChannel::ValueDisplay::Decimal;
    for (DMXChannel* cell : qAsConst(m_channels))
        cell->setValueDisplay(display);
}

} // namespace Ostrel::UI
