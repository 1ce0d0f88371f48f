/*
 * Holds the sample editor's commands as one constant table. Each row gives the command, its menu,
 * its menu text, its key sequence, its status-bar help and what it needs before it can run. Two
 * trailing flags say whether it is checkable and whether a separator comes before it. Rows are
 * grouped by menu in the order of kMenus, and within a menu in the order they are listed. Callers
 * can get the whole table, a single row by id, or the menu names; nothing here changes once the
 * program is running.
 */
#include "sample_editing/sample_commands.h"

#include <algorithm>
#include <cstdlib>

namespace sx {

namespace {

using enum SampleCommand;
using N = SampleCommandNeeds;

// The menus in the order they appear. Each row's menu field is exactly one of these strings,
// ampersand included, so a row is matched to its menu by plain string comparison.
constexpr std::string_view kMenus[] = {"&Edit", "&Process", "&Tools", "&Loop", "&View"};

// clang-format off
constexpr SampleCommandInfo kCommands[] = {
    {Undo, "&Edit", "&Undo", "Ctrl+Z", "Takes back the last change", N::Nothing},
    {Redo, "&Edit", "&Redo", "Ctrl+Shift+Z", "Makes the change that was taken back again", N::Nothing},
    {Cut, "&Edit", "Cu&t", "Ctrl+X", "Moves the selection into the copy buffer", N::Edit, false, true},
    {Copy, "&Edit", "&Copy", "Ctrl+C", "Copies the selection into the copy buffer", N::Sample},
    {Paste, "&Edit", "&Paste", "Ctrl+V", "Inserts the copy buffer at the cursor", N::CopyBuffer},
    {PasteOverwrite, "&Edit", "Paste (&overwrite)", "Ctrl+Shift+V", "Writes the copy buffer over the sample from the selection start", N::CopyBuffer},
    {SelectAll, "&Edit", "Select &All", "Ctrl+A", "Selects the whole sample", N::Sample, false, true},
    {Delete, "&Edit", "&Delete", "Del", "Deletes the selection", N::Edit},
    {DeleteToStart, "&Edit", "Delete to &Start", "Ctrl+Shift+Home", "Deletes everything before the cursor and the cursor frame", N::Edit},
    {DeleteToEnd, "&Edit", "Delete to &End", "Ctrl+Shift+End", "Deletes everything from the cursor to the end", N::Edit},
    {Clear, "&Edit", "C&lear", "Ctrl+L", "Silences the selected frames", N::Edit},
    {Chop, "&Edit", "C&hop", "Ctrl+T", "Keeps only the selection", N::Edit},
    {CopyEntireSample, "&Edit", "Copy E&ntire Sample", "Ctrl+Shift+C", "Copies every frame into the copy buffer", N::Sample, false, true},
    {CopyAsCommand19, "&Edit", "Copy Selection as Command &19", "Ctrl+9", "Puts a command 19 that starts notes at the selection into the tracker's clipboard", N::Sample},

    {Reverse, "&Process", "&Reverse", "Ctrl+R", "Plays the selection backwards", N::Edit},
    {Invert, "&Process", "&Invert", "Ctrl+I", "Turns the selection upside down", N::Edit},
    {SignFlip, "&Process", "Sign &Flip", "Ctrl+U", "Converts the selection between signed and unsigned values", N::Edit},
    {AdjustDc, "&Process", "Adjust &DC...", "Ctrl+D", "Moves the selection's values up or down", N::Edit, false, true},
    {ChangeVolume, "&Process", "Change &Volume...", "Ctrl+G", "Changes the selection's volume, or fades it", N::Edit},
    {Mix, "&Process", "&Mix with Copy Buffer...", "Ctrl+M", "Mixes the copy buffer into the selection", N::CopyBuffer},
    {CreateNoise, "&Process", "Create &Noise...", "Ctrl+Shift+N", "Adds noise to the selection", N::Edit},
    {CreateEchoes, "&Process", "Create &Echoes...", "Ctrl+E", "Adds echoes to the selection", N::Edit},
    {Compand, "&Process", "Com&pand...", "Ctrl+K", "Compresses or expands the selection's dynamics", N::Edit},
    {Filter, "&Process", "F&ilter...", "Ctrl+F", "Filters the selection (low-pass, high-pass, band-pass, band-stop)", N::Edit},
    {PluginEffect, "&Process", "P&lugin...", "", "Runs an installed LV2 effect over the selection", N::Edit},
    {TimeStretch, "&Process", "&Time Stretch...", "Ctrl+Shift+T", "Makes the sample longer without changing its pitch", N::Edit, false, true},
    {ChangePitch, "&Process", "Change Pitc&h...", "Ctrl+P", "Writes the sample again at another pitch", N::Edit},
    {CreateChord, "&Process", "Create &Chord...", "Ctrl+H", "Mixes the sample with transposed copies of itself", N::Edit},
    {RemoveSilence, "&Process", "Remove Leading and Trailing &Silence", "Ctrl+Shift+L", "Cuts the quiet frames at both ends", N::Edit, false, true},
    {AddWorkspace, "&Process", "Add &Workspace...", "Ctrl+Shift+W", "Adds silence at the start or the end", N::Edit},

    {NewSample, "&Tools", "&New Sample...", "Ctrl+N", "Puts a new, silent sample into this slot", N::Slot},
    {Record, "&Tools", "&Record...", "Ctrl+Shift+R", "Records a sample from a sound input", N::Slot},
    {PlayCopyBuffer, "&Tools", "&Play Copy Buffer", "Shift+Space", "Plays the copy buffer once", N::Buffer, false, true},
    {SwapWithCopyBuffer, "&Tools", "S&wap with Copy Buffer", "Ctrl+Shift+X", "The sample and the copy buffer change places", N::CopyBuffer},
    {DiscardCopyBuffer, "&Tools", "&Discard Copy Buffer", "Ctrl+Shift+Del", "Empties the copy buffer", N::Buffer},
    {PlayTuningTone, "&Tools", "Play &Tuning Tone", "Ctrl+Shift+Space", "Plays a sine at the instrument's default pitch", N::Nothing},
    {Freehand, "&Tools", "&Freehand Drawing", "Ctrl+B", "Draws the waveform with the mouse (zoomed in to single frames)", N::Edit, true, true},
    {Settings, "&Tools", "&Settings...", "Ctrl+,", "How the waveform is drawn and zoomed", N::Nothing, false, true},

    {LoopShow, "&Loop", "&Show Loop", "F5", "Shows the looped frames", N::Loop},
    {LoopPlay, "&Loop", "&Play Loop", "F6", "Plays the loop, looping", N::Loop},
    {SnapshotLoop, "&Loop", "S&napshot Loop", "Ctrl+F5", "Remembers the loop's start and length", N::Loop, false, true},
    {RecallLoop, "&Loop", "&Recall Loop", "Ctrl+F6", "Puts the remembered loop back", N::Edit},
    {MarkSelection, "&Loop", "Mark Se&lection", "F7", "Loops the selection", N::Edit, false, true},
    {MarkDisplay, "&Loop", "Mark &Display", "Shift+F7", "Loops the frames shown", N::Edit},
    {MarkEntireSample, "&Loop", "Mark &Entire Sample", "Ctrl+F7", "Loops the whole sample", N::Edit},
    {FindZerosIn, "&Loop", "Find Zeros (&In)", "F8", "Moves both loop ends inwards to zero values", N::LoopEdit, false, true},
    {FindZerosOut, "&Loop", "Find Zeros (&Out)", "Shift+F8", "Moves both loop ends outwards to zero values", N::LoopEdit},
    {SelectLoop, "&Loop", "Select Loo&p", "F9", "Selects the looped frames", N::Loop, false, true},
    {EraseBeforeLoop, "&Loop", "Erase Area &Before Loop", "Shift+F9", "Deletes the frames before the loop", N::LoopEdit},
    {EraseAfterLoop, "&Loop", "Erase Area &After Loop", "Ctrl+F9", "Deletes the frames after the loop", N::LoopEdit},

    {PlaySelection, "&View", "Play &Selection", "Space", "Plays the selection, or the frames shown when nothing is selected", N::Sample},
    {PlayDisplay, "&View", "Play &Display", "Ctrl+Space", "Plays the frames shown", N::Sample},
    {Stop, "&View", "S&top", "Esc", "Stops the sound", N::Nothing},
    {ZoomIn, "&View", "Zoom &In", "Ctrl+=", "Shows half as many frames", N::Sample, false, true},
    {ZoomOut, "&View", "Zoom &Out", "Ctrl+-", "Shows twice as many frames", N::Sample},
    {ShowAll, "&View", "Show &All", "Ctrl+0", "Shows the whole sample", N::Sample},
    {ShowSelection, "&View", "Show Se&lection", "Ctrl+Return", "Shows the selected frames", N::Sample},
    {SelectDisplay, "&View", "Select Dis&play", "Ctrl+Shift+Return", "Selects the frames shown", N::Sample},
    {RulerSeconds, "&View", "Ruler in Se&conds", "", "Counts the ruler in seconds instead of frames", N::Nothing, true, true},
    {Close, "&View", "&Close", "Ctrl+W", "Closes the sample editor", N::Nothing, false, true},
};
// clang-format on

} // namespace

// Rows come back in table order, so walking them and keeping those whose menu matches lists a
// menu's commands in that order. Rows that leave out the two trailing fields are neither checkable
// nor preceded by a separator; only Freehand Drawing and Ruler in Seconds are checkable. An empty
// keys string, as for Plugin and Ruler in Seconds, means no shortcut. The span views static
// storage and stays valid for the whole program.
std::span<const SampleCommandInfo> sampleCommands() {
    return kCommands;
}

// Finds the row with a linear search through the table and returns the first one whose id matches.
const SampleCommandInfo& sampleCommand(SampleCommand id) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const SampleCommandInfo& info) { return info.id == id; });
    // Adding a SampleCommand value without a table row makes any lookup of it end the program.
    if (found == std::end(kCommands)) std::abort(); // every command has a row
    return *found;
}

// Views the static kMenus array, so the span stays valid after the call.
std::span<const std::string_view> sampleMenus() {
    return kMenus;
}

} // namespace sx
