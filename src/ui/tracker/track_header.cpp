/*
 * Builds the row of track headers above the tracker grid, lays it out, and paints the level meters
 * beneath it. TrackHeaderBar owns a HeaderStrip placed right of the line numbers. The TrackHeader
 * widgets are children of that strip, so shifting them by the horizontal scroll offset lets the
 * strip clip them. Headers are created on demand, up to 64, and are only hidden when the track
 * count shrinks. place() sets each header's and button's geometry from the tracker view's layout.
 * Effect group and name changes go through the module editor as value edits keyed by song index
 * and track, while the on/off button sets the player's state directly.
 */
#include "ui/tracker/track_header.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "edit/value_edit.h"
#include "model/effect_groups.h"
#include "model/module.h"
#include "model/song.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/tracker/tracker_view.h"

#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <string>

namespace sx::ui {

namespace {
// Upper bound that setTracks clamps to, so no header beyond track 64 is ever built.
constexpr int kMaxTracks = 64;
} // namespace

TrackHeader::TrackHeader(TrackerView& view, int track, QWidget* parent)
    : QWidget(parent), view_(view), track_(track) {
    setObjectName(QStringLiteral("SorxTrackHdrClass"));
    // The button shows the track number counted from 1, so track 0 reads "01". The long arithmetic
    // matches the %ld conversion.
    onOff_ = new QPushButton(QString::asprintf("%02ld", track + 1L), this);
    onOff_->setCheckable(true);
    onOff_->setFocusPolicy(Qt::NoFocus);
    onOff_->setToolTip(QStringLiteral("Switches track %1 on or off").arg(track + 1));
    // The checked state means the track is on. After the player is told, refresh re-reads
    // trackEnabled so the button shows what the player holds, and cursorChanged repaints the grid.
    connect(onOff_, &QPushButton::clicked, this, guarded([this](bool on) {
                view_.app().player().setTrackEnabled(track_, on);
                refresh();
                view_.cursorChanged(); // dims or lights the track's cells
            }));
    group_ = new QToolButton(this);
    group_->setFocusPolicy(Qt::NoFocus);
    group_->setPopupMode(QToolButton::InstantPopup);
    group_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group_->setToolTip(QStringLiteral("The track's effect group"));
    // The whole button opens the menu: no arrow taking the number's room.
    group_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(group_);
    // The menu is rebuilt each time it opens, so it always lists the song's current groups and
    // checks the current one without the header having to follow group changes.
    connect(menu, &QMenu::aboutToShow, this, [this] { fillGroupMenu(); });
    group_->setMenu(menu);
    name_ = new QLineEdit(this);
    name_->setFocusPolicy(Qt::ClickFocus);
    name_->setMaxLength(31);
    name_->setPlaceholderText(QStringLiteral("Track name"));
    keepPlainKeys(*name_);
    // Stays hidden until setNamesShown turns names on; the bar passes its names setting to each
    // header it creates and again on relayout.
    name_->hide();
    connect(name_, &QLineEdit::editingFinished, this, guarded([this] { rename(); }));
    refresh();
}

void TrackHeader::setNamesShown(bool shown) {
    name_->setVisible(shown);
}

// Takes everything from the current song and the player. The name field is left alone while it has
// focus, so a refresh during typing does not overwrite the text being entered.
void TrackHeader::refresh() {
    const Song& song = view_.app().module().currentSong();
    onOff_->setChecked(view_.app().player().trackEnabled(track_));
    // Groups are stored from 0 and shown from 1, so group index 2 reads "G:03".
    group_->setText(QString::asprintf("G:%02ld", song.effectGroups().trackGroup(track_) + 1L));
    if (!name_->hasFocus()) name_->setText(QString::fromStdString(song.trackName(track_)));
}

void TrackHeader::fillGroupMenu() {
    QMenu* menu = group_->menu();
    menu->clear();
    const Song& song = view_.app().module().currentSong();
    const EffectGroupSet& groups = song.effectGroups();
    // Captured into each action as the value the edit restores on undo.
    const int current = groups.trackGroup(track_);
    for (std::size_t i = 0; i < groups.count(); ++i) {
        const std::string& name = groups.get(i)->name;
        // Entries are numbered from 1 to match the button's text, so index 0 reads "01: " followed
        // by the group's name.
        QAction* action = menu->addAction(QString::asprintf("%02ld: ", static_cast<long>(i + 1)) +
                                          QString::fromStdString(name));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == current);
        connect(action, &QAction::triggered, this, guarded([this, i, current] {
                    const Module& module = view_.app().module();
                    // The song index and track are captured by value when the action fires, so the
                    // edit keeps applying to that song even if another song becomes current before
                    // undo or redo.
                    const std::size_t songIndex = module.currentSongIndex();
                    const int track = track_;
                    view_.app().editor().perform(makeValueEdit<int>(
                        "Track Effect Group",
                        [songIndex, track](Module& m, const int& group) {
                            // If that song no longer exists when the edit runs, the edit changes
                            // nothing.
                            if (Song* song = m.song(songIndex)) {
                                song->effectGroups().setTrackGroup(track,
                                                                   static_cast<std::size_t>(group));
                                notifyChange(ModelChange::EffectGroups);
                            }
                        },
                        current, static_cast<int>(i)));
                    // Updates the button's text at once rather than waiting for a change
                    // notification.
                    refresh();
                }));
    }
}

// Records the change from the song's stored name to the field's text as an undoable edit, keyed by
// the song index and track captured now, then shows the stored result.
void TrackHeader::rename() {
    const Module& module = view_.app().module();
    const std::size_t songIndex = module.currentSongIndex();
    const int track = track_;
    const std::string before = module.currentSong().trackName(track);
    const std::string after = name_->text().toStdString();
    view_.app().editor().perform(makeValueEdit<std::string>(
        "Track Name",
        [songIndex, track](Module& m, const std::string& name) {
            if (Song* song = m.song(songIndex)) song->setTrackName(track, name);
        },
        before, after));
    refresh();
}

// ------------------------------------------------------------------ bar

TrackHeaderBar::TrackHeaderBar(TrackerView& view, QWidget* parent)
    : QWidget(parent), view_(view), strip_(new HeaderStrip(view, this)) {
    // Filled so that any part of the bar the strip does not cover is painted with the palette's
    // ground.
    setAutoFillBackground(true);
}

void TrackHeaderBar::resizeEvent(QResizeEvent* event) {
    // The strip's width follows the bar's, so every resize places everything again.
    QWidget::resizeEvent(event);
    place();
}

// Headers are only ever added. Shrinking hides the extra ones, and growing reuses them. For
// example, going from 8 tracks to 4 hides headers 4..7, and going back to 6 shows 4 and 5 again.
// New headers take the current names setting.
void TrackHeaderBar::setTracks(int tracks) {
    // Negative counts become 0 and counts above 64 become 64.
    tracks = std::clamp(tracks, 0, kMaxTracks);
    while (static_cast<int>(headers_.size()) < tracks) {
        auto* header = new TrackHeader(view_, static_cast<int>(headers_.size()), strip_);
        header->setNamesShown(names_);
        headers_.push_back(header);
    }
    tracks_ = tracks;
    for (int t = 0; t < static_cast<int>(headers_.size()); ++t)
        headers_[static_cast<std::size_t>(t)]->setVisible(t < tracks_);
    place();
    refresh();
}

void TrackHeaderBar::setOffset(int x) {
    offset_ = x;
    place();
}

// Only visible headers are refreshed. Hidden ones catch up when setTracks shows them again, since
// it ends with a refresh.
void TrackHeaderBar::refresh() {
    for (int t = 0; t < tracks_; ++t)
        headers_[static_cast<std::size_t>(t)]->refresh();
}

void TrackHeaderBar::relayout() {
    names_ = options().get(optkey::DisplaySettingsShowTrackNames) != 0;
    meters_ = options().get(optkey::DisplayTrackMeters) != 0;
    // A throwaway button gives the style's natural height for two digits. A row is at least that
    // tall and at least six pixels taller than a grid line, so a 20-pixel hint with 16-pixel lines
    // gives 22.
    QPushButton probe(QStringLiteral("00"));
    rowHeight_ = std::max(probe.sizeHint().height(), view_.layout().lineHeight + 6);
    // Thin enough to leave the rows their room, thick enough to read.
    meterHeight_ = meters_ ? std::max(5, view_.layout().lineHeight * 2 / 5) : 0;
    for (TrackHeader* header : headers_)
        header->setNamesShown(names_);
    place();
}

// One or two rows of controls plus a two-pixel margin, and, with meters on, the band plus two more
// pixels. For example, rowHeight 22 with names and 6-pixel meters gives 44 + 2 + 8 = 54.
int TrackHeaderBar::heightFor() const {
    return rowHeight_ * (names_ ? 2 : 1) + 2 + (meters_ ? meterHeight_ + 2 : 0);
}

// Invalidates only the band's rectangle, so the headers above it are not repainted each time the
// levels move.
void TrackHeaderBar::repaintMeters() {
    if (!meters_ || tracks_ == 0) return;
    const HeaderStrip::Band& band = strip_->band();
    strip_->update(QRect(0, band.y, strip_->width(), band.height));
}

// Returns nullptr for negative tracks and for tracks at or beyond the shown count, including
// headers that are built but hidden.
TrackHeader* TrackHeaderBar::header(int track) const {
    return track >= 0 && track < tracks_ ? headers_[static_cast<std::size_t>(track)] : nullptr;
}

// Each track slot is trackWidth wide with one character left empty as the gap. The on/off button
// takes the left half less one pixel, and the group button takes the rest. Because the strip
// starts at the line-number column's right edge, header x positions subtract that edge from the
// scroll offset. For example, trackWidth 120 with charWidth 8 gives headers 112 wide, an on/off
// button 55 wide, and a group button 56 wide starting at 56.
void TrackHeaderBar::place() {
    const int width = view_.layout().trackWidth();
    const int gap = view_.layout().charWidth;
    const int buttonWidth = (width - gap) / 2;
    const int left = view_.layout().lineNumberWidth();
    const int rows = rowHeight_ * (names_ ? 2 : 1);
    strip_->setGeometry(left, 0, std::max(0, this->width() - left), heightFor());
    // The band starts under the control rows and the one-pixel top margin. Its track count is 0
    // while meters are off, which makes paintMeters return at once.
    strip_->setBand(HeaderStrip::Band{.y = rows + 2,
                                      .height = meterHeight_,
                                      .x = offset_ - left,
                                      .pitch = width,
                                      .width = width - gap,
                                      .tracks = meters_ ? tracks_ : 0});
    for (int t = 0; t < tracks_; ++t) {
        TrackHeader* header = headers_[static_cast<std::size_t>(t)];
        header->setGeometry(offset_ - left + t * width, 1, width - gap, rows);
        header->onOffButton()->setGeometry(0, 0, buttonWidth - 1, rowHeight_);
        header->groupButton()->setGeometry(buttonWidth, 0, width - gap - buttonWidth, rowHeight_);
        header->nameField()->setGeometry(0, rowHeight_, width - gap, rowHeight_);
    }
    update();
}

// ---------------------------------------------------------------- meters

namespace {

// Where the colours of a meter change: green below -12 dB, yellow to -3 dB,
// red above (on the meter's -48..0 dB scale).
constexpr float kYellowFrom = 36.0f / 48.0f;
// As fractions of a meter's width, yellow begins at 0.75 and red at 0.9375.
constexpr float kRedFrom = 45.0f / 48.0f;

// Integer linear mix from a toward b, per channel. Mixing a 0 channel 14 percent toward 255 gives
// 35.
QColor blend(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

} // namespace

void HeaderStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintMeters(painter, event->rect());
}

// Paints only the meters whose slots meet `area`; the first and last track come from dividing the
// area's edges by the pitch. Each present meter gets a trough, then green, yellow and red spans up
// to its bar fraction, then a two-pixel peak mark. For example, pitch 120, band x -40 and an area
// from 0 to 300 paint tracks 0 to 2.
void HeaderStrip::paintMeters(QPainter& painter, const QRect& area) {
    const Band& band = band_;
    if (band.tracks == 0 || band.height <= 0 || band.pitch <= 0) return;
    const QRect rows(0, band.y, width(), band.height);
    if (!rows.intersects(area)) return;
    const QPalette& colours = palette();
    const QColor ground = colours.color(QPalette::Window);
    const QColor text = colours.color(QPalette::WindowText);
    // The colour set follows whether the window ground is dark, so the meters keep contrast under
    // both light and dark palettes.
    const bool dark = ground.lightness() < 128;
    // The trough is the ground moved 14 percent toward the text colour.
    const QColor trough = blend(ground, text, 14);
    const QColor green = dark ? QColor(0x4c, 0xc8, 0x5a) : QColor(0x2e, 0x9e, 0x3e);
    const QColor yellow = dark ? QColor(0xe6, 0xc8, 0x3c) : QColor(0xd0, 0xa0, 0x10);
    const QColor red = dark ? QColor(0xf0, 0x50, 0x46) : QColor(0xd8, 0x30, 0x28);
    const QColor mark = text;
    const int first = std::max(0, (area.left() - band.x) / band.pitch);
    const int last = std::min(band.tracks - 1, (area.right() - band.x) / band.pitch);
    // The band's ground is cleared first, so tracks without a present meter show plain ground.
    painter.fillRect(rows.intersected(area), ground);
    for (int track = first; track <= last; ++track) {
        const TrackMeters::Meter& meter = view_.meters().meter(track);
        if (!meter.present) continue;
        const int x = band.x + track * band.pitch;
        const int w = band.width;
        painter.fillRect(QRect(x, band.y, w, band.height), trough);
        // Fills the part of [from, to) that the bar reaches. A bar below `from` gives b ≤ a, so
        // nothing is drawn. For example, width 100 and bar 0.8 give green over 0..75, yellow over
        // 75..80, and no red.
        const auto span = [&](float from, float to, const QColor& colour) {
            const int a = x + qRound(from * static_cast<float>(w));
            const int b = x + qRound(std::min(to, meter.bar) * static_cast<float>(w));
            if (b > a) painter.fillRect(QRect(a, band.y, b - a, band.height), colour);
        };
        span(0.0f, kYellowFrom, green);
        span(kYellowFrom, kRedFrom, yellow);
        span(kRedFrom, 1.0f, red);
        if (meter.peak > 0.0f) {
            // The mark sits one pixel left of the peak's pixel, clamped so its two pixels stay
            // inside the meter. Peak 1.0 with width 100 lands at x+98, and a tiny peak lands at
            // x-1 and is pulled back to x by the max below.
            const int px = x + std::min(w - 2, qRound(meter.peak * static_cast<float>(w)) - 1);
            painter.fillRect(QRect(std::max(x, px), band.y, 2, band.height),
                             meter.peak >= kRedFrom ? red : mark);
        }
    }
}

} // namespace sx::ui
