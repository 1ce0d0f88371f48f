/*
 * Keeps the remembered places of 48 dialogs and 7 top-level windows in fixed arrays filled from
 * the constant name lists below. writeLines turns each placed row into an options-file line, and
 * readValue takes one value text back. It splits the text with scanPosition, finds the row by
 * case-insensitive name and overwrites its numbers. The find methods return pointers into the
 * tables' std::array members, so a pointer stays valid as long as its table does. Row names are
 * views of the static constant lists.
 */
#include "app/options/position_tables.h"

#include "app/options/text_scan.h"

#include <algorithm>
#include <cstdio>

namespace sx {

namespace {

// The constructor makes row i dialog number i + 1, so "About" is 1 and "Plugins" 46. New names go
// at the end so that earlier dialogs keep their numbers. More entries than kCount would not
// compile.
constexpr std::string_view kDialogNames[DialogPositionTable::kCount] = {
    "About",
    "Annotation",
    "Block Properties",
    "Block List",
    "Display Settings",
    "Effects",
    "Find or Replace",
    "Generate Slides",
    "Insert Command",
    "Instrument Properties",
    "Instrument Pool Properties",
    "MIDI Patch Names",
    "MIDI Controller Settings",
    "MIDI Message Editor",
    "MIDI Settings",
    "Miscellaneous Options",
    "Playing Sequence",
    "Programmable Keys",
    "Playing Sequence Command",
    "Record Song as Sample",
    "Section Sequence",
    "Sample Editor Add Workspace",
    "Sample Editor Adjust DC",
    "Sample Editor Chord",
    "Sample Editor Compand",
    "Sample Editor Create Noise",
    "Sample Editor Echo",
    "Sample Editor Filter",
    "Sample Editor Mix",
    "Sample Editor New",
    "Sample Editor Pitch Change",
    "Sample Editor Record",
    "Sample Editor Settings",
    "Sample Editor Timestretch",
    "Sample Editor Volume",
    "Keyboard Settings",
    "Playback Settings",
    "Song Properties",
    "Song List",
    "Synth Editor Change Volume",
    "Synth Editor Stretch",
    "Synth Editor",
    "Tempo",
    "Transpose",
    "Volume Echo",
    // Added after the original set (rows keep their numbers).
    "Plugins",
    "Plugin Parameters",
    "Sample Editor Plugin",
};

// Dialogs whose size is remembered as well as their place.
constexpr std::string_view kSizedDialogs[] = {
    "Block List", "MIDI Patch Names", "MIDI Message Editor", "Playing Sequence", "Section Sequence",
    "Song List",  "Plugins",          "Plugin Parameters",
};

// Pairs a window's name with its fixed window number from WindowPositionTable.
struct WindowRow {
    std::string_view name;
    std::uint32_t number;
};
// Table order is not number order: row 0 is "Main" with number 5, so findByNumber searches the
// rows rather than indexing them.
constexpr WindowRow kWindows[WindowPositionTable::kCount] = {
    {"Main", WindowPositionTable::kMain},
    {"Track Properties", WindowPositionTable::kTrackProperties},
    {"Sample Editor", WindowPositionTable::kSampleEditor},
    {"MIDI Message Editor", WindowPositionTable::kMidiMessageEditor},
    {"Instrument Pool", WindowPositionTable::kInstrumentPool},
    {"Instrument List", WindowPositionTable::kInstrumentList},
    {"Scopes", WindowPositionTable::kScopes},
};

// Longest name scanPosition keeps. A longer name leaves a name character where the ',' must
// follow, so the first literal test fails and the whole value is rejected.
constexpr std::size_t kMaxPositionName = 99;

// Splits a position value into its name (quoted or not) and the numbers
// after it, which must be `count` of ",%ld". False when they do not match.
bool scanPosition(std::string_view text, std::string_view& name, std::int32_t* numbers, int count) {
    // `"Tempo",10,20,0,0` gives the name Tempo and the numbers 10, 20, 0, 0; unquoted
    // `Tempo,10,20,0,0` parses the same. Text after the last number is not checked.
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    const std::size_t end = std::min(text.find_first_of("\","), text.size());
    name = text.substr(0, std::min(end, kMaxPositionName));
    text.remove_prefix(name.size());
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    textscan::Scanner scanner(text);
    for (int i = 0; i < count; ++i)
        if (!scanner.literal(',') || !scanner.number(numbers[i])) return false;
    return true;
}

// Clamps into the 16-bit size fields, e.g. -5 becomes 0 and 70000 becomes 65535.
std::uint16_t toSize(std::int32_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 0xFFFF));
}

// Linear search that returns the first case-insensitive match, as a pointer into the table's
// array.
template <typename Row, std::size_t N>
Row* findName(std::array<Row, N>& rows, std::string_view name) {
    for (Row& row : rows)
        if (textscan::equalsIgnoreCase(row.name, name)) return &row;
    return nullptr;
}

} // namespace

DialogPositionTable::DialogPositionTable() {
    for (std::size_t i = 0; i < kCount; ++i) {
        DialogPositionEntry& row = rows_[i];
        row.name = kDialogNames[i];
        row.resource = static_cast<std::uint32_t>(i + 1);
        // Sized dialogs start with width and height 1, the rest with 0. x and y keep their unset
        // default, so no row counts as placed and writeLines writes nothing until a dialog is
        // positioned or read.
        const bool sized = std::find(std::begin(kSizedDialogs), std::end(kSizedDialogs),
                                     row.name) != std::end(kSizedDialogs);
        row.width = row.height = sized ? 1 : 0;
    }
}

DialogPositionEntry* DialogPositionTable::findByResource(std::uint32_t resource) {
    for (DialogPositionEntry& row : rows_)
        if (row.resource == resource) return &row;
    return nullptr;
}

DialogPositionEntry* DialogPositionTable::findByName(std::string_view name) {
    return findName(rows_, name);
}

// Writes, e.g., `DialogPosition = "Tempo",10,20,0,0`, whose part after "= " is the form readValue
// parses. snprintf cuts a line at the 200-byte buffer rather than overrunning it.
void DialogPositionTable::writeLines(std::vector<std::string>& out) const {
    char line[200];
    for (const DialogPositionEntry& row : rows_) {
        if (!row.placed()) continue;
        std::snprintf(line, sizeof line, "DialogPosition = \"%.*s\",%ld,%ld,%ld,%ld",
                      static_cast<int>(row.name.size()), row.name.data(), static_cast<long>(row.x),
                      static_cast<long>(row.y), static_cast<long>(row.width),
                      static_cast<long>(row.height));
        out.emplace_back(line);
    }
}

void DialogPositionTable::readValue(std::string_view text) {
    std::string_view name;
    std::int32_t n[4];
    // All four numbers are scanned before any field changes, so a malformed value or unknown name
    // leaves every row as it was.
    if (!scanPosition(text, name, n, 4)) return;
    DialogPositionEntry* row = findByName(name);
    if (!row) return;
    row->x = n[0];
    row->y = n[1];
    row->width = toSize(n[2]);
    row->height = toSize(n[3]);
}

WindowPositionTable::WindowPositionTable() {
    for (std::size_t i = 0; i < kCount; ++i) {
        rows_[i].name = kWindows[i].name;
        rows_[i].number = kWindows[i].number;
    }
}

WindowPositionEntry* WindowPositionTable::findByNumber(std::uint32_t number) {
    for (WindowPositionEntry& row : rows_)
        if (row.number == number) return &row;
    return nullptr;
}

WindowPositionEntry* WindowPositionTable::findByName(std::string_view name) {
    return findName(rows_, name);
}

void WindowPositionTable::writeLines(std::vector<std::string>& out) const {
    char line[200];
    for (const WindowPositionEntry& row : rows_) {
        if (!row.placed() && !row.maximised) continue;
        // A maximised window that was never placed is written with 0 for each unset coordinate,
        // e.g. `"Main",0,0,0,0,1`. Once read back, its x and y are 0 and it counts as placed.
        const long x = row.x == WindowPositionEntry::kUnset ? 0 : row.x;
        const long y = row.y == WindowPositionEntry::kUnset ? 0 : row.y;
        std::snprintf(line, sizeof line, "WindowPosition = \"%.*s\",%ld,%ld,%ld,%ld,%ld",
                      static_cast<int>(row.name.size()), row.name.data(), x, y,
                      static_cast<long>(row.width), static_cast<long>(row.height),
                      row.maximised ? 1L : 0L);
        out.emplace_back(line);
    }
}

void WindowPositionTable::readValue(std::string_view text) {
    std::string_view name;
    std::int32_t n[5];
    if (!scanPosition(text, name, n, 5)) return;
    WindowPositionEntry* row = findByName(name);
    if (!row) return;
    row->x = n[0];
    row->y = n[1];
    row->width = toSize(n[2]);
    row->height = toSize(n[3]);
    // Any nonzero fifth number counts as maximised.
    row->maximised = n[4] != 0;
}

} // namespace sx
