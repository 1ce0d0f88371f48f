/*
 * Holds the program's option table as constant data: each row gives an option's name, numeric key,
 * kind, flags, default, minimum and maximum. Rows are kept in small per-topic arrays, and
 * kDefaultGroups lists those arrays under group names in a fixed order. defaultOptionGroups hands
 * that list to callers, so it is the only way into the table from outside this file. Rows reached
 * only by name share kOptionKeyByName. kOptionWritesOwnLines marks the two position rows, and
 * kOptionNotSaved marks the three toolbar rows. Everything is constexpr in an anonymous namespace,
 * so the table is fixed at compile time and cannot be changed at run time.
 */
#include "app/options/option_rows.h"

#include "app/options/option_keys.h"

namespace sx {

namespace {

// Fields: name, key, kind, flags, default, minimum, maximum. Every default
// lies in its range, so that a file of defaults reads back as itself. Choice
// rows carry the range of their list (devices and ports: the 16 the program
// lists), so that a file cannot choose what the program does not have. The
// sample editor's chord, display type and record rate lists are bounded by
// sizes chosen here (12 intervals, 4 inversions, 3 display types, 4 rates)
// until their dialogs exist.

// range tools
constexpr OptionRowSpec kRangeToolsRows[] = {
    {"Transpose: Out of Range Notes", optkey::TransposeOutOfRangeNotes, OptionKind::ListChoice, 0,
     0, 0, 2},
    {"Volume Echo: Distance", optkey::VolumeEchoDistance, OptionKind::Number, 0, 4, 1, 16},
    {"Volume Echo: Minimum Volume", optkey::VolumeEchoMinimumVolume, OptionKind::Number, 0, 2, 1,
     63},
};

// dialog positions
constexpr OptionRowSpec kDialogPositionsRows[] = {
    {"DialogPosition", kOptionKeyByName, OptionKind::ProgramKept, kOptionWritesOwnLines, 0, 0, 0},
};

// playback
constexpr OptionRowSpec kPlaybackRows[] = {
    {"Playback: Frequency", optkey::PlaybackFrequency, OptionKind::RadioChoice, 0, 2, 0, 4},
    {"Playback: Resolution", optkey::PlaybackResolution, OptionKind::RadioChoice, 0, 1, 0, 1},
    {"Playback: Output Device", optkey::PlaybackOutputDevice, OptionKind::ListChoice, 0, 0, 0, 15},
    {"Playback: Smoothing", optkey::PlaybackSmoothing, OptionKind::Switch, 0, 0, 0, 0},
    {"Playback: Clipping Mode", optkey::PlaybackClippingMode, OptionKind::ListChoice, 0, 1, 0, 2},
    {"Playback: Full 16-bit Sample Volume", optkey::PlaybackFull16BitSampleVolume,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Playback: Buffer Size", optkey::PlaybackBufferSize, OptionKind::Number, 0, 32768, 4096,
     1048576},
    {"Playback: Fill Size Solid", optkey::PlaybackFillSizeSolid, OptionKind::Number, 0, 2048, 128,
     65536},
    {"Playback: Fill Size Responsive", optkey::PlaybackFillSizeResponsive, OptionKind::Number, 0,
     768, 128, 65536},
    {"Playback: Update Interval", optkey::PlaybackUpdateInterval, OptionKind::Number, 0, 2, 1,
     65536},
    {"Playback: Initial Fill Size", optkey::PlaybackInitialFillSize, OptionKind::Number, 0, 3, 1,
     6},
    {"Playback: Priority", optkey::PlaybackPriority, OptionKind::ListChoice, 0, 1, 0, 2},
    {"Playback: Switch to Solid Mode when Inactive", optkey::PlaybackSwitchToSolidModeWhenInactive,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Playback: Mix to Primary Buffer", optkey::PlaybackMixToPrimaryBuffer, OptionKind::Switch, 0,
     0, 0, 0},
};

// keyboard
constexpr OptionRowSpec kKeyboardRows[] = {
    {"Keyboard: Advance Down (Notes)", optkey::KeyboardAdvanceDownNotes, OptionKind::Switch, 0, 1,
     0, 0},
    {"Keyboard: Advance Down (Cmds)", optkey::KeyboardAdvanceDownCmds, OptionKind::Switch, 0, 1, 0,
     0},
    {"Keyboard: Advance Right (Cmds)", optkey::KeyboardAdvanceRightCmds, OptionKind::Switch, 0, 0,
     0, 0},
    {"Keyboard: Advance With Sound", optkey::KeyboardAdvanceWithSound, OptionKind::Switch, 0, 0, 0,
     0},
    {"Keyboard: Spacing Value", optkey::KeyboardSpacingValue, OptionKind::ProgramKept, 0, 2, 0, 0},
    {"Keyboard: Clear Skipped Notes (Spacing)", optkey::KeyboardClearSkippedNotesSpacing,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Keyboard: Auto-Round (Spacing)", optkey::KeyboardAutoRoundSpacing, OptionKind::Switch, 0, 1,
     0, 0},
    {"Keyboard: Polyphonic Play", optkey::KeyboardPolyphonicPlay, OptionKind::Switch, 0, 0, 0, 0},
    {"Keyboard: F6-10 Jump to Highlighted Lines", optkey::KeyboardF6To10JumpToHighlightedLines,
     OptionKind::Switch, 0, 0, 0, 0},
};

// miscellaneous and display options
constexpr OptionRowSpec kMiscellaneousAndDisplayOptionsRows[] = {
    {"Misc Options: Warn Before Overwriting Files", optkey::MiscWarnBeforeOverwritingFiles,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Misc Options: Load Instruments from Main Window", optkey::MiscLoadInstrumentsFromMainWindow,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Misc Options: Freeze Scrolling when Inactive", optkey::MiscFreezeScrollingWhenInactive,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Misc Options: Splash Window during Start", optkey::MiscSplashWindowDuringStart,
     OptionKind::Switch, 0, 1, 0, 0},
    {"Display Options: Line Numbering Starts at 1", optkey::DisplayLineNumberingStartsAt1,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Display Options: No Leading 0s in Line Numbers", optkey::DisplayNoLeading0sInLineNumbers,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Display Options: Gap/Instr. Num - Command", optkey::DisplayGapInstrNumCommand,
     OptionKind::Number, 0, 0, 0, 20},
    {"Display Options: Gap/Command - Level", optkey::DisplayGapCommandLevel, OptionKind::Number, 0,
     0, 0, 20},
    {"Display Options: Gap/Level Bytes", optkey::DisplayGapLevelBytes, OptionKind::Number, 0, 0, 0,
     20},
    {"Display Options: Color/Background", optkey::DisplayColorBackground, OptionKind::Colour, 0,
     0xFFFFFF, 0, 0},
    {"Display Options: Color/Note", optkey::DisplayColorNote, OptionKind::Colour, 0, 0x000000, 0,
     0},
    {"Display Options: Color/Instr. Num", optkey::DisplayColorInstrNum, OptionKind::Colour, 0,
     0x000000, 0, 0},
    {"Display Options: Color/Command", optkey::DisplayColorCommand, OptionKind::Colour, 0, 0x000000,
     0, 0},
    {"Display Options: Color/Level1", optkey::DisplayColorLevel1, OptionKind::Colour, 0, 0x000000,
     0, 0},
    {"Display Options: Color/Level2", optkey::DisplayColorLevel2, OptionKind::Colour, 0, 0x000000,
     0, 0},
    {"Display Options: Color/Selection", optkey::DisplayColorSelection, OptionKind::Colour, 0,
     0x808080, 0, 0},
};

// default directories
constexpr OptionRowSpec kDefaultDirectoriesRows[] = {
    {"Misc Options: Default Module Directory", kOptionKeyByName, OptionKind::ProgramKept, 0, 0, 0,
     0},
    {"Misc Options: Default Instrument Directory", kOptionKeyByName, OptionKind::ProgramKept, 0, 0,
     0, 0},
};

// instrument pool
constexpr OptionRowSpec kInstrumentPoolRows[] = {
    {"Instrument Pool: View Details", optkey::InstrumentPoolViewDetails, OptionKind::ProgramKept, 0,
     0, 0, 0},
    {"Instrument Pool: Save Format 8-bit", optkey::InstrumentPoolSaveFormat8Bit,
     OptionKind::ProgramKept, 0, 0, 0, 4},
    {"Instrument Pool: Save Format 16-bit", optkey::InstrumentPoolSaveFormat16Bit,
     OptionKind::ProgramKept, 0, 0, 0, 3},
    {"Instrument Pool: Append File Extension", optkey::InstrumentPoolAppendFileExtension,
     OptionKind::ProgramKept, 0, 1, 0, 1},
};

// tracker keyboard
constexpr OptionRowSpec kTrackerKeyboardRows[] = {
    {"Keyboard: Octaves", optkey::KeyboardOctaves, OptionKind::Number, 0, 2, 0, 9},
};

// MIDI settings
constexpr OptionRowSpec kMidiSettingsRows[] = {
    {"MIDI Settings: GM Port", optkey::MidiGmPort, OptionKind::ListChoice, 0, 0, 0, 15},
    {"MIDI Settings: Old Port", optkey::MidiOldPort, OptionKind::ListChoice, 0, 0, 0, 15},
    {"MIDI Settings: Running Status", optkey::MidiRunningStatus, OptionKind::Switch, 0, 1, 0, 0},
    {"MIDI Settings: Active Sensing", optkey::MidiActiveSensing, OptionKind::Switch, 0, 0, 0, 0},
    {"MIDI Settings: Kill Notes by All Notes Off", optkey::MidiKillNotesByAllNotesOff,
     OptionKind::Switch, 0, 0, 0, 0},
    {"MIDI Settings: Send Sync", optkey::MidiSendSync, OptionKind::ListChoice, 0, 0, 0, 2},
    {"MIDI Settings: Automatic GM System On", optkey::MidiAutomaticGmSystemOn, OptionKind::Switch,
     0, 1, 0, 0},
    {"MIDI Settings: Set Instrument Name to Patch Name", optkey::MidiSetInstrumentNameToPatchName,
     OptionKind::Switch, 0, 0, 0, 0},
};

// record as sample
constexpr OptionRowSpec kRecordAsSampleRows[] = {
    {"Record As Sample: File Format", optkey::RecordAsSampleFileFormat, OptionKind::ListChoice, 0,
     0, 0, 4},
    {"Record As Sample: Recording Speed", optkey::RecordAsSampleRecordingSpeed, OptionKind::Number,
     0, 100, 10, 1000},
};

// sample editor
constexpr OptionRowSpec kSampleEditorRows[] = {
    {"Sample Editor: Adjust DC / Level", optkey::SampleEditorAdjustDcLevel, OptionKind::Number, 0,
     0, -128, 127},
    {"Sample Editor: Add Workspace / Factor", optkey::SampleEditorAddWorkspaceFactor,
     OptionKind::ScrollNumber, 0, 0, 0, 20},
    {"Sample Editor: Add Workspace / Adjust", optkey::SampleEditorAddWorkspaceAdjust,
     OptionKind::ScrollNumber, 0, 50, 0, 100},
    {"Sample Editor: Add Workspace / Samples", optkey::SampleEditorAddWorkspaceSamples,
     OptionKind::Number, 0, 1, 1, 2147483647},
    {"Sample Editor: Add Workspace / Add to End", optkey::SampleEditorAddWorkspaceAddToEnd,
     OptionKind::RadioChoice, 0, 1, 0, 1},
    {"Sample Editor: Volume / Start Level", optkey::SampleEditorVolumeStartLevel,
     OptionKind::ScrollNumber, 0, 100, 0, 1000},
    {"Sample Editor: Volume / End Level", optkey::SampleEditorVolumeEndLevel,
     OptionKind::ScrollNumber, 0, 100, 0, 1000},
    {"Sample Editor: Volume / Check Clipping", optkey::SampleEditorVolumeCheckClipping,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: Volume / Max Clip", optkey::SampleEditorVolumeMaxClip, OptionKind::Number, 0,
     0, 0, 500},
    {"Sample Editor: Change Pitch / Source Frequency",
     optkey::SampleEditorChangePitchSourceFrequency, OptionKind::Frequency, 0, 0, 0, 65535},
    {"Sample Editor: Change Pitch / Destination Frequency",
     optkey::SampleEditorChangePitchDestinationFrequency, OptionKind::Frequency, 0, 0, 0, 65535},
    {"Sample Editor: Mix / Source Level", optkey::SampleEditorMixSourceLevel,
     OptionKind::ScrollNumber, 0, 50, 1, 500},
    {"Sample Editor: Mix / Destination Level", optkey::SampleEditorMixDestinationLevel,
     OptionKind::ScrollNumber, 0, 50, 1, 500},
    {"Sample Editor: Filter / Type", optkey::SampleEditorFilterType, OptionKind::RadioChoice, 0, 0,
     0, 3},
    {"Sample Editor: Filter / Lower Frequency", optkey::SampleEditorFilterLowerFrequency,
     OptionKind::Number, 0, 2000, 20, 60000},
    {"Sample Editor: Filter / Upper Frequency", optkey::SampleEditorFilterUpperFrequency,
     OptionKind::Number, 0, 4000, 20, 60000},
    {"Sample Editor: Filter / Gain", optkey::SampleEditorFilterGain, OptionKind::Number, 0, 0, -100,
     100},
    {"Sample Editor: Echo / Time Between Echoes", optkey::SampleEditorEchoTimeBetweenEchoes,
     OptionKind::Number, 0, 300, 1, 10000},
    {"Sample Editor: Echo / Volume Level", optkey::SampleEditorEchoVolumeLevel, OptionKind::Number,
     0, 50, 1, 1000},
    {"Sample Editor: Echo / Cross Echo", optkey::SampleEditorEchoCrossEcho, OptionKind::Switch, 0,
     0, 0, 0},
    {"Sample Editor: Create Noise / Level", optkey::SampleEditorCreateNoiseLevel,
     OptionKind::Number, 0, 10, 0, 128},
    {"Sample Editor: Compand / Level", optkey::SampleEditorCompandLevel, OptionKind::Number, 0, 0,
     -1000, 1000},
    {"Sample Editor: Chords / Note1", optkey::SampleEditorChordsNote1, OptionKind::Note, 0, 0, 0,
     72},
    {"Sample Editor: Chords / Note2", optkey::SampleEditorChordsNote2, OptionKind::Note, 0, 0, 0,
     72},
    {"Sample Editor: Chords / Note3", optkey::SampleEditorChordsNote3, OptionKind::Note, 0, 0, 0,
     72},
    {"Sample Editor: Chords / Note4", optkey::SampleEditorChordsNote4, OptionKind::Note, 0, 0, 0,
     72},
    {"Sample Editor: Chords / Basic", optkey::SampleEditorChordsBasic, OptionKind::ListChoice, 0, 0,
     0, 11},
    {"Sample Editor: Chords / Third", optkey::SampleEditorChordsThird, OptionKind::ListChoice, 0, 2,
     0, 11},
    {"Sample Editor: Chords / Fourth", optkey::SampleEditorChordsFourth, OptionKind::ListChoice, 0,
     0, 0, 11},
    {"Sample Editor: Chords / Inversion", optkey::SampleEditorChordsInversion,
     OptionKind::ListChoice, 0, 0, 0, 3},
    {"Sample Editor: Chords / Erase Trailing Notes", optkey::SampleEditorChordsEraseTrailingNotes,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: Chords / Full Volume", optkey::SampleEditorChordsFullVolume,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: Time Stretch / Stretch by", optkey::SampleEditorTimeStretchStretchBy,
     OptionKind::Number, 0, 110, 100, 200},
    {"Sample Editor: Time Stretch / Block Size", optkey::SampleEditorTimeStretchBlockSize,
     OptionKind::Number, 0, 32, 2, 2048},
    {"Sample Editor: Display Type", optkey::SampleEditorDisplayType, OptionKind::RadioChoice, 0, 0,
     0, 2},
    {"Sample Editor: Pixel Density", optkey::SampleEditorPixelDensity, OptionKind::ScrollNumber, 0,
     1, 1, 50},
    {"Sample Editor: Minimum Zoom", optkey::SampleEditorMinimumZoom, OptionKind::Number, 0, 2, 2,
     1000},
    {"Sample Editor: Center Zoom Slide on Range", optkey::SampleEditorCenterZoomSlideOnRange,
     OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: Record Buffer Size", optkey::SampleEditorRecordBufferSize, OptionKind::Number,
     0, 8192, 512, 32768},
    {"Sample Editor: New / Length", optkey::SampleEditorNewLength, OptionKind::Number, 0, 10000, 4,
     2147483647},
    {"Sample Editor: New / Stereo", optkey::SampleEditorNewStereo, OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: New / 16-bit", optkey::SampleEditorNew16Bit, OptionKind::Switch, 0, 0, 0, 0},
    {"Sample Editor: Record / Device", optkey::SampleEditorRecordDevice, OptionKind::ListChoice, 0,
     0, 0, 15},
    {"Sample Editor: Record / Rate", optkey::SampleEditorRecordRate, OptionKind::RadioChoice, 0, 1,
     0, 3},
    {"Sample Editor: Record / Other Rate", optkey::SampleEditorRecordOtherRate, OptionKind::Number,
     0, 8000, 200, 65535},
    {"Sample Editor: Record / Duration", optkey::SampleEditorRecordDuration, OptionKind::Number, 0,
     100000, 512, 2147483647},
    {"Sample Editor: Record / Stereo", optkey::SampleEditorRecordStereo, OptionKind::RadioChoice, 0,
     0, 0, 1},
    {"Sample Editor: Record / 16-bit", optkey::SampleEditorRecord16Bit, OptionKind::RadioChoice, 0,
     0, 0, 1},
};

// synth editor
constexpr OptionRowSpec kSynthEditorRows[] = {
    {"Synth Editor: Mix", optkey::SynthEditorMix, OptionKind::Switch, 0, 0, 0, 0},
    {"Synth Editor: Draw Mode", optkey::SynthEditorDrawMode, OptionKind::RadioChoice, 0, 0, 0, 2},
    {"Synth Editor: Change Volume / Level", optkey::SynthEditorChangeVolumeLevel,
     OptionKind::Number, 0, 200, 1, 1000},
    {"Synth Editor: Stretch / Stretch by", optkey::SynthEditorStretchStretchBy, OptionKind::Number,
     0, 0, -128, 127},
};

// MIDI message editor
constexpr OptionRowSpec kMidiMessageEditorRows[] = {
    {"MIDI Message Editor: Auto-terminate Capture", optkey::MidiMessageEditorAutoTerminateCapture,
     OptionKind::Switch, 0, 0, 0, 0},
    {"MIDI Message Editor: Output Port", optkey::MidiMessageEditorOutputPort,
     OptionKind::ListChoice, 0, 0, 0, 15},
};

// display settings
constexpr OptionRowSpec kDisplaySettingsRows[] = {
    {"Display Settings: Show Track Names", optkey::DisplaySettingsShowTrackNames,
     OptionKind::Switch, 0, 1, 0, 0},
};

// window positions
constexpr OptionRowSpec kWindowPositionsRows[] = {
    {"WindowPosition", kOptionKeyByName, OptionKind::ProgramKept, kOptionWritesOwnLines, 0, 0, 0},
};

// main window
constexpr OptionRowSpec kMainWindowRows[] = {
    {"Playback: Responsive", optkey::PlaybackResponsive, OptionKind::ProgramKept, 0, 1, 0, 0},
    {"Edit", optkey::ToolbarEdit, OptionKind::ProgramKept, kOptionNotSaved, 0, 0, 0},
    {"Spacing", optkey::ToolbarSpacing, OptionKind::ProgramKept, kOptionNotSaved, 0, 0, 0},
    {"Chord", optkey::ToolbarChord, OptionKind::ProgramKept, kOptionNotSaved, 0, 0, 0},
    {"Edit: Affect All Command Pages", optkey::EditAffectAllCommandPages, OptionKind::ProgramKept,
     0, 1, 0, 0},
};

// tracker font
constexpr OptionRowSpec kTrackerFontRows[] = {
    {"Display Options: Tracker Font", kOptionKeyByName, OptionKind::ProgramKept, 0, 0, 0, 0},
};

// Rows added after the original table: new settings of the desktop program.
constexpr OptionRowSpec kAddedRows[] = {
    {"Edit: Undo Memory (MB)", optkey::EditUndoMemoryMegabytes, OptionKind::Number, 0, 256, 16,
     4096},
    {"Misc Options: Autosave Minutes", optkey::MiscAutosaveMinutes, OptionKind::Number, 0, 3, 0,
     60},
    {"Display Options: Follow System Colours", optkey::DisplayFollowSystemColours,
     OptionKind::Switch, 0, 1, 0, 0},
    // The cursor and the view go with playback.
    {"Display Options: Follow Song", optkey::DisplayFollowSong, OptionKind::Switch, 0, 1, 0, 0},
    // Every command page of a track side by side instead of one at a time.
    {"Display Options: Show All Command Pages", optkey::DisplayAllCommandPages, OptionKind::Switch,
     0, 0, 0, 0},
    // A level meter per track in the tracker's headers.
    {"Display Options: Track Meters", optkey::DisplayTrackMeters, OptionKind::Switch, 0, 1, 0, 0},
    // A small scope per track in the tracker's headers.
    {"Display Options: Track Scopes", optkey::DisplayTrackScopes, OptionKind::Switch, 0, 0, 0, 0},
    // Imported songs get a mixing level from a measurement of their
    // loudness; off keeps the level their format's rules give.
    {"Misc Options: Level Imported Songs", optkey::MiscLevelImportedSongs, OptionKind::Switch, 0, 1,
     0, 0},
    {"MIDI Input: Active", optkey::MidiInputActive, OptionKind::Switch, 0, 0, 0, 0},
    {"MIDI Input: Port", optkey::MidiInputPort, OptionKind::ListChoice, 0, 0, 0, 15},
    {"MIDI Input: Velocity as Volume Command", optkey::MidiInputVelocityAsVolume,
     OptionKind::Switch, 0, 0, 0, 0},
    // 0 the classic routines (with or without "Playback: Smoothing"), 1 the
    // 8-point windowed sinc.
    {"Playback: Interpolation", optkey::PlaybackInterpolation, OptionKind::ListChoice, 0, 0, 0, 1},
    {"Record As Sample: Stop at End of Song", optkey::RecordAsSampleStopAtSongEnd,
     OptionKind::Switch, 0, 1, 0, 0},
    // How often the part of a song that repeats is recorded.
    {"Record As Sample: Passes", optkey::RecordAsSamplePasses, OptionKind::Number, 0, 1, 1, 16},
    {"Record As Sample: Fade Seconds", optkey::RecordAsSampleFadeSeconds, OptionKind::Number, 0, 0,
     0, 60},
    // 0 as "Playback: Resolution" (8 or 16 bits), 1 24-bit, 2 32-bit float.
    {"Record As Sample: Sample Format", optkey::RecordAsSampleSampleFormat, OptionKind::ListChoice,
     0, 0, 0, 2},
};

// The 18 groups in the order callers walk them, from "range tools" first to "added" last. Each
// entry pairs a group name with one of the row arrays above, so a row's place in the whole table
// is fixed by its group's position here and its index inside that array. For example, "MIDI Input:
// Port" (key 3301, ListChoice, default 0, range 0 to 15) is the tenth row of the eighteenth group.
// Moving a group or inserting one before "added" changes where every later row falls, so new
// settings go into kAddedRows or into a group appended at the end.
constexpr DefaultGroup kDefaultGroups[] = {
    {"range tools", kRangeToolsRows},
    {"dialog positions", kDialogPositionsRows},
    {"playback", kPlaybackRows},
    {"keyboard", kKeyboardRows},
    {"miscellaneous and display options", kMiscellaneousAndDisplayOptionsRows},
    {"default directories", kDefaultDirectoriesRows},
    {"instrument pool", kInstrumentPoolRows},
    {"tracker keyboard", kTrackerKeyboardRows},
    {"MIDI settings", kMidiSettingsRows},
    {"record as sample", kRecordAsSampleRows},
    {"sample editor", kSampleEditorRows},
    {"synth editor", kSynthEditorRows},
    {"MIDI message editor", kMidiMessageEditorRows},
    {"display settings", kDisplaySettingsRows},
    {"window positions", kWindowPositionsRows},
    {"main window", kMainWindowRows},
    {"tracker font", kTrackerFontRows},
    {"added", kAddedRows},
};

} // namespace

// Returns a read-only view of kDefaultGroups, which has static storage. The view therefore stays
// valid for the whole run, and every call yields the same 18 groups in the same order; it is never
// empty. Callers cannot change a row through it. For example, defaultOptionGroups()[2] is
// "playback" with 14 rows, and its "Playback: Buffer Size" row carries default 32768 within the
// range 4096 to 1048576.
std::span<const DefaultGroup> defaultOptionGroups() {
    return kDefaultGroups;
}

} // namespace sx
