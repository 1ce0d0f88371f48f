#pragma once
// The main window's status bar: seven parts, each showing the longest of
// its four forms that fits (see shell/status_forms.h). Short notices
// replace the parts for a few seconds.

#include "shell/status_forms.h"

#include <QStatusBar>

#include <array>

class QLabel;

namespace sx::ui {

class StatusParts : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusParts(QWidget* parent = nullptr);
    void setValues(const StatusValues& values);
    [[nodiscard]] QString partText(StatusPart part) const;
    // A notice shown over the parts until the next one or a few seconds.
    void notice(const QString& text);
    // Long work is done: a progress notice ("Loading XM module...") goes,
    // any other notice stays its time.
    void progressDone();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A part's own resize: the bar's layout sets the parts' widths after the
    // bar's resize event, so each part chooses its text again when it has them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutParts();

    StatusValues values_;
    std::array<QLabel*, kStatusParts> labels_{};
};

} // namespace sx::ui
