#include "cli/module_dump.h"

#include "app/sha256.h"
#include "model/module.h"
#include "model/synth_sound.h"

namespace sx {

using Json = nlohmann::ordered_json;

std::string sampleSha256(const SampleData& data) {
    Sha256 hash;
    std::vector<std::uint8_t> chunk;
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
    return "block";
}

Json dumpBlock(const Block& block) {
    Json notes = Json::array();
    for (int line = 0; line < block.lines(); ++line) {
        Json row = Json::array();
        for (int track = 0; track < block.tracks(); ++track) {
            const NoteCell& cell = block.note(line, track);
            row.push_back({cell.note, cell.instrument});
        }
        notes.push_back(std::move(row));
    }
    Json pages = Json::array();
    for (int page = 0; page < block.pages(); ++page) {
        Json lines = Json::array();
        for (int line = 0; line < block.lines(); ++line) {
            Json row = Json::array();
            for (int track = 0; track < block.tracks(); ++track) {
                const CommandCell& cell = block.command(line, track, page);
                row.push_back({cell.command, cell.levelHigh, cell.levelLow});
            }
            lines.push_back(std::move(row));
        }
        pages.push_back(std::move(lines));
    }
    return Json{{"name", block.name()},      {"lines", block.lines()},
                {"tracks", block.tracks()},  {"pages", block.pages()},
                {"notes", std::move(notes)}, {"commands", std::move(pages)}};
}

Json dumpSong(const Song& song) {
    Json volumes = Json::array(), pans = Json::array(), names = Json::array(),
         groups = Json::array();
    for (int track = 0; track < Song::kTracks; ++track) {
        volumes.push_back(song.trackVolume(track));
        pans.push_back(song.trackPan(track));
        names.push_back(song.trackName(track));
        groups.push_back(song.effectGroups().trackGroup(track));
    }
    Json blocks = Json::array();
    for (const Block& block : song.blocks())
        blocks.push_back(dumpBlock(block));

    Json sequences = Json::array();
    for (const PlayingSequence& sequence : song.playingSequences()) {
        Json entries = Json::array();
        for (const SequenceEntry& entry : sequence.entries())
            entries.push_back({{"kind", sequenceKindName(entry.kind)}, {"value", entry.value}});
        sequences.push_back({{"name", sequence.name()}, {"entries", std::move(entries)}});
    }

    const PositionSnapshot position = song.position().snapshot();
    Json effectGroups = Json::array();
    for (const EffectGroup& group : song.effectGroups().groups())
        effectGroups.push_back({{"name", group.name},
                                {"echoType", static_cast<std::uint32_t>(group.echoType)},
                                {"echoDepth", group.echoDepth},
                                {"echoRate", group.echoRate},
                                {"stereoSeparation", group.stereoSeparation}});

    Json controllers = Json::array();
    for (int slot = 0; slot < Song::kControllerSlots; ++slot)
        controllers.push_back({{"number", song.controllerSlot(slot).number()},
                               {"type", song.controllerSlot(slot).type()}});

    Json messages = Json::array();
    for (const MidiMessage& message : song.midiMessages())
        messages.push_back({{"name", message.name()},
                            {"length", message.length()},
                            {"sha256", midiMessageSha256(message)}});

    return Json{{"name", song.name()},
                {"tempo", song.tempo()},
                {"ticksPerLine", song.ticksPerLine()},
                {"linesPerBeat", song.linesPerBeat()},
                {"bpmMode", song.bpmMode()},
                {"playTranspose", song.playTranspose()},
                {"channels", song.channels()},
                {"volumeAdjust", song.volumeAdjust()},
                {"masterVolume", song.masterVolume()},
                {"flags", song.flags()},
                {"trackVolumes", std::move(volumes)},
                {"trackPans", std::move(pans)},
                {"trackNames", std::move(names)},
                {"trackGroups", std::move(groups)},
                {"blocks", std::move(blocks)},
                {"playingSequences", std::move(sequences)},
                {"sectionSequence", song.sections()},
                {"position",
                 {{"section", position.section},
                  {"sequence", position.sequence},
                  {"position", position.position},
                  {"block", position.block},
                  {"line", position.line}}},
                {"effectGroups", std::move(effectGroups)},
                {"controllerCommands", std::move(controllers)},
                {"midiMessages", std::move(messages)}};
}

Json programBytes(const SynthSound::Program& program, std::uint32_t length) {
    Json bytes = Json::array();
    for (std::uint32_t i = 0; i < length && i < program.size(); ++i)
        bytes.push_back(program[i]);
    return bytes;
}

Json dumpSound(const Module& module, int slot) {
    const SampleData* data = module.sampleData(slot);
    if (data == nullptr) return nullptr;
    const char* kind = "sample";
    const SynthSound* synth = nullptr;
    if (data->isSynthSound()) {
        synth = static_cast<const SynthSound*>(data);
        kind = synth->isHybrid() ? "hybrid" : "synth";
    }
    Json sound{{"kind", kind},
               {"frames", data->length()},
               {"stereo", data->stereo()},
               {"bits", data->sixteenBit() ? 16 : 8},
               {"sha256", sampleSha256(*data)}};
    if (synth != nullptr) {
        sound["volumeProgram"] = programBytes(synth->volumeProgram(), synth->volumeProgramLength());
        sound["waveformProgram"] =
            programBytes(synth->waveformProgram(), synth->waveformProgramLength());
        sound["volumeSpeed"] = synth->volumeSpeed();
        sound["waveformSpeed"] = synth->waveformSpeed();
        Json waveforms = Json::array();
        for (std::size_t i = 0; i < synth->waveformCount(); ++i) {
            const Waveform& waveform = *synth->waveform(i);
            Json bytes = Json::array();
            for (std::uint32_t at = 0; at < waveform.bytes(); ++at)
                bytes.push_back(waveform.data[at]);
            waveforms.push_back({{"words", waveform.words}, {"data", std::move(bytes)}});
        }
        sound["waveforms"] = std::move(waveforms);
    }
    return sound;
}

} // namespace

Json dumpInstrument(const Module& module, int slot) {
    const Instrument& instrument = module.instrument(slot);
    return Json{{"slot", slot},
                {"name", instrument.name()},
                {"volume", instrument.volume()},
                {"loopStart", instrument.loopStart()},
                {"loopLength", instrument.loopLength()},
                {"transpose", instrument.transpose()},
                {"finetune", instrument.finetune()},
                {"hold", instrument.hold()},
                {"decay", instrument.decay()},
                {"midiChannel", instrument.midiChannel()},
                {"midiPreset", instrument.midiPreset()},
                {"midiBank", instrument.midiBank()},
                {"midiPort", instrument.midiPort()},
                {"defaultFrequency", instrument.defaultFrequency()},
                {"flags", instrument.flags()},
                {"sound", dumpSound(module, slot)}};
}

Json dumpModule(const Module& module, const std::vector<std::string>& warnings) {
    Json songs = Json::array();
    for (const Song& song : module.songs())
        songs.push_back(dumpSong(song));
    Json instruments = Json::array();
    for (int slot = 0; slot < Module::kSlots; ++slot)
        instruments.push_back(dumpInstrument(module, slot));
    return Json{
        {"format", "sonorix-dump-1"},
        {"currentSong", module.currentSongIndex()},
        {"currentInstrument", module.currentInstrument()},
        {"annotation", {{"short", module.annotationShort()}, {"long", module.annotationLong()}}},
        {"warnings", warnings},
        {"songs", std::move(songs)},
        {"instruments", std::move(instruments)}};
}

} // namespace sx
