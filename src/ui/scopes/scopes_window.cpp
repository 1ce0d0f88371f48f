/*
 * Lays out and paints the Scopes window, and drives its refresh. ScopesView places the mix,
 * spectrum and track-grid rectangles on a resize or when the track count changes. It paints each
 * waveform through its own TracePainter from what the shared ScopeReader holds, and it turns
 * clicks on a cell into trackClicked. ScopesWindow owns the reader and fills the view's track list
 * from the current song and the player. Through sync it holds a feed watch and runs the timer only
 * while it is visible, not minimised and not showing a still; each tick reads the feed into the
 * reader and repaints when something changed.
 */
#include "ui/scopes/scopes_window.h"

#include "app/options/options.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "player/player.h"
#include "tracker_editing/track_switches.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/tracker/entry_player.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sx::ui {

namespace {

// Outer margin and the gap between areas, in logical pixels.
constexpr int kMargin = 6;
constexpr int kGap = 4;
constexpr double kCellAspect = 3.5; // a track's cell: about this much wider than high
constexpr int kBandPitch = 4;       // a spectrum bar and its gap
constexpr int kIdleMs = 100;        // how often a silent window looks for sound
constexpr QSize kFirstSize{900, 620};
// The gallery's picture: the song's first seconds, far enough for most of
// its tracks to have come in.
constexpr double kStillSeconds = 4.0;

} // namespace

// ------------------------------------------------------------------ view

ScopesView::ScopesView(const scopes::ScopeReader& reader, QWidget* parent)
    : QWidget(parent), reader_(reader) {
    setObjectName(QStringLiteral("scopesView"));
    setMinimumSize(320, 240);
    // paintAll fills the window colour between the scopes and each scope fills its own area, so Qt
    // is told not to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    // The mix's two tracers exist before any tracks are set; track t later uses tracers_[t + 2].
    tracers_.resize(2);
}

void ScopesView::setTracks(std::vector<Track> tracks) {
    // Only a new track count moves the cells; new names or on/off states only need a repaint.
    const bool shape = tracks.size() != tracks_.size();
    tracks_ = std::move(tracks);
    // Resizing keeps the tracers, and their kept pictures, of the tracks that remain.
    tracers_.resize(tracks_.size() + 2);
    if (shape) relayout();
    update();
}

void ScopesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ScopesView::relayout() {
    const QRect inside = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The mix on top, a quarter of the height (within reason); the tracks
    // below share the rest.
    const int topHeight = std::clamp(inside.height() / 4, 72, 200);
    // The mix takes two fifths of the width left after the gap, and the spectrum the rest: an
    // inside width of 888 gives 884 * 2 / 5 = 353 and 531.
    const int masterWidth = (inside.width() - kGap) * 2 / 5;
    master_ = QRect(inside.left(), inside.top(), masterWidth, topHeight);
    spectrum_ = QRect(master_.right() + 1 + kGap, inside.top(), inside.width() - masterWidth - kGap,
                      topHeight);
    // The grid starts two gaps below the top row and takes the remaining height, never less than
    // zero.
    grid_ = QRect(inside.left(), master_.bottom() + 1 + kGap * 2, inside.width(),
                  std::max(0, inside.bottom() - master_.bottom() - kGap * 2));
    // Counting at least one track keeps the column count below from reaching zero.
    const int count = std::max(1, tracks());
    // Columns that make the cells about kCellAspect times wider than high.
    const double ideal = std::sqrt(static_cast<double>(count) * grid_.width() /
                                   (std::max(1, grid_.height()) * kCellAspect));
    // c columns give cells of W / c by H * c / count, and setting width = kCellAspect * height
    // gives this square root. E.g. 8 tracks in 888x360: sqrt(7104 / 1260), about 2.37, so 2
    // columns.
    columns_ = std::clamp(static_cast<int>(std::lround(ideal)), 1, count);
    // Rows are rounded up so that every track has a cell (8 tracks in 2 columns make 4 rows); the
    // last row may be partly empty.
    rows_ = (count + columns_ - 1) / columns_;
}

QRect ScopesView::cellArea(int track) const {
    if (track < 0 || track >= tracks()) return {};
    const int column = track % columns_;
    const int row = track / columns_;
    // The grid plus one gap is shared out and each cell gives back one gap, so the last column
    // ends flush with the grid. For width 888 and 2 columns, column 0 spans 0 to 442 and column 1
    // spans 446 to 888, both 442 wide.
    const int x0 = grid_.left() + (grid_.width() + kGap) * column / columns_;
    const int x1 = grid_.left() + (grid_.width() + kGap) * (column + 1) / columns_ - kGap;
    const int y0 = grid_.top() + (grid_.height() + kGap) * row / rows_;
    const int y1 = grid_.top() + (grid_.height() + kGap) * (row + 1) / rows_ - kGap;
    // A grid too small for its cells gives zero sizes, not negative ones.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// A linear search; cells are separated by gaps, so at most one can hold the point.
int ScopesView::trackAt(QPoint point) const {
    for (int t = 0; t < tracks(); ++t)
        if (cellArea(t).contains(point)) return t;
    return -1;
}

std::size_t ScopesView::bandsWanted() const {
    // One band per kBandPitch pixels inside the frame, never fewer than 8: a spectrum 531 wide
    // gives 529 / 4 = 132 bands.
    return static_cast<std::size_t>(std::max(8, (spectrum_.width() - 2) / kBandPitch));
}

void ScopesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAll(painter);
}

void ScopesView::paintAll(QPainter& painter) {
    // Colours come from the palette at every paint, so a change of theme shows at the next
    // repaint.
    const ScopeColours colours = ScopeColours::of(palette());
    // The window's colour only between the scopes, which paint their own
    // ground: every pixel is filled once.
    QRegion between(rect());
    between -= master_;
    between -= spectrum_;
    for (int t = 0; t < tracks(); ++t)
        between -= cellArea(t);
    for (const QRect& part : between)
        painter.fillRect(part, palette().color(QPalette::Window));
    QFont small = font();
    // Labels use 85 percent of the widget's font size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    paintMaster(painter, colours);
    // The spectrum has no TracePainter, so its ground is filled here each time before the bars go
    // over it.
    painter.fillRect(spectrum_, colours.ground);
    painter.setPen(colours.frame);
    // A one-pixel pen's drawRect covers one pixel more to the right and below, so the rect is
    // shrunk by one to keep the frame inside spectrum_.
    painter.drawRect(spectrum_.adjusted(0, 0, -1, -1));
    const int textHeight = painter.fontMetrics().height();
    // The bars, and under them the decades' names where there is room.
    QRect bars = spectrum_.adjusted(1, 1, -1, -1);
    // The axis names need more than four lines of text height and at least two edges; otherwise
    // the bars keep the whole inside.
    const bool axis = bars.height() > textHeight * 4 && reader_.bandEdges().size() > 1;
    // Room below the bars for the frame-coloured axis line and one line of names.
    if (axis) bars.setBottom(bars.bottom() - textHeight - 2);
    paintSpectrum(painter, bars, reader_.bands(), reader_.bandEdges(), colours);
    painter.setPen(colours.text);
    if (axis) {
        painter.fillRect(QRect(bars.left(), bars.bottom() + 1, bars.width(), 1), colours.frame);
        const double low = std::log(reader_.bandEdges().front());
        const double span = std::log(reader_.bandEdges().back()) - low;
        for (const auto& [hz, text] : {std::pair{100.0, "100 Hz"}, std::pair{1000.0, "1 kHz"},
                                       std::pair{10000.0, "10 kHz"}}) {
            if (hz >= reader_.bandEdges().back()) continue;
            // The same logarithmic mapping as paintSpectrum's marks, taken against bars' width, so
            // each name is centred under its mark.
            const int x = bars.left() +
                          static_cast<int>(std::lround((std::log(hz) - low) / span * bars.width()));
            const QString name = QString::fromLatin1(text);
            const int w = painter.fontMetrics().horizontalAdvance(name);
            painter.drawText(QRect(x - w / 2, bars.bottom() + 2, w, textHeight), Qt::AlignCenter,
                             name);
        }
    }
    // The title is drawn after the bars so that it stays on top of them.
    painter.drawText(bars.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Spectrum"));
    for (int t = 0; t < tracks(); ++t)
        paintTrack(painter, t, colours);
}

void ScopesView::paintMaster(QPainter& painter, const ScopeColours& colours) {
    painter.setPen(colours.frame);
    painter.drawRect(master_.adjusted(0, 0, -1, -1));
    const QRect inside = master_.adjusted(1, 1, -1, -1);
    // Two halves with one row between them for the divider: an inside height of 198 gives the left
    // 99 rows, the divider row 99 and the right 98 rows.
    const int half = inside.height() / 2;
    const QRect left(inside.left(), inside.top(), inside.width(), half);
    const QRect right(inside.left(), inside.top() + half + 1, inside.width(),
                      inside.height() - half - 1);
    // Both channels share the reader's zoom as their gain, so their heights stay comparable.
    const float zoom = reader_.mixZoom();
    tracers_[0].paint(painter, left, reader_.left(), colours, false, zoom);
    tracers_[1].paint(painter, right, reader_.right(), colours, false, zoom);
    painter.fillRect(QRect(inside.left(), left.bottom() + 1, inside.width(), 1), colours.grid);
    painter.setPen(colours.text);
    // A zoomed picture says so: the height of a wave is no longer its level.
    const QString zoomed = zoom > 1.0f ? QStringLiteral("  \u00d7%1").arg(qRound(zoom)) : QString();
    painter.drawText(left.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Mix, left") + zoomed);
    painter.drawText(right.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Mix, right") + zoomed);
}

void ScopesView::paintTrack(QPainter& painter, int t, const ScopeColours& colours) {
    const QRect cell = cellArea(t);
    // Cells smaller than 4 pixels either way draw nothing.
    if (cell.width() < 4 || cell.height() < 4) return;
    const Track& track = tracks_[static_cast<std::size_t>(t)];
    painter.setPen(colours.frame);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    const QRect inside = cell.adjusted(1, 1, -1, -1);
    // A switched-off track is painted dimmed, which shows only its ground and zero line.
    tracers_[static_cast<std::size_t>(t) + 2].paint(painter, inside, reader_.track(t), colours,
                                                    !track.on);
    painter.setPen(track.on ? colours.text : colours.offText);
    const QString label =
        track.name.isEmpty() ? track.number : track.number + QLatin1Char(' ') + track.name;
    const QString shown = painter.fontMetrics().elidedText(
        track.on ? label : label + QStringLiteral("  (off)"), Qt::ElideRight, inside.width() - 8);
    painter.drawText(inside.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop, shown);
}

void ScopesView::mousePressEvent(QMouseEvent* event) {
    const int track = trackAt(event->position().toPoint());
    // Other buttons, and clicks between cells, get QWidget's default handling.
    if (event->button() != Qt::LeftButton || track < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Shift chooses solo over the plain on/off switch.
    emit trackClicked(track, event->modifiers().testFlag(Qt::ShiftModifier));
    event->accept();
}

bool ScopesView::event(QEvent* event) {
    // Tooltips name the cell under the pointer and stay valid within it; the event counts as
    // handled even off the cells, where any tip shown is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int track = trackAt(help->pos());
        if (track >= 0) {
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Track %1: click switches it off or on, "
                                              "Shift+click plays it alone (again: all)")
                                   .arg(tracks_[static_cast<std::size_t>(track)].number),
                               this, cellArea(track));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- window

ScopesWindow::ScopesWindow(MainWindow& window)
    : ToolWindow(QStringLiteral("Scopes"), WindowPositionTable::kScopes, window.app(), &window),
      main_(window) {
    setObjectName(QStringLiteral("SorxScopesWClass"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view reads from the window's reader_ and does not own it.
    view_ = new ScopesView(reader_, this);
    layout->addWidget(view_);
    // A click goes through an EntryPlayer and clickTrackSwitch, then refresh rebuilds the track
    // list so that the cell shows its new on/off state.
    connect(view_, &ScopesView::trackClicked, this, guarded([this](int track, bool solo) {
                EntryPlayer player(main_.app());
                clickTrackSwitch(player, track, solo);
                refresh();
            }));
    // A precise timer keeps the refresh close to the interval tick sets from the screen's rate.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, guarded([this] { tick(); }));
    resize(kFirstSize);
}

// Tracks, blocks, the song list and song settings can change the track count or names, so these
// changes call refresh.
bool ScopesWindow::shows(const ChangeEvent& change) const {
    switch (change.what) {
    case ModelChange::Track:
    case ModelChange::TrackDisplay:
    case ModelChange::Block:
    case ModelChange::BlockList:
    case ModelChange::SongList:
    case ModelChange::SongSettings:
        return true;
    default:
        return false;
    }
}

int ScopesWindow::songTracks() const {
    // As many as the song's widest block (as Track Properties shows).
    const Song& song = main_.app().module().currentSong();
    // Starting at one keeps a cell for a song without blocks; the cap is the feed's track count,
    // and null blocks are skipped.
    int tracks = 1;
    for (std::size_t b = 0; b < song.blockCount(); ++b)
        if (const Block* block = song.block(b)) tracks = std::max(tracks, block->tracks());
    return std::min(tracks, ScopeFeed::kTracks);
}

void ScopesWindow::refresh() {
    const Song& song = main_.app().module().currentSong();
    const Player& player = main_.app().player();
    std::vector<ScopesView::Track> tracks;
    for (int t = 0; t < songTracks(); ++t)
        tracks.push_back({QString::asprintf("%02d", t + 1),
                          QString::fromStdString(song.trackName(t)), player.trackEnabled(t)});
    view_->setTracks(std::move(tracks));
}

void ScopesWindow::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    sync();
}

void ScopesWindow::hideEvent(QHideEvent* event) {
    ToolWindow::hideEvent(event);
    // Hiding ends a still picture, so the next show follows the player again.
    still_ = false;
    sync();
}

void ScopesWindow::changeEvent(QEvent* event) {
    ToolWindow::changeEvent(event);
    // Minimising or restoring also changes whether the window can be seen.
    if (event->type() == QEvent::WindowStateChange) sync();
}

void ScopesWindow::sync() {
    const bool seen = isVisible() && !isMinimized() && !still_;
    // A new watch restarts the clock, so the first tick's elapsed time leaves out the hidden
    // spell; the timer starts at the idle pace and tick speeds it up once there is sound.
    if (seen && !watch_.active()) {
        watch_ = main_.app().player().scopes().watch();
        clock_.start();
        timer_.start(kIdleMs);
    } else if (!seen && watch_.active()) {
        // Without a watch no tick runs.
        watch_.reset();
        timer_.stop();
    }
}

void ScopesWindow::tick() {
    // The band count follows the view's width at every tick.
    reader_.setBands(view_->bandsWanted());
    // restart returns the milliseconds since the last start, e.g. 17 gives 0.017 s for read or
    // silence.
    const double seconds = static_cast<double>(clock_.restart()) / 1000.0;
    const Player& player = main_.app().player();
    const bool sounding = player.soundActive();
    // While the player is silent, silence stands in for read; both report whether the picture
    // changed, and only then is the view repainted.
    const bool changed = sounding ? reader_.read(player.scopes(), view_->tracks(), seconds)
                                  : reader_.silence(view_->tracks(), seconds);
    if (changed) view_->update();
    // The screen's pace while there is something to show, a slow look for
    // sound otherwise.
    int interval = kIdleMs;
    // reader_.moving() keeps the fast pace after the sound stops, for as long as the reader
    // reports movement.
    if (sounding || reader_.moving()) {
        const QScreen* shown = screen();
        // The screen's rate is used when it is known and above 1 Hz, capped at 60: a 144 Hz screen
        // gets qRound(16.7) = 17 ms, and a 50 Hz screen 20 ms.
        const qreal hertz = shown != nullptr && shown->refreshRate() > 1
                                ? std::min(shown->refreshRate(), 60.0)
                                : 60;
        interval = std::max(4, qRound(1000.0 / hertz));
    }
    // The interval is set only when it differs, since setting it restarts a running timer.
    if (timer_.interval() != interval) timer_.setInterval(interval);
}

void ScopesWindow::showStill(double seconds) {
    // Setting still_ before sync makes sync drop a live watch; the timer is stopped as well, so
    // that no tick overwrites the rendered picture.
    open();
    still_ = true;
    sync();
    timer_.stop();
    // The current song from its start, on a player of its own.
    const std::shared_ptr<Module> copy = main_.app().module().copy();
    Player player;
    player.setSettingsReader([] {
        PlayerSettings settings;
        settings.frequency = 2; // 44100 Hz
        settings.bufferSize = 4096;
        return settings;
    });
    // The track switches are copied so that switched-off tracks look off in the still.
    for (int t = 0; t < ScopeFeed::kTracks; ++t)
        player.setTrackEnabled(t, main_.app().player().trackEnabled(t));
    // A watch on the local player's feed is held for the whole render.
    const ScopeFeed::Watch watch = player.scopes().watch();
    player.play({.module = copy.get(), .render = true});
    reader_.setBands(view_->bandsWanted());
    constexpr std::uint32_t kChunk = 1024;
    std::vector<std::int32_t> buffer(kChunk * 2);
    // Chunks of 1024 frames at 44100 Hz: 4 seconds give 176400 / 1024 = 172 chunks, about 3.99 s.
    const auto chunks = static_cast<int>(seconds * 44100 / kChunk);
    // The render stops early if the song ends.
    for (int i = 0; i < chunks && !player.finished(); ++i) {
        // A stereo mixer is given all 2048 values of the buffer and a mono one 1024, so that each
        // chunk is 1024 frames either way.
        player.fill(std::span(buffer.data(), player.mixer().stereo() ? kChunk * 2 : kChunk));
        (void)reader_.read(player.scopes(), view_->tracks(), kChunk / 44100.0);
    }
    // The picture stays in reader_ once the local player is stopped, and update shows it.
    player.stop();
    view_->update();
}

// --------------------------------------------------------------- install

void installScopesWindow(MainWindow& window) {
    // Created once; the command and both gallery callbacks capture the same pointer.
    auto* scopes = new ScopesWindow(window);
    window.commands().handle(cmd::Scopes, [scopes] { scopes->open(); });
    // The gallery shows a still of the song's first kStillSeconds; closing hides the window, so it
    // follows the player again when it is next shown.
    window.addGalleryEntry({[scopes]() -> QWidget* {
                                scopes->showStill(kStillSeconds);
                                return scopes;
                            },
                            [scopes] { scopes->close(); }});
}

} // namespace sx::ui
