#pragma once
// The options table: every setting of the program is a row, reached by key
// from program code and by name from the options file. Groups of rows are
// registered once at start-up; every walk (lookup, apply all, write) goes
// group by group in registration order and row by row within a group.
//
// Threads: the table is changed from the user-interface thread. Any thread
// may read values (get, or OptionEntry::value on a row found once): values
// are atomics and lookups take no lock. A set made off the main thread posts
// the refresh of a bound dialog control instead of doing it.

#include "app/options/option_entry.h"
#include "app/options/position_tables.h"
#include "app/options/text_settings.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sx {

// A group of rows owned by one subsystem.
struct OptionGroup {
    std::string label;
    std::deque<OptionEntry> rows; // a deque keeps rows in place as it grows
};

// Refreshes dialog controls bound to options; implemented by the dialog
// framework of the user interface.
class BoundControlRefresher {
public:
    virtual ~BoundControlRefresher() = default;
    // Redisplays the controls bound to `control`; called on the main thread.
    virtual void refreshControl(std::uint32_t control) = 0;
    // Asks the main thread to do so later; called from other threads.
    virtual void postRefreshControl(std::uint32_t control) = 0;
};

// Loads a programmable keys file handed over by the options file reader
// (the file starts with "SXK1") and refreshes the programmable keys dialog.
using ProgrammableKeysReader = std::function<void(const std::string& path)>;

class Options {
public:
    // A table holding every group of the program, in the program's order,
    // with the text-valued rows connected to the tables below.
    Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Appends a group. Only at start-up, before other threads read options.
    void registerGroup(std::string_view label, std::span<const OptionRowSpec> rows);
    [[nodiscard]] const std::vector<std::unique_ptr<OptionGroup>>& groups() const {
        return groups_;
    }

    // Value of the first row with that key; 0 when there is none.
    [[nodiscard]] std::int32_t get(std::uint32_t key) const;
    // Clamps into the row's range (when it has one), stores, runs the change
    // handler (OptFuncInvalidValue puts the previous value back), then
    // refreshes a bound control unless quiet. No row: nothing happens.
    void set(std::uint32_t key, std::int32_t value, bool quiet = false);
    void set(OptionEntry& row, std::int32_t value, bool quiet = false);
    // As set, but the change handler is not called.
    void setWithoutHandler(std::uint32_t key, std::int32_t value, bool quiet = false);
    // Sets 0 to 1 and anything else to 0.
    void toggle(std::uint32_t key);
    // Calls every row's change handler in table order.
    void applyAll();

    [[nodiscard]] OptionEntry* find(std::uint32_t key);
    [[nodiscard]] const OptionEntry* find(std::uint32_t key) const;
    // Exact, case-sensitive comparison of the whole name.
    [[nodiscard]] OptionEntry* findByName(std::string_view name);
    [[nodiscard]] const OptionEntry* findByName(std::string_view name) const;

    // Attach handlers to existing rows; false when there is no such row.
    // A row has one handler, which validates and acts for the engine; the
    // windows listen through observers instead.
    bool setHandler(std::uint32_t key, OptionChangeHandler handler);
    // Observers: any number per key, called on the setting thread after the
    // handler (with the value the row kept), for quiet sets too. The id
    // removes the observer; removing an unknown id does nothing.
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const OptionEntry&)>;
    ObserverId addObserver(std::uint32_t key, Observer observer);
    void removeObserver(ObserverId id);
    bool setTextHandler(std::string_view name, OptionTextHandler handler);

    // The dialog framework that refreshes bound controls (null: none).
    void setRefresher(BoundControlRefresher* refresher) { refresher_ = refresher; }
    void setProgrammableKeysReader(ProgrammableKeysReader reader) {
        keysReader_ = std::move(reader);
    }
    [[nodiscard]] const ProgrammableKeysReader& programmableKeysReader() const {
        return keysReader_;
    }

    // The options file. Errors are SX_Error_File with the file layer's texts.
    void readFile(const std::string& path);
    void writeFile(const std::string& path) const;

    // Sets the seven colour rows from the system's colours (0x00BBGGRR).
    void setSystemColours(std::int32_t window, std::int32_t windowText, std::int32_t buttonShadow);

    DialogPositionTable& dialogPositions() { return dialogPositions_; }
    WindowPositionTable& windowPositions() { return windowPositions_; }
    DefaultDirectories& defaultDirectories() { return directories_; }
    TrackerFontSetting& trackerFont() { return trackerFont_; }
    [[nodiscard]] const DialogPositionTable& dialogPositions() const { return dialogPositions_; }
    [[nodiscard]] const WindowPositionTable& windowPositions() const { return windowPositions_; }
    [[nodiscard]] const DefaultDirectories& defaultDirectories() const { return directories_; }
    [[nodiscard]] const TrackerFontSetting& trackerFont() const { return trackerFont_; }

private:
    void store(OptionEntry& row, std::int32_t value, bool runHandler, bool quiet);
    void connectTextRows();

    std::vector<std::unique_ptr<OptionGroup>> groups_;
    std::unordered_map<std::uint32_t, OptionEntry*> byKey_;     // first row of each key
    std::unordered_map<std::string_view, OptionEntry*> byName_; // views of the rows' names
    struct KeyObserver {
        ObserverId id;
        std::uint32_t key;
        Observer observer;
    };
    void notifyObservers(const OptionEntry& row);

    std::vector<KeyObserver> observers_;
    ObserverId nextObserverId_ = 1;
    BoundControlRefresher* refresher_ = nullptr;
    ProgrammableKeysReader keysReader_;
    DialogPositionTable dialogPositions_;
    WindowPositionTable windowPositions_;
    DefaultDirectories directories_;
    TrackerFontSetting trackerFont_;
};

// The program's one table, built with every group on first use.
Options& options();

} // namespace sx
