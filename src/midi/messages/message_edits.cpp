/*
 * Builds the edit-layer operations that change a song's stored MIDI messages and its message list.
 * Each factory looks the message up through findMessage and returns null when nothing would
 * change; otherwise it builds the new bytes at once, so apply and revert only write bytes in
 * place, swap vectors or move ownership of a message. Byte writes and swaps run while a GuardHold
 * holds the message's guard, and a MidiMessages change notice follows them. Operations with the
 * same non-empty merge key on the same message fold into the earlier step through absorb:
 * overwrites join when their ranges touch or overlap, content edits join each other, and an
 * insertion takes in the content edits of the message it added.
 */
#include "midi/messages/message_edits.h"

#include "files/module_format.h"
#include "model/alloc.h"
#include "model/change_notifier.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

// The song limit must equal the file format's message limit, so a song never holds more messages
// than a module file can keep.
static_assert(kMaxSongMessages == static_cast<std::size_t>(srx::kMaxMidiMessages));

namespace {

// Holds a message's guard: the MIDI output never copies half-changed bytes.
class GuardHold {
public:
    // Acquire in the constructor and release in the destructor pair up on every way out of the
    // scope, exceptions included.
    explicit GuardHold(MidiMessage& message) : message_(message) { message_.acquire(); }
    ~GuardHold() { message_.release(); }
    GuardHold(const GuardHold&) = delete;
    GuardHold& operator=(const GuardHold&) = delete;

private:
    MidiMessage& message_;
};

void notifyMessage(MessageRef ref) {
    // The notice carries only the message's index in its list, not the song.
    notifyChange(ModelChange::MidiMessages, static_cast<int>(ref.message));
}

// Bytes overwritten in place: the length stays, so nothing is allocated
// under the locks.
class MessageOverwrite final : public EditOperation {
public:
    MessageOverwrite(MessageRef ref, std::uint32_t at, std::vector<std::uint8_t> before,
                     std::vector<std::uint8_t> after, std::string mergeKey)
        : ref_(ref), at_(at), before_(std::move(before)), after_(std::move(after)),
          mergeKey_(std::move(mergeKey)) {}

    [[nodiscard]] std::string_view name() const override { return "Overwrite Bytes"; }
    // Apply and revert write the same range and differ only in its values, so the message's length
    // never changes here.
    void apply(Module& module) override { write(module, after_); }
    void revert(Module& module) override { write(module, before_); }
    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + before_.size() + after_.size() + mergeKey_.size();
    }

    bool absorb(EditOperation& next) override {
        auto* other = dynamic_cast<MessageOverwrite*>(&next);
        // An empty key never merges. A different key, another message or another kind of operation
        // also starts a step of its own.
        if (other == nullptr || mergeKey_.empty() || other->mergeKey_ != mergeKey_ ||
            other->ref_ != ref_)
            return false;
        const std::uint32_t end = at_ + static_cast<std::uint32_t>(after_.size());
        const std::uint32_t otherEnd =
            other->at_ + static_cast<std::uint32_t>(other->after_.size());
        // Touching ranges merge: a write of bytes 4 and 5 followed by a write of byte 6 becomes
        // bytes 4 to 6. A following write at byte 7 leaves a gap and stays a separate step.
        if (other->at_ > end || otherEnd < at_) return false; // a gap between them
        // One range covering both: the oldest bytes from before this step,
        // the newest from the other.
        const std::uint32_t from = std::min(at_, other->at_);
        const std::uint32_t to = std::max(end, otherEnd);
        std::vector<std::uint8_t> before(to - from);
        std::vector<std::uint8_t> after(to - from);
        // Suppose this step set byte 5 from 0x00 to 0x10 (the high digit) and the next sets it
        // from 0x10 to 0x1A. The merged step keeps 0x00 as before and 0x1A as after, so one undo
        // restores 0x00.
        for (std::uint32_t i = from; i < to; ++i) {
            const bool inOther = i >= other->at_ && i < otherEnd;
            const bool inThis = i >= at_ && i < end;
            // With no gap, every index lies in at least one of the two ranges, so the side chosen
            // always indexes inside its own vectors.
            before[i - from] = inThis ? before_[i - at_] : other->before_[i - other->at_];
            after[i - from] = inOther ? other->after_[i - other->at_] : after_[i - at_];
        }
        at_ = from;
        before_ = std::move(before);
        after_ = std::move(after);
        return true;
    }

private:
    void write(Module& module, const std::vector<std::uint8_t>& bytes) {
        MidiMessage* message = findMessage(module, ref_);
        // When the message no longer exists, the operation does nothing and sends no notice.
        if (message == nullptr) return;
        {
            GuardHold guard(*message);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                message->setByte(at_ + static_cast<std::uint32_t>(i), bytes[i]);
        }
        // The notice is sent after the guard has been released.
        notifyMessage(ref_);
    }

    MessageRef ref_;
    std::uint32_t at_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
    std::string mergeKey_;
};

// A new content exchanged for the old one; both directions are the same
// exchange, and the content not in the message is kept here.
class MessageContentEdit final : public EditOperation {
public:
    // The content passed in is the new one. It waits in other_ until apply swaps it into the
    // message, which leaves the old content here for revert.
    MessageContentEdit(std::string name, MessageRef ref, std::vector<std::uint8_t> content,
                       std::string mergeKey = {})
        : name_(std::move(name)), ref_(ref), other_(std::move(content)),
          mergeKey_(std::move(mergeKey)) {}

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] const std::string& mergeKey() const { return mergeKey_; }
    [[nodiscard]] MessageRef ref() const { return ref_; }
    void apply(Module& module) override { exchange(module); }
    void revert(Module& module) override { exchange(module); }
    [[nodiscard]] std::size_t memoryCost() const override {
        // Uses capacity because after a swap the vector held here is the one that came out of the
        // message.
        return sizeof(*this) + other_.capacity() + name_.size() + mergeKey_.size();
    }

    // Unlike overwrites, this merge checks no positions: any two content edits of the same message
    // under the same key become one step.
    bool absorb(EditOperation& next) override {
        auto* other = dynamic_cast<MessageContentEdit*>(&next);
        // This step keeps the content from before both; the other's (what
        // this step had put in) goes with it.
        return other != nullptr && !mergeKey_.empty() && other->mergeKey_ == mergeKey_ &&
               other->ref_ == ref_;
    }

private:
    void exchange(Module& module) {
        MidiMessage* message = findMessage(module, ref_);
        if (message == nullptr) return;
        {
            GuardHold guard(*message);
            // One swap serves both apply and revert, so the two must alternate: each call flips
            // the message between the two contents.
            message->swapData(other_);
        }
        notifyMessage(ref_);
    }

    std::string name_;
    MessageRef ref_;
    std::vector<std::uint8_t> other_;
    std::string mergeKey_;
};

class MessageInsertion final : public EditOperation {
public:
    MessageInsertion(std::string name, std::size_t song, std::size_t index,
                     std::unique_ptr<MidiMessage> message, std::string mergeKey)
        : name_(std::move(name)), song_(song), index_(index), message_(std::move(message)),
          mergeKey_(std::move(mergeKey)) {}

    [[nodiscard]] std::string_view name() const override { return name_; }

    void apply(Module& module) override {
        Song* song = module.song(song_);
        if (song == nullptr || !message_) return;
        // Records the current message at apply time so that revert can restore it.
        previousCurrent_ = song->currentMidiMessage();
        // An index past the end appends. The clamped index is kept, so revert releases the same
        // slot and absorb compares against where the message actually went.
        index_ = std::min(index_, song->midiMessages().count());
        // Ownership moves into the song, and message_ stays empty until revert takes the message
        // back.
        song->insertMidiMessage(std::move(message_), index_);
        song->setCurrentMidiMessage(index_);
    }

    void revert(Module& module) override {
        Song* song = module.song(song_);
        if (song == nullptr) return;
        // Revert takes ownership back with whatever bytes the absorbed content edits left, so redo
        // reinserts the message as it was last.
        message_ = song->releaseMidiMessage(index_);
        song->setCurrentMidiMessage(previousCurrent_);
    }

    [[nodiscard]] std::size_t memoryCost() const override {
        // The message's bytes count only while this step holds the message.
        return sizeof(*this) + name_.size() + (message_ ? message_->length() : 0);
    }

    // A later content change of the new message under the same key needs
    // nothing of its own: undo takes the message away with all its bytes,
    // and redo puts it back as it was last.
    bool absorb(EditOperation& next) override;

private:
    std::string name_;
    std::size_t song_;
    std::size_t index_;
    std::unique_ptr<MidiMessage> message_; // while it is not in the list
    std::string mergeKey_;
    std::size_t previousCurrent_ = 0;
};

bool MessageInsertion::absorb(EditOperation& next) {
    // Only content edits that name this step's song and slot, under the same key, are absorbed.
    const auto* other = dynamic_cast<MessageContentEdit*>(&next);
    return other != nullptr && !mergeKey_.empty() && other->mergeKey() == mergeKey_ &&
           other->ref() == MessageRef{song_, index_};
}

// A message taken out of the list; it is kept here until redone or undone.
class MessageRemoval final : public EditOperation {
public:
    explicit MessageRemoval(MessageRef ref) : ref_(ref) {}

    [[nodiscard]] std::string_view name() const override { return "Delete MIDI Message"; }

    void apply(Module& module) override {
        Song* song = module.song(ref_.song);
        if (song == nullptr) return;
        previousCurrent_ = song->currentMidiMessage();
        // Revert inserts the held message at the same index and restores the current message
        // recorded here.
        message_ = song->releaseMidiMessage(ref_.message);
    }

    void revert(Module& module) override {
        Song* song = module.song(ref_.song);
        // When apply found no song, there is nothing held and revert does nothing.
        if (song == nullptr || !message_) return;
        song->insertMidiMessage(std::move(message_), ref_.message);
        song->setCurrentMidiMessage(previousCurrent_);
    }

    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + (message_ ? message_->length() : 0);
    }

private:
    MessageRef ref_;
    std::unique_ptr<MidiMessage> message_;
    std::size_t previousCurrent_ = 0;
};

class MessageRename final : public EditOperation {
public:
    MessageRename(MessageRef ref, std::string before, std::string after)
        : ref_(ref), before_(std::move(before)), after_(std::move(after)) {}

    [[nodiscard]] std::string_view name() const override { return "Rename MIDI Message"; }
    void apply(Module& module) override { set(module, after_); }
    void revert(Module& module) override { set(module, before_); }
    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + before_.size() + after_.size();
    }

private:
    void set(Module& module, const std::string& name) {
        MidiMessage* message = findMessage(module, ref_);
        if (message == nullptr) return;
        message->setName(name);
        notifyMessage(ref_);
    }

    MessageRef ref_;
    std::string before_;
    std::string after_;
};

} // namespace

bool songHasRoomForMessage(const Module& module, std::size_t song) {
    const Song* found = module.song(song);
    // False for a missing song as well as a full one. With 255 messages there is still room for
    // one more.
    return found != nullptr && found->midiMessages().count() < kMaxSongMessages;
}

MidiMessage* findMessage(const Module& module, MessageRef ref) {
    const Song* song = module.song(ref.song);
    // A missing song gives null; the message index is handed to the list's get.
    return song != nullptr ? song->midiMessages().get(ref.message) : nullptr;
}

std::unique_ptr<EditOperation> makeMessageOverwrite(const Module& module, MessageRef ref,
                                                    std::uint32_t at,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::string mergeKey) {
    const MidiMessage* message = findMessage(module, ref);
    // A start at or past the end is refused. Bytes that would run past the end are cut, so writing
    // 3 bytes at 8 into a 10-byte message keeps 2 of them.
    if (message == nullptr || at >= message->length()) return nullptr;
    const std::size_t count = std::min<std::size_t>(bytes.size(), message->length() - at);
    const auto from = message->data().begin() + at;
    std::vector<std::uint8_t> before(from, from + static_cast<std::ptrdiff_t>(count));
    std::vector<std::uint8_t> after(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(count));
    // Writing the bytes already there makes no step, so typing the digit already shown adds
    // nothing to undo.
    if (before == after) return nullptr;
    return std::make_unique<MessageOverwrite>(ref, at, std::move(before), std::move(after),
                                              std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeMessageInsert(const Module& module, MessageRef ref,
                                                 std::uint32_t at,
                                                 std::span<const std::uint8_t> bytes,
                                                 std::string mergeKey) {
    const MidiMessage* message = findMessage(module, ref);
    // A position equal to the length appends, and an empty insert gives null.
    if (message == nullptr || bytes.empty() || at > message->length()) return nullptr;
    const std::vector<std::uint8_t>& old = message->data();
    // Builds the whole new content here, apart from the locks. Inserting 41 42 at 1 into 10 20 30
    // gives 10 41 42 20 30.
    auto content = allocateVector<std::uint8_t>(old.size() + bytes.size());
    std::copy_n(old.begin(), at, content.begin());
    std::copy(bytes.begin(), bytes.end(), content.begin() + at);
    std::copy(old.begin() + at, old.end(),
              content.begin() + at + static_cast<std::ptrdiff_t>(bytes.size()));
    return std::make_unique<MessageContentEdit>("Insert Bytes", ref, std::move(content),
                                                std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeMessageDelete(const Module& module, MessageRef ref,
                                                 std::uint32_t at, std::uint32_t count,
                                                 std::string mergeKey) {
    const MidiMessage* message = findMessage(module, ref);
    // The 64-bit sum keeps at + count from wrapping. Deleting every byte is refused: 3 bytes of a
    // 3-byte message gives null, while 2 bytes leaves one.
    if (message == nullptr || count == 0 ||
        static_cast<std::uint64_t>(at) + count > message->length() || count >= message->length())
        return nullptr;
    const std::vector<std::uint8_t>& old = message->data();
    auto content = allocateVector<std::uint8_t>(old.size() - count);
    std::copy_n(old.begin(), at, content.begin());
    std::copy(old.begin() + at + count, old.end(), content.begin() + at);
    return std::make_unique<MessageContentEdit>("Delete Bytes", ref, std::move(content),
                                                std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeMessageReplace(const Module& module, MessageRef ref,
                                                  std::vector<std::uint8_t> bytes, std::string name,
                                                  std::string mergeKey) {
    const MidiMessage* message = findMessage(module, ref);
    // An identical content makes no step. The vector is then dropped, so the caller keeps no copy
    // of it.
    if (message == nullptr || message->data() == bytes) return nullptr;
    return std::make_unique<MessageContentEdit>(std::move(name), ref, std::move(bytes),
                                                std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeMessageInsertion(const Module& module, std::size_t song,
                                                    std::size_t index,
                                                    std::unique_ptr<MidiMessage> message,
                                                    std::string name, std::string mergeKey) {
    // Room is checked when the step is built. The index is not checked here; apply clamps it.
    if (!songHasRoomForMessage(module, song) || !message) return nullptr;
    return std::make_unique<MessageInsertion>(std::move(name), song, index, std::move(message),
                                              std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeMessageRemoval(const Module& module, MessageRef ref) {
    if (findMessage(module, ref) == nullptr) return nullptr;
    return std::make_unique<MessageRemoval>(ref);
}

std::unique_ptr<EditOperation> makeMessageRename(const Module& module, MessageRef ref,
                                                 std::string_view name) {
    const MidiMessage* message = findMessage(module, ref);
    if (message == nullptr) return nullptr;
    // A scratch message cuts the name the way setName does, so the no-change test and the stored
    // new name match what the message will hold.
    MidiMessage named;
    named.setName(name); // cut as the message will cut it
    // A name that cuts down to the current one makes no step.
    if (named.name() == message->name()) return nullptr;
    return std::make_unique<MessageRename>(ref, message->name(), named.name());
}

} // namespace sx
