#pragma once
// "Track Properties" (SorxTrackPropsWClass): every track's volume (0..64)
// and pan (-16..16) on scroll bars, one row (SorxTrackPropWClass) per
// track of the song (as many as its widest block); the title shows the total balance, the sum over
// the 64 tracks of volume × pan / 64 (each term rounded toward zero). Changes are edits of the
// module; a dragged bar is one undo step.

#include "ui/dialogs/settings_dialog.h"

#include <QList>

#include <array>

class QLabel;
class QScrollBar;

namespace sx::ui {

class MainWindow;

// The title's number.
long totalBalance(const std::array<int, 64>& volumes, const std::array<int, 64>& pans);

class TrackPropertiesWindow final : public SettingsDialog {
    Q_OBJECT
public:
    explicit TrackPropertiesWindow(MainWindow& window);
    void refresh();
    [[nodiscard]] QScrollBar* volumeBar(int track) const {
        return rows_[static_cast<std::size_t>(track)].volume;
    }
    [[nodiscard]] QScrollBar* panBar(int track) const {
        return rows_[static_cast<std::size_t>(track)].pan;
    }

private:
    struct Row {
        QScrollBar* volume = nullptr;
        QScrollBar* pan = nullptr;
        QLabel* volumeText = nullptr;
        QLabel* panText = nullptr;
        QList<QWidget*> all; // shown only for the song's tracks
    };
    void setVolume(int track, int value);
    void setPan(int track, int value);

    MainWindow& window_;
    std::array<Row, 64> rows_{};
    bool refreshing_ = false;
};

} // namespace sx::ui
