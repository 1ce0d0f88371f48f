#pragma once
// "Scopes": what every track of the song plays, and how the whole mix
// sounds. At the top the mix as a stereo scope (left over right) beside its
// spectrum (bands on a logarithmic axis, with peak marks); under them a
// grid of the song's tracks, each with its number, name and waveform,
// triggered so that a steady note stands still; a switched-off track is
// dimmed. A click on a track switches it off or on, Shift+click solos it,
// as on the track headers.
//
// The window only draws: a ScopeReader makes the pictures from the player's
// scope feed at the screen's refresh while sound is on, and the window holds
// a watch of the feed only while it is shown, so that a hidden or minimised
// window costs the mixer nothing.

#include "audio/scope_feed.h"
#include "scopes/scope_reader.h"
#include "ui/instruments/tool_window.h"
#include "ui/scopes/scope_painting.h"

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace sx::ui {

class MainWindow;

class ScopesView final : public QWidget {
    Q_OBJECT
public:
    struct Track {
        QString number; // "01"
        QString name;
        bool on = true;
    };
    ScopesView(const scopes::ScopeReader& reader, QWidget* parent);

    void setTracks(std::vector<Track> tracks);
    [[nodiscard]] int tracks() const { return static_cast<int>(tracks_.size()); }
    [[nodiscard]] const Track& track(int t) const { return tracks_[static_cast<std::size_t>(t)]; }

    // Where things are drawn at the present size.
    [[nodiscard]] QRect masterArea() const { return master_; }
    [[nodiscard]] QRect spectrumArea() const { return spectrum_; }
    [[nodiscard]] QRect cellArea(int track) const;
    [[nodiscard]] int columns() const { return columns_; }
    // The track whose cell holds `point`, or -1.
    [[nodiscard]] int trackAt(QPoint point) const;
    // As many spectrum bands as the spectrum's width has room for.
    [[nodiscard]] std::size_t bandsWanted() const;

    // The whole picture (the paint event's work; the benchmark calls it).
    void paintAll(QPainter& painter);

signals:
    void trackClicked(int track, bool solo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void paintTrack(QPainter& painter, int track, const ScopeColours& colours);
    void paintMaster(QPainter& painter, const ScopeColours& colours);

    const scopes::ScopeReader& reader_;
    std::vector<Track> tracks_;
    QRect master_;
    QRect spectrum_;
    QRect grid_;
    int columns_ = 1;
    int rows_ = 1;
    // One per scope: the mix's two, then the tracks'.
    std::vector<TracePainter> tracers_;
};

class ScopesWindow final : public ToolWindow {
    Q_OBJECT
public:
    explicit ScopesWindow(MainWindow& window);

    void refresh() override;
    [[nodiscard]] ScopesView& view() { return *view_; }
    [[nodiscard]] const scopes::ScopeReader& reader() const { return reader_; }
    [[nodiscard]] bool following() const { return watch_.active(); }
    [[nodiscard]] bool refreshing() const { return timer_.isActive(); }

    // A still picture of the first `seconds` of the current song, rendered
    // on the spot (the gallery's); the window follows the player again once
    // it is hidden.
    void showStill(double seconds);

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The watch and the refresh follow whether the window can be seen.
    void sync();
    void tick();
    [[nodiscard]] int songTracks() const;

    MainWindow& main_;
    scopes::ScopeReader reader_;
    ScopesView* view_ = nullptr;
    ScopeFeed::Watch watch_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool still_ = false;
};

// The Scopes command (View menu), the window's gallery picture.
void installScopesWindow(MainWindow& window);

} // namespace sx::ui
