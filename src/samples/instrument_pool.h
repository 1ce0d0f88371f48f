#pragma once
// The instrument pool: the user's catalogue of sample files on disk,
// grouped by directory, each entry carrying the settings to apply when it
// is loaded. Kept in a plain-text instrument list file.

#include "files/instrument_pool_lookup.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

class InstrumentPool {
public:
    [[nodiscard]] const std::vector<PoolDirectory>& directories() const { return directories_; }
    [[nodiscard]] std::vector<PoolDirectory>& directories() { return directories_; }
    [[nodiscard]] bool empty() const { return directories_.empty(); }
    void clear() { directories_.clear(); }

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

private:
    std::vector<PoolDirectory> directories_;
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
