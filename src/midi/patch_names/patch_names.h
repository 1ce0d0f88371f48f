#pragma once
// Patch names: which patch a MIDI device plays for a port, channel, bank and
// preset, so that instrument windows can show "Grand Piano" instead of
// "P001".
//
// Two lists take part. The user's PatchNameList describes the devices on
// the MIDI ports (which channels they answer, and whether they follow the
// GM or XG standard or have banks of names of their own); it is read from
// and written to a text file headed "#Sonorix_patchnames". The read-only
// BankList holds the standard names (its first bank is the GM set, the
// others are XG banks found by their bank number); it comes from the file
// "PatchNames_XG.txt" installed with the program (patch_name_startup.h).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

inline constexpr std::string_view kPatchNamesHeader = "#Sonorix_patchnames";
inline constexpr std::string_view kNotAPatchNameList = "\"%s\" is not a valid patch name list.";

// Limits of the lists and their files.
inline constexpr std::uint32_t kPatchPresets = 128;            // presets 1..128
inline constexpr std::uint32_t kMaxPatchBanks = 128;           // banks per device, 1..128
inline constexpr std::uint32_t kMaxBankNumber = 16384;         // a bank's number mapping
inline constexpr std::size_t kMaxPatchNameLength = 128;        // patch and bank names
inline constexpr std::size_t kMaxPatchPortLength = 31;         // a device's port name
inline constexpr std::size_t kMaxPatchListLine = 299;          // longer lines are cut
inline constexpr std::uint32_t kMaxBankListBanks = 1024;       // banks of the bank list
inline constexpr std::uint64_t kMaxPatchFileBytes = 32u << 20; // read at most this much

// The names of one bank, by preset 1..128. Presets without a name give an
// empty text.
class PatchNameTable {
public:
    [[nodiscard]] std::string_view name(std::uint32_t preset) const;
    // Sets (or, with an empty name, removes) a preset's name, cut to 128
    // characters. Presets outside 1..128 are ignored.
    void setName(std::uint32_t preset, std::string_view name);
    // As a file line adds it: a preset keeps the first name it was given.
    void addName(std::uint32_t preset, std::string_view name);
    // True when no preset has a name.
    [[nodiscard]] bool empty() const;
    // Equal when every preset has the same name.
    bool operator==(const PatchNameTable& other) const;

private:
    std::map<std::uint32_t, std::string> names_;
};

struct PatchBank {
    std::string name;          // at most 128 characters
    std::uint32_t mapping = 0; // the bank number (0..16384) this bank stands for
    PatchNameTable names;
    bool operator==(const PatchBank&) const = default;
};

enum class PatchNameType : std::uint32_t {
    None = 0,        // "No Patch Names"
    GM = 1,          // "GM Standard"
    XG = 2,          // "XG Standard"
    UserDefined = 3, // "User Defined"
};
// "GM", "XG", "UserDefined" or "None", as the list file writes it.
std::string_view patchNameTypeText(PatchNameType type);

struct PatchDevice {
    std::string name;
    std::uint32_t channels = 0; // bit c - 1: the device answers on channel c (1..16)
    std::string port;           // the output port's name as the system reports it (31 at most)
    PatchNameType type = PatchNameType::None;
    std::vector<PatchBank> banks; // user-defined devices only

    [[nodiscard]] bool answersOn(std::uint32_t channel) const;
    bool operator==(const PatchDevice&) const = default;
};

// The user's list of devices and the one the patch names window shows.
class PatchNameList {
public:
    [[nodiscard]] const std::vector<PatchDevice>& devices() const { return devices_; }
    std::vector<PatchDevice>& devices() { return devices_; }
    // Kept below the device count (0 when there is none).
    [[nodiscard]] std::size_t current() const;
    void setCurrent(std::size_t index) { current_ = index; }
    void clear() {
        devices_.clear();
        current_ = 0;
    }
    bool operator==(const PatchNameList& other) const { return devices_ == other.devices_; }

private:
    std::vector<PatchDevice> devices_;
    std::size_t current_ = 0;
};

// The standard names: banks with a name, a bank number and 128 patch names.
class BankList {
public:
    struct Bank {
        std::string name;
        std::uint32_t mapping = 0;
        PatchNameTable patches;
        bool operator==(const Bank&) const = default;
    };

    [[nodiscard]] const std::vector<Bank>& banks() const { return banks_; }
    std::vector<Bank>& banks() { return banks_; }
    [[nodiscard]] bool empty() const { return banks_.empty(); }
    // The first bank whose number is `mapping`; null when none is.
    [[nodiscard]] const Bank* findByMapping(std::uint32_t mapping) const;

private:
    std::vector<Bank> banks_;
};

// Reading and writing the user's list. `fileName` is the name errors show.
// Without `merge` the list is cleared when the header is met. Throws
// SX_Error_File "\"%s\" is not a valid patch name list." when "#End" comes
// without a header, and the file layer's read error when the text ends
// before "#End"; the list keeps whatever was read before.
void readPatchNamesText(PatchNameList& list, std::string_view text, std::string_view fileName,
                        bool merge);
[[nodiscard]] std::string patchNamesText(const PatchNameList& list);
void loadPatchNames(PatchNameList& list, std::string_view path, bool merge);
void savePatchNames(const PatchNameList& list, std::string_view path);

// Reading the bank list. Throws "\"%s\" is not a valid patch name list."
// when the text has no bank count.
[[nodiscard]] BankList readBankListText(std::string_view text, std::string_view fileName);
[[nodiscard]] BankList loadBankList(std::string_view path);

// The port name a list keeps for a system's output port: its first 31
// characters. System names are often longer (the ALSA sequencer adds the
// client's name and numbers), so look-ups compare names cut this way.
[[nodiscard]] std::string_view patchPortName(std::string_view systemName);

// What a port is called, for the look-up: the system's name of the output
// port the instrument plays on.
struct PatchQuery {
    std::string_view portName;
    std::uint32_t channel = 1; // 1..16
    std::uint32_t bank = 0;    // the instrument's MIDI bank
    std::uint32_t preset = 0;  // the instrument's MIDI preset, 1..128
};

// The first device of the list on this port and channel whose type is not
// None decides: GM names come from the bank list's first bank, XG names from
// its bank with this bank number, user-defined names from the device's own
// bank with this bank number. Empty when nothing is found.
[[nodiscard]] std::string patchName(const PatchNameList& list, const BankList& banks,
                                    const PatchQuery& query);

} // namespace sx
