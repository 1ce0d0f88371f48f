#pragma once
// The open module: its songs, the 63 instrument slots they share, and the
// module annotation. Its engine link (engine_hooks.h) connects it to the
// player that plays it; its songs, instruments and sound data get the link
// when they join it.

#include "model/instrument.h"
#include "model/owned_list.h"
#include "model/play_time_value.h"
#include "model/sample_data.h"
#include "model/song.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

enum class InstrumentKind { Empty, Sample, Synth, Hybrid, Midi };

class Module {
public:
    static constexpr int kSlots = 63;

    // A new module holds one new song unless `withSong` is false (loaders).
    explicit Module(bool withSong = true);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // A deep copy of everything: songs (with their positions), instrument
    // records and sound data, the current song and instrument, the
    // annotation. A render on another thread (Record Song As Sample) plays
    // it while the original is played and edited. Throws SX_Error_Nomem.
    [[nodiscard]] std::unique_ptr<Module> copy() const;

    // Songs.
    [[nodiscard]] std::size_t songCount() const { return songs_.count(); }
    // What a const module gives is const all the way down (the edit layer
    // hands out a const module to read); song positions stay movable.
    [[nodiscard]] const Song* song(std::size_t index) const { return songs_.get(index); }
    [[nodiscard]] Song* song(std::size_t index) { return songs_.get(index); }
    [[nodiscard]] const OwnedList<Song>& songs() const { return songs_; }
    [[nodiscard]] const Song& currentSong() const;
    [[nodiscard]] Song& currentSong();
    [[nodiscard]] std::size_t currentSongIndex() const { return currentSong_; }
    // Clamps, informs the player that plays the module (which stops),
    // re-applies the current instrument.
    void setCurrentSong(std::size_t index);
    Song& appendSong(std::unique_ptr<Song> song = nullptr);
    // For the edit layer. Take a song out (refused, null, for the only
    // song), put one in at index, or exchange song `index` for another.
    // The list changes under the audio lock; a change of the current song
    // stops the player first. The current song stays the same song where
    // it can.
    std::unique_ptr<Song> releaseSong(std::size_t index);
    void putSong(std::unique_ptr<Song> song, std::size_t index);
    std::unique_ptr<Song> exchangeSong(std::size_t index, std::unique_ptr<Song> song);
    // Hands over every song, leaving none, without a word to the player:
    // only for a module no player plays (one just loaded to take its songs
    // from).
    std::vector<std::unique_ptr<Song>> takeSongs();

    // Instrument slots 0..62.
    [[nodiscard]] Instrument& instrument(int slot);
    [[nodiscard]] const Instrument& instrument(int slot) const;
    [[nodiscard]] const SampleData* sampleData(int slot) const;
    [[nodiscard]] SampleData* sampleData(int slot);
    // Replaces the slot's data; the old data is destroyed under the audio lock.
    void setSampleData(int slot, std::unique_ptr<SampleData> data);
    // Stores the new data and hands back the old one undestroyed.
    std::unique_ptr<SampleData> exchangeSampleData(int slot, std::unique_ptr<SampleData> data);
    // Destroys the slot's data and resets its record.
    void clearSlot(int slot);
    [[nodiscard]] InstrumentKind kind(int slot) const;
    // A slot is in use when it has sound data or a MIDI channel.
    [[nodiscard]] bool slotInUse(int slot) const;

    // The current instrument (slot index).
    [[nodiscard]] int currentInstrument() const { return currentInstrument_; }
    void selectInstrument(int slot);
    void selectPreviousFree();
    void selectNextFree();
    void selectHighestUsed();

    // Loop changes checked against the slot's sample length.
    void setLoopStart(int slot, std::uint32_t start, bool keepEnd);
    void setLoopLength(int slot, std::uint32_t length);
    void setLoop(int slot, std::uint32_t start, std::uint32_t length, bool turnOn);

    // Which slots the notes of every song (or of one song) name.
    [[nodiscard]] std::array<bool, kSlots> slotsNamedByNotes(const Song* onlySong = nullptr) const;

    // Moves used slots down into free ones (slot 0 never moves, and nothing
    // moves into it) and renumbers the notes.
    void squeezeInstruments();
    // Where squeezeInstruments would move each slot (its own index when it
    // stays).
    [[nodiscard]] std::array<int, kSlots> squeezeMap() const;

    [[nodiscard]] const std::string& annotationShort() const { return annotationShort_; }
    [[nodiscard]] const std::string& annotationLong() const { return annotationLong_; }
    void setAnnotationShort(std::string_view text);
    void setAnnotationLong(std::string_view text);

    // The connection to the player that plays this module: the player
    // attaches to it; the module's changes take that player's audio lock
    // and reach it through it. A module no player plays has no hooks on it.
    [[nodiscard]] const std::shared_ptr<EngineLink>& engineLink() const { return link_; }

private:
    [[nodiscard]] static bool validSlot(int slot) { return slot >= 0 && slot < kSlots; }
    // Tells the player that the current song is about to change.
    void leavingCurrentSong();
    // A song or sound data becomes part of this module.
    Song& adopt(Song& song);
    void adopt(SampleData* data);

    // First: every part shares it, and parts may outlive the module.
    std::shared_ptr<EngineLink> link_ = std::make_shared<EngineLink>();
    OwnedList<Song> songs_;
    std::size_t currentSong_ = 0;
    std::array<Instrument, kSlots> instruments_;
    std::array<std::unique_ptr<SampleData>, kSlots> samples_;
    // The player reads it while it plays (to watch the instrument the
    // sample editor shows), while the windows change it.
    PlayTimeValue<int> currentInstrument_ = 0;
    std::string annotationShort_;
    std::string annotationLong_;
};

} // namespace sx
