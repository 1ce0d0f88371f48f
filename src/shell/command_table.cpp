/*
 * Holds the main window's commands, menu bar and toolbar as constant tables and hands them out as
 * spans over static storage, so callers never copy or free them. Command rows are found by number
 * with a linear search. Toolbar rows that only repeat a menu command carry that command in sameAs,
 * and resolveCommand turns such a button's number into the menu command's. The menu tables are
 * flat lists in which SubmenuBegin and SubmenuEnd rows bracket a submenu, and the toolbar list
 * uses 0 for a gap. Extra key combinations sit in a separate alias table rather than in the rows.
 */
#include "shell/command_table.h"

#include <algorithm>

namespace sx {

namespace {

using enum CommandStyle;

// Each row gives id, text, help and keys; style, sameAs and toolTip fall back to Plain, 0 and
// empty when left out, so most rows stop after the keys. In menu text '&' marks the access letter.
// Ids must be unique, because findCommand returns the first matching row and a second row with the
// same id would never be found. The Tool* rows at the end have empty help and point through sameAs
// at the menu command they repeat.
constexpr CommandInfo kCommands[] = {
    // File
    {cmd::New, "&New", "Discards the module and starts a new, empty one", "Ctrl+N"},
    {cmd::Open, "&Open...", "Opens a module file (Sonorix, MOD, S3M, XM or IT)", "Ctrl+O", Plain, 0,
     "Open (Ctrl+O)"},
    {cmd::OpenSong, "Open Son&g...", "Loads the first song of a module file in place of this song",
     ""},
    {cmd::Save, "&Save", "Saves the module under its name", "Ctrl+S", Plain, 0, "Save (Ctrl+S)"},
    {cmd::SaveAs, "Save &As...", "Saves the module under a new name", ""},
    {cmd::ExportModule, "&Export Module...",
     "Writes the current song as a MOD, XM or IT file, listing first what the format cannot hold",
     ""},
    {cmd::RecordAsSample, "&Record as Sample...", "Renders the song into a sample file", ""},
    {cmd::Exit, "E&xit", "Quits Sonorix", "Ctrl+Q"},
    // Edit
    {cmd::Undo, "&Undo", "Takes back the last change", "Ctrl+Z"},
    {cmd::Redo, "&Redo", "Makes the change that was taken back again", "Ctrl+Shift+Z"},
    {cmd::Cut, "Cu&t", "Moves the selection into the copy buffer", "Ctrl+X"},
    {cmd::Copy, "&Copy", "Copies the selection into the copy buffer", "Ctrl+C"},
    {cmd::Paste, "&Paste", "Pastes the copy buffer at the cursor", "Ctrl+V"},
    {cmd::Delete, "&Delete", "Clears the selection", "Del"},
    {cmd::CutTrack, "Cut Track", "Moves the current track into the track buffer", ""},
    {cmd::CopyTrack, "Copy Track", "Copies the current track into the track buffer", ""},
    {cmd::PasteTrack, "Paste Track", "Pastes the track buffer into the current track", ""},
    {cmd::CutBlock, "Cut Block", "Moves the whole block into the block buffer", "Ctrl+Shift+X"},
    {cmd::CopyBlock, "Copy Block", "Copies the whole block into the block buffer", "Ctrl+Shift+C"},
    {cmd::PasteBlock, "Paste Block", "Pastes the block buffer into this block", "Ctrl+Shift+V"},
    {cmd::AffectAllCommandPages, "Affect All Command Pa&ges",
     "Lets cut, copy and paste work on every command page", "", Check},
    {cmd::FindAndReplace, "&Find and Replace...", "Finds notes and commands and replaces them",
     "Ctrl+F"},
    {cmd::InsertCommand, "&Insert Command...",
     "Writes a command into the selected cells or the cursor cell", ""},
    {cmd::SelectUp, "Select &Up", "Grows the selection from the cursor one line up",
     "Alt+Shift+Up"},
    {cmd::SelectDown, "Select &Down", "Grows the selection from the cursor one line down",
     "Alt+Shift+Down"},
    {cmd::SelectLeft, "Select &Left", "Grows the selection from the cursor one track left",
     "Alt+Shift+Left"},
    {cmd::SelectRight, "Select &Right", "Grows the selection from the cursor one track right",
     "Alt+Shift+Right"},
    {cmd::NextTrack, "&Next Track", "Moves the cursor to the next track's note", "Ctrl+Right"},
    {cmd::FirstLine, "&First Line", "Moves the cursor to the block's first line", "Home"},
    {cmd::LastLine, "L&ast Line", "Moves the cursor to the block's last line", "End"},
    {cmd::PageUp, "Page U&p", "Moves the cursor up by the lines in sight", "PgUp"},
    {cmd::PageDown, "Page D&own", "Moves the cursor down by the lines in sight", "PgDown"},
    {cmd::SplitBlock, "&Split Block", "Splits this block at the current line", "Ctrl+Shift+J"},
    {cmd::JoinBlocks, "&Join Blocks", "Joins this block and the next one", "Ctrl+J"},
    // Editors and instruments
    {cmd::SampleEditor, "&Sample Editor...", "Opens the sample editor on the current instrument",
     "Ctrl+E"},
    {cmd::SynthEditor, "S&ynthsound Editor...",
     "Opens the synthsound editor on the current instrument", ""},
    {cmd::NewSynthSound, "New Synt&hsound...",
     "Makes a new synthetic sound (or a hybrid of the sample) in the current slot", ""},
    {cmd::MidiMessageEditor, "MIDI Message &Editor...",
     "Edits, sends and captures the song's stored MIDI messages", ""},
    {cmd::ModuleAnnotation, "Module &Annotation...", "Edits the texts stored with the module", ""},
    {cmd::InstrumentPool, "Instrument &Pool...", "Shows your instrument collection", ""},
    {cmd::InstrumentFromDisk, "Instrument from Dis&k...",
     "Loads a sample file into the current instrument slot", ""},
    // Blocks
    {cmd::NewBlock, "&New Block", "Inserts a new block before the current block", "Ctrl+I"},
    {cmd::NewBlockAfterLast, "New Block after La&st", "Appends a new block after the last block",
     "Ctrl+Shift+I"},
    {cmd::TrackIntoBlock, "&Track into Block", "Inserts an empty track at the cursor", ""},
    {cmd::TrackIntoAllBlocks, "Track into &All Blocks",
     "Inserts an empty track at the cursor in every block", ""},
    {cmd::LineIntoBlock, "&Line into Block", "Inserts an empty line at the cursor", ""},
    {cmd::BlockIntoSequence, "&Block into Sequence",
     "Inserts the current block into the playing sequence before the current position", ""},
    {cmd::BlockFromSequence, "Block &from Sequence", "Not available", ""},
    {cmd::DeleteCurrentBlock, "&Current Block", "Deletes the current block", "Ctrl+D"},
    {cmd::DeleteLastBlock, "&Last Block", "Deletes the last block", "Ctrl+Shift+D"},
    {cmd::DeleteInstrument, "&Instrument", "Deletes the current instrument", "Ctrl+G"},
    {cmd::DeleteUnusedInstruments, "&Unused Instruments", "Deletes instruments that no note uses",
     "Ctrl+Shift+G"},
    {cmd::TrackFromBlock, "&Track from Block", "Deletes the current track from this block", ""},
    {cmd::TrackFromAllBlocks, "Track from &All Blocks",
     "Deletes the current track from every block", ""},
    {cmd::LineFromBlock, "Li&ne from Block", "Deletes the cursor line from this block", ""},
    // Windows
    {cmd::SelectSong, "&Select...", "Shows the list of songs", ""},
    {cmd::SectionSequence, "Section Se&quence...", "Shows the section sequence", ""},
    {cmd::PlayingSequence, "&Playing Sequence...", "Shows the playing sequences", ""},
    {cmd::BlockList, "Block &List...", "Shows the list of blocks", ""},
    {cmd::BlockProperties, "Block P&roperties...", "Sets the current block's size and name", ""},
    {cmd::TrackProperties, "&Track Properties...", "Shows every track's volume and pan", ""},
    {cmd::InstrumentList, "Instrument &List...", "Shows every instrument slot", ""},
    {cmd::InstrumentProperties, "Instrument P&roperties...",
     "Sets the current instrument's volume, loop, tuning and MIDI channel", ""},
    {cmd::SongTempo, "Song &Tempo...", "Sets the song's tempo and speed", ""},
    {cmd::Effects, "&Effects...", "Sets the song's echo, separation and filter groups", ""},
    {cmd::Plugins, "Pl&ugins...",
     "Puts LV2 effects into the effect groups' chains and the master chain", "Ctrl+Shift+P"},
    {cmd::ControllerCommands, "&Controller Commands...",
     "Sets which MIDI controllers the commands 31-3F send", ""},
    {cmd::SongProperties, "Song P&roperties...", "Sets the song's name, volume and transpose", ""},
    // MIDI
    {cmd::MidiActive, "MIDI &Active", "Switches MIDI output on or off", "", Check},
    {cmd::InputActive, "MIDI &Input Active",
     "Lets a MIDI keyboard enter notes and the message editor capture dumps", "", Check},
    {cmd::UseMidiMapper, "Use MIDI &Mapper",
     "Plays every MIDI instrument on the GM Port chosen in MIDI Settings", "", Check},
    {cmd::ResetPresets, "&Reset Presets and Pitchbenders",
     "Sends every instrument's preset and centres the pitch benders", ""},
    {cmd::MidiPatchNames, "MIDI &Patch Names...", "Shows the patch names of your MIDI devices", ""},
    {cmd::MidiSettings, "MIDI &Settings...", "Chooses the MIDI ports and what is sent", ""},
    {cmd::GmSystemOn, "&GM System On", "Sends \"GM System On\" to the MIDI ports", ""},
    {cmd::GmSystemOff, "GM System &Off", "Sends \"GM System Off\" to the MIDI ports", ""},
    // Tools
    {cmd::Transpose, "&Transpose...", "Moves notes up or down by octaves or halfsteps", ""},
    {cmd::GenerateSlides, "Generate &Slides...",
     "Fills the selection with a slide from one command to another", ""},
    {cmd::PitchSlide03, "Using Command &03", "Generates a pitch slide with command 03", "Ctrl+T"},
    {cmd::PitchSlide0102, "Using Commands 0&1/02",
     "Generates a pitch slide with commands 01 and 02", "Ctrl+Shift+T"},
    {cmd::VolumeEcho, "Generate Volume &Echo...", "Repeats notes with falling volume", ""},
    {cmd::SpreadSelection, "Sp&read Selection", "Spreads the selected notes evenly", ""},
    {cmd::OrganizeInstruments, "&Organize Instruments",
     "Renumbers instruments starting from slot 1, removing empty slots between them", ""},
    // Settings
    {cmd::PlaybackSettings, "&Playback...", "Sets the output device, rate and buffering", ""},
    {cmd::PlaybackResponsive, "Playback: &Responsive",
     "Small refills: sound follows the keys quickly", "", Radio},
    {cmd::PlaybackSolid, "Playback: &Solid", "Large refills: safe from drop-outs on a busy machine",
     "", Radio},
    {cmd::DisplaySettings, "&Display...", "Sets the tracker's colours, font and line numbers", ""},
    {cmd::KeyboardSettings, "&Keyboard...", "Sets how the cursor moves while you type notes", ""},
    {cmd::ProgrammableKeys, "Programmable K&eys...", "Edits the cells stored on Shift+F1..F12", ""},
    {cmd::MiscSettings, "&Miscellaneous...", "Sets the default folders and other options", ""},
    {cmd::LoadSettings, "&Load Settings...", "Reads settings from a file", ""},
    {cmd::SaveSettings, "Sa&ve Settings", "Writes the settings to the settings file", ""},
    {cmd::SaveSettingsAs, "Save Settings &As...", "Writes the settings to a file you choose", ""},
    // Help
    {cmd::HelpTopics, "&Help Topics", "Opens the Sonorix manual", "F1"},
    {cmd::About, "&About Sonorix...", "Shows the program's version", ""},
    // Toolbar
    {cmd::PlaySong, "Play Song", "Plays the song from the start", "Ctrl+Shift+Space", Plain, 0,
     "Play Song (Shift+Ctrl+Space)"},
    {cmd::ContinueSong, "Continue Song", "Plays the song from the current position", "Shift+Space",
     Check, 0, "Continue Song (Shift+Space)"},
    {cmd::PlayBlock, "Play Block", "Plays the current block from its start", "Ctrl+Alt+Space",
     Plain, 0, "Play Block (Ctrl+Alt+Space)"},
    {cmd::ContinueBlock, "Continue Block", "Plays the current block from the current line",
     "Ctrl+Space", Check, 0, "Continue Block (Ctrl+Space)"},
    {cmd::Stop, "Stop", "Stops playing", "Space", Plain, 0, "Stop (Space)"},
    {cmd::Editing, "Editing", "Switches editing on or off", "Esc", Check, 0,
     "Editing On/Off (Esc)"},
    {cmd::Spacing, "Spacing", "Switches spacing on or off", "", Check, 0,
     "Spacing On/Off (\u00a7)"},
    {cmd::Chords, "Chords", "Switches chord entry on or off", "Shift+Esc", Check, 0,
     "Chords On/Off (Shift+Esc)"},
    {cmd::FollowSong, "&Follow Song",
     "Lets the cursor and the view go with playback; off, they stay where you edit", "ScrollLock",
     Check, 0, "Follow Song (Scroll Lock)"},
    {cmd::ShowAllCommandPages, "Show All Command Pa&ges",
     "Shows every command page of a track side by side (Tab still chooses the one you type in)", "",
     Check},
    {cmd::TrackMeters, "&Track Meters",
     "Shows how loud each track plays in its header while the song plays", "", Check},
    {cmd::TrackScopes, "Track S&copes",
     "Shows the waveform each track plays in its header while the song plays", "", Check},
    {cmd::Scopes, "&Scopes", "Shows the waveform of every track and the mix's spectrum", "F9",
     Plain},
    {cmd::ToolSampleEditor, "Sample Editor", "", "", Plain, cmd::SampleEditor, "Sample Editor"},
    {cmd::ToolSynthEditor, "SynthSound Editor", "", "", Plain, cmd::SynthEditor,
     "SynthSound Editor"},
    {cmd::ToolLoadInstrument, "Load Instrument From Disk", "", "", Plain, cmd::InstrumentFromDisk,
     "Load Instrument From Disk"},
    {cmd::ToolInstrumentProperties, "Instrument Properties", "", "", Plain,
     cmd::InstrumentProperties, "Instrument Properties"},
    {cmd::ToolInstrumentPool, "Show Instrument Pool", "", "", Plain, cmd::InstrumentPool,
     "Show Instrument Pool"},
    {cmd::ToolBlockList, "Block List", "", "", Plain, cmd::BlockList, "Block List"},
    {cmd::ToolBlockProperties, "Block Properties", "", "", Plain, cmd::BlockProperties,
     "Block Properties"},
    {cmd::ToolPlayingSequence, "Playing Sequence", "", "", Plain, cmd::PlayingSequence,
     "Playing Sequence"},
    {cmd::ToolSectionSequence, "Section Sequence", "", "", Plain, cmd::SectionSequence,
     "Section Sequence"},
};

using K = MenuItemKind;
// Wraps a command number as a Command item; the title stays empty because only SubmenuBegin rows
// read it.
constexpr MenuItem C(CommandId id) {
    return {K::Command, id};
}
// A separator carries neither id nor title; the defaults 0 and empty fill both.
constexpr MenuItem kSeparator{K::Separator};
// Opens a submenu with id 0; the items up to the matching kEnd form it, e.g. the Edit menu's Move
// and Select holds nine commands and one separator, from SelectUp to PageDown. The item keeps only
// a view of `title`, so the text must outlive the menu, as string literals do.
constexpr MenuItem Sub(std::string_view title) {
    return {K::SubmenuBegin, 0, title};
}
// Closes the submenu begun by the matching Sub row; a Sub without its kEnd would leave the rest of
// the menu inside the submenu.
constexpr MenuItem kEnd{K::SubmenuEnd};

// The RecentFiles row marks where the list of recent files goes, after Open Song and before the
// first separator.
constexpr MenuItem kFileMenu[] = {
    C(cmd::New),  C(cmd::Open),   C(cmd::OpenSong),     {K::RecentFiles},       kSeparator,
    C(cmd::Save), C(cmd::SaveAs), C(cmd::ExportModule), C(cmd::RecordAsSample), kSeparator,
    C(cmd::Exit),
};
// Items run top to bottom as listed; separators split the groups, and the Sub/kEnd pair gathers
// the cursor moves and selection growth into one submenu.
constexpr MenuItem kEditMenu[] = {
    C(cmd::Undo),
    C(cmd::Redo),
    kSeparator,
    C(cmd::Cut),
    C(cmd::Copy),
    C(cmd::Paste),
    C(cmd::Delete),
    Sub("&Move and Select"),
    C(cmd::SelectUp),
    C(cmd::SelectDown),
    C(cmd::SelectLeft),
    C(cmd::SelectRight),
    kSeparator,
    C(cmd::NextTrack),
    C(cmd::FirstLine),
    C(cmd::LastLine),
    C(cmd::PageUp),
    C(cmd::PageDown),
    kEnd,
    kSeparator,
    C(cmd::CutTrack),
    C(cmd::CopyTrack),
    C(cmd::PasteTrack),
    kSeparator,
    C(cmd::CutBlock),
    C(cmd::CopyBlock),
    C(cmd::PasteBlock),
    kSeparator,
    C(cmd::AffectAllCommandPages),
    C(cmd::FindAndReplace),
    C(cmd::InsertCommand),
    kSeparator,
    C(cmd::SplitBlock),
    C(cmd::JoinBlocks),
};
// Both Insert and Delete are submenus here, so this menu's first level holds only two submenus, a
// separator and three window commands.
constexpr MenuItem kBlockMenu[] = {
    Sub("&Insert"),
    C(cmd::NewBlock),
    C(cmd::NewBlockAfterLast),
    C(cmd::TrackIntoBlock),
    C(cmd::TrackIntoAllBlocks),
    C(cmd::LineIntoBlock),
    C(cmd::BlockIntoSequence),
    C(cmd::BlockFromSequence),
    kEnd,
    Sub("&Delete"),
    C(cmd::DeleteCurrentBlock),
    C(cmd::DeleteLastBlock),
    C(cmd::TrackFromBlock),
    C(cmd::TrackFromAllBlocks),
    C(cmd::LineFromBlock),
    kEnd,
    kSeparator,
    C(cmd::BlockList),
    C(cmd::BlockProperties),
    C(cmd::TrackProperties),
};
// FollowSong is a Check row and also sits on the toolbar, so the same on/off mark shows in both
// places.
constexpr MenuItem kSongMenu[] = {
    C(cmd::FollowSong),
    kSeparator,
    C(cmd::SelectSong),
    C(cmd::SectionSequence),
    C(cmd::PlayingSequence),
    kSeparator,
    C(cmd::SongTempo),
    C(cmd::Effects),
    C(cmd::Plugins), // the effect groups' and the master's LV2 chains
    C(cmd::ControllerCommands),
    C(cmd::SongProperties),
    kSeparator,
    C(cmd::ModuleAnnotation),
};
// The Delete submenu here is a separate list from the Block menu's Delete submenu, though both
// carry the same title.
constexpr MenuItem kInstrumentMenu[] = {
    C(cmd::InstrumentList),
    C(cmd::InstrumentProperties),
    C(cmd::InstrumentFromDisk),
    C(cmd::InstrumentPool),
    kSeparator,
    Sub("&Delete"),
    C(cmd::DeleteInstrument),
    C(cmd::DeleteUnusedInstruments),
    kEnd,
    C(cmd::OrganizeInstruments),
    kSeparator,
    C(cmd::SampleEditor),
    C(cmd::SynthEditor),
    C(cmd::NewSynthSound),
};
// The first three rows are Check rows, each an on/off switch; ResetPresets and the rows after it
// are Plain.
constexpr MenuItem kMidiMenu[] = {
    C(cmd::MidiActive),
    C(cmd::InputActive),
    C(cmd::UseMidiMapper),
    C(cmd::ResetPresets),
    kSeparator,
    C(cmd::GmSystemOn),
    C(cmd::GmSystemOff),
    kSeparator,
    C(cmd::MidiPatchNames),
    C(cmd::MidiSettings),
    C(cmd::MidiMessageEditor),
};
// View holds a single command; kMenus places it third, after Edit, although it is defined further
// down.
constexpr MenuItem kViewMenu[] = {C(cmd::Scopes)};
// The Generate Pitch Slide submenu holds the two slide variants, PitchSlide03 and PitchSlide0102.
constexpr MenuItem kToolsMenu[] = {
    C(cmd::Transpose),    C(cmd::GenerateSlides),  Sub("Generate &Pitch Slide"),
    C(cmd::PitchSlide03), C(cmd::PitchSlide0102),  kEnd,
    C(cmd::VolumeEcho),   C(cmd::SpreadSelection),
};
// PlaybackResponsive and PlaybackSolid are the two Radio rows and stand next to each other, so
// they show as one group of marks.
constexpr MenuItem kSettingsMenu[] = {
    C(cmd::PlaybackSettings), C(cmd::PlaybackResponsive),
    C(cmd::PlaybackSolid),    kSeparator,
    C(cmd::DisplaySettings),  C(cmd::ShowAllCommandPages),
    C(cmd::TrackMeters),      C(cmd::TrackScopes),
    C(cmd::KeyboardSettings), C(cmd::ProgrammableKeys),
    C(cmd::MiscSettings),     kSeparator,
    C(cmd::LoadSettings),     C(cmd::SaveSettings),
    C(cmd::SaveSettingsAs),
};
constexpr MenuItem kHelpMenu[] = {C(cmd::HelpTopics), C(cmd::About)};

// The menu bar runs left to right in this array's order, not in the order the item lists are
// defined above. Each span takes its size from its array, so adding a row to a menu needs no count
// updated.
constexpr MenuSpec kMenus[] = {
    {"&File", kFileMenu},   {"&Edit", kEditMenu},   {"&View", kViewMenu},
    {"&Block", kBlockMenu}, {"&Song", kSongMenu},   {"&Instrument", kInstrumentMenu},
    {"&MIDI", kMidiMenu},   {"&Tools", kToolsMenu}, {"Se&ttings", kSettingsMenu},
    {"&Help", kHelpMenu},
};

// Each 0 is a gap, so the four gaps split the bar into five groups. The Tool* buttons carry
// sameAs, and resolveCommand maps them to their menu commands. Open, Save and the play and toggle
// buttons use their own numbers.
constexpr CommandId kToolbar[] = {
    cmd::Open,
    cmd::Save,
    0,
    cmd::PlaySong,
    cmd::ContinueSong,
    cmd::PlayBlock,
    cmd::ContinueBlock,
    cmd::Stop,
    0,
    cmd::Editing,
    cmd::Spacing,
    cmd::Chords,
    cmd::FollowSong,
    0,
    cmd::ToolLoadInstrument,
    cmd::ToolInstrumentPool,
    cmd::ToolInstrumentProperties,
    cmd::ToolSampleEditor,
    cmd::ToolSynthEditor,
    0,
    cmd::ToolSectionSequence,
    cmd::ToolPlayingSequence,
    cmd::ToolBlockList,
    cmd::ToolBlockProperties,
};

} // namespace

// The span views the namespace-scope constexpr table, so it stays valid for the whole run.
std::span<const CommandInfo> mainWindowCommands() {
    return kCommands;
}

// Searches the rows in order and returns a pointer into the static table, or nullptr for a number
// that no row carries.
const CommandInfo* findCommand(CommandId id) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [id](const CommandInfo& info) { return info.id == id; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

// Example: ToolBlockList's row has sameAs BlockList, so the result is BlockList. New's row has
// sameAs 0 and an unknown number has no row, so both come back unchanged. Only one step is taken:
// a sameAs whose own row had a sameAs would not be followed further.
CommandId resolveCommand(CommandId id) {
    const CommandInfo* info = findCommand(id);
    return info != nullptr && info->sameAs != 0 ? info->sameAs : id;
}

// Ctrl+Y runs Redo as a second key, while its row keeps Ctrl+Shift+Z as the one shown.
constexpr KeyAlias kKeyAliases[] = {{cmd::Redo, "Ctrl+Y"}};

// Like the other accessors, this returns a span over a static constexpr array that lives as long
// as the program.
std::span<const KeyAlias> keyAliases() {
    return kKeyAliases;
}

std::span<const MenuSpec> menuLayout() {
    return kMenus;
}

// Readers must treat each 0 as a gap and not look it up as a command.
std::span<const CommandId> toolbarLayout() {
    return kToolbar;
}

} // namespace sx
