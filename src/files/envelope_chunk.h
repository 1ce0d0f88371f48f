#pragma once
// The instruments' envelopes and note behaviour (new-note action, duplicate
// check, filter) in our module format: the instrument extension. The
// classic layout has no place for them, so they live in a table of their
// own that the first song's ExpansionRecord names by a tag in its TagList:
//
//   tag 0xA0000045: offset of the envelope table. Bit 31 marks an offset;
//   bit 29 makes readers that do not know the tag load the file without it
//   and warn "File contains unknown information.\nIt may not play
//   properly." (which is true: the instruments then play without their
//   envelopes).
//
// The table, big-endian like the rest of the file:
//
//   U  magic "SXEN"
//   W  layout version (1)
//   W  number of records
//   then per record (one per instrument slot that has envelopes or note
//   behaviour):
//     W  number of bytes that follow in this record (readers skip what
//        they do not know at its end)
//     B  slot 0..62            B  number of envelopes k
//     W  fade-out (of 65536 per tick)
//     B  vibrato wave          B  vibrato depth (1/64 semitone)
//     B  vibrato speed         B  0
//     W  vibrato sweep (ticks)
//     k envelopes of 8 + 4 × p bytes:
//       B kind (0 volume, 1 panning, 2 pitch; others are skipped)
//       B flags (0x01 on, 0x02 sustain, 0x04 loop)
//       B sustain begin  B sustain end  B loop begin  B loop end
//       B number of points p  B 0
//       p × (W tick, C value, B 0)
//     then the note behaviour (records written before it existed end
//     above, and their instruments keep the defaults):
//     B  new-note action (0 cut, 1 continue, 2 note off, 3 note fade)
//     B  duplicate check (0 off, 1 note, 2 sample, 3 instrument)
//     B  duplicate action (0 cut, 1 note off, 2 note fade)
//     B  instrument group (0 the slot alone)
//     B  filter cutoff 0..127 (0xFF unset)   B  filter resonance (0xFF unset)
//     B  flags (0x01 fade at the volume envelope's end, 0x02 the pitch
//        envelope moves the filter)           B  0

#include <array>
#include <cstdint>

namespace sx {

class Module;
struct FileWriter;
struct ReadContext;

inline constexpr std::uint32_t kTagInstrumentEnvelopes = 0xA0000045u;

// Reads the table at `offset` into the module's instruments. A table of
// another layout version is skipped with the unknown-information warning; a
// table that does not hold what it says (or lies outside the file) is
// skipped whole with the damaged-envelopes warning: the module loads
// without it, as a reader that does not know the tag loads it.
void readInstrumentEnvelopes(ReadContext& context, Module& module, std::uint32_t offset);

// Writes the table for the saved slots (`saved`) that have envelopes or
// note behaviour and returns its offset, or 0 when none has (our own
// instruments have neither, so their files stay as they were).
std::uint32_t writeInstrumentEnvelopes(FileWriter& writer, const Module& module,
                                       const std::array<bool, 63>& saved);

} // namespace sx
