#pragma once
// The headers above the tracker's tracks (SorxTrackHdrClass): the track's
// on/off button "%02ld", its effect group button "G:%02ld" with a menu of
// the song's groups, and, with "Display Settings: Show Track Names", a
// field for the track's name. Group and name changes are edits of the
// module (undoable); on/off is the player's state. Under them, with
// "Display Options: Track Meters", a band of level meters (one per track
// with a voice) drawn from the view's TrackMeters, and with "Display
// Options: Track Scopes" a band of small scopes of what each track plays:
// the bands alone are repainted as the levels and waveforms move. A click
// on the on/off button switches the track, Shift+click solos it.

#include "ui/scopes/scope_painting.h"

#include <QWidget>

class QPainter;

#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace sx::ui {

class TrackerView;

class TrackHeader final : public QWidget {
    Q_OBJECT
public:
    TrackHeader(TrackerView& view, int track, QWidget* parent);
    void refresh();
    void setNamesShown(bool shown);
    [[nodiscard]] QPushButton* onOffButton() const { return onOff_; }
    [[nodiscard]] QToolButton* groupButton() const { return group_; }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }

private:
    void fillGroupMenu();
    void rename();

    TrackerView& view_;
    int track_;
    QPushButton* onOff_ = nullptr;
    QToolButton* group_ = nullptr;
    QLineEdit* name_ = nullptr;
};

// Right of the line numbers: holds the scrolled headers and draws the
// meters under them.
class HeaderStrip final : public QWidget {
    Q_OBJECT
public:
    HeaderStrip(TrackerView& view, QWidget* parent) : QWidget(parent), view_(view) {}
    // The meters' band: y and height inside the strip, the first track's x
    // and the tracks' pitch.
    struct Band {
        int y = 0;
        int height = 0;
        int x = 0;
        int pitch = 0;
        int width = 0; // of one meter
        int tracks = 0;
        int scopeY = 0; // the scopes' band, under the meters'
        int scopeHeight = 0;
        int scopeTracks = 0;
    };
    void setBand(const Band& band) { band_ = band; }
    [[nodiscard]] const Band& band() const { return band_; }
    // Draws the part of the band inside `area` (the paint event's work; the
    // benchmark calls it directly).
    void paintMeters(QPainter& painter, const QRect& area);
    void paintScopes(QPainter& painter, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrackerView& view_;
    Band band_;
    std::vector<TracePainter> tracers_; // one per track
};

class TrackHeaderBar final : public QWidget {
    Q_OBJECT
public:
    TrackHeaderBar(TrackerView& view, QWidget* parent);

    void setTracks(int tracks);
    // The x of track 0's header (follows horizontal scrolling).
    void setOffset(int x);
    void refresh();
    // Sizes follow the tracker's layout and the names option.
    void relayout();
    [[nodiscard]] int heightFor() const;
    [[nodiscard]] TrackHeader* header(int track) const;
    // Repaints the meters' band (nothing while meters are off).
    void repaintMeters();
    [[nodiscard]] HeaderStrip& strip() const { return *strip_; }
    [[nodiscard]] bool metersShown() const { return meters_; }
    // Repaints the scopes' band (nothing while scopes are off).
    void repaintScopes();
    [[nodiscard]] bool scopesShown() const { return scopes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    TrackerView& view_;
    HeaderStrip* strip_ = nullptr; // right of the line numbers: clips the scrolled headers
    std::vector<TrackHeader*> headers_;
    int tracks_ = 0;
    int offset_ = 0;
    int rowHeight_ = 22;
    bool names_ = false;
    bool meters_ = false;
    int meterHeight_ = 0;
    bool scopes_ = false;
    int scopeHeight_ = 0;
};

} // namespace sx::ui
