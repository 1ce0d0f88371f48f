/*
 * Edits a PatchNameList and its devices in place. Adding a device makes it current. Removing one
 * keeps the current index on the same device where it can. Bank edits keep a user-defined device
 * at one bank or more and at most kMaxPatchBanks. channelsText and patchDeviceLabel turn a 16-bit
 * channel mask into list text.
 */
#include "midi/patch_names/patch_list_edits.h"

#include <algorithm>

namespace sx {

namespace {
// Low 16 bits set, one bit per channel 1..16.
constexpr std::uint32_t kEveryChannel = 0xFFFF;
constexpr std::uint32_t kChannels = 16;
} // namespace

std::size_t addPatchDevice(PatchNameList& list, std::string_view port) {
    PatchDevice device;
    // The number is the count after adding: with two devices the new one is "Device 3", whatever
    // names earlier devices have.
    device.name = "Device " + std::to_string(list.devices().size() + 1);
    device.port = std::string(patchPortName(port));
    device.channels = kEveryChannel;
    device.type = PatchNameType::GM;
    list.devices().push_back(std::move(device));
    const std::size_t index = list.devices().size() - 1;
    list.setCurrent(index);
    return index;
}

void removePatchDevice(PatchNameList& list, std::size_t index) {
    auto& devices = list.devices();
    if (index >= devices.size()) return;
    const std::size_t current = list.current();
    devices.erase(devices.begin() + static_cast<std::ptrdiff_t>(index));
    // A current device after the removed one moves down one index: current 3, remove 1, current 2.
    // If the removed device was current, the same index now names the device that followed it.
    list.setCurrent(current > index ? current - 1 : current);
}

void setPatchNameType(PatchDevice& device, PatchNameType type) {
    device.type = type;
    // This keeps the rule that a user-defined device has at least one bank.
    if (type == PatchNameType::UserDefined && device.banks.empty()) addPatchBank(device);
}

bool addPatchBank(PatchDevice& device) {
    if (device.banks.size() >= kMaxPatchBanks) return false;
    std::uint32_t mapping = 0;
    for (const PatchBank& bank : device.banks)
        mapping = std::max(mapping, std::min(bank.mapping + 1, kMaxBankNumber));
    PatchBank bank;
    bank.name = "Bank " + std::to_string(device.banks.size() + 1);
    // The first bank of a device always gets mapping 0.
    bank.mapping = device.banks.empty() ? 0 : mapping;
    device.banks.push_back(std::move(bank));
    return true;
}

bool removePatchBank(PatchDevice& device, std::size_t bank) {
    if (bank >= device.banks.size()) return false;
    // The last bank of a user-defined device is kept, so the device never ends with none.
    if (device.type == PatchNameType::UserDefined && device.banks.size() == 1) return false;
    device.banks.erase(device.banks.begin() + static_cast<std::ptrdiff_t>(bank));
    return true;
}

std::string channelsText(std::uint32_t channels) {
    std::string text;
    std::uint32_t channel = 1;
    // Walks the runs of set bits. A run of three or more becomes "a-b", a run of two "a,b", a
    // single "a". Channels 1-4 and 10 give "1-4,10".
    while (channel <= kChannels) {
        if (!(channels & (1u << (channel - 1)))) {
            ++channel;
            continue;
        }
        std::uint32_t last = channel;
        // Bit `last` is channel last+1, so this extends the run while the next channel is set.
        while (last < kChannels && (channels & (1u << last)))
            ++last;
        if (!text.empty()) text += ',';
        text += std::to_string(channel);
        if (last > channel + 1)
            text += '-' + std::to_string(last);
        else if (last == channel + 1)
            text += ',' + std::to_string(last);
        // Channel last+1 is clear or past 16, so the scan resumes after it.
        channel = last + 1;
    }
    return text;
}

std::string patchDeviceLabel(const PatchDevice& device) {
    const std::string name = device.name.empty() ? std::string("<unnamed>") : device.name;
    // Bits above channel 16 are ignored, so a mask with only such bits reads as no channel.
    const std::uint32_t mask = device.channels & kEveryChannel;
    if (mask == 0) return name + " (no channel)";
    return name + " (Ch " + channelsText(mask) + ")";
}

} // namespace sx
