#pragma once
// One row of the options table: a named integer setting with a default, an
// optional range, an optional change handler and, for a few rows, a text
// handler that stores a structured value in the options file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

// How settings dialogs present an option; the options file ignores it.
enum class OptionKind : std::uint16_t {
    Switch = 1,       // check box, 0 or 1
    Number = 2,       // edit field, often with a spin control
    RadioChoice = 3,  // index of the chosen button
    ProgramKept = 4,  // changed by menus, the toolbar, program code or a text handler
    ListChoice = 5,   // index into a drop-down list
    ScrollNumber = 6, // number set with a scroll bar
    Note = 7,         // note button
    Frequency = 8,    // note-and-frequency field
    Colour = 9,       // RGB value 0x00BBGGRR
};

// Row flags.
inline constexpr std::uint16_t kOptionNotSaved = 1;       // never written to the file
inline constexpr std::uint16_t kOptionWritesOwnLines = 2; // text handler writes whole lines

// The key of every row that is reached only by name.
inline constexpr std::uint32_t kOptionKeyByName = 1;

// Thrown by a change handler that cannot accept the new value; the set puts
// the previous value back and reports nothing.
class OptFuncInvalidValue {};

// Thrown by a dialog control's value handler when a typed value cannot be
// accepted; the dialog framework shows the text (if any) in the status bar and
// redisplays the stored value.
class SetValInvalidRange {
public:
    SetValInvalidRange() = default;
    explicit SetValInvalidRange(std::string text) : text_(std::move(text)), hasText_(true) {}
    [[nodiscard]] bool hasText() const { return hasText_; }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
    bool hasText_ = false;
};

// A row as the owning subsystem declares it (fields in table order).
struct OptionRowSpec {
    std::string_view name;
    std::uint32_t key;
    OptionKind kind;
    std::uint16_t flags;
    std::int32_t value; // the default
    std::int32_t minimum;
    std::int32_t maximum; // equal to minimum: no range
};

class OptionEntry;
using OptionChangeHandler = std::function<void(OptionEntry&)>;

// The two halves of a text-valued row.
struct OptionTextHandler {
    // Called with the value text read from the file.
    std::function<void(std::string_view text)> read;
    // Called when the file is written. A row flagged kOptionWritesOwnLines
    // appends complete lines (name included, no line ends); any other row
    // appends exactly one text, its value.
    std::function<void(std::vector<std::string>& out)> write;
};

class OptionEntry {
public:
    explicit OptionEntry(const OptionRowSpec& spec)
        : key_(spec.key), name_(spec.name), kind_(spec.kind), flags_(spec.flags),
          value_(spec.value), minimum_(spec.minimum), maximum_(spec.maximum) {}
    OptionEntry(const OptionEntry&) = delete;
    OptionEntry& operator=(const OptionEntry&) = delete;

    [[nodiscard]] std::uint32_t key() const { return key_; }
    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] OptionKind kind() const { return kind_; }
    [[nodiscard]] std::uint16_t flags() const { return flags_; }
    [[nodiscard]] bool saved() const { return (flags_ & kOptionNotSaved) == 0; }
    [[nodiscard]] bool writesOwnLines() const { return (flags_ & kOptionWritesOwnLines) != 0; }

    // The current value. Safe to call from any thread (the audio thread reads
    // its settings this way); never blocks.
    [[nodiscard]] std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::int32_t minimum() const { return minimum_; }
    [[nodiscard]] std::int32_t maximum() const { return maximum_; }
    [[nodiscard]] bool hasRange() const { return minimum_ != maximum_; }
    // The value brought into minimum..maximum when the row has a range.
    [[nodiscard]] std::int32_t clamp(std::int32_t value) const;

    // Stores a value as it is: no clamping, no handler, no refresh.
    void store(std::int32_t value) { value_.store(value, std::memory_order_relaxed); }

    [[nodiscard]] const OptionChangeHandler& changeHandler() const { return changeHandler_; }
    void setChangeHandler(OptionChangeHandler handler) { changeHandler_ = std::move(handler); }

    // The dialog control currently showing this row (0: none).
    [[nodiscard]] std::uint32_t boundControl() const {
        return boundControl_.load(std::memory_order_relaxed);
    }
    void setBoundControl(std::uint32_t control) {
        boundControl_.store(control, std::memory_order_relaxed);
    }

    [[nodiscard]] bool hasTextHandler() const { return static_cast<bool>(textHandler_.read); }
    [[nodiscard]] const OptionTextHandler& textHandler() const { return textHandler_; }
    void setTextHandler(OptionTextHandler handler) { textHandler_ = std::move(handler); }

private:
    std::uint32_t key_;
    std::string name_;
    OptionKind kind_;
    std::uint16_t flags_;
    std::atomic<std::int32_t> value_;
    std::int32_t minimum_;
    std::int32_t maximum_;
    OptionChangeHandler changeHandler_;
    std::atomic<std::uint32_t> boundControl_{0};
    OptionTextHandler textHandler_;
};

} // namespace sx
