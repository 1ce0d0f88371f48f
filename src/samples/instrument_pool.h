#pragma once
// The instrument pool: the user's catalogue of sample files on disk,
// grouped by directory, each entry carrying the settings to apply when it
// is loaded. Kept in a plain-text instrument list file.

#include "files/instrument_pool_lookup.h"
#include "samples/sample_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sx {

class Module;

struct PoolEntry {
    static constexpr std::size_t kMaxNameLength = 80;
    static constexpr std::uint8_t LoopOn = 0x01;
    static constexpr std::uint8_t PingPong = 0x02;
    static constexpr std::uint8_t MarkedForRemoval = 0x04;

    std::string name;
    std::uint8_t flags = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint8_t volume = 127;
    std::int8_t transpose = 0;
    std::int8_t finetune = 0;

    bool operator==(const PoolEntry&) const = default;
};

struct PoolDirectory {
    static constexpr std::size_t kMaxPathLength = 259;
    std::string path;
    std::vector<PoolEntry> entries;

    [[nodiscard]] PoolEntry* find(std::string_view name);
    bool operator==(const PoolDirectory&) const = default;
};

// Takes a file or directory of the pool off the disk; throws SX_Error_Sys
// when it cannot. The pool deletes by default; the desktop program moves
// things to the desktop's trash where there is one.
using PoolFileRemover = std::function<void(const std::filesystem::path&)>;
// Deletes a file.
void deletePoolFile(const std::filesystem::path& file);
// Deletes every file of a directory, then the directory; a directory that
// holds a folder is refused (SX_Error_Sys) before anything is deleted.
void deletePoolDirectory(const std::filesystem::path& directory);

// How the module's instruments are saved into a pool directory: the format
// for 8-bit and for 16-bit samples ("Instrument Pool: Save Format 8-bit",
// "... 16-bit") and whether file names get the format's extension.
struct PoolSaveFormats {
    int format8 = 0;  // 0..4: RIFF WAVE, AIFF, MAUD, IFF 8SVX, raw
    int format16 = 0; // 0..3: RIFF WAVE, AIFF, MAUD, raw
    bool appendExtension = true;
};

class InstrumentPool {
public:
    [[nodiscard]] const std::vector<PoolDirectory>& directories() const { return directories_; }
    // For edits of entries; tell the observers with changed() afterwards.
    [[nodiscard]] std::vector<PoolDirectory>& directories() { return directories_; }
    [[nodiscard]] bool empty() const { return directories_.empty(); }
    [[nodiscard]] std::size_t entryCount() const;
    void clear();

    // How entries that are synthsound files are read (none: refused).
    void setSynthSoundFileReader(SynthSoundFileReader reader) { synthReader_ = reader; }

    // Observers hear of every change made by the pool's operations (on the
    // thread that made it).
    std::uint64_t addObserver(std::function<void()> observer);
    void removeObserver(std::uint64_t id);
    void changed() const;

    // Reads a list file; without merge the pool is cleared at its header.
    // Throws SX_Error_File for a file without the header line.
    void readList(std::string_view path, bool merge);
    // The same from text in memory (file name for messages).
    void readListText(std::string_view text, std::string_view name, bool merge);
    void writeList(std::string_view path) const;
    [[nodiscard]] std::string listText() const;

    // Adds the directory's files (not hidden, not folders) at the end.
    void addDirectory(const std::filesystem::path& directory);

    // The first entry of that name, searching directories and entries in order.
    [[nodiscard]] const PoolEntry* find(std::string_view name,
                                        const PoolDirectory** where = nullptr) const;
    // Loads the entry's file into the slot and, unless keepSettings, applies
    // its loop, volume, transpose, finetune and ping-pong. Returns false (and
    // shows "Instrument not found!" unless quiet) when no entry has the name.
    bool loadByName(Module& module, int slot, std::string_view name, bool keepSettings,
                    bool quiet) const;
    // Tells the user that no entry has the name ("Instrument not found!").
    static void reportNotFound();
    // Loads entry `entry` of directory `directory` into the slot as
    // loadByName does; throws SX_Error_File when there is no such entry.
    void loadEntry(Module& module, int slot, std::size_t directory, std::size_t entry,
                   bool keepSettings) const;

    // Saves every slot holding a sample into directory `directory`, named
    // after the instrument (the slot's number when it has no name), and adds
    // or updates its entry with the instrument's loop, volume and tuning.
    // The file layer asks before replacing a file; Cancel skips that one.
    // Returns the number of files written.
    int saveModuleInstruments(const Module& module, std::size_t directory,
                              const PoolSaveFormats& formats);
    // The file name a slot's sample gets in a pool directory.
    [[nodiscard]] static std::string poolFileName(const Module& module, int slot,
                                                  const PoolSaveFormats& formats);

    // Takes the files of entries `entries` of a directory off the disk and
    // the entries out of the list (a file already gone just leaves the
    // list). Stops at the first file that cannot be removed, with its error.
    void eraseEntries(std::size_t directory, std::span<const std::size_t> entries,
                      const PoolFileRemover& remove = deletePoolFile);
    // Takes the directory off the disk (unless it is gone already) and out
    // of the pool.
    void discardDirectory(std::size_t directory,
                          const PoolFileRemover& removeDirectory = deletePoolDirectory);

private:
    void applyEntry(Module& module, int slot, const PoolDirectory& directory,
                    const PoolEntry& entry, bool keepSettings) const;

    std::vector<PoolDirectory> directories_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> observers_;
    std::uint64_t nextObserver_ = 1;
    SynthSoundFileReader synthReader_ = nullptr;
};

// The module loader's way into the pool: loads an entry by name keeping
// the slot's own settings, asking nothing; any failure is a miss.
class PoolInstrumentLookup final : public InstrumentPoolLookup {
public:
    explicit PoolInstrumentLookup(const InstrumentPool& pool) : pool_(pool) {}
    bool loadByName(Module& module, int slot, std::string_view name) override;

private:
    const InstrumentPool& pool_;
};

// Where the start-up list lives: "Instruments.txt" in the current directory
// when it exists, else in $XDG_CONFIG_HOME/sonorix/ (~/.config/sonorix/).
std::filesystem::path defaultInstrumentListPath();
// The program-wide pool, read once at start-up (errors ignored).
InstrumentPool& instrumentPool();
void readStartupInstrumentList(InstrumentPool& pool);

} // namespace sx
