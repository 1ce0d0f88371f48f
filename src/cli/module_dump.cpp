/*
 * Writes a module as JSON through a JsonWriter, so large blocks and samples are streamed rather
 * than built as a tree. writeModuleDump emits a format tag, the current song and instrument, the
 * annotation, the load warnings, every song and every instrument slot. The helpers in the
 * anonymous namespace each write one part of that. Sample data and MIDI messages are summarised by
 * length and a SHA-256 of their contents, while synth programs and waveforms are written byte by
 * byte. dumpModule and the public dumpInstrument write text and parse it back into an ordered_json
 * tree.
 */
#include "cli/module_dump.h"

#include "app/sha256.h"
#include "cli/json_writer.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <sstream>

namespace sx {

// Hashes channel by channel rather than interleaved: every frame of channel 0, then every frame of
// channel 1. Each value is cast to 16 bits and added low byte first, e.g. -2 becomes 0xFFFE and
// adds FE then FF.
std::string sampleSha256(const SampleData& data) {
    Sha256 hash;
    std::vector<std::uint8_t> chunk;
    // Bytes go to the hash in chunks of about 8 KiB, so no byte copy of the whole sample is built.
    chunk.reserve(8192);
    for (int channel = 0; channel < data.channelCount(); ++channel) {
        for (std::uint32_t frame = 0; frame < data.length(); ++frame) {
            const auto value = static_cast<std::uint16_t>(data.value(frame, channel));
            chunk.push_back(static_cast<std::uint8_t>(value & 0xFF));
            chunk.push_back(static_cast<std::uint8_t>(value >> 8));
            if (chunk.size() >= 8192) {
                hash.update(chunk);
                chunk.clear();
            }
        }
    }
    // Hashes the last partial chunk; a sample with no frames hashes no bytes at all.
    hash.update(chunk);
    return hash.finishHex();
}

std::string midiMessageSha256(const MidiMessage& message) {
    Sha256 hash;
    hash.update(message.data());
    return hash.finishHex();
}

namespace {

const char* sequenceKindName(SequenceKind kind) {
    switch (kind) {
    case SequenceKind::Block:
        return "block";
    case SequenceKind::Stop:
        return "stop";
    case SequenceKind::GotoPosition:
        return "goto";
    }
    // Reached only for a value outside the three named kinds, which is then shown as a block.
    return "block";
}

// Shorthands for the writer: a key followed by its value.
template <typename T> void field(JsonWriter& json, std::string_view name, const T& value) {
    json.key(name);
    json.value(value);
}

// One block's cells, one line of one page at a time: the writer holds no
// more than a line however large the block is.
void dumpBlock(JsonWriter& json, const Block& block) {
    // Notes come as lines × tracks of [note, instrument] and commands as pages × lines × tracks of
    // [command, levelHigh, levelLow]. A block of 64 lines, 4 tracks and 2 pages gives 64 rows of 4
    // pairs, then 2 × 64 rows of 4 triples.
    json.beginObject();
    field(json, "name", block.name());
    field(json, "lines", block.lines());
    field(json, "tracks", block.tracks());
    field(json, "pages", block.pages());
    json.key("notes");
    json.beginArray();
    for (int line = 0; line < block.lines(); ++line) {
        json.beginArray();
        for (int track = 0; track < block.tracks(); ++track) {
            const NoteCell& cell = block.note(line, track);
            json.beginArray();
            json.value(cell.note);
            json.value(cell.instrument);
            json.endArray();
        }
        json.endArray();
    }
    json.endArray();
    json.key("commands");
    json.beginArray();
    for (int page = 0; page < block.pages(); ++page) {
        json.beginArray();
        for (int line = 0; line < block.lines(); ++line) {
            json.beginArray();
            for (int track = 0; track < block.tracks(); ++track) {
                const CommandCell& cell = block.command(line, track, page);
                json.beginArray();
                json.value(cell.command);
                json.value(cell.levelHigh);
                json.value(cell.levelLow);
                json.endArray();
            }
            json.endArray();
        }
        json.endArray();
    }
    json.endArray();
    json.endObject();
}

// Writes one value for each of the Song::kTracks tracks, used or not, so every such array has the
// same length.
template <typename Fn> void trackArray(JsonWriter& json, std::string_view name, Fn&& valueOf) {
    json.key(name);
    json.beginArray();
    for (int track = 0; track < Song::kTracks; ++track)
        json.value(valueOf(track));
    json.endArray();
}

void dumpSong(JsonWriter& json, const Song& song) {
    json.beginObject();
    field(json, "name", song.name());
    field(json, "tempo", song.tempo());
    field(json, "ticksPerLine", song.ticksPerLine());
    field(json, "linesPerBeat", song.linesPerBeat());
    field(json, "bpmMode", song.bpmMode());
    field(json, "playTranspose", song.playTranspose());
    field(json, "channels", song.channels());
    field(json, "volumeAdjust", song.volumeAdjust());
    field(json, "masterVolume", song.masterVolume());
    field(json, "flags", song.flags());
    trackArray(json, "trackVolumes", [&](int track) { return song.trackVolume(track); });
    trackArray(json, "trackPans", [&](int track) { return song.trackPan(track); });
    trackArray(json, "trackNames",
               [&](int track) -> const std::string& { return song.trackName(track); });
    trackArray(json, "trackGroups",
               [&](int track) { return song.effectGroups().trackGroup(track); });

    json.key("blocks");
    json.beginArray();
    for (const Block& block : song.blocks())
        dumpBlock(json, block);
    json.endArray();

    json.key("playingSequences");
    json.beginArray();
    for (const PlayingSequence& sequence : song.playingSequences()) {
        json.beginObject();
        field(json, "name", sequence.name());
        json.key("entries");
        json.beginArray();
        for (const SequenceEntry& entry : sequence.entries()) {
            json.beginObject();
            field(json, "kind", sequenceKindName(entry.kind));
            field(json, "value", entry.value);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();

    json.key("sectionSequence");
    json.beginArray();
    for (const auto section : song.sections())
        json.value(section);
    json.endArray();

    const PositionSnapshot position = song.position().snapshot();
    json.key("position");
    json.beginObject();
    field(json, "section", position.section);
    field(json, "sequence", position.sequence);
    field(json, "position", position.position);
    field(json, "block", position.block);
    field(json, "line", position.line);
    json.endObject();

    json.key("effectGroups");
    json.beginArray();
    for (const EffectGroup& group : song.effectGroups().groups()) {
        json.beginObject();
        field(json, "name", group.name);
        field(json, "echoType", static_cast<std::uint32_t>(group.echoType));
        field(json, "echoDepth", group.echoDepth);
        field(json, "echoRate", group.echoRate);
        field(json, "stereoSeparation", group.stereoSeparation);
        json.endObject();
    }
    json.endArray();

    json.key("controllerCommands");
    json.beginArray();
    // Every controller slot is listed, set or not, so the array always has Song::kControllerSlots
    // entries.
    for (int slot = 0; slot < Song::kControllerSlots; ++slot) {
        json.beginObject();
        field(json, "number", song.controllerSlot(slot).number());
        field(json, "type", song.controllerSlot(slot).type());
        json.endObject();
    }
    json.endArray();

    json.key("midiMessages");
    json.beginArray();
    for (const MidiMessage& message : song.midiMessages()) {
        json.beginObject();
        field(json, "name", message.name());
        field(json, "length", message.length());
        // Message bytes appear only as a length and a hash, like sample data.
        field(json, "sha256", midiMessageSha256(message));
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// Writes at most count elements and never more than the container holds: a count of 10 over 8
// bytes gives 8 values.
template <typename Bytes>
void byteArray(JsonWriter& json, std::string_view name, const Bytes& bytes, std::size_t count) {
    json.key(name);
    json.beginArray();
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
        json.value(bytes[i]);
    json.endArray();
}

// An empty slot is written as null. Otherwise kind is sample, synth or hybrid, and only the synth
// kinds add programs, speeds and waveforms.
void dumpSound(JsonWriter& json, const Module& module, int slot) {
    const SampleData* data = module.sampleData(slot);
    if (data == nullptr) {
        json.null();
        return;
    }
    const char* kind = "sample";
    const SynthSound* synth = nullptr;
    if (data->isSynthSound()) {
        // This downcast relies on isSynthSound marking data that is a SynthSound.
        synth = static_cast<const SynthSound*>(data);
        kind = synth->isHybrid() ? "hybrid" : "synth";
    }
    json.beginObject();
    field(json, "kind", kind);
    field(json, "frames", data->length());
    field(json, "stereo", data->stereo());
    field(json, "bits", data->sixteenBit() ? 16 : 8);
    field(json, "sha256", sampleSha256(*data));
    if (synth != nullptr) {
        byteArray(json, "volumeProgram", synth->volumeProgram(), synth->volumeProgramLength());
        byteArray(json, "waveformProgram", synth->waveformProgram(),
                  synth->waveformProgramLength());
        field(json, "volumeSpeed", synth->volumeSpeed());
        field(json, "waveformSpeed", synth->waveformSpeed());
        json.key("waveforms");
        json.beginArray();
        for (std::size_t i = 0; i < synth->waveformCount(); ++i) {
            const Waveform& waveform = *synth->waveform(i);
            json.beginObject();
            field(json, "words", waveform.words);
            byteArray(json, "data", waveform.data, waveform.bytes());
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
}

void dumpSpan(JsonWriter& json, const char* name, const EnvelopeSpan& span) {
    json.key(name);
    json.beginObject();
    field(json, "on", span.on);
    field(json, "begin", span.begin);
    field(json, "end", span.end);
    json.endObject();
}

void dumpEnvelope(JsonWriter& json, const char* name, const Envelope& envelope) {
    json.key(name);
    json.beginObject();
    field(json, "on", envelope.on());
    json.key("points");
    json.beginArray();
    for (const EnvelopePoint& point : envelope.points()) {
        json.beginArray();
        json.value(point.tick);
        json.value(static_cast<int>(point.value));
        json.endArray();
    }
    json.endArray();
    dumpSpan(json, "sustain", envelope.sustain());
    dumpSpan(json, "loop", envelope.loop());
    json.endObject();
}

// Only instruments that have envelopes show them.
void dumpEnvelopes(JsonWriter& json, const InstrumentEnvelopes& envelopes) {
    // The names are indexed by the wave's enum value, so their order has to follow the enum's.
    static constexpr const char* kWaves[kVibratoWaves] = {"sine", "square", "rampDown", "rampUp",
                                                          "random"};
    json.key("envelopes");
    json.beginObject();
    dumpEnvelope(json, "volume", envelopes.volume);
    dumpEnvelope(json, "panning", envelopes.panning);
    dumpEnvelope(json, "pitch", envelopes.pitch);
    field(json, "fadeOut", envelopes.fadeOut);
    json.key("vibrato");
    json.beginObject();
    field(json, "wave", kWaves[static_cast<std::size_t>(envelopes.vibrato.wave)]);
    field(json, "depth", envelopes.vibrato.depth);
    field(json, "speed", envelopes.vibrato.speed);
    field(json, "sweep", envelopes.vibrato.sweep);
    json.endObject();
    // These flags are written only when set, so a reader must treat a missing key as false.
    if (envelopes.fadeAtEnd) field(json, "fadeAtEnd", true);
    if (envelopes.pitchIsFilter) field(json, "pitchIsFilter", true);
    json.endObject();
}

void dumpNoteBehaviour(JsonWriter& json, const NoteBehaviour& behaviour) {
    // Each table is indexed by its enum's value, so its order follows that enum's.
    static constexpr const char* kNewNote[kNewNoteActions] = {"cut", "continue", "noteOff",
                                                              "noteFade"};
    static constexpr const char* kCheck[kDuplicateChecks] = {"off", "note", "sample", "instrument"};
    static constexpr const char* kAction[kDuplicateActions] = {"cut", "noteOff", "noteFade"};
    json.key("noteBehaviour");
    json.beginObject();
    field(json, "newNoteAction", kNewNote[static_cast<std::size_t>(behaviour.newNote)]);
    field(json, "duplicateCheck", kCheck[static_cast<std::size_t>(behaviour.duplicateCheck)]);
    field(json, "duplicateAction", kAction[static_cast<std::size_t>(behaviour.duplicateAction)]);
    field(json, "group", behaviour.group);
    // Filter values appear only when set; kFilterUnset leaves the key out.
    if (behaviour.filterCutoff != NoteBehaviour::kFilterUnset)
        field(json, "filterCutoff", behaviour.filterCutoff);
    if (behaviour.filterResonance != NoteBehaviour::kFilterUnset)
        field(json, "filterResonance", behaviour.filterResonance);
    json.endObject();
}

void dumpInstrument(JsonWriter& json, const Module& module, int slot) {
    const Instrument& instrument = module.instrument(slot);
    json.beginObject();
    field(json, "slot", slot);
    field(json, "name", instrument.name());
    field(json, "volume", instrument.volume());
    field(json, "loopStart", instrument.loopStart());
    field(json, "loopLength", instrument.loopLength());
    field(json, "transpose", instrument.transpose());
    field(json, "finetune", instrument.finetune());
    field(json, "hold", instrument.hold());
    field(json, "decay", instrument.decay());
    field(json, "midiChannel", instrument.midiChannel());
    field(json, "midiPreset", instrument.midiPreset());
    field(json, "midiBank", instrument.midiBank());
    field(json, "midiPort", instrument.midiPort());
    field(json, "defaultFrequency", instrument.defaultFrequency());
    field(json, "flags", instrument.flags());
    // An instrument with default envelopes or default note behaviour has no key for them, so
    // readers must treat their absence as the defaults.
    if (!instrument.envelopes().isDefault()) dumpEnvelopes(json, instrument.envelopes());
    if (!instrument.noteBehaviour().isDefault())
        dumpNoteBehaviour(json, instrument.noteBehaviour());
    json.key("sound");
    // The key is written first, so an empty slot shows as "sound": null.
    dumpSound(json, module, slot);
    json.endObject();
}

} // namespace

void writeModuleDump(std::ostream& out, const Module& module,
                     const std::vector<std::string>& warnings) {
    // The writer flushes in its destructor when this function returns. The dump ends without a
    // newline, which the callers add.
    JsonWriter json(out);
    json.beginObject();
    field(json, "format", "sonorix-dump-1");
    field(json, "currentSong", module.currentSongIndex());
    field(json, "currentInstrument", module.currentInstrument());
    json.key("annotation");
    json.beginObject();
    field(json, "short", module.annotationShort());
    field(json, "long", module.annotationLong());
    json.endObject();
    json.key("warnings");
    json.beginArray();
    for (const std::string& warning : warnings)
        json.value(warning);
    json.endArray();
    json.key("songs");
    json.beginArray();
    for (const Song& song : module.songs())
        dumpSong(json, song);
    json.endArray();
    json.key("instruments");
    json.beginArray();
    // Every slot from 0 to Module::kSlots - 1 is written, empty or not, so an instrument's array
    // index equals its slot field.
    for (int slot = 0; slot < Module::kSlots; ++slot)
        dumpInstrument(json, module, slot);
    json.endArray();
    json.endObject();
}

nlohmann::ordered_json dumpModule(const Module& module, const std::vector<std::string>& warnings) {
    std::ostringstream text;
    writeModuleDump(text, module, warnings);
    // Round trip through text: the tree holds exactly what writeModuleDump prints, but the text
    // and the tree are held in memory at the same time.
    return nlohmann::ordered_json::parse(text.str());
}

nlohmann::ordered_json dumpInstrument(const Module& module, int slot) {
    std::ostringstream text;
    {
        JsonWriter json(text); // flushes when it ends
        dumpInstrument(json, module, slot);
    }
    return nlohmann::ordered_json::parse(text.str());
}

} // namespace sx
