/*
 * Implements the song's edits and settings. Edits to what the player reads (blocks, playing
 * sequences, section entries) take the engine link's audio lock and then the position lock, change
 * the list, renumber the entries that refer to it by index, clamp the position, and notify once
 * the locks are gone where the guard is scoped. Setters clamp to each field's range before
 * narrowing, and some also call the engine hooks. The shared position is moved through
 * SongPosition, whose recursive lock the edits hold across renumbering and clamping.
 */
#include "model/song.h"

#include "app/message_sink.h"
#include "app/text.h"
#include "model/change_notifier.h"
#include "model/engine_hooks.h"

#include <algorithm>

namespace sx {

namespace {
// trackName returns a reference, so the empty name for out-of-range tracks needs storage that
// outlives the call.
const std::string kEmptyName;
}

Song::Song(Empty) {
    // Every other member takes its default from its declaration; only the track volumes start at
    // 64 instead of 0.
    trackVolumes_.fill(64);
}

// Built from Empty so that no default block or sequence is added before the copies. Each block and
// MIDI message is cloned into its own allocation, and the sequences come through copySequences.
std::unique_ptr<Song> Song::copy() const {
    auto song = std::make_unique<Song>(Empty{});
    for (const Block& block : blocks_)
        song->blocks_.append(std::make_unique<Block>(block));
    SequenceSet order = copySequences();
    song->sequences_.swap(order.sequences);
    song->sections_ = std::move(order.sections);
    song->tempo_ = tempo_;
    song->ticksPerLine_ = ticksPerLine_;
    song->linesPerBeat_ = linesPerBeat_;
    song->bpmMode_ = bpmMode_;
    song->playTranspose_ = playTranspose_;
    song->channels_ = channels_;
    song->volumeAdjust_ = volumeAdjust_;
    song->masterVolume_ = masterVolume_;
    song->leveling_ = leveling_;
    song->flags_ = flags_;
    song->name_ = name_;
    song->trackVolumes_ = trackVolumes_;
    song->trackPans_ = trackPans_;
    song->trackNames_ = trackNames_;
    for (const MidiMessage& message : midiMessages_)
        song->midiMessages_.append(std::make_unique<MidiMessage>(message));
    song->currentMidiMessage_ = currentMidiMessage_;
    song->effectGroups_ = effectGroups_;
    song->controllers_ = controllers_;
    // copyFrom copies the fields only, so the new position still points at the new song it was
    // constructed with.
    song->position_.copyFrom(position_);
    return song;
}

// The sequence entry and the section entry both use index 0, which names the block and sequence
// just appended, so the position starts in range.
Song::Song() : Song(Empty{}) {
    blocks_.append(std::make_unique<Block>(64, 4, 1));
    sequences_.append(std::make_unique<PlayingSequence>(std::vector{SequenceEntry::block(0)}));
    sections_.push_back(0);
}

// ---- blocks ----

Block& Song::appendBlock(std::unique_ptr<Block> block) {
    // Declared outside the scope so the reference can be returned after the guard ends; the
    // notification then runs without the audio lock.
    Block* added = nullptr;
    {
        AudioLockGuard audio(link_);
        added = &blocks_.append(std::move(block));
    }
    notifyChange(ModelChange::BlockList);
    return *added;
}

Block& Song::insertBlock(std::unique_ptr<Block> block, std::size_t index) {
    Block* added = nullptr;
    {
        AudioLockGuard audio(link_);
        auto lock = position_.lock();
        // Taken before the insert changes the count. At or past the old end no entry names that
        // index or more, so renumbering is skipped.
        const bool appended = index >= blocks_.count();
        added = &blocks_.insert(std::move(block), index);
        if (!appended) renumberForBlockInsert(sequences_, index);
    }
    notifyChange(ModelChange::BlockList);
    return *added;
}

// Only block entries are block numbers; stop and goto values stay. Example: inserting at 2 turns
// Block 1, Block 2, Block 5, Goto 3 into Block 1, Block 3, Block 6, Goto 3.
void renumberForBlockInsert(OwnedList<PlayingSequence>& sequences, std::size_t index) {
    for (PlayingSequence& sequence : sequences)
        for (SequenceEntry& entry : sequence.entries())
            if (entry.kind == SequenceKind::Block && entry.value >= index) ++entry.value;
}

bool Song::deleteBlock(std::size_t index) {
    // Checked before the index, so the message appears even for an out-of-range index when one
    // block is left.
    if (blocks_.count() <= 1) {
        showStatus("Can't delete the last block in memory.");
        return false;
    }
    if (index >= blocks_.count()) return false;
    std::unique_ptr<Block> removed; // freed after the locks
    {
        AudioLockGuard audio(link_);
        auto lock = position_.lock();
        removed = blocks_.release(index);
        // Given the count after the release, so entries are capped to the blocks that remain.
        renumberForBlockDelete(sequences_, index, blocks_.count());
        // The position's block may have pointed at the removed block or past the new end.
        position_.clamp();
    }
    notifyChange(ModelChange::BlockList);
    return true;
}

std::unique_ptr<Block> Song::releaseBlock(std::size_t index) {
    std::unique_ptr<Block> removed;
    {
        AudioLockGuard audio(link_);
        auto lock = position_.lock();
        removed = blocks_.release(index);
        // Sequences are left as they are here, but the position's block may now be past the end.
        position_.clamp();
    }
    notifyChange(ModelChange::BlockList);
    return removed;
}

void Song::putBlock(std::unique_ptr<Block> block, std::size_t index) {
    {
        AudioLockGuard audio(link_);
        auto lock = position_.lock();
        blocks_.insert(std::move(block), index);
        position_.clamp();
    }
    notifyChange(ModelChange::BlockList);
}

void renumberForBlockDelete(OwnedList<PlayingSequence>& sequences, std::size_t index,
                            std::size_t blocksLeft) {
    // With no blocks left this is 0 instead of wrapping below zero.
    const auto last = static_cast<std::uint32_t>(blocksLeft == 0 ? 0 : blocksLeft - 1);
    for (PlayingSequence& sequence : sequences) {
        auto& entries = sequence.entries();
        // The index is not advanced after an erase because the next entry slides into the same
        // slot.
        for (std::size_t at = 0; at < entries.size();) {
            SequenceEntry& entry = entries[at];
            if (entry.kind != SequenceKind::Block) {
                ++at;
                continue;
            }
            // Example: deleting block 1 with 3 left (last 2): [B0, B1, Stop, B3] becomes [B0,
            // Stop, B2]; a lone [B1] keeps value 1, which now names the former block 2. In [B1,
            // B1] the first goes and the second stays as the only entry.
            if (entry.value == index && entries.size() > 1) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
                continue;
            }
            if (entry.value > index) --entry.value;
            // Caps any entry that already named a block past the end.
            entry.value = std::min(entry.value, last);
            ++at;
        }
    }
}

SequenceSet Song::copySequences() const {
    SequenceSet copy;
    for (const PlayingSequence& sequence : sequences_)
        copy.sequences.append(std::make_unique<PlayingSequence>(sequence));
    copy.sections = sections_;
    return copy;
}

void Song::exchangeSequences(SequenceSet& set) {
    {
        AudioLockGuard audio(link_);
        auto lock = position_.lock();
        // Swapping leaves the old contents in `set`, so their memory is freed by the caller and
        // not under the locks.
        sequences_.swap(set.sequences);
        sections_.swap(set.sections);
        position_.clamp();
    }
    notifyChange(ModelChange::Sequences);
    notifyChange(ModelChange::Sections);
}

// ---- playing sequences ----

PlayingSequence& Song::appendPlayingSequence(std::unique_ptr<PlayingSequence> sequence) {
    // The guard lasts to the end of the function, so here the notification runs with the audio
    // lock held. No position lock is taken, since appending shifts no index.
    AudioLockGuard audio(link_);
    PlayingSequence& added = sequences_.append(std::move(sequence));
    notifyChange(ModelChange::Sequences);
    return added;
}

PlayingSequence& Song::insertPlayingSequence(std::unique_ptr<PlayingSequence> sequence,
                                             std::size_t index) {
    AudioLockGuard audio(link_);
    auto lock = position_.lock();
    PlayingSequence& added = sequences_.insert(std::move(sequence), index);
    // Keeps each section naming the same sequence. Example: inserting at 1 turns sections [0, 1,
    // 2] into [0, 2, 3].
    for (auto& section : sections_)
        if (section >= index) ++section;
    notifyChange(ModelChange::Sequences);
    return added;
}

bool Song::deletePlayingSequence(std::size_t index) {
    // The only sequence is never deleted, so at least one remains and the count minus one cannot
    // underflow.
    if (sequences_.count() <= 1 || index >= sequences_.count()) return false;
    AudioLockGuard audio(link_);
    auto lock = position_.lock();
    sequences_.remove(index);
    const auto last = static_cast<std::uint32_t>(sequences_.count() - 1);
    for (auto& section : sections_) {
        // Example: 3 sequences, deleting 1 (last 1): sections [0, 1, 2] become [0, 1, 1]; the
        // entry that named 1 now names the former sequence 2.
        if (section > index) --section;
        section = std::min(section, last);
    }
    position_.clamp();
    notifyChange(ModelChange::Sequences);
    return true;
}

// ---- section entries ----

void Song::appendSection(std::uint32_t sequence) {
    AudioLockGuard audio(link_);
    auto lock = position_.lock();
    sections_.push_back(sequence);
    notifyChange(ModelChange::Sections);
}

void Song::setSection(std::size_t at, std::uint32_t sequence) {
    // An out-of-range entry index is ignored without notice.
    if (at >= sections_.size()) return;
    AudioLockGuard audio(link_);
    auto lock = position_.lock();
    sections_[at] = sequence;
    notifyChange(ModelChange::Sections);
}

// ---- settings ----

void Song::setTempo(int tempo) {
    // Clamping happens before narrowing, so 300 stores 240 and not a wrapped value.
    tempo_ = static_cast<std::uint16_t>(std::clamp(tempo, 1, 240));
    notifyChange(ModelChange::SongSettings);
}

void Song::setTicksPerLine(int ticks) {
    ticksPerLine_ = static_cast<std::int16_t>(std::clamp(ticks, 1, 32));
    notifyChange(ModelChange::SongSettings);
}

void Song::setLinesPerBeat(int lines) {
    linesPerBeat_ = static_cast<std::int16_t>(std::clamp(lines, 1, 32));
    notifyChange(ModelChange::SongSettings);
}

void Song::setBpmMode(bool on) {
    bpmMode_ = on;
    notifyChange(ModelChange::SongSettings);
}

void Song::setPlayTranspose(int semitones) {
    // Bounded to the signed 8-bit range though the field holds 16 bits.
    playTranspose_ = static_cast<std::int16_t>(std::clamp(semitones, -128, 127));
    notifyChange(ModelChange::SongSettings);
}

void Song::setChannels(std::int64_t channels) {
    // Takes 64 bits so huge inputs clamp instead of wrapping: 5000000000 stores 64.
    channels_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(channels, 1, 64));
    notifyChange(ModelChange::SongSettings);
}

void Song::setVolumeAdjust(int percent) {
    volumeAdjust_ = static_cast<std::int16_t>(std::clamp(percent, 1, 800));
    // A standalone song has no hooks; a linked one reaches the engine before the windows are told.
    if (EngineHooks* hooks = link_.hooks()) hooks->mixSettingsChanged(*this);
    notifyChange(ModelChange::SongSettings);
}

void Song::setMasterVolume(int volume) {
    masterVolume_ = static_cast<std::uint16_t>(std::clamp(volume, 1, 64));
    notifyChange(ModelChange::SongSettings);
}

void Song::setFlag(std::uint8_t bit, bool on) {
    // Only bits in All (0x7E) survive: a bit of 0x81 becomes 0, changes nothing and still
    // notifies.
    bit &= songflag::All;
    const std::uint8_t before = flags_;
    flags_ = static_cast<std::uint8_t>(on ? (before | bit) : (before & ~bit));
    EngineHooks* hooks = link_.hooks();
    // Comparing with the old flags means no hook runs when the flag already had the wanted state.
    if (hooks != nullptr && before != flags_) {
        if (bit & (songflag::FreePanning | songflag::SoftClipping))
            hooks->mixSettingsChanged(*this);
        if (bit & songflag::GmCompatible) hooks->gmModeChanged(*this, on);
    }
    notifyChange(ModelChange::SongSettings);
}

void Song::setName(std::string_view name) {
    name_ = validText(name);
    notifyChange(ModelChange::SongName);
}

std::uint8_t Song::trackVolume(int track) const {
    // Out-of-range tracks read as 0.
    return track >= 0 && track < kTracks ? trackVolumes_[static_cast<std::size_t>(track)] : 0;
}

// Track settings change during play (player commands), so the display update
// is posted when the caller is not the main thread.
void Song::setTrackVolume(int track, int volume) {
    if (track < 0 || track >= kTracks) return;
    trackVolumes_[static_cast<std::size_t>(track)] =
        static_cast<std::uint8_t>(std::clamp(volume, 0, 255));
    notifyChange(ModelChange::TrackDisplay, track);
}

std::int8_t Song::trackPan(int track) const {
    return track >= 0 && track < kTracks ? trackPans_[static_cast<std::size_t>(track)].load() : 0;
}

void Song::setTrackPan(int track, int pan) {
    if (track < 0 || track >= kTracks) return;
    trackPans_[static_cast<std::size_t>(track)] =
        static_cast<std::int8_t>(std::clamp(pan, -128, 127));
    notifyChange(ModelChange::TrackDisplay, track);
}

const std::string& Song::trackName(int track) const {
    return track >= 0 && track < kTracks ? trackNames_[static_cast<std::size_t>(track)]
                                         : kEmptyName;
}

void Song::setTrackName(int track, std::string_view name) {
    if (track < 0 || track >= kTracks) return;
    trackNames_[static_cast<std::size_t>(track)] = boundedText(name, kMaxTrackNameLength);
    notifyChange(ModelChange::Track, track);
}

// ---- MIDI messages ----

MidiMessage& Song::appendMidiMessage(std::unique_ptr<MidiMessage> message) {
    MidiMessage& added = midiMessages_.append(std::move(message));
    notifyChange(ModelChange::MidiMessages);
    return added;
}

MidiMessage& Song::insertMidiMessage(std::unique_ptr<MidiMessage> message, std::size_t index) {
    MidiMessage& added = midiMessages_.insert(std::move(message), index);
    notifyChange(ModelChange::MidiMessages);
    return added;
}

std::unique_ptr<MidiMessage> Song::releaseMidiMessage(std::size_t index) {
    MidiMessage* message = midiMessages_.get(index);
    if (message == nullptr) return nullptr;
    message->acquire(); // wait until the MIDI output is done with it
    message->release();
    auto taken = midiMessages_.release(index);
    // Keeps the current index on an existing message. Example: 3 messages with current 2,
    // releasing one leaves 2 and current becomes 1; releasing the only one leaves current 0.
    if (currentMidiMessage_ >= midiMessages_.count() && currentMidiMessage_ > 0)
        currentMidiMessage_ = midiMessages_.count() == 0 ? 0 : midiMessages_.count() - 1;
    notifyChange(ModelChange::MidiMessages);
    return taken;
}

void Song::setCurrentMidiMessage(std::size_t index) {
    // Out-of-range indexes leave the current message unchanged.
    if (index < midiMessages_.count()) currentMidiMessage_ = index;
}

ControllerCommandSlot& Song::controllerSlot(int index) {
    // The index is pulled into 0..14: -1 gives slot 0 and 20 gives slot 14.
    return controllers_[static_cast<std::size_t>(std::clamp(index, 0, kControllerSlots - 1))];
}

const ControllerCommandSlot& Song::controllerSlot(int index) const {
    return controllers_[static_cast<std::size_t>(std::clamp(index, 0, kControllerSlots - 1))];
}

} // namespace sx
