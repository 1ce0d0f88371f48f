#pragma once
// The module's plugins in our module format: the insert chains of a song's
// effect groups, its master chain, and (in the first song's table) the
// plugin instruments. The classic layout has no place for them, so each
// song's ExpansionRecord TagList names a table of its own:
//
//   tag 0xA0000046: offset of the song's plugin table. Bit 31 marks an
//   offset; bit 29 makes readers that do not know the tag load the file
//   without it and warn "File contains unknown information.\nIt may not
//   play properly." (the song then plays dry, and a save by such a reader
//   would lose the plugins: the warning says so first).
//
// The table, big-endian like the rest of the file:
//
//   U  magic "SXPL"
//   W  layout version (1)
//   W  number of records
//   then per record (one per plugin, chains in order):
//     L  number of bytes that follow in this record (readers keep what
//        they do not know at its end and write it back)
//     B  place: 0 the master chain, 1 an effect group's chain,
//        2 an instrument (first song only)
//     B  flags (0x01 bypassed)
//     W  group or slot (0 for the master chain)
//     W  position in its chain
//     W  0
//     text URI, text preset label (each L length, then UTF-8 bytes)
//     L  number of control values, then per value:
//          text symbol, U the value's IEEE 754 single bits
//     text state (the plugin's own state as the host library saved it)
//
// Nothing is written for a song without plugins, so such modules save byte
// for byte as before. A plugin that is not installed is read and written
// back as it was.

#include <cstdint>

namespace sx {

class Module;
class Song;
struct FileWriter;
struct ReadContext;

inline constexpr std::uint32_t kTagPlugins = 0xA0000046u;

// Reads the table at `offset` into `song` (and, for the first song, the
// module's instruments). A table of another layout version is skipped with
// the unknown-information warning; a record that does not hold what it
// says ends loading as a damaged file.
void readPluginTable(ReadContext& context, Module& module, Song& song, std::uint32_t offset,
                     bool firstSong);

// Writes the table of `song` (with the instruments of `saved` slots when
// `firstSong`) and returns its offset, or 0 when there is nothing to write.
std::uint32_t writePluginTable(FileWriter& writer, const Module& module, const Song& song,
                               bool firstSong, const bool* saved);

} // namespace sx
