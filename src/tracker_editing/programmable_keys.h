#pragma once
// The twelve programmable keys (Shift+F1..F12): each holds a masked cell or
// a rectangle of cells, and the "SXK1" file they are kept in.

#include "tracker_editing/range_basics.h"

#include <array>
#include <optional>
#include <string_view>

namespace sx {

struct ProgrammableKey {
    MaskedCell cell;
    std::optional<Block> range; // when present, pasted instead of the cell
    bool operator==(const ProgrammableKey&) const = default;
};

class ProgrammableKeys {
public:
    static constexpr int kKeys = 12;
    static constexpr std::string_view kDefaultFileName = "ProgKeys.cfg";

    [[nodiscard]] ProgrammableKey& key(int index);
    [[nodiscard]] const ProgrammableKey& key(int index) const;
    // The key the Programmable Keys window shows (0..11).
    [[nodiscard]] int shown() const { return shown_; }
    void setShown(int index);

    // Cell, command and mask 0, range removed ("Clear").
    void clear(int index);
    void clearAll();
    // The cell under the cursor with its command on the page; mask 0.
    void storeFromCursor(int index, const Block& block, int line, int track, int page);
    // A copy of the selection's notes and its commands on the page.
    void storeSelection(int index, const Block& block, const Selection& selection, int page);
    void storeRange(int index, const Block& range);

    // The file: "SXK1", then Key or Rng chunks. Errors are SX_Error_File
    // with the file layer's texts and the two of this format; chunks that
    // do not fit their length (or name a key past 11) are skipped.
    void read(std::string_view path);
    void write(std::string_view path) const;

    bool operator==(const ProgrammableKeys&) const = default;

private:
    std::array<ProgrammableKey, kKeys> keys_{};
    int shown_ = 0;
};

// The keys of this run of the program: all cleared, then "ProgKeys.cfg"
// read from the current directory, else from the configuration folder, any
// error ignored. Installs the options file's reader for "SXK1" files, so
// Load Settings hands them over.
ProgrammableKeys& programmableKeys();
void loadProgrammableKeysAtStartUp();

} // namespace sx
