#pragma once
// The remembered screen places of dialogs and top-level windows. Both tables
// live in the options file as text-handled rows ("DialogPosition",
// "WindowPosition"), one line per placed dialog or window.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

struct DialogPositionEntry {
    // Marks an x or y that was never set.
    static constexpr std::int32_t kUnset = 0x7FFFFFF;

    std::string_view name;
    std::uint32_t resource;  // our dialog number
    std::int32_t x = kUnset; // relative to the main window's client area
    std::int32_t y = kUnset;
    std::uint16_t width = 0; // the resizable dialogs start with 1
    std::uint16_t height = 0;

    [[nodiscard]] bool placed() const { return x != kUnset && y != kUnset; }
};

struct WindowPositionEntry {
    static constexpr std::int32_t kUnset = 0x7FFFFFFF;

    std::string_view name;
    std::uint32_t number;
    std::int32_t x = kUnset;
    std::int32_t y = kUnset;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool maximised = false;

    [[nodiscard]] bool placed() const { return x != kUnset || y != kUnset; }
};

class DialogPositionTable {
public:
    static constexpr std::size_t kCount = 48;

    DialogPositionTable(); // every dialog unplaced
    // First row with that dialog number, or null.
    DialogPositionEntry* findByResource(std::uint32_t resource);
    // Row of that name compared case-insensitively, or null.
    DialogPositionEntry* findByName(std::string_view name);
    [[nodiscard]] const std::array<DialogPositionEntry, kCount>& rows() const { return rows_; }

    // The options file forms: lines of "DialogPosition = ..." for every placed
    // dialog, and one value text read back (unknown names and malformed values
    // are ignored).
    void writeLines(std::vector<std::string>& out) const;
    void readValue(std::string_view text);

private:
    std::array<DialogPositionEntry, kCount> rows_;
};

class WindowPositionTable {
public:
    static constexpr std::size_t kCount = 7;
    // Window numbers.
    static constexpr std::uint32_t kTrackProperties = 1;
    static constexpr std::uint32_t kSampleEditor = 2;
    static constexpr std::uint32_t kMidiMessageEditor = 3;
    static constexpr std::uint32_t kInstrumentPool = 4;
    static constexpr std::uint32_t kMain = 5;
    static constexpr std::uint32_t kInstrumentList = 6;
    static constexpr std::uint32_t kScopes = 7;

    WindowPositionTable();
    WindowPositionEntry* findByNumber(std::uint32_t number);
    WindowPositionEntry* findByName(std::string_view name);
    [[nodiscard]] const std::array<WindowPositionEntry, kCount>& rows() const { return rows_; }

    void writeLines(std::vector<std::string>& out) const;
    void readValue(std::string_view text);

private:
    std::array<WindowPositionEntry, kCount> rows_;
};

} // namespace sx
