/*
 * Keeps the instrument pool: a list of directories, each holding named instrument files together
 * with the loop, transpose, finetune and volume to apply when one is loaded. The list is read from
 * and written to a line-based text form: "#" keyword lines, then one entry per line with
 * two-letter tags. It is filled from a folder's files, grown when a module's sample instruments
 * are saved into one of its directories, and loaded into module slots through each directory's
 * path. The methods that change the directories call changed(), which runs the registered
 * observers.
 */
#include "samples/instrument_pool.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/text.h"
#include "files/module_file.h"
#include "model/module.h"
#include "samples/sample_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace sx {

namespace {

// Longer lines are cut to this many characters, and the rest of the line is dropped.
constexpr std::size_t kMaxLine = 299;
// Only the first 64 MiB of a list file are read.
constexpr std::uint64_t kMaxListBytes = 64ull << 20;

// word must be upper case, because only the line's letters are upper-cased. "#Directory /x"
// matches "DIRECTORY", and "#Sonorix Instrument List" matches "SONORIX".
bool keywordIs(std::string_view line, std::string_view word) {
    // "#WORD" followed by a space or the end of the line, case-insensitive.
    if (line.size() < word.size() + 1) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i + 1])) != word[i]) return false;
    return line.size() == word.size() + 1 || line[word.size() + 1] == ' ';
}

// Reads an optional minus sign and the leading digits, stopping at the first other character:
// "12ab" gives 12 and "" gives 0. Each step is capped at 2^40, so a long run of digits cannot
// overflow.
long parseNumber(std::string_view text) {
    bool negative = false;
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<long>(value * 10 + (text[at] - '0'), 1L << 40);
    return negative ? -value : value;
}

// Tags are separated by single spaces. A tag carries a value only in the form "XX:n", such as
// "LS:100"; otherwise its value is 0. Unknown tags are skipped, as are pieces shorter than two
// characters, like the empty ones between double spaces. Values are clamped to the entry's ranges.
void applyTags(PoolEntry& entry, std::string_view rest) {
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const std::string_view tag = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (tag.size() < 2) continue;
        const std::string_view letters = tag.substr(0, 2);
        const long value = tag.size() > 3 && tag[2] == ':' ? parseNumber(tag.substr(3)) : 0;
        if (letters == "LS") {
            entry.loopStart = static_cast<std::uint32_t>(std::clamp<long>(value, 0, 0xFFFFFFFFL));
        } else if (letters == "LL") {
            entry.loopLength = static_cast<std::uint32_t>(std::clamp<long>(value, 0, 0xFFFFFFFFL));
            // Tags apply in order, so "LL:10 NL" ends with the loop off. listText writes NL after
            // LL, so an entry it writes reads back with its loop off.
            entry.flags |= PoolEntry::LoopOn;
        } else if (letters == "NL") {
            entry.flags &= ~(PoolEntry::LoopOn | PoolEntry::PingPong);
        } else if (letters == "PP") {
            entry.flags |= PoolEntry::PingPong;
        } else if (letters == "TR") {
            entry.transpose = static_cast<std::int8_t>(std::clamp<long>(value, -128, 127));
        } else if (letters == "FT") {
            entry.finetune = static_cast<std::int8_t>(std::clamp<long>(value, -8, 7));
        } else if (letters == "VO") {
            entry.volume = static_cast<std::uint8_t>(std::clamp<long>(value, 0, 127));
        }
    }
}

} // namespace

PoolEntry* PoolDirectory::find(std::string_view name) {
    for (PoolEntry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

// Lines before the header are ignored, as are directory lines without a path and entry lines
// before any directory; "#End" stops reading. Nothing changes until the header is seen, so text
// without one throws and leaves the pool as it was.
void InstrumentPool::readListText(std::string_view text, std::string_view name, bool merge) {
    bool valid = false;
    PoolDirectory* current = nullptr;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string line;
        for (std::size_t i = lineStart; i < lineEnd && line.size() < kMaxLine; ++i)
            if (text[i] != '\r') line += text[i];
        lineStart = lineEnd + 1;

        // Other "#" lines, such as the saved date and time, are skipped.
        if (!line.empty() && line[0] == '#') {
            if (keywordIs(line, "END")) break;
            if (keywordIs(line, "SONORIX")) {
                valid = true;
                // Merging keeps the existing directories and adds to them; without merging, the
                // header drops them all.
                if (!merge) {
                    directories_.clear();
                    current = nullptr;
                }
            } else if (valid && keywordIs(line, "DIRECTORY") && line.size() > 11) {
                const std::string path = line.substr(11, PoolDirectory::kMaxPathLength);
                auto found = std::find_if(directories_.begin(), directories_.end(),
                                          [&](const PoolDirectory& d) { return d.path == path; });
                // A directory already listed with the same path text is reused, so a repeated
                // directory line merges its entries into it. current is taken after push_back,
                // because push_back may move the vector's elements.
                if (found == directories_.end()) {
                    directories_.push_back(PoolDirectory{path, {}});
                    current = &directories_.back();
                } else {
                    current = &*found;
                }
            }
            continue;
        }
        if (!valid || current == nullptr || line.empty()) continue;

        std::string entryName;
        std::string_view rest;
        std::string_view view(line);
        // A quoted name runs to the next quote and may hold spaces; an unquoted name ends at the
        // first space. Without a closing quote, the rest of the line is the name.
        if (view.front() == '"') {
            const auto close = view.find('"', 1);
            entryName = std::string(
                view.substr(1, close == std::string_view::npos ? view.npos : close - 1));
            rest = close == std::string_view::npos ? std::string_view{} : view.substr(close + 1);
        } else {
            const auto space = view.find(' ');
            entryName = std::string(view.substr(0, space));
            rest = space == std::string_view::npos ? std::string_view{} : view.substr(space);
        }
        if (entryName.size() > PoolEntry::kMaxNameLength)
            entryName.resize(PoolEntry::kMaxNameLength);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);

        // An entry of the same name in the same directory gets the new tags applied on top of its
        // current values.
        if (PoolEntry* existing = current->find(entryName)) {
            applyTags(*existing, rest);
        } else {
            PoolEntry entry;
            entry.name = entryName;
            applyTags(entry, rest);
            current->entries.push_back(std::move(entry));
        }
    }
    // Thrown only when no header line was found, so the pool is untouched and observers are not
    // called.
    if (!valid) throw SX_Error_File("File \"%s\" is not an Sonorix Instrument List file.", name);
    changed();
}

void InstrumentPool::readList(std::string_view path, bool merge) {
    ModuleFile file;
    file.openRead(path);
    // Files larger than kMaxListBytes are cut, and a short read keeps only what was actually read.
    const std::uint64_t size = std::min(file.size(), kMaxListBytes);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        const std::size_t got =
            file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
        text.resize(got);
    }
    file.close();
    readListText(text, path, merge);
}

std::string InstrumentPool::listText() const {
    // This header is what readListText's "SONORIX" check looks for.
    std::string text = "#Sonorix Instrument List\r\n";
    char date[64] = {};
    char time[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    text += std::string("#SaveDate ") + date + "\r\n";
    text += std::string("#SaveTime ") + time + "\r\n";
    for (const PoolDirectory& directory : directories_) {
        text += "#Directory " + directory.path + "\r\n";
        for (const PoolEntry& entry : directory.entries) {
            // Entries with an empty name are left out.
            if (entry.name.empty()) continue;
            text += '"' + entry.name + '"';
            if (entry.loopStart != 0) text += " LS:" + std::to_string(entry.loopStart);
            // Loop flags are written only together with a loop length. Reading LL turns the loop
            // on, so NL follows it for an entry whose loop is off.
            if (entry.loopLength != 0) {
                text += " LL:" + std::to_string(entry.loopLength);
                if (!(entry.flags & PoolEntry::LoopOn)) {
                    text += " NL";
                } else if (entry.flags & PoolEntry::PingPong) {
                    text += " PP";
                }
            }
            if (entry.transpose != 0) text += " TR:" + std::to_string(entry.transpose);
            if (entry.finetune != 0) text += " FT:" + std::to_string(entry.finetune);
            if (entry.volume != 127) text += " VO:" + std::to_string(entry.volume);
            text += "\r\n";
        }
    }
    text += "#End\r\n";
    return text;
}

void InstrumentPool::writeList(std::string_view path) const {
    const std::string text = listText();
    ModuleFile file;
    file.openWrite(path, OpenForWriting{false, true});
    file.writeText(text);
    file.close();
}

// Lists the folder's regular files whose names do not start with a dot, sorts them by byte value,
// cuts them to kMaxNameLength and adds them as a new directory of default entries. A listing error
// throws before the pool is touched.
void InstrumentPool::addDirectory(const std::filesystem::path& directory) {
    PoolDirectory added;
    added.path = directory.string().substr(0, PoolDirectory::kMaxPathLength);
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        if (name.empty() || name.front() == '.') continue; // hidden
        std::error_code kindError;
        if (!item.is_regular_file(kindError)) continue;
        names.push_back(name);
    }
    if (error) throw SX_Error_Sys(error.value());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        PoolEntry entry;
        entry.name = name.substr(0, PoolEntry::kMaxNameLength);
        added.entries.push_back(std::move(entry));
    }
    directories_.push_back(std::move(added));
    changed();
}

// Searches the directories in list order and returns the first match; where, when given, receives
// the entry's directory.
const PoolEntry* InstrumentPool::find(std::string_view name, const PoolDirectory** where) const {
    for (const PoolDirectory& directory : directories_)
        for (const PoolEntry& entry : directory.entries)
            // Entry names are file names, bytes as the folder holds them;
            // a module names its instruments in model text.
            if (entry.name == name || validText(entry.name) == name) {
                if (where != nullptr) *where = &directory;
                return &entry;
            }
    return nullptr;
}

// quiet suppresses only the not-found message; errors from applyEntry still propagate.
bool InstrumentPool::loadByName(Module& module, int slot, std::string_view name, bool keepSettings,
                                bool quiet) const {
    const PoolDirectory* directory = nullptr;
    const PoolEntry* entry = find(name, &directory);
    if (entry == nullptr) {
        if (!quiet) reportNotFound();
        return false;
    }
    applyEntry(module, slot, *directory, *entry, keepSettings);
    return true;
}

void InstrumentPool::reportNotFound() {
    showMessage(Message{"Instrument not found!", "Sonorix Message", MessageIcon::Information,
                        MessageButtons::Ok});
}

void InstrumentPool::loadEntry(Module& module, int slot, std::size_t directory, std::size_t entry,
                               bool keepSettings) const {
    if (directory >= directories_.size() || entry >= directories_[directory].entries.size())
        throw SX_Error_File("Instrument not found!");
    const PoolDirectory& where = directories_[directory];
    applyEntry(module, slot, where, where.entries[entry], keepSettings);
}

void InstrumentPool::applyEntry(Module& module, int slot, const PoolDirectory& directory,
                                const PoolEntry& entry, bool keepSettings) const {
    // The file is found through its directory's path; the process's current
    // directory is left alone.
    const std::filesystem::path file = std::filesystem::path(directory.path) / entry.name;
    loadSampleFile(module, slot, file.string(), keepSettings, synthReader_);
    // With keepSettings the loaded file's own settings stay; otherwise the entry's loop, volume,
    // transpose, finetune and ping-pong replace them.
    if (keepSettings) return;
    module.setLoop(slot, entry.loopStart, entry.loopLength, (entry.flags & PoolEntry::LoopOn) != 0);
    // When the entry has no loop, the instrument's Loop flag is also cleared directly, besides
    // what setLoop is given.
    if (!(entry.flags & PoolEntry::LoopOn)) module.instrument(slot).setFlag(instflag::Loop, false);
    Instrument& instrument = module.instrument(slot);
    instrument.setVolume(entry.volume);
    instrument.setTranspose(entry.transpose);
    instrument.setFinetune(entry.finetune);
    instrument.setFlag(instflag::PingPong, (entry.flags & PoolEntry::PingPong) != 0);
}

namespace {

struct PoolFormat {
    SampleSaveFormat format;
    std::string_view extension;
};

// An option index outside a menu picks the nearest end, so 7 for 16-bit data gives raw. Only the
// 8-bit menu offers Svx8.
PoolFormat poolFormat(const PoolSaveFormats& formats, bool sixteenBit) {
    // The formats in the order of the options' menus.
    static constexpr PoolFormat k8[] = {{SampleSaveFormat::Wave, ".wav"},
                                        {SampleSaveFormat::Aiff, ".aif"},
                                        {SampleSaveFormat::Maud, ".maud"},
                                        {SampleSaveFormat::Svx8, ".iff"},
                                        {SampleSaveFormat::RawUnsigned, ""}};
    static constexpr PoolFormat k16[] = {{SampleSaveFormat::Wave, ".wav"},
                                         {SampleSaveFormat::Aiff, ".aif"},
                                         {SampleSaveFormat::Maud, ".maud"},
                                         {SampleSaveFormat::RawUnsigned, ""}};
    if (sixteenBit) return k16[std::clamp(formats.format16, 0, 3)];
    return k8[std::clamp(formats.format8, 0, 4)];
}

// Clamps volume, transpose and finetune to the list's ranges, so the entry reads back the same
// after writing.
PoolEntry entryFor(const Instrument& instrument, std::string name) {
    PoolEntry entry;
    entry.name = std::move(name);
    entry.loopStart = instrument.loopStart();
    entry.loopLength = instrument.loopLength();
    if (instrument.flag(instflag::Loop)) entry.flags |= PoolEntry::LoopOn;
    if (instrument.flag(instflag::PingPong)) entry.flags |= PoolEntry::PingPong;
    entry.volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(instrument.volume(), 127));
    entry.transpose = static_cast<std::int8_t>(std::clamp<int>(instrument.transpose(), -128, 127));
    entry.finetune = static_cast<std::int8_t>(std::clamp<int>(instrument.finetune(), -8, 7));
    return entry;
}

} // namespace

// Example: "../My Bass " becomes "_My Bass". An empty name in slot 15 becomes "Instrument 10",
// because the number is slot + 1 in hexadecimal.
std::string InstrumentPool::poolFileName(const Module& module, int slot,
                                         const PoolSaveFormats& formats) {
    const SampleData* data = module.sampleData(slot);
    const PoolFormat format = poolFormat(formats, data != nullptr && data->sixteenBit());
    std::string base;
    // A name is one path component: no folder separators, no leading dots
    // (which would hide the file), no blanks around it.
    for (const char c : module.instrument(slot).name())
        base += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    const auto first = base.find_first_not_of(". ");
    const auto last = base.find_last_not_of(' ');
    // When first is found, a character that is neither a dot nor a space exists, so last is found
    // too.
    base = first == std::string::npos ? std::string{} : base.substr(first, last - first + 1);
    if (base.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "Instrument %02X", slot + 1);
        base = number;
    }
    const std::string_view extension = formats.appendExtension ? format.extension : "";
    // The base is cut to leave room for the extension, so the extension is always kept whole.
    const std::size_t room = PoolEntry::kMaxNameLength - extension.size();
    if (base.size() > room) {
        // Model text: cut between characters.
        base.resize(room);
        // Bytes are dropped until the text is valid UTF-8, so a multi-byte character is never left
        // half.
        while (!base.empty() && !isValidUtf8(base))
            base.pop_back();
    }
    return base + std::string(extension);
}

// Saves each sample slot into the chosen directory and records an entry under the file's name,
// replacing an entry of the same name. A cancelled save skips its slot; any other error stops the
// loop, and observers are still told about the saves made before it. Returns the number saved; an
// unknown directory saves nothing.
int InstrumentPool::saveModuleInstruments(const Module& module, std::size_t directory,
                                          const PoolSaveFormats& formats) {
    if (directory >= directories_.size()) return 0;
    int saved = 0;
    const auto tell = [this, &saved] {
        if (saved > 0) changed();
    };
    try {
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            if (module.kind(slot) != InstrumentKind::Sample) continue;
            const SampleData* data = module.sampleData(slot);
            const std::string name = poolFileName(module, slot, formats);
            const std::filesystem::path file =
                std::filesystem::path(directories_[directory].path) / name;
            try {
                saveSampleFile(module, slot, file.string(),
                               poolFormat(formats, data->sixteenBit()).format);
            } catch (const SX_Error_Cancel&) {
                continue; // the user kept that file
            }
            PoolDirectory& target = directories_[directory];
            PoolEntry entry = entryFor(module.instrument(slot), name);
            if (PoolEntry* existing = target.find(name))
                *existing = std::move(entry);
            else
                target.entries.push_back(std::move(entry));
            ++saved;
        }
    } catch (...) {
        tell();
        throw;
    }
    tell();
    return saved;
}

// Erases the listed entries and removes their files.
void InstrumentPool::eraseEntries(std::size_t directory, std::span<const std::size_t> entries,
                                  const PoolFileRemover& remove) {
    if (directory >= directories_.size()) return;
    PoolDirectory& where = directories_[directory];
    // From the last index down, so that the ones still to go keep theirs.
    std::vector<std::size_t> order(entries.begin(), entries.end());
    // Sorted from highest down, then duplicates are removed: {1, 3, 1} erases index 3, then index
    // 1.
    std::sort(order.rbegin(), order.rend());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    bool erased = false;
    try {
        for (const std::size_t index : order) {
            if (index >= where.entries.size()) continue;
            const std::filesystem::path file =
                std::filesystem::path(where.path) / where.entries[index].name;
            std::error_code error;
            // symlink_status looks at a link itself, so a dangling link counts as present and is
            // passed to remove. When nothing exists at the path, only the entry goes.
            if (std::filesystem::symlink_status(file, error).type() !=
                std::filesystem::file_type::not_found)
                remove(file);
            where.entries.erase(where.entries.begin() + static_cast<std::ptrdiff_t>(index));
            erased = true;
        }
    } catch (...) {
        if (erased) changed();
        throw;
    }
    if (erased) changed();
}

// The folder on disk is removed only if it is a directory, and the list entry goes either way. If
// removeDirectory throws, the list stays as it was.
void InstrumentPool::discardDirectory(std::size_t directory,
                                      const PoolFileRemover& removeDirectory) {
    if (directory >= directories_.size()) return;
    const std::filesystem::path path = directories_[directory].path;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) removeDirectory(path);
    directories_.erase(directories_.begin() + static_cast<std::ptrdiff_t>(directory));
    changed();
}

void deletePoolFile(const std::filesystem::path& file) {
    std::error_code error;
    // remove returns false without an error when nothing is there, and that is not treated as a
    // failure.
    if (!std::filesystem::remove(file, error) && error) throw SX_Error_Sys(error.value());
}

// All items are listed before anything is deleted. A failure while deleting a file stops there,
// leaving the remaining files and the folder in place.
void deletePoolDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        std::error_code kindError;
        // A folder inside is not the pool's: nothing is deleted then.
        if (item.is_directory(kindError)) throw SX_Error_Sys(ENOTEMPTY);
        files.push_back(item.path());
    }
    if (error) throw SX_Error_Sys(error.value());
    for (const auto& file : files)
        deletePoolFile(file);
    // The error code is reused here; remove sets it afresh.
    if (!std::filesystem::remove(directory, error) && error) throw SX_Error_Sys(error.value());
}

std::size_t InstrumentPool::entryCount() const {
    std::size_t count = 0;
    for (const PoolDirectory& directory : directories_)
        count += directory.entries.size();
    return count;
}

void InstrumentPool::clear() {
    directories_.clear();
    changed();
}

// Ids come from a counter and are never reused, so removeObserver with an old id removes nothing.
std::uint64_t InstrumentPool::addObserver(std::function<void()> observer) {
    const std::uint64_t id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void InstrumentPool::removeObserver(std::uint64_t id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void InstrumentPool::changed() const {
    // A copy: an observer may add or remove observers.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

// Loads keeping the file's own settings and without the not-found message; any SX_Error turns into
// false.
bool PoolInstrumentLookup::loadByName(Module& module, int slot, std::string_view name) {
    try {
        return pool_.loadByName(module, slot, name, true, true);
    } catch (const SX_Error&) {
        return false; // the loader warns that the instrument was not found
    }
}

// Prefers Instruments.txt in the working directory, then the sonorix folder under
// $XDG_CONFIG_HOME, then $HOME/.config/sonorix. With neither variable set, it returns the local
// name even though that file does not exist.
std::filesystem::path defaultInstrumentListPath() {
    const std::filesystem::path local = "Instruments.txt";
    std::error_code error;
    if (std::filesystem::exists(local, error)) return local;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        return local;
    }
    return base / "sonorix" / "Instruments.txt";
}

InstrumentPool& instrumentPool() {
    // Constructed on the first call and shared by every caller after that.
    static InstrumentPool pool;
    return pool;
}

void readStartupInstrumentList(InstrumentPool& pool) {
    try {
        // Merges, so directories already in the pool are kept.
        pool.readList(defaultInstrumentListPath().string(), true);
    } catch (const SX_Error&) {
        // A missing or broken list at start-up is not worth a message.
    }
}

} // namespace sx
