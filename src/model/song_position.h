#pragma once
// Where a song is being played or edited: section, playing sequence, entry
// position, block and line. Shared by the editor and the player; every
// operation holds the position's own lock for its whole duration.

#include "platform/ranked_mutex.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace sx {

class Song;

struct PositionSnapshot {
    std::uint32_t section = 0;
    std::uint32_t sequence = 0;
    std::uint32_t position = 0;
    std::uint32_t block = 0;
    std::int32_t line = 0;
    bool blockMode = false;
    bool operator==(const PositionSnapshot&) const = default;
};

class SongPosition {
public:
    // Asked when the walk meets a "Stop playing" entry: true ends the walk
    // there. The player supplies it; editor moves pass none.
    using StopTest = std::function<bool()>;

    // The number of "Go to position" jumps one advance follows, and the wrap
    // that gives up on a sequence without block entries.
    static constexpr int kMaxJumps = 10;
    static constexpr int kGiveUpWrap = 5;

    // A song's own position; the player's copy of it takes the rank after
    // (platform::LockRank::PlayPosition).
    explicit SongPosition(Song& song, platform::LockRank rank = platform::LockRank::Position)
        : song_(&song),
          mutex_(rank, rank == platform::LockRank::Position ? "song position" : "play position") {}
    SongPosition(const SongPosition&) = delete;
    SongPosition& operator=(const SongPosition&) = delete;

    [[nodiscard]] PositionSnapshot snapshot() const;
    [[nodiscard]] std::uint32_t block() const;
    [[nodiscard]] std::int32_t line() const;
    [[nodiscard]] std::uint32_t sequence() const;
    [[nodiscard]] std::uint32_t section() const;
    [[nodiscard]] std::uint32_t position() const;
    [[nodiscard]] bool blockMode() const;

    void setBlock(std::uint32_t block);
    void setBlockAndLine(std::uint32_t block, std::int32_t line = 0);
    void setLine(std::int32_t line);
    void setSequence(std::uint32_t sequence);
    void setPosition(std::uint32_t position);
    void setSection(std::uint32_t section);
    void setBlockMode(bool on);
    // Sets each field that is given as 0 or more; -1 leaves it.
    void setSeveral(std::int64_t section, std::int64_t sequence, std::int64_t position,
                    std::int64_t block, std::int64_t line);
    // Copies every field but the song, holding both locks.
    void copyFrom(const SongPosition& other);

    // Walks the play order from entry p (see the sequence rules).
    void advanceTo(std::uint32_t position, const StopTest& stopTest = {});
    // The player's step once per line: next line, or the next block at the end.
    void advanceLine(const StopTest& stopTest = {});
    // Moves to the next block (unless in block mode) and to line l there.
    void nextBlock(std::int32_t line, const StopTest& stopTest = {});
    // Jumps to entry p of the current sequence (unless in block mode), line 0.
    void jumpToPosition(std::uint32_t position, const StopTest& stopTest = {});
    // Moves the line by delta, wrapping around inside the block.
    void stepLine(std::int32_t delta);
    void moveBack(std::int32_t lines) { stepLine(-lines); }
    // Editor navigation and transport codes 0..9.
    void positionCommand(int code);
    // Makes the current section's playing sequence current, walks to the
    // current position and clamps.
    void resync();
    // Brings every field into range.
    void clamp();

    // The lock, for song edits that renumber entries and then clamp.
    using Lock = platform::RankedRecursiveLock;
    [[nodiscard]] std::unique_lock<Lock> lock() const { return std::unique_lock(mutex_); }
    void rebind(Song& song) { song_ = &song; }

private:
    void advanceToLocked(std::uint32_t position, const StopTest& stopTest);
    void clampLocked();
    [[nodiscard]] std::int32_t blockLines(std::uint32_t block) const;

    Song* song_;
    mutable Lock mutex_;
    std::uint32_t block_ = 0;
    std::int32_t line_ = 0;
    std::uint32_t sequence_ = 0;
    std::uint32_t section_ = 0;
    std::uint32_t position_ = 0;
    bool blockMode_ = false;
};

} // namespace sx
