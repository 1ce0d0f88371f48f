#pragma once
// The places of the main window, the tool windows and the dialogs, kept
// across runs without Save Settings: the program's state, not a setting,
// in a file of its own beside the recent files
// ($XDG_STATE_HOME/sonorix/window-places), in the options file's
// "WindowPosition = ..." and "DialogPosition = ..." lines. It is written
// when the program ends (and with the settings), and read at start over
// the options file's rows, unless the options file is the newer of the
// two: settings saved or written since win.

#include <filesystem>

namespace sx {

class Options;

class KeptPlaces {
public:
    // Places kept in `file` (empty: nothing is kept).
    explicit KeptPlaces(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads the kept places into the option tables when the file exists and
    // `optionsFile` does not or is older. True when it did.
    bool restore(Options& options, const std::filesystem::path& optionsFile) const;
    // Writes every placed row through a temporary file; failures are
    // ignored (the places are a convenience).
    void save(const Options& options) const;

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace sx
