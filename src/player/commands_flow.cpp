// Commands that shape when and where notes play: the forms of 0F, note delay
// and retrigger, the synth waveform position, the sample offsets and the
// song's MIDI messages.
#include "player/command_support.h"
#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "model/song.h"

namespace sx::command {

namespace {

// The line's note waits for a retrigger; its hold counts from now.
void holdNoteBack(TrackState& state) {
    state.holdCounter = state.hold != 0 ? static_cast<std::int32_t>(state.hold) : -1;
    state.state = trackstate::HeldOff;
}

// [0E] Synth Waveform Seq. Pos: the next synth note starts its waveform
// program at d1.
void waveformPosition(Player&, int, TrackState& state, const CommandCell& cell) {
    state.synth.waveformPosition = cell.levelHigh;
    state.flags |= trackflag::KeepWaveform;
}

// [0F] Set Playing Speed and its special forms.
void playingSpeed(Player& player, int track, TrackState& state, const CommandCell& cell) {
    const std::uint8_t form = cell.levelHigh;
    if (form == cmd::speed::BlockBreak) {
        player.setPendingJump(PendingJump::NextBlock, 0); // [0F00] Block Break
    } else if (form <= cmd::speed::LastTempo) {
        player.song()->setTempo(form);
        player.tempoChanged();
    } else if (form == cmd::speed::DelayNoteThreeTicks || form == cmd::speed::TrioleStart ||
               form == cmd::speed::TrioleEnd) {
        holdNoteBack(state); // delay, triole start and end
    } else if (form == cmd::speed::WaitForMidi) {
        if (player.midi().sendingLongMessage()) player.blockDelay() = 2;
    } else if (form == cmd::speed::ChangePitch) {
        if (state.lineNote != 0) { // [0FFD] Change Pitch
            state.frequency = lineNoteRate(player, state);
            state.state = trackstate::HeldOff;
        }
    } else if (form == cmd::speed::StopPlaying) {
        player.stopPlayingFromSong(); // [0FFE] Stop Playing
    } else if (form == cmd::speed::KillNote) {
        player.stopTrack(track); // [0FFF] Kill Note
    }
}

void playingSpeedTicks(Player& player, int track, TrackState&, const CommandCell& cell) {
    const std::int32_t tick = player.tick();
    const std::int32_t ticksPerLine = player.song()->ticksPerLine();
    switch (cell.levelHigh) {
    case cmd::speed::PlayNoteTwice:
    case cmd::speed::DelayNoteThreeTicks:
        if (tick == 3) player.retriggerNote(track);
        break;
    case cmd::speed::PlayNoteThreeTimes:
        if (tick == 2 || tick == 4) player.retriggerNote(track);
        break;
    case cmd::speed::TrioleStart:
        if (tick == ticksPerLine / 3) player.retriggerNote(track);
        break;
    case cmd::speed::TrioleEnd:
        if (tick == ticksPerLine * 2 / 3) player.retriggerNote(track);
        break;
    case cmd::speed::WaitForMidi:
        if (tick == 0 && player.midi().sendingLongMessage()) ++player.blockDelay();
        break;
    default:
        break;
    }
}

// [10] Send one of the song's MIDI messages to the track's port.
void sendMessage(Player& player, int track, TrackState& state, const CommandCell& cell) {
    const Song* song = player.song();
    if (song != nullptr && cell.levelHigh < song->midiMessages().count())
        player.midi().sendSongMessage(track, state, cell.levelHigh);
}

// [19] Set Initial Sample Offset, in units of 256 bytes.
void initialOffset(Player&, int, TrackState& state, const CommandCell& cell) {
    state.startOffset = std::uint32_t{cell.argument()} * 256;
}

// [1F] Note Delay/Retrigger: x ticks of delay, then every y ticks.
void noteDelaySetup(Player&, int, TrackState& state, const CommandCell&) {
    holdNoteBack(state);
}
void noteDelay(Player& player, int track, TrackState&, const CommandCell& cell) {
    const int delay = cell.levelHigh >> 4;
    const int interval = cell.levelHigh & 0x0F;
    const int tick = player.tick();
    const bool onInterval = interval != 0 && tick % interval == 0;
    if (delay == 0 ? onInterval : (tick == delay || (tick > delay && onInterval)))
        player.retriggerNote(track);
}

// [20] 0000 plays the next sample backwards; otherwise the sounding sample
// moves by d16 frames (signed) on tick 0.
void sampleDirection(Player&, int, TrackState& state, const CommandCell& cell) {
    if (cell.argument() == 0) state.flags |= trackflag::PlayBackwards;
}
void moveSample(Player& player, int track, TrackState&, const CommandCell& cell) {
    if (player.tick() == 0 && cell.levelHigh != 0)
        player.mixer().movePosition(track, static_cast<std::int16_t>(cell.argument()));
}

// [29] Set Relative Sample Offset: d1 / d2 (16 when 0) of the sample.
void relativeOffset(Player& player, int track, TrackState& state, const CommandCell& cell) {
    if (player.tick() != 0 || player.module() == nullptr ||
        state.instrument >= static_cast<std::uint32_t>(Module::kSlots))
        return;
    const std::uint32_t divisor = cell.levelLow == 0 ? 16 : cell.levelLow;
    const SampleData* data = player.module()->sampleData(static_cast<int>(state.instrument));
    if (data == nullptr || data->isSynthSound() || cell.levelHigh >= divisor) return;
    const std::uint64_t frame = std::uint64_t{cell.levelHigh} * data->length() / divisor;
    player.mixer().setPosition(track, static_cast<std::int32_t>(frame));
}

} // namespace

void addFlowCommands(CommandTable& table) {
    table[cmd::SynthWaveformPosition].firstTick = waveformPosition;
    table[cmd::PlayingSpeed] = {playingSpeed, playingSpeedTicks};
    table[cmd::SendMidiMessage].firstTick = sendMessage;
    table[cmd::InitialSampleOffset].firstTick = initialOffset;
    table[cmd::NoteDelayRetrigger] = {noteDelaySetup, noteDelay};
    table[cmd::SampleOffset] = {sampleDirection, moveSample};
    table[cmd::RelativeSampleOffset].everyTick = relativeOffset;
}

} // namespace sx::command
