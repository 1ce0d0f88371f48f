/*
 * Shows a volume bar and a pan bar for each of the current song's 64 tracks, with value labels and
 * the total balance in the window title. The constructor builds all 64 rows once. refresh hides
 * the rows past the widest block's track count and loads the values from the song; it runs at
 * construction and again on the listed kinds of module change. Moving a bar calls setVolume or
 * setPan, which perform a value edit through the module editor. refreshing_ stops the valueChanged
 * signals that refresh's own setValue calls fire from becoming edits.
 */
#include "ui/tools/track_properties.h"

#include "edit/module_editor.h"
#include "edit/value_edit.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/main_window.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sx::ui {

namespace {
constexpr int kTracks = 64;
constexpr int kMaxVolume = 64;
constexpr int kPanRange = 16;
constexpr int kPageStep = 4;
constexpr int kDefaultWidth = 560;
constexpr int kMaxDefaultHeight = 420;
} // namespace

// Integer division truncates each term: volume 64 with pan -16 gives -16, volume 10 with pan 3
// gives 30/64 = 0, and volume 10 with pan -3 also gives 0. Every element of both arrays is summed,
// including hidden tracks.
long totalBalance(const std::array<int, 64>& volumes, const std::array<int, 64>& pans) {
    long total = 0;
    for (std::size_t t = 0; t < volumes.size(); ++t)
        total += static_cast<long>(volumes[t]) * pans[t] / 64; // rounds toward zero
    return total;
}

TrackPropertiesWindow::TrackPropertiesWindow(MainWindow& window)
    : SettingsDialog(QStringLiteral("Track Properties"), &window,
                     QStringLiteral("Track Properties")),
      window_(window) {
    setObjectName(QStringLiteral("SorxTrackPropsWClass"));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* grid = new QGridLayout(list);
    grid->setVerticalSpacing(2);
    // Each value label is as wide as the widest text, "-16", plus a small margin, so the bars keep
    // their width when the numbers change.
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("-16")) + 6;
    for (int t = 0; t < kTracks; ++t) {
        Row& row = rows_[static_cast<std::size_t>(t)];
        // Labels count from 1, so track index 0 reads "Track 01".
        auto* name = new QLabel(QString::asprintf("Track %02ld", t + 1L), list);
        name->setObjectName(QStringLiteral("SorxTrackPropWClass"));
        row.volume = new QScrollBar(Qt::Horizontal, list);
        row.volume->setRange(0, kMaxVolume);
        row.volume->setSingleStep(1);
        row.volume->setPageStep(kPageStep);
        row.volume->setMinimumWidth(140);
        row.volume->setAccessibleName(QStringLiteral("Track %1 volume").arg(t + 1));
        row.volumeText = new QLabel(list);
        row.volumeText->setMinimumWidth(digits);
        row.pan = new QScrollBar(Qt::Horizontal, list);
        row.pan->setRange(-kPanRange, kPanRange);
        row.pan->setSingleStep(1);
        row.pan->setPageStep(kPageStep);
        row.pan->setMinimumWidth(120);
        row.pan->setAccessibleName(QStringLiteral("Track %1 pan").arg(t + 1));
        row.panText = new QLabel(list);
        row.panText->setMinimumWidth(digits);
        // The order of all sets each widget's grid column. refresh shows or hides the seven
        // widgets together.
        row.all = {name,           new QLabel(QStringLiteral("Vol:"), list), row.volume,
                   row.volumeText, new QLabel(QStringLiteral("Pan:"), list), row.pan,
                   row.panText};
        for (int column = 0; column < row.all.size(); ++column)
            grid->addWidget(row.all[column], t, column);
        // t is captured by value, so each bar edits only its own track.
        connect(row.volume, &QScrollBar::valueChanged, this,
                guarded([this, t](int value) { setVolume(t, value); }));
        connect(row.pan, &QScrollBar::valueChanged, this,
                guarded([this, t](int value) { setPan(t, value); }));
    }
    // Extra width goes to the two bar columns, split 3 to 2 between volume and pan.
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(5, 2);
    grid->setRowStretch(kTracks, 1); // few tracks sit at the top
    scroll->setWidget(list);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Only the listed kinds of change refresh the rows; every other kind is ignored.
    connect(&window.app(), &SonorixApp::moduleChanged, this, [this](const ChangeEvent& change) {
        switch (change.what) {
        case ModelChange::TrackDisplay:
        case ModelChange::Block: // a block's track count
        case ModelChange::BlockList:
        case ModelChange::Module:
        case ModelChange::SongList:
        case ModelChange::SongSettings:
            refresh();
            break;
        default:
            break;
        }
    });
    // Runs before sizing, so the rows it hides do not count in sizeHint.
    refresh();
    // Tall enough for the song's tracks, without an empty band under them.
    layout->activate();
    resize(kDefaultWidth, std::min(kMaxDefaultHeight, sizeHint().height()));
}

void TrackPropertiesWindow::refresh() {
    // Set before the setValue calls. Each one emits valueChanged, and without the flag that would
    // record an edit through setVolume or setPan.
    refreshing_ = true;
    const Song& song = window_.app().module().currentSong();
    std::array<int, 64> volumes{};
    std::array<int, 64> pans{};
    // Rows for the tracks the song's blocks have; the balance still counts
    // all 64.
    int shown = 1;
    for (std::size_t b = 0; b < song.blockCount(); ++b)
        if (const Block* block = song.block(b)) shown = std::max(shown, block->tracks());
    for (int t = 0; t < kTracks; ++t) {
        const auto i = static_cast<std::size_t>(t);
        for (QWidget* part : rows_[i].all)
            part->setVisible(t < shown);
        // Volume is only capped from above at 64, while pan is clamped to -16..16. The cut values
        // feed the bars, the labels and the balance alike.
        volumes[i] = std::min<int>(song.trackVolume(t), kMaxVolume);
        pans[i] = std::clamp<int>(song.trackPan(t), -kPanRange, kPanRange);
        rows_[i].volume->setValue(volumes[i]);
        rows_[i].pan->setValue(pans[i]);
        rows_[i].volumeText->setText(
            QString::asprintf("%02lu", static_cast<unsigned long>(volumes[i])));
        rows_[i].panText->setText(QString::asprintf("%02ld", static_cast<long>(pans[i])));
    }
    setWindowTitle(
        QStringLiteral("Track Properties (Total Balance = %1)").arg(totalBalance(volumes, pans)));
    refreshing_ = false;
}

void TrackPropertiesWindow::setVolume(int track, int value) {
    // Ignores the value changes that refresh itself makes.
    if (refreshing_) return;
    const Module& module = window_.app().module();
    // The song index is captured by value, so the edit always targets the song that was current
    // when it was made. It looks that song up again in the module it is given and does nothing if
    // the song is gone.
    const std::size_t songIndex = module.currentSongIndex();
    window_.app().editor().perform(makeValueEdit<int>(
        "Track Volume",
        [songIndex, track](Module& m, const int& volume) {
            if (Song* song = m.song(songIndex)) song->setTrackVolume(track, volume);
        },
        static_cast<int>(module.currentSong().trackVolume(track)), value,
        "track volume " + std::to_string(track)));
}

void TrackPropertiesWindow::setPan(int track, int value) {
    if (refreshing_) return;
    // Same pattern as setVolume, for the track's pan.
    const Module& module = window_.app().module();
    const std::size_t songIndex = module.currentSongIndex();
    window_.app().editor().perform(makeValueEdit<int>(
        "Track Pan",
        [songIndex, track](Module& m, const int& pan) {
            if (Song* song = m.song(songIndex)) song->setTrackPan(track, pan);
        },
        static_cast<int>(module.currentSong().trackPan(track)), value,
        "track pan " + std::to_string(track)));
}

} // namespace sx::ui
