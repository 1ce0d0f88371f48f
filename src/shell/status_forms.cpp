/*
 * Turns a module's current song position and the tracker cursor into the status bar's seven texts.
 * statusValues gathers the numbers once, counting from 1 where the user does. statusForms formats
 * one part in four forms, longest first. chooseStatusForm picks the first form that fits a part's
 * width, as the caller's measure function reports it, and statusPartWidths splits the bar's width
 * at fixed per-cent edges.
 */
#include "shell/status_forms.h"

#include "model/block.h"
#include "model/module.h"
#include "model/sequences.h"
#include "model/song.h"
#include "model/song_position.h"

#include <cstdio>

namespace sx {

namespace {

// Formats two longs and, for the block part, a name into a 256-byte buffer; snprintf cuts a longer
// text instead of writing past the buffer. The pattern must take two %ld, followed by a %s when
// `name` is given.
std::string format(const char* pattern, long a, long b, const std::string* name = nullptr) {
    char text[256];
    if (name != nullptr)
        std::snprintf(text, sizeof text, pattern, a, b, name->c_str());
    else
        std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

StatusValues statusValues(const Module& module, StatusCursor cursor, bool lineFromOne) {
    StatusValues values;
    const Song& song = module.currentSong();
    const PositionSnapshot at = song.position().snapshot();
    // The model's indices count from 0; the bar shows them from 1.
    values.song = static_cast<long>(module.currentSongIndex()) + 1;
    values.songs = static_cast<long>(module.songCount());
    values.section = static_cast<long>(at.section) + 1;
    values.sections = static_cast<long>(song.sections().size());
    values.sequence = static_cast<long>(at.position) + 1;
    const PlayingSequence* sequence = song.playingSequence(at.sequence);
    // A missing sequence shows 0 entries instead of failing.
    values.sequenceEntries = sequence != nullptr ? static_cast<long>(sequence->count()) : 0;
    values.block = static_cast<long>(at.block) + 1;
    values.blocks = static_cast<long>(song.blockCount());
    const Block* block = song.block(at.block);
    // A missing block and an unnamed block both read "<unnamed>", and for a missing block the
    // totals of lines, tracks and pages fall to 0.
    values.blockName = block != nullptr && !block->name().empty() ? block->name() : "<unnamed>";
    values.line = at.line + (lineFromOne ? 1 : 0);
    values.lines = block != nullptr ? block->lines() : 0;
    // Track and page come from the cursor, not from the song position.
    values.track = cursor.track + 1;
    values.tracks = block != nullptr ? block->tracks() : 0;
    values.page = cursor.page + 1;
    values.pages = block != nullptr ? block->pages() : 0;
    return values;
}

std::array<std::string, kStatusForms> statusForms(StatusPart part, const StatusValues& v) {
    switch (part) {
    case StatusPart::Song:
        // Zero padding appears only in the longer forms; every part's last form is the bare "n/m".
        return {format("Song %02ld/%02ld", v.song, v.songs), format("Sg %ld/%ld", v.song, v.songs),
                format("S%ld/%ld", v.song, v.songs), format("%ld/%ld", v.song, v.songs)};
    case StatusPart::Section:
        return {format("Section %03ld/%03ld", v.section, v.sections),
                format("Sect %03ld/%03ld", v.section, v.sections),
                format("Sc%ld/%ld", v.section, v.sections),
                format("%ld/%ld", v.section, v.sections)};
    case StatusPart::Sequence:
        return {format("Sequence %03ld/%03ld", v.sequence, v.sequenceEntries),
                format("Seq %03ld/%03ld", v.sequence, v.sequenceEntries),
                format("Sq%ld/%ld", v.sequence, v.sequenceEntries),
                format("%ld/%ld", v.sequence, v.sequenceEntries)};
    case StatusPart::Block:
        // The name's address is passed so that format supplies it as each pattern's %s.
        return {format("Block %03ld/%03ld: %s", v.block, v.blocks, &v.blockName),
                format("Blk %03ld/%03ld: %s", v.block, v.blocks, &v.blockName),
                format("B%ld/%ld: %s", v.block, v.blocks, &v.blockName),
                format("%ld/%ld: %s", v.block, v.blocks, &v.blockName)};
    case StatusPart::Line:
        return {format("Line %ld/%ld", v.line, v.lines), format("Ln %ld/%ld", v.line, v.lines),
                format("L%ld/%ld", v.line, v.lines), format("%ld/%ld", v.line, v.lines)};
    case StatusPart::Track:
        return {format("Track %02ld/%02ld", v.track, v.tracks),
                format("Trk %02ld/%02ld", v.track, v.tracks), format("T%ld/%ld", v.track, v.tracks),
                format("%ld/%ld", v.track, v.tracks)};
    case StatusPart::Page:
        return {format("Command Page %ld/%ld", v.page, v.pages),
                format("CmdPage %ld/%ld", v.page, v.pages), format("Pg %ld/%ld", v.page, v.pages),
                format("%ld/%ld", v.page, v.pages)};
    }
    // Reached only for a value outside the enum, and gives four empty strings.
    return {};
}

std::size_t chooseStatusForm(const std::array<std::string, kStatusForms>& forms, int width,
                             const std::function<int(std::string_view)>& measure) {
    // The last form is never measured. It is returned when none of the first three fits, even if
    // it is too wide itself; with width 50 and forms measuring 120, 80, 45 and 20, index 2 is
    // chosen.
    for (std::size_t i = 0; i + 1 < forms.size(); ++i)
        if (measure(forms[i]) <= width) return i;
    return forms.size() - 1;
}

std::array<int, kStatusParts> statusPartWidths(int total) {
    std::array<int, kStatusParts> widths{};
    int left = 0;
    for (std::size_t i = 0; i < kStatusParts; ++i) {
        // Each edge is rounded down from its percentage and each width is the step from the
        // previous edge, so the widths always add up to `total`; for 1000 the first three are 110,
        // 150 and 130.
        const int right = total * kStatusPartEdges[i] / 100;
        widths[i] = right - left;
        left = right;
    }
    return widths;
}

} // namespace sx
