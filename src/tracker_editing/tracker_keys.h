#pragma once
// The tracker's keys as the manual lists them: one row per key or group of
// keys that note entry's keyboard command table (note_entry_keys.cpp) and
// its cell typing handle, grouped by what they are for. The keys page of the
// manual is generated from this table: a key added to note entry gets its
// row here in the same change. The note keys themselves come from
// noteForKey (note_keys.h), so they are not listed.

#include <span>
#include <string_view>

namespace sx {

struct TrackerKeyRow {
    std::string_view group; // heading the row is listed under
    std::string_view keys;  // as the user presses them, "+" joined, "/" between alternatives
    std::string_view does;  // what happens, in the musician's words
};

[[nodiscard]] std::span<const TrackerKeyRow> trackerKeys();

} // namespace sx
