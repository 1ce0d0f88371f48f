/*
 * Holds the keys page as one constant table of rows, each giving its group heading, its keys and
 * their effect, and hands the table out through trackerKeys. The rows of each group stand
 * together, and the groups appear in the order of the six heading constants below. In many rows
 * whose keys list two alternatives split by " / ", the description gives their two effects split
 * the same way and in the same order.
 */
#include "tracker_editing/tracker_keys.h"

namespace sx {

namespace {

// Rows that switch typing modes and the keyboard octave; entries marked "on or off" toggle a
// setting with each press.
constexpr std::string_view kModes = "Modes and octaves";
// Cursor movement within a cell and across tracks, command pages and blocks: Shift steps one
// block, and Left Ctrl jumps to the first or last block.
constexpr std::string_view kMoving = "Moving around";
// Keys that write or clear cell contents at the cursor. Shift+F1..F12 writes a programmable key,
// and Ctrl+Shift+F1..F12 stores the cell under the cursor into one.
constexpr std::string_view kEditing = "Editing cells";
// Here the Ctrl+Shift form often widens the Ctrl form's reach, from track to whole block or from
// this block to the last. For F, N, O and S, both forms do the same.
constexpr std::string_view kRanges = "Selections, tracks and blocks";
// Space alone stops. The modified forms choose between the song and the block, and between
// continuing from the cursor and starting over.
constexpr std::string_view kPlaying = "Playing";
// Plain keypad keys pick instruments; with Ctrl they switch tracks instead, so Ctrl+Keypad 1..9, 0
// reaches only tracks 1 to 10.
constexpr std::string_view kInstruments = "Instruments and tracks on the keypad";

// clang-format off
constexpr TrackerKeyRow kRows[] = {
    {kModes, "Esc", "Editing on or off (off: the keys only play notes)"},
    {kModes, "Shift+Esc", "Chords on or off (notes typed together go to neighbouring tracks)"},
    {kModes, "the key left of 1", "Spacing on or off (the cursor jumps by the spacing after each note)"},
    {kModes, "F1 / F2 / F3 / F4", "Keyboard octave (F1 pressed again at octave 1 goes to 0); for MIDI instruments F1 and F4 step through the low and high octaves"},
    {kModes, "Ctrl+A", "Advance down after a note on or off"},
    {kModes, "Ctrl+Shift+A", "After a command digit, advance right instead of down (or back)"},
    {kModes, "Ctrl+W / Ctrl+Shift+W", "Play each line as the cursor moves over it, on or off"},
    {kMoving, "Up / Down", "Previous / next line (wraps at the block's ends)"},
    {kMoving, "Left / Right", "Previous / next column of the cell; on past the last column to the next track"},
    {kMoving, "Ctrl+Left", "Back to the note column; from there to the previous track's"},
    {kMoving, "Tab", "Next command page of the block"},
    {kMoving, "Shift+Up / Shift+Down", "Previous / next block"},
    {kMoving, "Left Ctrl+Up / Left Ctrl+Down", "First / last block"},
    {kMoving, "F5 / F6 / F7 / F8", "Go to the start, a quarter, the half and three quarters of the block"},
    {kEditing, "note keys", "Write a note with the current instrument (see the keyboard above)"},
    {kEditing, "0..9, A..F", "In the instrument, command and level columns: type a hex digit"},
    {kEditing, "Enter", "Write the current instrument without a note (-|-)"},
    {kEditing, "Shift+Enter", "The current instrument without a note on every track of the chord"},
    {kEditing, "Del", "With a selection: clear it; else clear note and instrument (in a digit column: type 0)"},
    {kEditing, "Shift+Del", "Clear note and command"},
    {kEditing, "Ctrl+Del", "Clear the command only"},
    {kEditing, "Backspace / Shift+Backspace", "Delete the line of the track (the rest moves up) / insert an empty line"},
    {kEditing, "Ctrl+Backspace / Ctrl+Shift+Backspace", "Delete the track from the block / insert an empty track"},
    {kEditing, "Shift+F1..F12", "Write a programmable key at the cursor"},
    {kEditing, "Ctrl+Shift+F1..F12", "Store the cell under the cursor into a programmable key"},
    {kRanges, "Ctrl+B / Ctrl+Shift+B", "Select the track / the whole block (again: no selection)"},
    {kRanges, "Ctrl+C / Ctrl+Shift+C", "Copy the selection (the track without one) / the whole block"},
    {kRanges, "Ctrl+X / Ctrl+Shift+X", "Cut the selection (the track without one) / the whole block"},
    {kRanges, "Ctrl+V / Ctrl+Shift+V", "Paste at the cursor / paste as the whole block"},
    {kRanges, "Ctrl+K / Ctrl+Shift+K", "Clear the track / every track from the cursor line to the end"},
    {kRanges, "Ctrl+D / Ctrl+Shift+D", "Delete this block / the last block"},
    {kRanges, "Ctrl+I / Ctrl+Shift+I", "New block before this one / after the last"},
    {kRanges, "Ctrl+J / Ctrl+Shift+J", "Join with the next block / split the block at the cursor"},
    {kRanges, "Ctrl+T / Ctrl+Shift+T", "Pitch slide from this note to the next with command 03 / with 01 and 02"},
    {kRanges, "Ctrl+F / Ctrl+Shift+F", "Find & Replace"},
    {kRanges, "Ctrl+G / Ctrl+Shift+G", "Delete the current instrument / every unused instrument"},
    {kRanges, "Ctrl+N / Ctrl+Shift+N", "New module"},
    {kRanges, "Ctrl+O / Ctrl+Shift+O", "Open a module"},
    {kRanges, "Ctrl+S / Ctrl+Shift+S", "Save the module"},
    {kPlaying, "Space", "Stop"},
    {kPlaying, "Shift+Space", "Continue the song from the cursor"},
    {kPlaying, "Ctrl+Shift+Space", "Play the song from the start"},
    {kPlaying, "Ctrl+Space", "Continue the block from the cursor"},
    {kPlaying, "Ctrl+Alt+Space", "Play the block from its start"},
    {kInstruments, "Keypad 1..9, 0", "Choose an instrument of the current group of 16 (1..6 again: A..F of the group)"},
    {kInstruments, "Keypad .", "Next group of 16 instruments"},
    {kInstruments, "Keypad + / Keypad -", "Next / previous instrument (with Shift: 16 on)"},
    {kInstruments, "Ctrl+Shift+Keypad + / -", "Next / previous free instrument slot"},
    {kInstruments, "Keypad *", "Take the instrument of the cell under the cursor"},
    {kInstruments, "Keypad /", "The highest instrument in use"},
    {kInstruments, "Shift+Left / Shift+Right", "Previous / next instrument"},
    {kInstruments, "Ctrl+Keypad 1..9, 0", "Switch track 1..10 on or off"},
    {kInstruments, "Ctrl+Keypad + / Ctrl+Keypad -", "Switch every track on / off"},
    {kInstruments, "Ctrl+Keypad *", "Switch the cursor's track on or off"},
    {kInstruments, "Ctrl+Keypad /", "Only the cursor's track on (solo)"},
};
// clang-format on

} // namespace

// The span covers the whole static array, whose length comes from the initializer, so a row added
// to the table needs no change here. The string_views refer to literals and stay valid for the
// program's life.
std::span<const TrackerKeyRow> trackerKeys() {
    return kRows;
}

} // namespace sx
