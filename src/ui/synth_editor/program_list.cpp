/*
 * Draws and edits the synth program list as a QAbstractScrollArea: the viewport paints one row per
 * program step, and a header widget sits in the top viewport margin. The vertical scroll bar's
 * value is the index of the first shown row. The caret holds a row and a place inside one of two
 * cells (volume, waveform). Every caret move ends in caretChanged, which starts a new typing
 * session when the row or cell changes, scrolls the row into view, repaints and emits caretMoved.
 * Typed bytes are written into the local copy of the programs and reported by signal, and the
 * owner later pushes fresh programs back through setPrograms.
 */
#include "ui/synth_editor/program_list.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <string>

namespace sx::ui {

namespace {

constexpr int kMargin = 4;
// The row's width in characters, used only by sizeHint to size the list.
constexpr int kRowText = 14;           // "%03ld %02lX %s %s"
// Character indexes into a row's text, turned into pixels by multiplying by charWidth; the row
// number and its padding sit before index 7.
constexpr int kCellStart[2] = {7, 11}; // where the volume and waveform cells begin
constexpr std::string_view kHeaderText = "Row    Vol Wav";
// Rows the size hint asks room for; the header takes one more row of height.
constexpr int kShownRows = 16;

// Mixes each colour channel linearly from a toward b, with integer division. For example, a red of
// 255 toward 0 at 18 gives 255 + (-255 * 18) / 100 = 255 - 45 = 210. Alpha is not mixed, so the
// result is opaque.
QColor blend(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

// Place 0 up to kPlacesPerCell - 1 is cell 0 (volume); the next kPlacesPerCell places are cell 1
// (waveform).
int cellOf(int place) {
    return place / ProgramCaret::kPlacesPerCell;
}

// The column titles above the rows, in the rows' font and places.
class ProgramHeader final : public QWidget {
public:
    explicit ProgramHeader(QWidget* parent) : QWidget(parent) {}

protected:
    // Uses the same kMargin and the same baseline formula as the rows, so the titles line up over
    // the row columns.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(font());
        painter.drawText(
            QPoint(kMargin, (height() + metrics.ascent() - metrics.descent()) / 2),
            QString::fromLatin1(kHeaderText.data(), static_cast<qsizetype>(kHeaderText.size())));
    }
};

} // namespace

// A fixed-pitch font makes every character the same width, so the character offsets in kCellStart
// map to pixels through charWidth. The top viewport margin of one row leaves the strip the header
// is moved into by resizeEvent. setFont runs before header_ exists, which is why changeEvent
// checks header_ for null.
ProgramList::ProgramList(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(fixed);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    header_ = new ProgramHeader(this);
    header_->setFont(fixed);
    setViewportMargins(0, rowHeight(), 0, 0);
    // One step of the scroll bar is one row, because the bar's value is read as a row index.
    verticalScrollBar()->setSingleStep(1);
    // paintEvent reads the bar's value, so every scroll repaints the viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    caret_.moveTo(0, 1);
    // Gives the bar a range before the first resize; resizeEvent sets it again with the real
    // viewport height.
    updateScrollRange();
}

int ProgramList::rowHeight() const {
    // Two pixels of padding over the font's line height.
    return fontMetrics().height() + 2;
}

int ProgramList::charWidth() const {
    return fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

int ProgramList::visibleRows() const {
    // Counts only whole rows; the floor of 1 keeps page steps and scroll ranges above zero on a
    // very short viewport.
    return std::max(1, viewport()->height() / rowHeight());
}

QSize ProgramList::sizeHint() const {
    // Width: the frame, a margin on each side, kRowText characters and the scroll bar. Height: the
    // frame and kShownRows + 1 rows, the extra row being the header.
    const int frame = 2 * frameWidth();
    return {frame + 2 * kMargin + kRowText * charWidth() + verticalScrollBar()->sizeHint().width(),
            frame + (kShownRows + 1) * rowHeight()};
}

void ProgramList::setPrograms(const std::optional<SynthPrograms>& programs) {
    // Only repaints. The caret keeps its row and place, even when the programs vanish.
    programs_ = programs;
    viewport()->update();
}

void ProgramList::updateScrollRange() {
    verticalScrollBar()->setPageStep(visibleRows());
    // The top row can go no further than kProgramRows - visibleRows, so the last page is full. For
    // example, with 20 rows visible the top can reach kProgramRows - 20.
    verticalScrollBar()->setRange(0, std::max(0, kProgramRows - visibleRows()));
}

// Scrolls as little as it can. A caret above the view becomes the top row; a caret below it
// becomes the bottom row. For example, with the top at 10, 16 rows visible and the caret on 30,
// the value becomes 15, which shows rows 15..30.
void ProgramList::ensureCaretVisible() {
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    if (caret_.row() < top)
        bar->setValue(caret_.row());
    else if (caret_.row() >= top + visibleRows())
        bar->setValue(caret_.row() - visibleRows() + 1);
}

void ProgramList::moveCaret(int row, int place) {
    // The position before the move lets caretChanged tell whether the caret entered another byte.
    const int rowBefore = caret_.row();
    const int cellBefore = cellOf(caret_.place());
    caret_.moveTo(row, place);
    caretChanged(rowBefore, cellBefore);
}

void ProgramList::caretChanged(int rowBefore, int cellBefore) {
    // Moves within one cell keep the session, so all keystrokes typing one byte share one merge
    // key in keyPressEvent.
    if (caret_.row() != rowBefore || cellOf(caret_.place()) != cellBefore) ++typingSession_;
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
}

void ProgramList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    // The header fills the margin strip directly above the viewport, as wide as the viewport.
    header_->setGeometry(area.left(), area.top() - rowHeight(), area.width(), rowHeight());
    // visibleRows depends on the new viewport height, so the range and the caret's visibility are
    // worked out again.
    updateScrollRange();
    ensureCaretVisible();
}

void ProgramList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The constructor's setFont sends this event before header_ is made, hence the null check.
    if (event->type() == QEvent::FontChange && header_ != nullptr) {
        header_->setFont(font());
        // rowHeight and charWidth follow the font, so the header strip and the size hint change
        // with it.
        setViewportMargins(0, rowHeight(), 0, 0);
        updateGeometry();
    }
}

void ProgramList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn as a filled box with focus and an outline without it, so a focus change
    // needs a repaint.
    viewport()->update();
}

void ProgramList::focusOutEvent(QFocusEvent* event) {
    // A half-typed mnemonic is dropped on losing focus, before the repaint, so it is not left
    // showing.
    caret_.cancelName();
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ProgramList::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colours = palette();
    const QColor base = colours.color(QPalette::Base);
    // With no programs, or when disabled, the text uses the disabled colour.
    const QColor text = colours.color(
        isEnabled() && programs_ ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const QColor highlight = colours.color(QPalette::Highlight);
    painter.fillRect(viewport()->rect(), base);

    const QFontMetrics metrics(font());
    const int height = rowHeight();
    const int width = charWidth();
    const int first = verticalScrollBar()->value();
    const int baseline = (height + metrics.ascent() - metrics.descent()) / 2;
    const int cellWidth = ProgramCaret::kPlacesPerCell * width;
    const auto cellLeft = [&](int cell) { return kMargin + kCellStart[cell] * width; };
    const std::uint32_t lengths[2] = {programs_ ? programs_->volumeLength : 0,
                                      programs_ ? programs_->waveformLength : 0};

    // Goes one row past visibleRows to paint the partly shown row at the bottom, but never past
    // the last program row.
    for (int line = 0; line <= visibleRows() && first + line < kProgramRows; ++line) {
        const int row = first + line;
        const int top = line * height;
        if (row == caret_.row())
            painter.fillRect(0, top, viewport()->width(), height, blend(base, highlight, 18));
        // Rows past a program's end: a quieter ground, so its end shows.
        for (int cell = 0; cell < 2; ++cell)
            if (static_cast<std::uint32_t>(row) >= lengths[cell])
                painter.fillRect(
                    cellLeft(cell) - width / 2, top, cellWidth + width, height,
                    blend(row == caret_.row() ? blend(base, highlight, 18) : base, text, 7));

        // Without programs, the row text of an empty SynthPrograms is used, but only its
        // row-number part is drawn.
        const std::string line_text =
            programs_ ? programRowText(*programs_, row) : programRowText(SynthPrograms{}, row);
        const QString shown =
            QString::fromLatin1(line_text.data(), static_cast<qsizetype>(line_text.size()));
        // The row number is drawn at 55% of the way from base to text, so it reads quieter than
        // the cells.
        painter.setPen(blend(base, text, 55));
        painter.drawText(kMargin, top + baseline, shown.left(kCellStart[0]));
        painter.setPen(text);
        if (programs_) painter.drawText(cellLeft(0), top + baseline, shown.mid(kCellStart[0]));

        // The caret is drawn only on its own row and only when programs are shown.
        if (row != caret_.row() || !programs_) continue;
        const int cell = cellOf(caret_.place());
        // The cell's left edge plus the caret's offset inside the cell, in characters.
        const int x = cellLeft(cell) + (caret_.place() % ProgramCaret::kPlacesPerCell) * width;
        const QRect box(x, top, width, height);
        if (!caret_.pending().empty()) {
            // A mnemonic being typed shows over its cell.
            const QRect cellBox(cellLeft(cell), top, cellWidth, height);
            painter.fillRect(cellBox, highlight);
            painter.setPen(colours.color(QPalette::HighlightedText));
            painter.drawText(cellLeft(cell), top + baseline,
                             QString::fromStdString(caret_.pending()) + QLatin1Char('_'));
        } else if (hasFocus()) {
            painter.fillRect(box, highlight);
            painter.setPen(colours.color(QPalette::HighlightedText));
            painter.drawText(
                x, top + baseline,
                shown.mid(kCellStart[cell] + caret_.place() % ProgramCaret::kPlacesPerCell, 1));
        } else {
            painter.setPen(highlight);
            // Shrunk by one pixel so the one-pixel pen's right and bottom edges stay inside the
            // character box.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
}

void ProgramList::keyPressEvent(QKeyEvent* event) {
    const int rowBefore = caret_.row();
    const int cellBefore = cellOf(caret_.place());
    // Shift and keypad flags are dropped, so Shift+arrow and keypad keys act like plain keys and
    // shifted letters can still be typed. Ctrl or Alt sends the key to the ignore path below.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Shared ending for the movement keys: the common caret bookkeeping, then the key is accepted.
    const auto moved = [&] {
        caretChanged(rowBefore, cellBefore);
        event->accept();
    };
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            caret_.left();
            return moved();
        case Qt::Key_Right:
            caret_.right();
            return moved();
        case Qt::Key_Up:
            caret_.up();
            return moved();
        case Qt::Key_Down:
            caret_.down();
            return moved();
        case Qt::Key_PageUp:
            // Page keys move by the number of whole rows shown.
            caret_.moveTo(caret_.row() - visibleRows(), caret_.place());
            return moved();
        case Qt::Key_PageDown:
            caret_.moveTo(caret_.row() + visibleRows(), caret_.place());
            return moved();
        case Qt::Key_Home:
            caret_.moveTo(0, caret_.place());
            return moved();
        case Qt::Key_End:
            caret_.moveTo(kProgramRows - 1, caret_.place());
            return moved();
        case Qt::Key_Escape:
            // The first Escape only cancels a mnemonic being typed; an Escape with nothing pending
            // hands the keyboard back through escaped.
            if (caret_.cancelName())
                viewport()->update();
            else
                emit escaped();
            event->accept();
            return;
        case Qt::Key_Insert:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The list does not change its own rows. It asks by signal, and the new programs come
            // back through setPrograms. The key is accepted even without programs so it does not
            // go further.
            if (programs_) emit rowInserted(caret_.column(), caret_.row());
            event->accept();
            return;
        case Qt::Key_Delete:
            if (programs_) emit rowDeleted(caret_.column(), caret_.row());
            event->accept();
            return;
        default:
            break;
        }
    }
    const QString typed = event->text();
    // Only one printable, non-space ASCII character with no other modifiers reaches the caret.
    // Anything else is ignored so the parent window gets it.
    if (!programs_ || modifiers != Qt::NoModifier || typed.size() != 1 || !typed.at(0).isPrint() ||
        typed.at(0).isSpace() || typed.at(0).unicode() > 0x7F) {
        event->ignore(); // the editor window passes it on
        return;
    }
    const ProgramColumn column = caret_.column();
    // The byte now under the caret goes to type() together with the character.
    const std::uint8_t current = programs_->program(column)[static_cast<std::size_t>(caret_.row())];
    // For example, "Typing 4" while the caret stays in one cell. The number changes once the caret
    // leaves that byte.
    const QString mergeKey = QStringLiteral("Typing %1").arg(typingSession_);
    const ProgramCaret::Result result = caret_.type(typed.at(0).toLatin1(), current);
    switch (result.kind) {
    case ProgramCaret::Result::Kind::Write:
        // Written into the local copy at once, so the repaint shows the byte before the owner
        // refreshes the list.
        setProgramByte(*programs_, result.column, result.row, result.value);
        emit byteTyped(result.column, result.row, result.value, mergeKey);
        break;
    case ProgramCaret::Result::Kind::Rejected:
        emit typingRefused(QString::fromStdString(result.typed), result.column);
        break;
    case ProgramCaret::Result::Kind::Nothing:
        break;
    }
    // Runs after type(), which may have moved the caret, so a finished byte starts a new session.
    caretChanged(rowBefore, cellBefore);
    event->accept();
}

void ProgramList::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const int row =
        verticalScrollBar()->value() + static_cast<int>(event->position().y()) / rowHeight();
    const int index = (static_cast<int>(event->position().x()) - kMargin) / charWidth();
    // Characters before index 10 pick the volume cell and the rest the waveform cell, clamped to
    // the cell's first three places. For example, with a charWidth of 8 and x = 103, the index is
    // (103 - 4) / 8 = 12, so the place is kPlacesPerCell + 1.
    const int place = index < kCellStart[1] - 1
                          ? std::clamp(index - kCellStart[0], 0, 2)
                          : ProgramCaret::kPlacesPerCell + std::clamp(index - kCellStart[1], 0, 2);
    moveCaret(row, place);
}

} // namespace sx::ui
