// Feeds arbitrary text to the patch name readers: the user's device list
// (whose written form must read back to the same list) and the bank list.

#include "app/errors.h"
#include "midi/patch_names/patch_names.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sx::PatchNameList list;
    try {
        sx::readPatchNamesText(list, text, "fuzz.txt", false);
    } catch (const sx::SX_Error&) {
    }
    // Only user-defined devices write their banks.
    for (sx::PatchDevice& device : list.devices())
        if (device.type != sx::PatchNameType::UserDefined) device.banks.clear();
    sx::PatchNameList back;
    sx::readPatchNamesText(back, sx::patchNamesText(list), "again.txt", false);
    if (!(back == list)) __builtin_trap();

    sx::BankList banks;
    try {
        banks = sx::readBankListText(text, "fuzz.txt");
    } catch (const sx::SX_Error&) {
    }
    (void)sx::patchName(list, banks, {"port", 1, 1, 1});
    return 0;
}
