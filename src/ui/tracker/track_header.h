#pragma once
// The headers above the tracker's tracks (SorxTrackHdrClass): the track's
// on/off button "%02ld", its effect group button "G:%02ld" with a menu of
// the song's groups, and, with "Display Settings: Show Track Names", a
// field for the track's name. Group and name changes are edits of the
// module (undoable); on/off is the player's state.

#include <QWidget>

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    TrackerView& view_;
    QWidget* strip_ = nullptr; // right of the line numbers: clips the scrolled headers
    std::vector<TrackHeader*> headers_;
    int tracks_ = 0;
    int offset_ = 0;
    int rowHeight_ = 22;
    bool names_ = false;
};

} // namespace sx::ui
