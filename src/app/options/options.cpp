/*
 * Builds the options table from the default groups and sends every change of a row through one
 * path. That path, store, clamps the value, runs the row's change handler (rolling back on
 * OptFuncInvalidValue), notifies that key's observers, then refreshes a bound control directly or
 * by posting. Rows live in per-group deques and are indexed by key and by name through raw
 * pointers, which stay valid because groups are only appended. The text-valued rows are wired to
 * the position tables, default directories and tracker font once all groups exist.
 */
#include "app/options/options.h"

#include "app/options/option_keys.h"
#include "app/options/option_rows.h"
#include "app/options/options_file.h"
#include "platform/main_thread.h"

#include <algorithm>

namespace sx {

// Example: a range of 0..64 turns 80 into 64 and -3 into 0; a row without a range keeps any value.
std::int32_t OptionEntry::clamp(std::int32_t value) const {
    return hasRange() ? std::clamp(value, minimum_, maximum_) : value;
}

Options::Options() {
    for (const DefaultGroup& group : defaultOptionGroups())
        registerGroup(group.label, group.rows);
    // Must follow registration: setTextHandler finds rows by name and returns false for a row not
    // yet registered.
    connectTextRows();
}

void Options::registerGroup(std::string_view label, std::span<const OptionRowSpec> rows) {
    auto group = std::make_unique<OptionGroup>();
    group->label = std::string(label);
    for (const OptionRowSpec& spec : rows) {
        // emplace_back on a deque never moves earlier rows, so the pointers stored below stay
        // valid.
        OptionEntry& row = group->rows.emplace_back(spec);
        // try_emplace keeps the first row for a repeated key or name, so a later duplicate is
        // reached only by walking the groups.
        byKey_.try_emplace(row.key(), &row);
        byName_.try_emplace(row.name(), &row);
    }
    // The group is held by unique_ptr, so the OptionGroup itself stays put when groups_
    // reallocates.
    groups_.push_back(std::move(group));
}

void Options::connectTextRows() {
    setTextHandler(kDialogPositionName,
                   {[this](std::string_view text) { dialogPositions_.readValue(text); },
                    [this](std::vector<std::string>& out) { dialogPositions_.writeLines(out); }});
    setTextHandler(kWindowPositionName,
                   {[this](std::string_view text) { windowPositions_.readValue(text); },
                    [this](std::vector<std::string>& out) { windowPositions_.writeLines(out); }});
    using Which = DefaultDirectories::Which;
    // `which` is captured by value, so each of the two directory rows keeps its own reader and
    // writer.
    const auto connectDirectory = [this](std::string_view name, Which which) {
        setTextHandler(
            name, {[this, which](std::string_view text) { directories_.readText(which, text); },
                   [this, which](std::vector<std::string>& out) {
                       out.push_back(directories_.fileText(which));
                   }});
    };
    connectDirectory(kModuleDirectoryName, Which::Module);
    connectDirectory(kInstrumentDirectoryName, Which::Instrument);
    setTextHandler(
        kTrackerFontName,
        {[this](std::string_view text) { trackerFont_.readText(text); },
         [this](std::vector<std::string>& out) { out.push_back(trackerFont_.fileText()); }});
}

OptionEntry* Options::find(std::uint32_t key) {
    const auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

const OptionEntry* Options::find(std::uint32_t key) const {
    const auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

OptionEntry* Options::findByName(std::string_view name) {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const OptionEntry* Options::findByName(std::string_view name) const {
    // Reuses the non-const lookup, which only reads the map.
    return const_cast<Options*>(this)->findByName(name);
}

std::int32_t Options::get(std::uint32_t key) const {
    const OptionEntry* row = find(key);
    return row ? row->value() : 0;
}

void Options::store(OptionEntry& row, std::int32_t value, bool runHandler, bool quiet) {
    // Clamped before the handler runs, so the handler only ever sees an in-range value.
    value = row.clamp(value);
    if (runHandler && row.changeHandler()) {
        const std::int32_t previous = row.value();
        // The new value is stored before the handler runs, so the handler reads it from the row.
        row.store(value);
        try {
            row.changeHandler()(row);
        } catch (const OptFuncInvalidValue&) {
            // A rejected value is replaced by the one the row held before this call.
            row.store(previous);
        }
    } else {
        row.store(value);
    }
    // Runs for quiet sets too, after any rollback, so observers see the value the row kept.
    notifyObservers(row);
    const std::uint32_t control = row.boundControl();
    // Quiet sets, rows with no bound control (0) and a table with no refresher stop here.
    if (quiet || control == 0 || !refresher_) return;
    if (platform::isMainThread())
        refresher_->refreshControl(control);
    else
        refresher_->postRefreshControl(control);
}

void Options::set(std::uint32_t key, std::int32_t value, bool quiet) {
    if (OptionEntry* row = find(key)) store(*row, value, true, quiet);
}

void Options::set(OptionEntry& row, std::int32_t value, bool quiet) {
    store(row, value, true, quiet);
}

void Options::setWithoutHandler(std::uint32_t key, std::int32_t value, bool quiet) {
    if (OptionEntry* row = find(key)) store(*row, value, false, quiet);
}

// Goes through set, so the handler runs and a bound control refreshes; for example 5 becomes 0 and
// 0 becomes 1.
void Options::toggle(std::uint32_t key) {
    set(key, get(key) == 0 ? 1 : 0, false);
}

// Handlers see the values already stored; nothing is clamped or stored here and no observer is
// notified.
void Options::applyAll() {
    for (const auto& group : groups_)
        for (OptionEntry& row : group->rows)
            if (row.changeHandler()) row.changeHandler()(row);
}

bool Options::setHandler(std::uint32_t key, OptionChangeHandler handler) {
    OptionEntry* row = find(key);
    if (!row) return false;
    row->setChangeHandler(std::move(handler));
    return true;
}

bool Options::setTextHandler(std::string_view name, OptionTextHandler handler) {
    OptionEntry* row = findByName(name);
    if (!row) return false;
    row->setTextHandler(std::move(handler));
    return true;
}

void Options::readFile(const std::string& path) {
    readOptionsFile(*this, path);
}

void Options::writeFile(const std::string& path) const {
    writeOptionsFile(*this, path);
}

// Each colour goes through set, so clamping and change handlers apply to all seven rows.
void Options::setSystemColours(std::int32_t window, std::int32_t windowText,
                               std::int32_t buttonShadow) {
    set(optkey::DisplayColorBackground, window);
    for (std::uint32_t key :
         {optkey::DisplayColorNote, optkey::DisplayColorInstrNum, optkey::DisplayColorCommand,
          optkey::DisplayColorLevel1, optkey::DisplayColorLevel2})
        set(key, windowText);
    set(optkey::DisplayColorSelection, buttonShadow);
}

Options& options() {
    // Built on first call; C++ initializes a function-local static once even when threads race to
    // it.
    static Options table;
    return table;
}

Options::ObserverId Options::addObserver(std::uint32_t key, Observer observer) {
    // Ids start at 1 and only grow, so a removed id is not handed out again by this table.
    const ObserverId id = nextObserverId_++;
    observers_.push_back({id, key, std::move(observer)});
    return id;
}

void Options::removeObserver(ObserverId id) {
    // Removes every entry with that id; an unknown id matches nothing.
    std::erase_if(observers_, [id](const KeyObserver& entry) { return entry.id == id; });
}

void Options::notifyObservers(const OptionEntry& row) {
    // Copied first: an observer may add or remove observers.
    std::vector<Observer> due;
    // Each notification scans all observers, whatever key they watch.
    for (const KeyObserver& entry : observers_)
        if (entry.key == row.key()) due.push_back(entry.observer);
    for (const Observer& observer : due)
        observer(row);
}

} // namespace sx
