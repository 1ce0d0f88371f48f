#pragma once
// A song: its blocks, playing sequences, section sequence, tempo and mixing
// settings, per-track settings, effect groups, stored MIDI messages,
// controller command slots and the song position.

#include "model/block.h"
#include "model/effect_groups.h"
#include "model/engine_hooks.h"
#include "model/midi_message.h"
#include "model/owned_list.h"
#include "model/play_time_value.h"
#include "model/sequences.h"
#include "model/song_position.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sx {

namespace songflag {
inline constexpr std::uint8_t NoSlidesOnFirstTick = 0x02;
inline constexpr std::uint8_t Stereo = 0x04;
inline constexpr std::uint8_t FreePanning = 0x08;
inline constexpr std::uint8_t GmCompatible = 0x10;
// Pitch slides move by shares of a semitone instead of the Amiga period
// (player/linear_slides.h); set by the importers for XM and IT songs.
inline constexpr std::uint8_t LinearSlides = 0x20;
// What passes full scale is clipped softly (audio/pcm_convert.h) in 8-, 16-
// and 24-bit output, wherever "Normal" clipping would cut it flat; set by
// the importers, whose songs are mixed at their formats' own levels.
inline constexpr std::uint8_t SoftClipping = 0x40;
inline constexpr std::uint8_t All = 0x7E;
} // namespace songflag

// A song's playing sequences and section entries, as one value: the edit
// layer prepares a changed copy outside the locks and exchanges it in.
struct SequenceSet {
    OwnedList<PlayingSequence> sequences;
    SectionSequence sections;
};

// What the block list's entries become when a block is inserted at `index`
// (entries naming it or a later block move up) or deleted (entries naming
// it go, unless they are a sequence's only entry; later ones move down and
// all stay below the new block count).
void renumberForBlockInsert(OwnedList<PlayingSequence>& sequences, std::size_t index);
void renumberForBlockDelete(OwnedList<PlayingSequence>& sequences, std::size_t index,
                            std::size_t blocksLeft);

// Locks: whatever the player reads while it plays (the block list, the
// sequences) changes under the audio lock and then the position lock; the
// memory of a removed element is freed after both are released.
class Song {
public:
    static constexpr int kTracks = 64;
    static constexpr int kControllerSlots = 15;
    // Names are model text (see app/text.h), limited in characters: each is
    // one byte in a module file.
    static constexpr std::size_t kMaxTrackNameLength = 80;

    // A new song: one block of 64 lines by 4 tracks, one playing sequence
    // holding block 0, one section entry 0.
    Song();
    // An empty song for loaders, which add blocks and sequences themselves.
    struct Empty {};
    explicit Song(Empty);
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    // A deep copy: blocks, sequences, settings, messages, effect groups,
    // controller slots and the position. Taken on the main thread while the
    // player may play the song (what it changes meanwhile are atomics).
    [[nodiscard]] std::unique_ptr<Song> copy() const;

    // Blocks.
    [[nodiscard]] std::size_t blockCount() const { return blocks_.count(); }
    [[nodiscard]] const Block* block(std::size_t index) const { return blocks_.get(index); }
    [[nodiscard]] Block* block(std::size_t index) { return blocks_.get(index); }
    [[nodiscard]] const OwnedList<Block>& blocks() const { return blocks_; }
    Block& appendBlock(std::unique_ptr<Block> block);
    // Raises every block entry that names index or more.
    Block& insertBlock(std::unique_ptr<Block> block, std::size_t index);
    // Refused with "Can't delete the last block in memory." on the status
    // line when only one block is left. Returns whether it was deleted.
    bool deleteBlock(std::size_t index);
    // For the edit layer: takes a block out, or puts one in, without
    // touching the sequences (it exchanges those itself).
    std::unique_ptr<Block> releaseBlock(std::size_t index);
    void putBlock(std::unique_ptr<Block> block, std::size_t index);

    // Playing sequences.
    [[nodiscard]] std::size_t playingSequenceCount() const { return sequences_.count(); }
    [[nodiscard]] const PlayingSequence* playingSequence(std::size_t index) const {
        return sequences_.get(index);
    }
    [[nodiscard]] PlayingSequence* playingSequence(std::size_t index) {
        return sequences_.get(index);
    }
    [[nodiscard]] const OwnedList<PlayingSequence>& playingSequences() const { return sequences_; }
    PlayingSequence& appendPlayingSequence(std::unique_ptr<PlayingSequence> sequence);
    PlayingSequence& insertPlayingSequence(std::unique_ptr<PlayingSequence> sequence,
                                           std::size_t index);
    bool deletePlayingSequence(std::size_t index);

    // Section entries.
    [[nodiscard]] const SectionSequence& sections() const { return sections_; }
    void appendSection(std::uint32_t sequence);
    void setSection(std::size_t at, std::uint32_t sequence);
    // For loaders: replaces all section entries.
    void setSections(SectionSequence sections) { sections_ = std::move(sections); }
    // A deep copy of the sequences and sections.
    [[nodiscard]] SequenceSet copySequences() const;
    // Exchanges the song's sequences and sections with `set` and brings the
    // position into range.
    void exchangeSequences(SequenceSet& set);

    // Tempo and mixing settings; each setter clamps to the field's range.
    [[nodiscard]] std::uint16_t tempo() const { return tempo_; }
    void setTempo(int tempo);
    [[nodiscard]] std::int16_t ticksPerLine() const { return ticksPerLine_; }
    void setTicksPerLine(int ticks);
    [[nodiscard]] std::int16_t linesPerBeat() const { return linesPerBeat_; }
    void setLinesPerBeat(int lines);
    [[nodiscard]] bool bpmMode() const { return bpmMode_; }
    void setBpmMode(bool on);
    [[nodiscard]] std::int16_t playTranspose() const { return playTranspose_; }
    void setPlayTranspose(int semitones);
    [[nodiscard]] std::uint32_t channels() const { return channels_; }
    void setChannels(std::int64_t channels);
    [[nodiscard]] std::int16_t volumeAdjust() const { return volumeAdjust_; }
    void setVolumeAdjust(int percent);
    [[nodiscard]] std::uint16_t masterVolume() const { return masterVolume_; }
    void setMasterVolume(int volume);

    // What import leveling made of an imported song's volume adjust: the
    // value its format gave and the one leveling set (both 0 when the song
    // was not leveled). Writing the song back into a tracker format takes
    // the leveling off again, so that the file plays at its format's level
    // and a reload levels it the same way, never twice. Kept while the
    // program runs, not in our module files.
    struct Leveling {
        std::int16_t formatLevel = 0;
        std::int16_t leveledLevel = 0;
        bool operator==(const Leveling&) const = default;
    };
    [[nodiscard]] Leveling leveling() const { return leveling_; }
    void setLeveling(Leveling leveling) { leveling_ = leveling; }

    [[nodiscard]] std::uint8_t flags() const { return flags_; }
    [[nodiscard]] bool flag(std::uint8_t bit) const { return (flags_.load() & bit) != 0; }
    void setFlag(std::uint8_t bit, bool on);
    // For loaders: all flags at once, without engine side effects.
    void setFlags(std::uint8_t flags) { flags_ = static_cast<std::uint8_t>(flags & songflag::All); }

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string_view name);

    // Per-track settings.
    [[nodiscard]] std::uint8_t trackVolume(int track) const;
    void setTrackVolume(int track, int volume);
    [[nodiscard]] std::int8_t trackPan(int track) const;
    void setTrackPan(int track, int pan);
    [[nodiscard]] const std::string& trackName(int track) const;
    void setTrackName(int track, std::string_view name);

    // Stored MIDI messages.
    [[nodiscard]] const OwnedList<MidiMessage>& midiMessages() const { return midiMessages_; }
    MidiMessage& appendMidiMessage(std::unique_ptr<MidiMessage> message);
    MidiMessage& insertMidiMessage(std::unique_ptr<MidiMessage> message, std::size_t index);
    // For the edit layer: takes a message out without destroying it (null
    // when there is none), after the MIDI output is done with it.
    std::unique_ptr<MidiMessage> releaseMidiMessage(std::size_t index);
    [[nodiscard]] std::size_t currentMidiMessage() const { return currentMidiMessage_; }
    void setCurrentMidiMessage(std::size_t index);

    // Effect groups and the track map.
    [[nodiscard]] EffectGroupSet& effectGroups() { return effectGroups_; }
    [[nodiscard]] const EffectGroupSet& effectGroups() const { return effectGroups_; }

    // Controller command slots for commands 0x31..0x3F.
    [[nodiscard]] ControllerCommandSlot& controllerSlot(int index);
    [[nodiscard]] const ControllerCommandSlot& controllerSlot(int index) const;

    [[nodiscard]] SongPosition& position() const { return position_; }

    // The link of the module the song belongs to (none while standalone):
    // its changes take that player's audio lock and reach it.
    [[nodiscard]] const EngineLinkRef& engineLink() const { return link_; }
    void setEngineLink(std::shared_ptr<EngineLink> link) { link_.bind(std::move(link)); }

private:
    OwnedList<Block> blocks_;
    OwnedList<PlayingSequence> sequences_;
    SectionSequence sections_;
    // Set by player commands while playing, read by windows meanwhile.
    PlayTimeValue<std::uint16_t> tempo_ = 125;
    PlayTimeValue<std::int16_t> ticksPerLine_ = 6;
    std::int16_t linesPerBeat_ = 4;
    bool bpmMode_ = true;
    std::int16_t playTranspose_ = 0;
    std::uint32_t channels_ = 4;
    // Changed by the song dialog without the audio lock (they reach the
    // engine, which takes its locks itself) while the player reads them.
    PlayTimeValue<std::int16_t> volumeAdjust_ = 100;
    std::uint16_t masterVolume_ = 64;
    Leveling leveling_;
    PlayTimeValue<std::uint8_t> flags_ = 0;
    std::string name_ = "<unnamed>";
    std::array<std::uint8_t, kTracks> trackVolumes_{};
    std::array<PlayTimeValue<std::int8_t>, kTracks> trackPans_{}; // set by command 2E too
    std::array<std::string, kTracks> trackNames_;
    OwnedList<MidiMessage> midiMessages_;
    std::size_t currentMidiMessage_ = 0;
    EffectGroupSet effectGroups_;
    std::array<ControllerCommandSlot, kControllerSlots> controllers_{};
    mutable SongPosition position_{*this};
    EngineLinkRef link_;
};

} // namespace sx
