/*
 * Draws the tracker grid from cached images. loadAppearance reads the font and colour options,
 * sets the layout's character size and gaps, derives the shades, and drops the caches. paint then
 * copies a cached whole-track image for each visible cell and, with pages side by side, a page
 * image for each extra page; both are built from cached per-field images. Caches are keyed by the
 * values, selection and shade drawn, and are dropped when the device pixel ratio changes. After
 * the cells come the dimming of switched-off tracks, the play and cursor lines, the XOR caret, and
 * the line numbers.
 */
#include "ui/tracker/tracker_painter.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/block.h"
#include "tracker_editing/note_entry.h"
#include "ui/dialogs/colour_button.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cstdio>

namespace sx::ui {

namespace {

constexpr qsizetype kCellCacheLimit = 4096;
constexpr int kBeatsPerBar = 4;

// Uses the system fixed font unless a face is chosen, and applies a point size only to a chosen
// face and only when it is positive. Pitch, weight and kerning are forced so the layout's
// per-character arithmetic matches the text drawn.
QFont trackerFont() {
    const TrackerFontChoice& choice = options().trackerFont().choice();
    QFont font = choice.isDefault ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                  : QFont(QString::fromStdString(choice.face));
    if (!choice.isDefault && choice.points > 0) font.setPointSize(choice.points);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(QFont::Normal);
    font.setKerning(false);
    return font;
}

QColor mixed(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

} // namespace

void TrackerPainter::loadAppearance() {
    const Options& table = options();
    font_ = trackerFont();
    const QFontMetrics metrics(font_);
    // The advance of '0' stands for every character. Both sizes are kept at least 1, so nothing
    // derived from them collapses to zero.
    layout_.charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    layout_.lineHeight = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    layout_.gaps = {table.get(optkey::DisplayGapInstrNumCommand),
                    table.get(optkey::DisplayGapCommandLevel),
                    table.get(optkey::DisplayGapLevelBytes)};
    colours_.background = colourFromOption(table.get(optkey::DisplayColorBackground));
    colours_.note = colourFromOption(table.get(optkey::DisplayColorNote));
    colours_.instrument = colourFromOption(table.get(optkey::DisplayColorInstrNum));
    colours_.command = colourFromOption(table.get(optkey::DisplayColorCommand));
    colours_.level1 = colourFromOption(table.get(optkey::DisplayColorLevel1));
    colours_.level2 = colourFromOption(table.get(optkey::DisplayColorLevel2));
    colours_.selection = colourFromOption(table.get(optkey::DisplayColorSelection));
    // Lines beyond the block's ends, the line numbers and the cursor line
    // are told apart by shades of the chosen colours.
    colours_.outside = mixed(colours_.background, colours_.note, 8);
    colours_.lineNumber = mixed(colours_.background, colours_.note, 60);
    colours_.cursorLine = colours_.note;
    // Translucent, so the cells stay readable through the cursor line's band.
    colours_.cursorLine.setAlpha(36);
    colours_.beat = mixed(colours_.background, colours_.note, 5);
    colours_.bar = mixed(colours_.background, colours_.note, 10);
    colours_.selectionBeat = mixed(colours_.selection, colours_.note, 5);
    colours_.selectionBar = mixed(colours_.selection, colours_.note, 10);
    // A switched-off track: its cells seen through the ground.
    colours_.dimmed = colours_.background;
    colours_.dimmed.setAlpha(150);
    // The line playing: a band in the instrument's hue, apart from the
    // cursor line's shade of the text.
    colours_.playLine = colours_.instrument;
    colours_.playLine.setAlpha(70);
    // Font, sizes and colours are baked into the cached images, so the caches must be rebuilt.
    dropCache();
}

TrackerPainter::Shade TrackerPainter::shadeOf(int line, int linesPerBeat) {
    if (linesPerBeat <= 0 || line % linesPerBeat != 0) return Plain;
    return line % (linesPerBeat * kBeatsPerBar) == 0 ? Bar : Beat;
}

const QColor& TrackerPainter::ground(Shade shade) const {
    switch (shade) {
    case Beat:
        return colours_.beat;
    case Bar:
        return colours_.bar;
    case Plain:
        break;
    }
    return colours_.background;
}

const QColor& TrackerPainter::selectionGround(Shade shade) const {
    switch (shade) {
    case Beat:
        return colours_.selectionBeat;
    case Bar:
        return colours_.selectionBar;
    case Plain:
        break;
    }
    return colours_.selection;
}

// Sized in device pixels and tagged with the cached ratio, so at ratio 2 a 100-pixel field becomes
// a 200-pixel image drawn over 100 logical pixels. The image is filled with the ground because
// RGB32 has no transparency.
QImage TrackerPainter::lineImage(int width, const QColor& fill) const {
    // Opaque images: drawing them is a copy, not a blend.
    QImage image(QSize(qCeil(width * cachedRatio_), qCeil(layout_.lineHeight * cachedRatio_)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(cachedRatio_);
    image.fill(fill);
    return image;
}

const QImage& TrackerPainter::fieldImage(TrackerLayout::Field field, int value, bool selected,
                                         Shade shade) {
    // Packs the field into bits 0-3, the value into bits 4-15 (so up to 0xFFF, which covers the
    // 0x100 marker), the selection into bit 16 and the shade from bit 17.
    const quint32 key =
        quint32(field) | quint32(value) << 4 | quint32(selected) << 16 | quint32(shade) << 17;
    const auto found = fieldCache_.constFind(key);
    if (found != fieldCache_.constEnd()) return *found;

    using F = TrackerLayout::Field;
    char text[8];
    QColor colour;
    switch (field) {
    case F::Note:
        // 0x100 marks an empty note that carries an instrument ("-|-").
        std::snprintf(text, sizeof text, "%s",
                      value == 0x100 ? "-|-" : noteText(static_cast<std::uint8_t>(value)).c_str());
        colour = colours_.note;
        break;
    case F::Instrument:
        std::snprintf(text, sizeof text, " %2X", static_cast<unsigned>(value));
        colour = colours_.instrument;
        break;
    case F::Command:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.command;
        break;
    case F::LevelHigh:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.level1;
        break;
    case F::LevelLow:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.level2;
        break;
    }
    // A selected field takes the selection's shade of the line's ground; any other takes the plain
    // shade.
    QImage image =
        lineImage(layout_.field(field).width, selected ? selectionGround(shade) : ground(shade));
    QPainter painter(&image);
    painter.setFont(font_);
    painter.setPen(colour);
    painter.drawText(0, ascent_, QString::fromLatin1(text));
    painter.end();
    return *fieldCache_.insert(key, image);
}

// Builds the image of one track on one line: the five field images over the line's ground, with
// the selection colour behind the note part, the command part or both, as the PartMode bits of
// `part` say. The key packs the five bytes, the part bits at 40 and the shade at 42.
const QImage& TrackerPainter::cellImage(const NoteCell& note, const CommandCell& command, int part,
                                        Shade shade) {
    const quint64 key = quint64(note.note) | quint64(note.instrument) << 8 |
                        quint64(command.command) << 16 | quint64(command.levelHigh) << 24 |
                        quint64(command.levelLow) << 32 | quint64(part) << 40 |
                        quint64(shade) << 42;
    const auto found = cellCache_.constFind(key);
    if (found != cellCache_.constEnd()) return *found;
    // Cleared all at once at 4096 entries, which bounds memory while scrolling through many
    // different cells.
    if (cellCache_.size() >= kCellCacheLimit) cellCache_.clear();

    QImage image = lineImage(layout_.trackWidth(), ground(shade));
    QPainter painter(&image);
    const bool notes = (part & static_cast<int>(PartMode::Notes)) != 0;
    const bool commands = (part & static_cast<int>(PartMode::Commands)) != 0;
    if (notes) {
        const TrackerLayout::Span span = layout_.notePart();
        painter.fillRect(span.x, 0, span.width, layout_.lineHeight, selectionGround(shade));
    }
    if (commands) {
        const TrackerLayout::Span span = layout_.commandPart();
        // The command part's width includes the blank character between tracks, so the fill stops
        // one character short and leaves that gap unselected.
        painter.fillRect(span.x, 0, span.width - layout_.charWidth, layout_.lineHeight,
                         selectionGround(shade));
    }
    using F = TrackerLayout::Field;
    const auto put = [&](F field, int value, bool selected) {
        painter.drawImage(QPoint(layout_.field(field).x, 0),
                          fieldImage(field, value, selected, shade));
    };
    // An empty note that carries an instrument is drawn with the 0x100 marker; an empty note
    // without an instrument uses the note's own text.
    put(F::Note, note.note == note::Empty && note.instrument != 0 ? 0x100 : note.note, notes);
    put(F::Instrument, note.instrument, notes);
    put(F::Command, command.command, commands);
    put(F::LevelHigh, command.levelHigh, commands);
    put(F::LevelLow, command.levelLow, commands);
    painter.end();
    return *cellCache_.insert(key, image);
}

// Builds the image of one extra page's command part. It is pageStride wide and starts at the blank
// character before that part, and a selection fills everything except that blank.
const QImage& TrackerPainter::pageImage(const CommandCell& command, bool selected, Shade shade) {
    const quint32 key = quint32(command.command) | quint32(command.levelHigh) << 8 |
                        quint32(command.levelLow) << 16 | quint32(selected) << 24 |
                        quint32(shade) << 25;
    const auto found = pageCache_.constFind(key);
    if (found != pageCache_.constEnd()) return *found;
    if (pageCache_.size() >= kCellCacheLimit) pageCache_.clear();
    QImage image = lineImage(layout_.pageStride(), ground(shade));
    QPainter painter(&image);
    // From the blank before the page, as the first page's fields lie.
    using F = TrackerLayout::Field;
    // The x of page 1's leading blank within the track; fields are placed relative to it. With
    // charWidth 8 and gaps {4,2,2}, the command is at 118 and the origin at 106, so the command
    // sits at 12, one blank plus the gap.
    const int origin = layout_.field(F::Command, 1).x - layout_.gaps[0] - layout_.charWidth;
    if (selected)
        painter.fillRect(layout_.charWidth, 0, layout_.pageStride() - layout_.charWidth,
                         layout_.lineHeight, selectionGround(shade));
    const auto put = [&](F field, int value) {
        painter.drawImage(QPoint(layout_.field(field, 1).x - origin, 0),
                          fieldImage(field, value, selected, shade));
    };
    put(F::Command, command.command);
    put(F::LevelHigh, command.levelHigh);
    put(F::LevelLow, command.levelLow);
    painter.end();
    return *pageCache_.insert(key, image);
}

// Draws the rows and tracks that intersect `area` from frame's block, selection, cursor and play
// line, reusing cached images wherever the same values and shade recur.
void TrackerPainter::paint(QPainter& painter, const QRect& area, const TrackerFrame& frame) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio != cachedRatio_) {
        cachedRatio_ = ratio;
        dropCache();
    }
    const Block* block = frame.block;
    const Selection& selection = *frame.selection;
    const int width = frame.viewport.width();
    const int lineHeight = layout_.lineHeight;
    const int trackWidth = layout_.trackWidth();
    const auto trackX = [&frame, trackWidth](int track) {
        return frame.tracksX + track * trackWidth;
    };
    const int numbers = layout_.lineNumberWidth();
    const int top = frame.topLine;
    const int firstRow = std::max(0, area.top() / lineHeight);
    const int lastRow = area.bottom() / lineHeight;
    // Starts from the line-number column's edge at the least, so the numbers column never counts
    // as a track.
    const int firstTrack = std::max(0, (std::max(area.left(), numbers) - trackX(0)) / trackWidth);
    // The block as it is now, should a change not have reached the view yet.
    const int tracks = block != nullptr ? std::min(block->tracks(), NoteEntry::kTracks) : 0;
    const int lastTrack = std::min(tracks - 1, (area.right() - trackX(0)) / trackWidth);
    const bool fromOne = options().get(optkey::DisplayLineNumberingStartsAt1) != 0;
    const bool noZeros = options().get(optkey::DisplayNoLeading0sInLineNumbers) != 0;
    // With the pages side by side every page is drawn, the current one
    // holding the caret; otherwise only the current page.
    const int pagesShown = block != nullptr ? std::min(layout_.pages, block->pages()) : 1;
    // With several pages drawn, the main cell shows page 0 and the others follow it, and the caret
    // moves to the current page. With one page, the cell shows frame.page and the caret needs no
    // shift.
    const int page = pagesShown > 1 ? 0 : frame.page;
    const int caretPage = pagesShown > 1 ? frame.page : 0;

    painter.setClipRect(area);
    // The cells cover their own ground: only what lies right of the last
    // track needs the background.
    const int tracksEnd = trackX(tracks);
    // Fills only the strip right of the last track, since the cells paint their own ground.
    if (tracksEnd < area.right() + 1)
        painter.fillRect(QRect(tracksEnd, area.top(), area.right() + 1 - tracksEnd, area.height()),
                         colours_.background);
    // Tracks first, clipped right of the line numbers.
    painter.save();
    // Excludes the line numbers, so horizontally scrolled cells never draw over them.
    painter.setClipRect(area.intersected(QRect(numbers, 0, width, frame.viewport.height())));
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = top + row;
        const int y = row * lineHeight;
        // Rows before or after the block get the outside shade across the full width.
        if (block == nullptr || line < 0 || line >= block->lines()) {
            painter.fillRect(QRect(numbers, y, width - numbers, lineHeight), colours_.outside);
            continue;
        }
        const bool selectedLine =
            selection.present && line >= selection.firstLine && line <= selection.lastLine;
        const Shade shade = shadeOf(line, frame.linesPerBeat);
        for (int track = firstTrack; track <= lastTrack; ++track) {
            // A cell takes the selection's part only when both its line and its track are inside
            // the selection; otherwise it takes 0, meaning nothing is selected.
            const int part =
                selectedLine && track >= selection.firstTrack && track <= selection.lastTrack
                    ? static_cast<int>(selection.part)
                    : 0;
            const CommandCell& command =
                block->command(line, track, page < block->pages() ? page : 0);
            painter.drawImage(QPoint(trackX(track), y),
                              cellImage(block->note(line, track), command, part, shade));
            for (int more = 1; more < pagesShown; ++more) {
                // The same leading-blank origin that pageImage lays its fields from.
                const int x = trackX(track) + layout_.field(TrackerLayout::Field::Command, more).x -
                              layout_.gaps[0] - layout_.charWidth;
                const bool commandsSelected = (part & static_cast<int>(PartMode::Commands)) != 0;
                painter.drawImage(QPoint(x, y), pageImage(block->command(line, track, more),
                                                          commandsSelected, shade));
            }
        }
    }
    // Switched-off tracks are seen through the ground.
    if (frame.tracksOff != 0) {
        const int rowsTop = firstRow * lineHeight;
        const int rowsHeight = (lastRow - firstRow + 1) * lineHeight;
        for (int track = firstTrack; track <= lastTrack; ++track)
            if ((frame.tracksOff >> track & 1U) != 0)
                painter.fillRect(QRect(trackX(track), rowsTop, trackWidth, rowsHeight),
                                 colours_.dimmed);
    }
    // The line playing, then the cursor line and the caret.
    if (frame.playLine >= 0 && frame.playLine != frame.cursorLine)
        painter.fillRect(
            QRect(numbers, (frame.playLine - top) * lineHeight, width - numbers, lineHeight),
            colours_.playLine);
    const int cursorY = (frame.cursorLine - top) * lineHeight;
    painter.fillRect(QRect(numbers, cursorY, width - numbers, lineHeight), colours_.cursorLine);
    if (block != nullptr && frame.cursorTrack < tracks) {
        const TrackerLayout::Span caret = layout_.caret(frame.cursorColumn, caretPage);
        // XOR with white inverts whatever lies under the caret, so it shows over any colours. The
        // mode is restored right after so later fills blend normally.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(
            QRect(trackX(frame.cursorTrack) + caret.x, cursorY, caret.width, lineHeight),
            Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.restore();

    // Line numbers.
    if (area.left() < numbers) {
        painter.fillRect(QRect(0, area.top(), numbers, area.height()), colours_.background);
        painter.setFont(font_);
        painter.setPen(colours_.lineNumber);
        char text[16];
        for (int row = firstRow; row <= lastRow; ++row) {
            const int line = top + row;
            if (block == nullptr || line < 0 || line >= block->lines()) {
                painter.fillRect(QRect(0, row * lineHeight, numbers, lineHeight), colours_.outside);
                continue;
            }
            const Shade shade = shadeOf(line, frame.linesPerBeat);
            if (shade != Plain)
                painter.fillRect(QRect(0, row * lineHeight, numbers, lineHeight), ground(shade));
            const long shownNumber = line + (fromOne ? 1 : 0);
            std::snprintf(text, sizeof text, noZeros ? "%4ld" : "%04ld", shownNumber);
            // The play-line pen is set first and the cursor-line pen second, so a line that is
            // both takes the note colour; the pen goes back to the line-number colour afterwards.
            if (line == frame.playLine) painter.setPen(colours_.instrument);
            if (line == frame.cursorLine) painter.setPen(colours_.note);
            painter.drawText(layout_.charWidth, row * lineHeight + ascent_,
                             QString::fromLatin1(text));
            if (line == frame.cursorLine || line == frame.playLine)
                painter.setPen(colours_.lineNumber);
        }
    }
}

} // namespace sx::ui
