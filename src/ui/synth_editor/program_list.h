#pragma once
// The synthsound editor's program list (SynthProgClass): the 128 rows of
// the volume and waveform programs, "%03ld %02lX %s %s" each, with a caret
// on one of the six characters of the two cells. Typing enters bytes (hex
// digits, or an instruction's mnemonic); Ins and Enter insert a row, Del
// and Delete remove one; Escape gives the keyboard back to the editor.
// Keys it does not use go on to the editor window, and from there to the
// main window.

#include "synth_editing/program_typing.h"
#include "synth_editing/synth_program.h"

#include <QAbstractScrollArea>

#include <optional>

namespace sx::ui {

class ProgramList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ProgramList(QWidget* parent = nullptr);

    // The programs shown; none when the slot holds no synth sound.
    void setPrograms(const std::optional<SynthPrograms>& programs);
    [[nodiscard]] const ProgramCaret& caret() const { return caret_; }
    // The row of the caret is kept in view.
    void moveCaret(int row, int place);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // A byte typed; the same `mergeKey` while one byte is being typed.
    void byteTyped(sx::ProgramColumn column, int row, std::uint8_t value, const QString& mergeKey);
    void rowInserted(sx::ProgramColumn column, int row);
    void rowDeleted(sx::ProgramColumn column, int row);
    // Letters that name no instruction of the column.
    void typingRefused(const QString& typed, sx::ProgramColumn column);
    void caretMoved();
    void escaped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int charWidth() const;
    [[nodiscard]] int visibleRows() const;
    void updateScrollRange();
    void ensureCaretVisible();
    // Where the caret went after a move or a write.
    void caretChanged(int rowBefore, int cellBefore);

    QWidget* header_ = nullptr;
    std::optional<SynthPrograms> programs_;
    ProgramCaret caret_;
    int typingSession_ = 0; // a new number whenever the caret leaves a byte
};

} // namespace sx::ui
