#pragma once
// Changes the patch names window makes to the user's list, with the rules
// that keep a list savable: a user-defined device has one bank at least
// (a file whose device has none reads back as "No Patch Names"), and at
// most 128.

#include "midi/patch_names/patch_names.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sx {

// Appends a device answering on every channel with GM names, on `port`
// (cut to a list's port length); it becomes the current device. Returns
// its index.
std::size_t addPatchDevice(PatchNameList& list, std::string_view port);
// Removes a device; the current device stays the one after it, or the
// last.
void removePatchDevice(PatchNameList& list, std::size_t index);
// Sets the kind of names; a user-defined device without banks gets one.
void setPatchNameType(PatchDevice& device, PatchNameType type);
// Appends a bank named "Bank n" whose number is one past the highest in use
// (up to 16384). False at 128 banks.
bool addPatchBank(PatchDevice& device);
// False for the last bank of a user-defined device, or no such bank.
bool removePatchBank(PatchDevice& device, std::size_t bank);

// The channels of a mask for people: "1-16", "1,10", "1-4,10"; empty for
// none.
[[nodiscard]] std::string channelsText(std::uint32_t channels);
// A device in the window's list: "%s (Ch %ld)" with its channel, or its
// channels as channelsText gives them ("Synth (Ch 1-16)").
[[nodiscard]] std::string patchDeviceLabel(const PatchDevice& device);

} // namespace sx
