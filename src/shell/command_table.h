#pragma once
// Every command of the main window in one place: its number, menu text,
// status-bar help, the key shown beside it, and where it sits in the menus
// and on the toolbar. The windows build their menus and toolbar from these
// tables and route commands by number; a command that no window handles
// yet is shown disabled.

#include <cstdint>
#include <span>
#include <string_view>

namespace sx {

using CommandId = std::uint32_t;

namespace cmd {
// File
inline constexpr CommandId New = 40033;
inline constexpr CommandId Open = 40031;
inline constexpr CommandId OpenSong = 40238;
inline constexpr CommandId Save = 40032;
inline constexpr CommandId SaveAs = 40004;
inline constexpr CommandId ExportModule = 40332;
inline constexpr CommandId RecordAsSample = 40202;
inline constexpr CommandId Exit = 40005;
// Edit
inline constexpr CommandId Cut = 40096;
inline constexpr CommandId Copy = 40097;
inline constexpr CommandId Paste = 40098;
inline constexpr CommandId Delete = 40036;
inline constexpr CommandId CutTrack = 40037;
inline constexpr CommandId CopyTrack = 40038;
inline constexpr CommandId PasteTrack = 40039;
inline constexpr CommandId CutBlock = 40040;
inline constexpr CommandId CopyBlock = 40041;
inline constexpr CommandId PasteBlock = 40042;
inline constexpr CommandId AffectAllCommandPages = 40240;
inline constexpr CommandId FindAndReplace = 40079;
inline constexpr CommandId SplitBlock = 40082;
inline constexpr CommandId JoinBlocks = 40083;
// Editors and instruments
inline constexpr CommandId SampleEditor = 40043;
inline constexpr CommandId SynthEditor = 40047;
inline constexpr CommandId MidiMessageEditor = 40046;
inline constexpr CommandId ModuleAnnotation = 40051;
inline constexpr CommandId InstrumentPool = 40058;
inline constexpr CommandId InstrumentFromDisk = 40068;
// Blocks
inline constexpr CommandId NewBlock = 40059;
inline constexpr CommandId NewBlockAfterLast = 40084;
inline constexpr CommandId TrackIntoBlock = 40061;
inline constexpr CommandId TrackIntoAllBlocks = 40062;
inline constexpr CommandId LineIntoBlock = 40070;
inline constexpr CommandId BlockIntoSequence = 40063;
inline constexpr CommandId BlockFromSequence = 40067;
inline constexpr CommandId DeleteCurrentBlock = 40064;
inline constexpr CommandId DeleteLastBlock = 40249;
inline constexpr CommandId DeleteInstrument = 40071;
inline constexpr CommandId DeleteUnusedInstruments = 40073;
inline constexpr CommandId TrackFromBlock = 40065;
inline constexpr CommandId TrackFromAllBlocks = 40066;
inline constexpr CommandId LineFromBlock = 40072;
// Windows
inline constexpr CommandId SelectSong = 40081;
inline constexpr CommandId SectionSequence = 40111;
inline constexpr CommandId PlayingSequence = 40078;
inline constexpr CommandId BlockList = 40077;
inline constexpr CommandId BlockProperties = 40086;
inline constexpr CommandId TrackProperties = 40112;
inline constexpr CommandId InstrumentList = 40045;
inline constexpr CommandId InstrumentProperties = 40080;
inline constexpr CommandId SongTempo = 40185;
inline constexpr CommandId Effects = 40204;
inline constexpr CommandId ControllerCommands = 40203;
inline constexpr CommandId SongProperties = 40050;
// MIDI
inline constexpr CommandId MidiActive = 40251;
inline constexpr CommandId InputActive = 40252;
inline constexpr CommandId UseMidiMapper = 40253;
inline constexpr CommandId ResetPresets = 40256;
inline constexpr CommandId MidiPatchNames = 40115;
inline constexpr CommandId MidiSettings = 40254;
inline constexpr CommandId GmSystemOn = 40257;
inline constexpr CommandId GmSystemOff = 40258;
// Tools
inline constexpr CommandId Transpose = 40056;
inline constexpr CommandId GenerateSlides = 40057;
inline constexpr CommandId PitchSlide03 = 40242;
inline constexpr CommandId PitchSlide0102 = 40243;
inline constexpr CommandId VolumeEcho = 40087;
inline constexpr CommandId SpreadSelection = 40088;
inline constexpr CommandId OrganizeInstruments = 40239;
// Settings
inline constexpr CommandId PlaybackSettings = 40054;
inline constexpr CommandId PlaybackResponsive = 40092;
inline constexpr CommandId PlaybackSolid = 40093;
inline constexpr CommandId DisplaySettings = 40076;
inline constexpr CommandId KeyboardSettings = 40075;
inline constexpr CommandId ProgrammableKeys = 40244;
inline constexpr CommandId MiscSettings = 40074;
inline constexpr CommandId LoadSettings = 40245;
inline constexpr CommandId SaveSettings = 40246;
inline constexpr CommandId SaveSettingsAs = 40247;
// Help
inline constexpr CommandId HelpTopics = 40052;
inline constexpr CommandId About = 40053;
// Toolbar
inline constexpr CommandId PlaySong = 40089;
inline constexpr CommandId ContinueSong = 40028;
inline constexpr CommandId PlayBlock = 40030;
inline constexpr CommandId ContinueBlock = 40091;
inline constexpr CommandId Stop = 40029;
inline constexpr CommandId Editing = 40099;
inline constexpr CommandId Spacing = 40102;
inline constexpr CommandId Chords = 40103;
inline constexpr CommandId ToolSampleEditor = 40100;
inline constexpr CommandId ToolSynthEditor = 40101;
inline constexpr CommandId ToolLoadInstrument = 40104;
inline constexpr CommandId ToolInstrumentProperties = 40105;
inline constexpr CommandId ToolInstrumentPool = 40106;
inline constexpr CommandId ToolBlockList = 40107;
inline constexpr CommandId ToolBlockProperties = 40108;
inline constexpr CommandId ToolPlayingSequence = 40109;
inline constexpr CommandId ToolSectionSequence = 40110;
// Added to the original set: undo and redo through the edit layer.
inline constexpr CommandId Undo = 40300;
inline constexpr CommandId Redo = 40301;
// Added: the Insert Command window, from the Edit menu and the tracker's
// context menu.
inline constexpr CommandId InsertCommand = 40302;
// Added: the new-synthsound command, from the Instrument menu and the
// synthsound editor.
inline constexpr CommandId NewSynthSound = 40310;
// Added: moves of the tracker's cursor on keys note entry leaves free, and
// a selection that grows from the cursor.
inline constexpr CommandId SelectUp = 40320;
inline constexpr CommandId SelectDown = 40321;
inline constexpr CommandId SelectLeft = 40322;
inline constexpr CommandId SelectRight = 40323;
inline constexpr CommandId NextTrack = 40324;
inline constexpr CommandId FirstLine = 40325;
inline constexpr CommandId LastLine = 40326;
inline constexpr CommandId PageUp = 40327;
inline constexpr CommandId PageDown = 40328;
// Added: whether the cursor goes with playback.
inline constexpr CommandId FollowSong = 40329;
// Added: every command page of a track side by side.
inline constexpr CommandId ShowAllCommandPages = 40330;
// Added: a level meter per track in the tracker's headers.
inline constexpr CommandId TrackMeters = 40331;
} // namespace cmd

enum class CommandStyle : std::uint8_t {
    Plain,
    Check, // shows a check mark (an on/off state)
    Radio, // one of a group of marks
};

struct CommandInfo {
    CommandId id;
    std::string_view text; // menu text, or the toolbar button's name
    std::string_view help; // status-bar text while the item is highlighted
    std::string_view keys; // the key combination shown and routed ("Ctrl+S"), or empty
    CommandStyle style = CommandStyle::Plain;
    CommandId sameAs = 0;          // toolbar commands that do what a menu command does
    std::string_view toolTip = {}; // toolbar buttons
};

// Every command, menu and toolbar, in no particular order.
std::span<const CommandInfo> mainWindowCommands();
// The row of a command, or null.
const CommandInfo* findCommand(CommandId id);
// The command that does the work: `sameAs` when it is set, else `id`.
CommandId resolveCommand(CommandId id);

// Further key combinations that run a command besides the one shown
// (Ctrl+Y for Redo).
struct KeyAlias {
    CommandId id;
    std::string_view keys;
};
std::span<const KeyAlias> keyAliases();

// The menu bar. Items are commands, separators, submenus (opened by a
// SubmenuBegin row carrying the title, closed by SubmenuEnd) and the list of
// recent files.
enum class MenuItemKind : std::uint8_t {
    Command,
    Separator,
    SubmenuBegin,
    SubmenuEnd,
    RecentFiles
};
struct MenuItem {
    MenuItemKind kind;
    CommandId id = 0;
    std::string_view title = {}; // SubmenuBegin
};
struct MenuSpec {
    std::string_view title;
    std::span<const MenuItem> items;
};
std::span<const MenuSpec> menuLayout();

// The toolbar from left to right; 0 is a gap. The octave and instrument
// boxes follow the buttons.
std::span<const CommandId> toolbarLayout();

} // namespace sx
