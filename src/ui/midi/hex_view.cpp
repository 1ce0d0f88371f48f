/*
 * Paints one MIDI message of the module as a hex dump in a scroll area and turns keys and mouse
 * clicks into caret moves and edits. The HexEditor in hex_ holds the caret, selection and mode,
 * and it builds an EditOperation for each edit. perform() hands that operation to the app's
 * editor, clamps the caret to the new length, scrolls the caret into view and emits caretMoved.
 * The message is looked up again from its MessageRef on each use, so edits and undo show without
 * the view keeping a pointer. The layout follows the viewport: bytes per row come from how many
 * fixed-width characters fit, and the scroll range comes from the row count.
 */
#include "ui/midi/hex_view.h"

#include "app/message_sink.h"
#include "edit/module_editor.h"
#include "midi/messages/message_commands.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/guarded.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace sx::ui {

namespace {

constexpr int kMargin = 4; // pixels around the text

QColor mixed(const QColor& a, const QColor& b, double towardsB) {
    const auto mix = [towardsB](int x, int y) { return static_cast<int>(x + (y - x) * towardsB); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Gives 0–15 for one hex character in either case, so "c" gives 12. It gives -1 for anything else,
// including empty text and text of more than one character.
int hexDigit(const QString& text) {
    if (text.size() != 1) return -1;
    const QChar c = text.front();
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

// A fixed-width font lets the width of '0' stand for every column. Rows wrap to the width, so
// there is no horizontal scrolling. Painting reads the top row from the scroll bar, so each scroll
// repaints.
HexView::HexView(SonorixApp& app, QWidget* parent) : QAbstractScrollArea(parent), app_(app) {
    setObjectName(QStringLiteral("hexDump"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setAccessibleName(QStringLiteral("Message bytes"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

// The caret state and scroll position are reset only for a different message. The same ref still
// goes through messageChanged, so a refresh after an edit redraws.
void HexView::setMessage(std::optional<MessageRef> ref) {
    if (ref != ref_) {
        ref_ = ref;
        // No message gives hex_ a default MessageRef.
        hex_.setMessage(ref.value_or(MessageRef{}));
        verticalScrollBar()->setValue(0);
    }
    messageChanged();
}

// The clamp comes first because rowCount and painting both read the caret, which may lie past a
// shortened message.
void HexView::messageChanged() {
    hex_.clamp(length());
    updateScrollBar();
    viewport()->update();
    emit caretMoved();
}

const MidiMessage* HexView::message() const {
    // No ref, or a ref that findMessage cannot resolve, gives null, and then length() is 0.
    return ref_ ? findMessage(app_.module(), *ref_) : nullptr;
}

std::uint32_t HexView::length() const {
    const MidiMessage* shown = message();
    return shown != nullptr ? shown->length() : 0;
}

int HexView::charWidth() const {
    // At least 1, because bytesPerRow and hitAt divide by it.
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

int HexView::lineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

std::uint32_t HexView::bytesPerRow() const {
    // A viewport narrower than the margins gives a negative character count, which is clamped to 0
    // before hexDumpBytesPerRow turns characters into bytes.
    const int characters = (viewport()->width() - 2 * kMargin) / charWidth();
    return hexDumpBytesPerRow(static_cast<std::uint32_t>(std::max(characters, 0)));
}

// With 16 bytes per row and the caret at 16, the caret's row index is 1, so at least two rows are
// counted.
std::uint32_t HexView::rowCount() const {
    const std::uint32_t perRow = bytesPerRow();
    // The caret past the last byte may start a row of its own.
    return std::max(hexDumpRows(length(), perRow), hex_.caret() / perRow + 1);
}

std::uint32_t HexView::visibleRows() const {
    // At least one row even when the viewport is shorter than a line, so the page step and paging
    // never use zero.
    return static_cast<std::uint32_t>(
        std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight()));
}

std::uint32_t HexView::topRow() const {
    return static_cast<std::uint32_t>(verticalScrollBar()->value());
}

void HexView::updateScrollBar() {
    const std::uint32_t rows = rowCount();
    const std::uint32_t visible = visibleRows();
    // The maximum scroll value is the number of rows that do not fit. With 10 rows and 4 visible
    // the range is 0..6, and when everything fits it is 0.
    verticalScrollBar()->setRange(0, static_cast<int>(rows > visible ? rows - visible : 0));
    verticalScrollBar()->setPageStep(static_cast<int>(visible));
    verticalScrollBar()->setSingleStep(1);
}

// A new size changes both the bytes per row and the visible rows, so the range is rebuilt and the
// caret brought back into view.
void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    showCaret();
}

void HexView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the character width and line height and with them the row layout.
    if (event->type() == QEvent::FontChange) {
        updateScrollBar();
        viewport()->update();
    }
}

// The caret is drawn as an outline without focus, so gaining or losing focus repaints it.
void HexView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void HexView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void HexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const MidiMessage* shown = message();
    // Without a message only a dimmed notice is drawn, and no caret.
    if (shown == nullptr) {
        painter.setPen(mixed(colours.color(QPalette::Text), colours.color(QPalette::Base), 0.45));
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No MIDI message.\nLoad one, make a new one, or capture "
                                        "one from MIDI input."));
        return;
    }
    const int cw = charWidth();
    const int lh = lineHeight();
    const int ascent = fontMetrics().ascent();
    const std::uint32_t perRow = bytesPerRow();
    const std::uint32_t length = shown->length();
    const auto selection = hex_.selection();
    const auto selected = [&](std::uint32_t byte) {
        return selection && byte >= selection->first && byte < selection->end;
    };
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    const bool dark = base.lightness() < 128;
    // Status bytes (F0, F7, and any that would cut a dump short) stand out
    // in the highlight's hue, bright enough on a light or dark base.
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor status = dark ? highlight.lighter(150) : highlight.darker(130);
    // The offsets are quieter than the bytes.
    const QColor offset = mixed(text, base, 0.45);
    const std::uint32_t top = topRow();
    // One past the last row to draw. The extra row covers a partly visible bottom line, and the
    // value is capped at rowCount.
    const std::uint32_t last = std::min(rowCount(), top + visibleRows() + 1);
    char digits[24];
    for (std::uint32_t row = top; row < last; ++row) {
        const int y = kMargin + static_cast<int>(row - top) * lh;
        // 64-bit so that row times bytes per row cannot wrap.
        const std::uint64_t first = std::uint64_t{row} * perRow;
        // The offset is at least six uppercase hex digits; "%06lX:" with the colon fits the
        // 24-byte buffer.
        std::snprintf(digits, sizeof digits, "%06lX:", static_cast<unsigned long>(first));
        painter.setPen(offset);
        painter.drawText(kMargin, y + ascent, QString::fromLatin1(digits));
        // The loop stops at the message length, so the last row may be short. A row holding only
        // the caret past the end shows just its offset.
        for (std::uint32_t i = 0; i < perRow && first + i < length; ++i) {
            const auto byte = static_cast<std::uint32_t>(first + i);
            const int x = kMargin + static_cast<int>(hexDumpDigitColumn(i)) * cw;
            if (selected(byte)) {
                // Joined to the next selected byte across the blank.
                const bool joined = i + 1 < perRow && selected(byte + 1);
                // Two character cells cover the digits, and a third covers the blank up to the
                // next byte.
                painter.fillRect(QRect(x, y, cw * (joined ? 3 : 2), lh),
                                 colours.color(QPalette::Highlight));
            }
            const std::uint8_t value = shown->byte(byte);
            std::snprintf(digits, sizeof digits, "%02X", value);
            painter.setPen(selected(byte) ? colours.color(QPalette::HighlightedText)
                                          : (value >= 0x80 ? status : text));
            painter.drawText(x, y + ascent, QString::fromLatin1(digits));
        }
    }
    // The caret: a block on the digit in overwrite mode, a bar before it in
    // insert mode; an outline while the dump has no focus.
    const std::uint32_t caretRow = hex_.caret() / perRow;
    // A caret on a row that is not drawn is not painted.
    if (caretRow < top || caretRow >= last) return;
    // The byte's digit column within its row, plus 0 for the high nibble or 1 for the low nibble.
    const int x = kMargin + static_cast<int>(hexDumpDigitColumn(hex_.caret() % perRow) +
                                             static_cast<std::uint32_t>(hex_.digit())) *
                                cw;
    const int y = kMargin + static_cast<int>(caretRow - top) * lh;
    if (hex_.insertMode()) {
        painter.fillRect(QRect(x - 1, y, 2, lh), text);
    } else if (hasFocus()) {
        painter.fillRect(QRect(x, y, cw, lh), text);
        // Past the last byte the block stays empty, as there is no digit to invert.
        if (hex_.caret() < length) {
            // The digit under the block is drawn again in the base colour so it reads through the
            // block.
            std::snprintf(digits, sizeof digits, "%X",
                          hex_.digit() == 0 ? shown->byte(hex_.caret()) >> 4
                                            : shown->byte(hex_.caret()) & 0x0F);
            painter.setPen(colours.color(QPalette::Base));
            painter.drawText(x, y + ascent, QString::fromLatin1(digits));
        }
    } else {
        painter.setPen(text);
        // One pixel smaller so the outline stays inside the character cell.
        painter.drawRect(QRect(x, y, cw - 1, lh - 1));
    }
}

HexHit HexView::hitAt(QPoint point) const {
    // Points in the margin clamp to row and column 0. The character cell is then counted down from
    // the top row, and hexDumpHit maps that cell to a byte and digit.
    const int row = std::max(0, point.y() - kMargin) / lineHeight();
    const int column = std::max(0, point.x() - kMargin) / charWidth();
    return hexDumpHit(topRow() + static_cast<std::uint32_t>(row),
                      static_cast<std::uint32_t>(column), bytesPerRow(), length());
}

// The range is updated before scrolling because a caret on a new row widens it, and setValue would
// otherwise be clamped to the old maximum. The view scrolls as little as it can: with 4 visible
// rows and the caret on row 9, the top becomes row 6.
void HexView::showCaret() {
    const std::uint32_t row = hex_.caret() / bytesPerRow();
    const std::uint32_t top = topRow();
    const std::uint32_t visible = visibleRows();
    updateScrollBar();
    if (row < top)
        verticalScrollBar()->setValue(static_cast<int>(row));
    else if (row >= top + visible)
        verticalScrollBar()->setValue(static_cast<int>(row - visible + 1));
}

void HexView::moved() {
    showCaret();
    viewport()->update();
    emit caretMoved();
}

// A null operation means the HexEditor built no edit, and its refusal text is shown when there is
// one. The clamp runs after either outcome because an edit can shorten the message.
void HexView::perform(std::unique_ptr<EditOperation> operation) {
    if (operation) {
        guardedCall([&] { app_.editor().perform(std::move(operation)); });
    } else if (!hex_.refusal().empty()) {
        showStatus(hex_.refusal());
    }
    hex_.clamp(length());
    moved();
}

void HexView::copy() {
    // An empty copy text leaves the clipboard as it was.
    const std::string text = hex_.copyText(app_.module());
    if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void HexView::cut() {
    // Cut works only on a selection: it copies, then applies the editor's forward delete.
    if (!hex_.selection()) return;
    copy();
    perform(hex_.deleteForward(app_.module()));
}

void HexView::paste() {
    if (message() == nullptr) return;
    // Clipboard text that does not parse as hex bytes sets the status and changes nothing.
    const auto bytes = parseHexBytes(QGuiApplication::clipboard()->text().toStdString());
    if (!bytes) {
        showStatus(kNoHexBytesText);
        return;
    }
    perform(hex_.paste(app_.module(), *bytes));
}

bool HexView::event(QEvent* event) {
    // The caret's keys, with Ctrl and Shift too, stay here before the
    // tracker's commands on the same keys (Ctrl+Right, Home, ...).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift, Ctrl and keypad are masked out, so only combinations that add Alt or Meta still
        // reach the window's shortcuts.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::ControlModifier);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (mods == Qt::NoModifier) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::event(event);
}

void HexView::keyPressEvent(QKeyEvent* event) {
    // Without a message, keys get only the default scroll-area handling.
    if (message() == nullptr) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const Module& module = app_.module();
    // The standard sequences are checked before the caret keys and digits.
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        guardedCall([&] {
            if (event->matches(QKeySequence::Undo))
                app_.editor().undo();
            else
                app_.editor().redo();
        });
        hex_.endRun();
        // Undo or redo may change the length, so messageChanged clamps the caret and redraws.
        return messageChanged();
    }
    if (event->matches(QKeySequence::SelectAll)) {
        hex_.selectAll(length());
        return moved();
    }
    // The keypad flag is dropped so keypad arrows and digits count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool control = mods.testFlag(Qt::ControlModifier);
    std::optional<HexMotion> motion;
    switch (event->key()) {
    case Qt::Key_Left:
        motion = control ? HexMotion::ByteLeft : HexMotion::Left;
        break;
    case Qt::Key_Right:
        motion = control ? HexMotion::ByteRight : HexMotion::Right;
        break;
    case Qt::Key_Up:
        motion = HexMotion::Up;
        break;
    case Qt::Key_Down:
        motion = HexMotion::Down;
        break;
    case Qt::Key_PageUp:
        motion = HexMotion::PageUp;
        break;
    case Qt::Key_PageDown:
        motion = HexMotion::PageDown;
        break;
    case Qt::Key_Home:
        motion = control ? HexMotion::Start : HexMotion::RowStart;
        break;
    case Qt::Key_End:
        motion = control ? HexMotion::End : HexMotion::RowEnd;
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier) {
            hex_.setInsertMode(!hex_.insertMode());
            return moved();
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::NoModifier) return perform(hex_.deleteForward(module));
        break;
    case Qt::Key_Backspace:
        if (mods == Qt::NoModifier) return perform(hex_.deleteBackward(module));
        break;
    default:
        break;
    }
    if (motion) {
        // The row width and visible rows let the HexEditor size row and page motions, and Shift
        // extends the selection.
        hex_.move(*motion, shift, length(), bytesPerRow(), visibleRows());
        return moved();
    }
    // A digit needs plain text without Ctrl, Alt or Meta. Shift is allowed, so "A"–"F" typed with
    // Shift still count.
    const int digit = hexDigit(event->text());
    if (digit >= 0 && !control && !mods.testFlag(Qt::AltModifier) &&
        !mods.testFlag(Qt::MetaModifier))
        return perform(hex_.typeDigit(module, digit));
    QAbstractScrollArea::keyPressEvent(event);
}

void HexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || message() == nullptr) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Clicking takes focus so that the keys that follow land here, and Shift+click extends the
    // selection.
    setFocus(Qt::MouseFocusReason);
    hex_.moveTo(hitAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier),
                length());
    moved();
}

void HexView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button extends the selection from where the press put the caret.
    if (!(event->buttons() & Qt::LeftButton) || message() == nullptr) return;
    hex_.moveTo(hitAt(event->position().toPoint()), true, length());
    moved();
}

} // namespace sx::ui
