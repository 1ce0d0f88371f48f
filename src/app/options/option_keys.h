#pragma once
// The numeric keys by which program code reads and changes options. Rows that
// are reached only by name (positions, default directories, tracker font)
// share key 1 (kOptionKeyByName) and have no constant here.

#include <cstdint>

namespace sx::optkey {

inline constexpr std::uint32_t TransposeOutOfRangeNotes = 2400; // "Transpose: Out of Range Notes"
inline constexpr std::uint32_t VolumeEchoDistance = 2600;       // "Volume Echo: Distance"
inline constexpr std::uint32_t VolumeEchoMinimumVolume = 2601;  // "Volume Echo: Minimum Volume"
inline constexpr std::uint32_t PlaybackFrequency = 1504;        // "Playback: Frequency"
inline constexpr std::uint32_t PlaybackResolution = 1505;       // "Playback: Resolution"
inline constexpr std::uint32_t PlaybackOutputDevice = 1506;     // "Playback: Output Device"
inline constexpr std::uint32_t PlaybackSmoothing = 1500;        // "Playback: Smoothing"
inline constexpr std::uint32_t PlaybackClippingMode = 1509;     // "Playback: Clipping Mode"
inline constexpr std::uint32_t PlaybackFull16BitSampleVolume =
    1510;                                                 // "Playback: Full 16-bit Sample Volume"
inline constexpr std::uint32_t PlaybackBufferSize = 1501; // "Playback: Buffer Size"
inline constexpr std::uint32_t PlaybackFillSizeSolid = 1502; // "Playback: Fill Size Solid"
inline constexpr std::uint32_t PlaybackFillSizeResponsive =
    1503;                                                      // "Playback: Fill Size Responsive"
inline constexpr std::uint32_t PlaybackUpdateInterval = 1508;  // "Playback: Update Interval"
inline constexpr std::uint32_t PlaybackInitialFillSize = 1511; // "Playback: Initial Fill Size"
inline constexpr std::uint32_t PlaybackPriority = 1512;        // "Playback: Priority"
inline constexpr std::uint32_t PlaybackSwitchToSolidModeWhenInactive =
    1513; // "Playback: Switch to Solid Mode when Inactive"
inline constexpr std::uint32_t PlaybackMixToPrimaryBuffer =
    1514;                                                       // "Playback: Mix to Primary Buffer"
inline constexpr std::uint32_t KeyboardAdvanceDownNotes = 1704; // "Keyboard: Advance Down (Notes)"
inline constexpr std::uint32_t KeyboardAdvanceDownCmds = 1705;  // "Keyboard: Advance Down (Cmds)"
inline constexpr std::uint32_t KeyboardAdvanceRightCmds = 1706; // "Keyboard: Advance Right (Cmds)"
inline constexpr std::uint32_t KeyboardAdvanceWithSound = 1707; // "Keyboard: Advance With Sound"
inline constexpr std::uint32_t KeyboardSpacingValue = 1708;     // "Keyboard: Spacing Value"
inline constexpr std::uint32_t KeyboardClearSkippedNotesSpacing =
    1709; // "Keyboard: Clear Skipped Notes (Spacing)"
inline constexpr std::uint32_t KeyboardAutoRoundSpacing = 1710; // "Keyboard: Auto-Round (Spacing)"
inline constexpr std::uint32_t KeyboardPolyphonicPlay = 1711;   // "Keyboard: Polyphonic Play"
inline constexpr std::uint32_t KeyboardF6To10JumpToHighlightedLines =
    1712; // "Keyboard: F6-10 Jump to Highlighted Lines"
inline constexpr std::uint32_t MiscWarnBeforeOverwritingFiles =
    2500; // "Misc Options: Warn Before Overwriting Files"
inline constexpr std::uint32_t MiscLoadInstrumentsFromMainWindow =
    2502; // "Misc Options: Load Instruments from Main Window"
inline constexpr std::uint32_t MiscFreezeScrollingWhenInactive =
    2211; // "Misc Options: Freeze Scrolling when Inactive"
inline constexpr std::uint32_t MiscSplashWindowDuringStart =
    2504; // "Misc Options: Splash Window during Start"
inline constexpr std::uint32_t DisplayLineNumberingStartsAt1 =
    2501; // "Display Options: Line Numbering Starts at 1"
inline constexpr std::uint32_t DisplayNoLeading0sInLineNumbers =
    2503; // "Display Options: No Leading 0s in Line Numbers"
inline constexpr std::uint32_t DisplayGapInstrNumCommand =
    2201; // "Display Options: Gap/Instr. Num - Command"
inline constexpr std::uint32_t DisplayGapCommandLevel =
    2202; // "Display Options: Gap/Command - Level"
inline constexpr std::uint32_t DisplayGapLevelBytes = 2203;   // "Display Options: Gap/Level Bytes"
inline constexpr std::uint32_t DisplayColorBackground = 2204; // "Display Options: Color/Background"
inline constexpr std::uint32_t DisplayColorNote = 2205;       // "Display Options: Color/Note"
inline constexpr std::uint32_t DisplayColorInstrNum = 2206;   // "Display Options: Color/Instr. Num"
inline constexpr std::uint32_t DisplayColorCommand = 2207;    // "Display Options: Color/Command"
inline constexpr std::uint32_t DisplayColorLevel1 = 2208;     // "Display Options: Color/Level1"
inline constexpr std::uint32_t DisplayColorLevel2 = 2209;     // "Display Options: Color/Level2"
inline constexpr std::uint32_t DisplayColorSelection = 2210;  // "Display Options: Color/Selection"
inline constexpr std::uint32_t InstrumentPoolViewDetails = 2350; // "Instrument Pool: View Details"
inline constexpr std::uint32_t InstrumentPoolSaveFormat8Bit =
    2351; // "Instrument Pool: Save Format 8-bit"
inline constexpr std::uint32_t InstrumentPoolSaveFormat16Bit =
    2352; // "Instrument Pool: Save Format 16-bit"
inline constexpr std::uint32_t InstrumentPoolAppendFileExtension =
    2353;                                                // "Instrument Pool: Append File Extension"
inline constexpr std::uint32_t KeyboardOctaves = 1700;   // "Keyboard: Octaves"
inline constexpr std::uint32_t MidiGmPort = 2700;        // "MIDI Settings: GM Port"
inline constexpr std::uint32_t MidiOldPort = 2701;       // "MIDI Settings: Old Port"
inline constexpr std::uint32_t MidiRunningStatus = 2702; // "MIDI Settings: Running Status"
inline constexpr std::uint32_t MidiActiveSensing = 2703; // "MIDI Settings: Active Sensing"
inline constexpr std::uint32_t MidiKillNotesByAllNotesOff =
    2704;                                           // "MIDI Settings: Kill Notes by All Notes Off"
inline constexpr std::uint32_t MidiSendSync = 2706; // "MIDI Settings: Send Sync"
inline constexpr std::uint32_t MidiAutomaticGmSystemOn =
    2709; // "MIDI Settings: Automatic GM System On"
inline constexpr std::uint32_t MidiSetInstrumentNameToPatchName =
    2705; // "MIDI Settings: Set Instrument Name to Patch Name"
inline constexpr std::uint32_t RecordAsSampleFileFormat = 2300; // "Record As Sample: File Format"
inline constexpr std::uint32_t RecordAsSampleRecordingSpeed =
    2301; // "Record As Sample: Recording Speed"
inline constexpr std::uint32_t SampleEditorAdjustDcLevel =
    1900; // "Sample Editor: Adjust DC / Level"
inline constexpr std::uint32_t SampleEditorAddWorkspaceFactor =
    1922; // "Sample Editor: Add Workspace / Factor"
inline constexpr std::uint32_t SampleEditorAddWorkspaceAdjust =
    1923; // "Sample Editor: Add Workspace / Adjust"
inline constexpr std::uint32_t SampleEditorAddWorkspaceSamples =
    1921; // "Sample Editor: Add Workspace / Samples"
inline constexpr std::uint32_t SampleEditorAddWorkspaceAddToEnd =
    1924; // "Sample Editor: Add Workspace / Add to End"
inline constexpr std::uint32_t SampleEditorVolumeStartLevel =
    1901; // "Sample Editor: Volume / Start Level"
inline constexpr std::uint32_t SampleEditorVolumeEndLevel =
    1902; // "Sample Editor: Volume / End Level"
inline constexpr std::uint32_t SampleEditorVolumeCheckClipping =
    1903; // "Sample Editor: Volume / Check Clipping"
inline constexpr std::uint32_t SampleEditorVolumeMaxClip =
    1904; // "Sample Editor: Volume / Max Clip"
inline constexpr std::uint32_t SampleEditorChangePitchSourceFrequency =
    1905; // "Sample Editor: Change Pitch / Source Frequency"
inline constexpr std::uint32_t SampleEditorChangePitchDestinationFrequency =
    1906; // "Sample Editor: Change Pitch / Destination Frequency"
inline constexpr std::uint32_t SampleEditorMixSourceLevel =
    1912; // "Sample Editor: Mix / Source Level"
inline constexpr std::uint32_t SampleEditorMixDestinationLevel =
    1913; // "Sample Editor: Mix / Destination Level"
inline constexpr std::uint32_t SampleEditorFilterType = 1914; // "Sample Editor: Filter / Type"
inline constexpr std::uint32_t SampleEditorFilterLowerFrequency =
    1915; // "Sample Editor: Filter / Lower Frequency"
inline constexpr std::uint32_t SampleEditorFilterUpperFrequency =
    1916; // "Sample Editor: Filter / Upper Frequency"
inline constexpr std::uint32_t SampleEditorFilterGain = 1917; // "Sample Editor: Filter / Gain"
inline constexpr std::uint32_t SampleEditorEchoTimeBetweenEchoes =
    1918; // "Sample Editor: Echo / Time Between Echoes"
inline constexpr std::uint32_t SampleEditorEchoVolumeLevel =
    1919; // "Sample Editor: Echo / Volume Level"
inline constexpr std::uint32_t SampleEditorEchoCrossEcho =
    1920; // "Sample Editor: Echo / Cross Echo"
inline constexpr std::uint32_t SampleEditorCreateNoiseLevel =
    1907; // "Sample Editor: Create Noise / Level"
inline constexpr std::uint32_t SampleEditorCompandLevel = 1947; // "Sample Editor: Compand / Level"
inline constexpr std::uint32_t SampleEditorChordsNote1 = 1925;  // "Sample Editor: Chords / Note1"
inline constexpr std::uint32_t SampleEditorChordsNote2 = 1926;  // "Sample Editor: Chords / Note2"
inline constexpr std::uint32_t SampleEditorChordsNote3 = 1927;  // "Sample Editor: Chords / Note3"
inline constexpr std::uint32_t SampleEditorChordsNote4 = 1928;  // "Sample Editor: Chords / Note4"
inline constexpr std::uint32_t SampleEditorChordsBasic = 1929;  // "Sample Editor: Chords / Basic"
inline constexpr std::uint32_t SampleEditorChordsThird = 1930;  // "Sample Editor: Chords / Third"
inline constexpr std::uint32_t SampleEditorChordsFourth = 1931; // "Sample Editor: Chords / Fourth"
inline constexpr std::uint32_t SampleEditorChordsInversion =
    1932; // "Sample Editor: Chords / Inversion"
inline constexpr std::uint32_t SampleEditorChordsEraseTrailingNotes =
    1933; // "Sample Editor: Chords / Erase Trailing Notes"
inline constexpr std::uint32_t SampleEditorChordsFullVolume =
    1934; // "Sample Editor: Chords / Full Volume"
inline constexpr std::uint32_t SampleEditorTimeStretchStretchBy =
    1945; // "Sample Editor: Time Stretch / Stretch by"
inline constexpr std::uint32_t SampleEditorTimeStretchBlockSize =
    1946; // "Sample Editor: Time Stretch / Block Size"
inline constexpr std::uint32_t SampleEditorDisplayType = 1908;  // "Sample Editor: Display Type"
inline constexpr std::uint32_t SampleEditorPixelDensity = 1909; // "Sample Editor: Pixel Density"
inline constexpr std::uint32_t SampleEditorMinimumZoom = 1910;  // "Sample Editor: Minimum Zoom"
inline constexpr std::uint32_t SampleEditorCenterZoomSlideOnRange =
    1911; // "Sample Editor: Center Zoom Slide on Range"
inline constexpr std::uint32_t SampleEditorRecordBufferSize =
    1944;                                                    // "Sample Editor: Record Buffer Size"
inline constexpr std::uint32_t SampleEditorNewLength = 1935; // "Sample Editor: New / Length"
inline constexpr std::uint32_t SampleEditorNewStereo = 1936; // "Sample Editor: New / Stereo"
inline constexpr std::uint32_t SampleEditorNew16Bit = 1937;  // "Sample Editor: New / 16-bit"
inline constexpr std::uint32_t SampleEditorRecordDevice = 1938; // "Sample Editor: Record / Device"
inline constexpr std::uint32_t SampleEditorRecordRate = 1939;   // "Sample Editor: Record / Rate"
inline constexpr std::uint32_t SampleEditorRecordOtherRate =
    1940; // "Sample Editor: Record / Other Rate"
inline constexpr std::uint32_t SampleEditorRecordDuration =
    1941; // "Sample Editor: Record / Duration"
inline constexpr std::uint32_t SampleEditorRecordStereo = 1942; // "Sample Editor: Record / Stereo"
inline constexpr std::uint32_t SampleEditorRecord16Bit = 1943;  // "Sample Editor: Record / 16-bit"
inline constexpr std::uint32_t SynthEditorMix = 2100;           // "Synth Editor: Mix"
inline constexpr std::uint32_t SynthEditorDrawMode = 2101;      // "Synth Editor: Draw Mode"
inline constexpr std::uint32_t SynthEditorChangeVolumeLevel =
    2102; // "Synth Editor: Change Volume / Level"
inline constexpr std::uint32_t SynthEditorStretchStretchBy =
    2103; // "Synth Editor: Stretch / Stretch by"
inline constexpr std::uint32_t MidiMessageEditorAutoTerminateCapture =
    2707; // "MIDI Message Editor: Auto-terminate Capture"
inline constexpr std::uint32_t MidiMessageEditorOutputPort =
    2708; // "MIDI Message Editor: Output Port"
inline constexpr std::uint32_t DisplaySettingsShowTrackNames =
    2200;                                                 // "Display Settings: Show Track Names"
inline constexpr std::uint32_t PlaybackResponsive = 1507; // "Playback: Responsive"
inline constexpr std::uint32_t ToolbarEdit = 1701;        // "Edit"
inline constexpr std::uint32_t ToolbarSpacing = 1702;     // "Spacing"
inline constexpr std::uint32_t ToolbarChord = 1703;       // "Chord"
inline constexpr std::uint32_t EditAffectAllCommandPages = 2450; // "Edit: Affect All Command Pages"

// Rows added after the original table; they are written after every older
// row, so older options files still read.
inline constexpr std::uint32_t EditUndoMemoryMegabytes = 3000; // "Edit: Undo Memory (MB)"
// The desktop program's rows (3100..3199).
inline constexpr std::uint32_t MiscAutosaveMinutes = 3100; // "Misc Options: Autosave Minutes"
inline constexpr std::uint32_t DisplayFollowSystemColours =
    3101;                                                // "Display Options: Follow System Colours"
inline constexpr std::uint32_t DisplayFollowSong = 3102; // "Display Options: Follow Song"
inline constexpr std::uint32_t DisplayAllCommandPages =
    3103; // "Display Options: Show All Command Pages"
inline constexpr std::uint32_t DisplayTrackMeters = 3104; // "Display Options: Track Meters"
inline constexpr std::uint32_t DisplayTrackScopes = 3105; // "Display Options: Track Scopes"
inline constexpr std::uint32_t MiscLevelImportedSongs =
    3110;                                              // "Misc Options: Level Imported Songs"
inline constexpr std::uint32_t MidiInputActive = 3300; // "MIDI Input: Active"
inline constexpr std::uint32_t MidiInputPort = 3301;   // "MIDI Input: Port"
inline constexpr std::uint32_t MidiInputVelocityAsVolume =
    3302; // "MIDI Input: Velocity as Volume Command"
// Rendering and mixing beyond the classic choices (3400..3499).
inline constexpr std::uint32_t PlaybackInterpolation = 3400; // "Playback: Interpolation"
inline constexpr std::uint32_t RecordAsSampleStopAtSongEnd =
    3401; // "Record As Sample: Stop at End of Song"
inline constexpr std::uint32_t RecordAsSamplePasses = 3402;      // "Record As Sample: Passes"
inline constexpr std::uint32_t RecordAsSampleFadeSeconds = 3403; // "Record As Sample: Fade Seconds"
inline constexpr std::uint32_t RecordAsSampleSampleFormat =
    3404; // "Record As Sample: Sample Format"

} // namespace sx::optkey
