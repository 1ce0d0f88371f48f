#pragma once
// The sample editor window's commands (without Qt, so that the manual
// generator lists their keys too): menu text, key, status-bar help and
// which menu holds them. Keys are Ctrl combinations, function keys and the
// few plain keys that play no note (Space, Esc, Del, arrows), so that the
// letter keys still play the instrument while the window has the focus.

#include <span>
#include <string_view>

namespace sx {

enum class SampleCommand {
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteOverwrite,
    SelectAll,
    Delete,
    DeleteToStart,
    DeleteToEnd,
    Clear,
    Chop,
    CopyEntireSample,
    CopyAsCommand19,
    // Process
    Reverse,
    Invert,
    SignFlip,
    AdjustDc,
    ChangeVolume,
    Mix,
    CreateNoise,
    CreateEchoes,
    Compand,
    Filter,
    PluginEffect,
    TimeStretch,
    ChangePitch,
    CreateChord,
    RemoveSilence,
    AddWorkspace,
    // Tools
    NewSample,
    Record,
    PlayCopyBuffer,
    SwapWithCopyBuffer,
    DiscardCopyBuffer,
    PlayTuningTone,
    Freehand,
    Settings,
    // Loop
    LoopShow,
    LoopPlay,
    SnapshotLoop,
    RecallLoop,
    MarkSelection,
    MarkDisplay,
    MarkEntireSample,
    FindZerosIn,
    FindZerosOut,
    SelectLoop,
    EraseBeforeLoop,
    EraseAfterLoop,
    // View
    PlaySelection,
    PlayDisplay,
    Stop,
    ZoomIn,
    ZoomOut,
    ShowAll,
    ShowSelection,
    SelectDisplay,
    RulerSeconds,
    Close,
};

// What a command needs before it can run.
enum class SampleCommandNeeds {
    Nothing,
    Sample,     // the slot holds a sample
    Edit,       // a sample, and the window is not busy (changes the module)
    Slot,       // the window is not busy (makes a sample where there is none)
    CopyBuffer, // a sample and a non-empty copy buffer, not busy
    Buffer,     // a non-empty copy buffer
    Loop,       // a sample with a loop
    LoopEdit,   // a sample with a loop, not busy
};

struct SampleCommandInfo {
    SampleCommand id;
    std::string_view menu; // "Edit", "Process", "Tools", "Loop", "View"
    std::string_view text; // with & before the mnemonic
    std::string_view keys; // QKeySequence text; empty for none
    std::string_view help; // the status bar's text
    SampleCommandNeeds needs = SampleCommandNeeds::Nothing;
    bool checkable = false;
    bool separatorBefore = false;
};

[[nodiscard]] std::span<const SampleCommandInfo> sampleCommands();
[[nodiscard]] const SampleCommandInfo& sampleCommand(SampleCommand id);
// The menus in order.
[[nodiscard]] std::span<const std::string_view> sampleMenus();

} // namespace sx
