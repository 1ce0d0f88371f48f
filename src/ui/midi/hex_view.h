#pragma once
// The message editor's hex dump (HexEditClass): rows of "%06lX:" and the
// bytes, as many a row as the width holds, a caret on the current digit,
// a selection, and keys that edit. What a key does is the HexEditor's
// (src/midi/messages); this widget draws, scrolls and hands its edits to
// the edit layer.

#include "midi/messages/hex_editing.h"

#include <QAbstractScrollArea>

namespace sx::ui {

class SonorixApp;

class HexView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    HexView(SonorixApp& app, QWidget* parent);

    // Shows message `ref` of the module (none: no message to show).
    void setMessage(std::optional<MessageRef> ref);
    // The message changed (an edit, an undo): draw it again.
    void messageChanged();

    [[nodiscard]] const HexEditor& editor() const { return hex_; }
    [[nodiscard]] std::uint32_t bytesPerRow() const;
    [[nodiscard]] std::uint32_t length() const;
    // The first row shown.
    [[nodiscard]] std::uint32_t topRow() const;

    // Keys for the edits, as the window's buttons and menu ask for them.
    void copy();
    void cut();
    void paste();

signals:
    // The caret, the selection or the mode moved.
    void caretMoved();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] const MidiMessage* message() const;
    [[nodiscard]] int charWidth() const;
    [[nodiscard]] int lineHeight() const;
    [[nodiscard]] std::uint32_t rowCount() const;
    [[nodiscard]] std::uint32_t visibleRows() const;
    [[nodiscard]] HexHit hitAt(QPoint point) const;
    void perform(std::unique_ptr<EditOperation> operation);
    void updateScrollBar();
    void showCaret();
    void moved();

    SonorixApp& app_;
    std::optional<MessageRef> ref_;
    HexEditor hex_;
};

} // namespace sx::ui
