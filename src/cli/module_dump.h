#pragma once
// The module dump: a JSON picture of a module that outside tools and our
// checks rely on ("sonorix-dump-1"). Its keys are a contract.

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace sx {

class Module;
class SampleData;
class MidiMessage;

// Writes the dump as it goes (laid out as nlohmann's dump(2)): memory stays
// bounded by one line of one block, whatever the size of the text. Any
// model content is written; nothing in it makes the dump fail.
void writeModuleDump(std::ostream& out, const Module& module,
                     const std::vector<std::string>& warnings = {});
// The same document as a JSON value (tests, small modules).
nlohmann::ordered_json dumpModule(const Module& module,
                                  const std::vector<std::string>& warnings = {});

// One instrument slot as the dump shows it (its record and sound).
nlohmann::ordered_json dumpInstrument(const Module& module, int slot);

// The fingerprint of a sample: its values as signed 16-bit little-endian
// numbers (8-bit data as value × 256), all frames of channel 0, then all of
// channel 1.
std::string sampleSha256(const SampleData& data);
std::string midiMessageSha256(const MidiMessage& message);

} // namespace sx
