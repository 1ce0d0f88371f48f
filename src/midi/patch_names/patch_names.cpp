/*
 * Reads and writes two text formats. The user's device list holds a header line, then device and
 * bank lines up to "#End". The installed bank list opens with a "#Banks n" count, followed by
 * numbered bank lines. Parsing skips lines that fail to scan or are out of range, and cuts names
 * to fixed lengths. patchName joins the two: the first device answering on the query's port and
 * channel whose type is not None gives the name. GM takes the bank list's first bank, XG a
 * bank-list bank found by mapping, and UserDefined the device's own banks.
 */
#include "midi/patch_names/patch_names.h"

#include "midi/patch_names/text_file.h"

#include "app/errors.h"
#include "app/options/text_scan.h"
#include "files/file_messages.h"

#include <algorithm>
#include <cstdio>

namespace sx {

namespace {

// Never throws: the length is clamped to the text.
std::string_view cut(std::string_view text, std::size_t length) {
    return text.substr(0, std::min(text.size(), length));
}

// The user list's lines: up to LF, CR dropped, at most 299 characters (the
// rest of a longer line comes as the next line).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string& line) {
        // False only at the end of the text, so a trailing LF yields no extra empty line.
        if (pos_ >= text_.size()) return false;
        line.clear();
        // The limit counts kept characters; dropped CRs still advance pos_.
        while (pos_ < text_.size() && line.size() < kMaxPatchListLine) {
            const char c = text_[pos_++];
            if (c == '\n') return true;
            if (c != '\r') line += c;
        }
        // Cut at the limit: a line end right here belongs to this line.
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "#KEYWORD rest": the keyword matches when the line goes on with a space
// or ends right after it.
bool keyword(std::string_view line, std::string_view word, std::string_view& rest) {
    // Needs at least '#' plus the word's length; the match ignores case.
    if (line.size() < word.size() + 1 || line[0] != '#') return false;
    if (!textscan::equalsIgnoreCase(line.substr(1, word.size()), word)) return false;
    const std::string_view after = line.substr(1 + word.size());
    // "#PortA" does not match PORT; "#Port A" gives rest "A"; "#Port" gives an empty rest. Only
    // one space is dropped.
    if (!after.empty() && after[0] != ' ') return false;
    rest = after.empty() ? after : after.substr(1);
    return true;
}

// "b," then the rest; b must be a bank 1..count.
bool bankAndComma(std::string_view text, std::size_t count, std::size_t& bank,
                  std::string_view& rest) {
    textscan::Scanner scan(text);
    std::int32_t number = 0;
    if (!scan.number(number) || !scan.literal(',')) return false;
    // The one-based bank number becomes a zero-based index.
    if (number < 1 || static_cast<std::size_t>(number) > count) return false;
    bank = static_cast<std::size_t>(number) - 1;
    rest = scan.rest();
    return true;
}

// Channels are ORed into the existing mask, so repeated #Channels lines add up. Items that fail to
// scan or are out of range are skipped: "1,10,x,17" sets only bits 0 and 9.
void readChannels(std::string_view text, std::uint32_t& mask) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        textscan::Scanner scan(text.substr(0, comma));
        std::int32_t channel = 0;
        if (scan.number(channel) && channel >= 1 && channel <= 16) mask |= 1u << (channel - 1);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
}

PatchNameType typeNamed(std::string_view text) {
    if (textscan::equalsIgnoreCase(text, "GM")) return PatchNameType::GM;
    if (textscan::equalsIgnoreCase(text, "XG")) return PatchNameType::XG;
    // UserDefined is never read from #NameType; an unknown text, "UserDefined" included, gives
    // None until a #NumBanks line sets it.
    return PatchNameType::None;
}

} // namespace

std::string_view patchNameTypeText(PatchNameType type) {
    switch (type) {
    case PatchNameType::GM:
        return "GM";
    case PatchNameType::XG:
        return "XG";
    case PatchNameType::UserDefined:
        return "UserDefined";
    case PatchNameType::None:
        break;
    }
    return "None";
}

namespace {

// What a line tells the list once the header was met.
void readListLine(PatchNameList& list, std::string_view line) {
    std::vector<PatchDevice>& devices = list.devices();
    std::string_view rest;
    // Each #Device line starts a new device that the following lines fill in.
    if (keyword(line, "DEVICE", rest)) {
        PatchDevice device;
        device.name = rest;
        devices.push_back(std::move(device));
        return;
    }
    // Lines before the first #Device line are ignored.
    if (devices.empty()) return;
    PatchDevice& device = devices.back();
    if (keyword(line, "PORT", rest)) {
        device.port = cut(rest, kMaxPatchPortLength);
    } else if (keyword(line, "CHANNELS", rest)) {
        readChannels(rest, device.channels);
    } else if (keyword(line, "NAMETYPE", rest)) {
        device.type = typeNamed(rest);
    } else if (keyword(line, "NUMBANKS", rest)) {
        textscan::Scanner scan(rest);
        std::int32_t count = 0;
        if (!scan.number(count) || count < 1 || count > static_cast<std::int32_t>(kMaxPatchBanks))
            return;
        // More than 128 banks could neither be named nor be written back.
        const std::size_t room = kMaxPatchBanks - device.banks.size();
        // Repeated #NumBanks lines add banks, capped at kMaxPatchBanks in total: with room for 28,
        // a count of 50 adds 28.
        device.banks.resize(device.banks.size() + std::min<std::size_t>(count, room));
        // This overrides any earlier #NameType for the device.
        device.type = PatchNameType::UserDefined;
    } else if (keyword(line, "BANKNAME", rest)) {
        std::size_t bank = 0;
        std::string_view name;
        // The bank must already exist, so #BankName lines take effect only after #NumBanks.
        if (bankAndComma(rest, device.banks.size(), bank, name))
            device.banks[bank].name = cut(name, kMaxPatchNameLength);
    } else if (keyword(line, "BANKNUMMAPPING", rest)) {
        std::size_t bank = 0;
        std::string_view value;
        if (!bankAndComma(rest, device.banks.size(), bank, value)) return;
        textscan::Scanner scan(value);
        std::int32_t mapping = 0;
        if (scan.number(mapping) && mapping >= 0 &&
            mapping <= static_cast<std::int32_t>(kMaxBankNumber))
            device.banks[bank].mapping = static_cast<std::uint32_t>(mapping);
    } else if (line.empty() || line[0] != '#') {
        // "b/p:name"
        textscan::Scanner scan(line);
        std::int32_t bank = 0;
        std::int32_t preset = 0;
        if (!scan.number(bank) || !scan.literal('/') || !scan.number(preset) || !scan.literal(':'))
            return;
        // Bank and preset numbers are one-based here, like the lines patchNamesText writes.
        if (bank < 1 || static_cast<std::size_t>(bank) > device.banks.size()) return;
        if (preset < 1 || preset > static_cast<std::int32_t>(kPatchPresets)) return;
        // addName keeps the first name read for a preset.
        device.banks[bank - 1].names.addName(static_cast<std::uint32_t>(preset), scan.rest());
    }
}

// A text as one line of the file: a line end in a name (typed, not read)
// would start a line of its own.
std::string oneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string formatted(const char* format, long a, long b) {
    char buffer[32];
    // snprintf truncates at 31 characters plus the terminator; two longs fit well within that.
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

std::string_view PatchNameTable::name(std::uint32_t preset) const {
    const auto found = names_.find(preset);
    return found != names_.end() ? std::string_view(found->second) : std::string_view{};
}

void PatchNameTable::setName(std::uint32_t preset, std::string_view name) {
    // setName is for typed edits: an empty name erases the entry and a new one overwrites, unlike
    // addName.
    if (preset < 1 || preset > kPatchPresets) return;
    if (name.empty()) {
        names_.erase(preset);
        return;
    }
    names_[preset] = cut(name, kMaxPatchNameLength);
}

void PatchNameTable::addName(std::uint32_t preset, std::string_view name) {
    if (preset < 1 || preset > kPatchPresets) return;
    // An empty name stands in the table too: it hides later lines.
    names_.emplace(preset, cut(name, kMaxPatchNameLength));
}

bool PatchNameTable::empty() const {
    // A table holding only empty names counts as empty.
    return std::all_of(names_.begin(), names_.end(),
                       [](const auto& entry) { return entry.second.empty(); });
}

bool PatchNameTable::operator==(const PatchNameTable& other) const {
    // Comparing through name() makes a missing entry equal an empty one.
    for (std::uint32_t preset = 1; preset <= kPatchPresets; ++preset)
        if (name(preset) != other.name(preset)) return false;
    return true;
}

bool PatchDevice::answersOn(std::uint32_t channel) const {
    return channel >= 1 && channel <= 16 && (channels & (1u << (channel - 1))) != 0;
}

std::size_t PatchNameList::current() const {
    // An out-of-range current index, including any on an empty list, reads as 0.
    return current_ < devices_.size() ? current_ : 0;
}

const BankList::Bank* BankList::findByMapping(std::uint32_t mapping) const {
    // The first bank with that mapping wins.
    for (const Bank& bank : banks_)
        if (bank.mapping == mapping) return &bank;
    return nullptr;
}

void readPatchNamesText(PatchNameList& list, std::string_view text, std::string_view fileName,
                        bool merge) {
    LineReader lines(text);
    std::string line;
    bool headerMet = false;
    while (lines.next(line)) {
        std::string_view rest;
        // "#End" before the header means the text is not a list at all.
        if (keyword(line, "END", rest)) {
            if (!headerMet) throw SX_Error_File(kNotAPatchNameList, fileName);
            return;
        }
        if (keyword(line, "SONORIX_PATCHNAMES", rest)) {
            // Without merge the header clears the list, and a second header in the text clears it
            // again.
            if (!merge) list.clear();
            headerMet = true;
            continue;
        }
        // Lines before the header are ignored.
        if (headerMet) readListLine(list, line);
    }
    // A list always ends with "#End": a text that stops before it was cut.
    throw SX_Error_File(kReadError, fileName);
}

std::string patchNamesText(const PatchNameList& list) {
    std::string text;
    const auto line = [&text](std::string_view content) {
        text += content;
        // Lines are written with CRLF ends; LineReader drops the CR on read.
        text += "\r\n";
    };
    line(kPatchNamesHeader);
    for (const PatchDevice& device : list.devices()) {
        line("#Device " + oneLine(device.name));
        line("#Port " + oneLine(device.port));
        std::string channels;
        // Channels are written one by one, "1,2,3", which readChannels ORs back into the mask.
        for (std::uint32_t channel = 1; channel <= 16; ++channel) {
            if (!device.answersOn(channel)) continue;
            if (!channels.empty()) channels += ',';
            channels += std::to_string(channel);
        }
        line("#Channels " + channels);
        line("#NameType " + std::string(patchNameTypeText(device.type)));
        if (device.type == PatchNameType::UserDefined) {
            line("#NumBanks " + std::to_string(device.banks.size()));
            for (std::size_t b = 0; b < device.banks.size(); ++b) {
                const PatchBank& bank = device.banks[b];
                const long number = static_cast<long>(b + 1);
                // An empty bank name gets no line; the bank reads back with an empty name.
                if (!bank.name.empty())
                    line("#BankName " + std::to_string(number) + "," + oneLine(bank.name));
                line("#BankNumMapping " + formatted("%ld,%ld", number, bank.mapping));
                // All kPatchPresets lines are written, empty names too, as "1/001:". On read,
                // addName stores the empty name, which hides any later line for that preset.
                for (std::uint32_t preset = 1; preset <= kPatchPresets; ++preset)
                    line(formatted("%ld/%03ld:", number, preset) +
                         oneLine(bank.names.name(preset)));
            }
        }
        // The blank line between devices fails the preset-line scan on read and is ignored.
        line("");
    }
    line("#End");
    return text;
}

void loadPatchNames(PatchNameList& list, std::string_view path, bool merge) {
    // kMaxPatchFileBytes bounds how much readTextFile reads.
    readPatchNamesText(list, readTextFile(path, kMaxPatchFileBytes), path, merge);
}

void savePatchNames(const PatchNameList& list, std::string_view path) {
    writeTextFile(path, patchNamesText(list));
}

BankList readBankListText(std::string_view text, std::string_view fileName) {
    BankList list;
    bool counted = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end at CR or LF; blanks at their start do not count.
        while (pos < text.size() &&
               (text[pos] == '\r' || text[pos] == '\n' || text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (line.empty()) continue;

        std::string_view rest;
        // Until a valid "#Banks n" line, every line is skipped; a later #Banks line is treated as
        // an ordinary line and skipped.
        if (!counted) {
            std::int32_t count = 0;
            if (keyword(line, "BANKS", rest) && textscan::Scanner(rest).number(count) &&
                count >= 1 && count <= static_cast<std::int32_t>(kMaxBankListBanks)) {
                list.banks().resize(static_cast<std::size_t>(count));
                counted = true;
            }
            continue;
        }
        textscan::Scanner scan(line);
        std::int32_t bank = 0;
        // A bank line must start with a digit.
        if (line[0] < '0' || line[0] > '9' || !scan.number(bank)) continue;
        if (bank < 1 || static_cast<std::size_t>(bank) > list.banks().size()) continue;
        BankList::Bank& entry = list.banks()[static_cast<std::size_t>(bank) - 1];
        std::int32_t value = 0;
        // Three line forms: "n=mapping", "n:name" and "n/p:name".
        if (scan.literal('=')) {
            if (scan.number(value) && value >= 0 &&
                value <= static_cast<std::int32_t>(kMaxBankNumber))
                entry.mapping = static_cast<std::uint32_t>(value);
        } else if (scan.literal(':')) {
            entry.name = cut(scan.rest(), kMaxPatchNameLength);
        } else if (scan.literal('/') && scan.number(value) && scan.literal(':')) {
            // setName lets a later line overwrite a name, and an empty name erases it.
            if (value >= 1 && value <= static_cast<std::int32_t>(kPatchPresets))
                entry.patches.setName(static_cast<std::uint32_t>(value), scan.rest());
        }
    }
    // A text with no valid count is not a bank list.
    if (!counted) throw SX_Error_File(kNotAPatchNameList, fileName);
    return list;
}

BankList loadBankList(std::string_view path) {
    return readBankListText(readTextFile(path, kMaxPatchFileBytes), path);
}

std::string_view patchPortName(std::string_view systemName) {
    return cut(systemName, kMaxPatchPortLength);
}

std::string patchName(const PatchNameList& list, const BankList& banks, const PatchQuery& query) {
    if (query.preset < 1 || query.preset > kPatchPresets) return {};
    for (const PatchDevice& device : list.devices()) {
        // The query's port is cut the same way as stored ports before comparing.
        if (!device.answersOn(query.channel) || device.port != patchPortName(query.portName))
            continue;
        switch (device.type) {
        case PatchNameType::None:
            // A None device does not end the search; later matching devices are still tried.
            continue;
        case PatchNameType::GM:
            // GM names always come from the bank list's first bank, whatever bank the query asks
            // for.
            return banks.empty() ? std::string()
                                 : std::string(banks.banks().front().patches.name(query.preset));
        case PatchNameType::XG: {
            const BankList::Bank* bank = banks.findByMapping(query.bank);
            return bank != nullptr ? std::string(bank->patches.name(query.preset)) : std::string();
        }
        case PatchNameType::UserDefined:
            // The first of the device's banks with a matching mapping gives the name. With none,
            // the result is empty and later devices are not tried.
            for (const PatchBank& bank : device.banks)
                if (bank.mapping == query.bank) return std::string(bank.names.name(query.preset));
            return {};
        }
    }
    return {};
}

} // namespace sx
