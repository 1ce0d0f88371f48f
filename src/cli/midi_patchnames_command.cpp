// sonorix-cli midi patchnames FILE: a patch name file as JSON. The user's
// device list ("#Sonorix_patchnames") is tried first, then the standard
// bank list ("PatchNames_XG.txt"); when neither reads, the device list's
// error is printed.

#include "cli/commands.h"

#include "app/errors.h"
#include "midi/patch_names/patch_names.h"
#include "midi/patch_names/text_file.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>

namespace sx::cli {

namespace {

using Json = nlohmann::ordered_json;

// Covers presets 1 through kPatchPresets and keeps only those with a name, each as a preset and
// name pair; a table with no names gives an empty array.
Json patches(const PatchNameTable& names) {
    Json out = Json::array();
    for (std::uint32_t preset = 1; preset <= kPatchPresets; ++preset)
        if (const std::string_view name = names.name(preset); !name.empty())
            out.push_back(Json{{"preset", preset}, {"name", name}});
    return out;
}

// Lists the channels 1 to 16 on which the device answers, and the banks numbered from 1 in list
// order.
Json devicesJson(const PatchNameList& list) {
    Json devices = Json::array();
    for (const PatchDevice& device : list.devices()) {
        Json channels = Json::array();
        for (std::uint32_t channel = 1; channel <= 16; ++channel)
            if (device.answersOn(channel)) channels.push_back(channel);
        Json banks = Json::array();
        for (std::size_t b = 0; b < device.banks.size(); ++b)
            banks.push_back(Json{{"bank", b + 1},
                                 {"name", device.banks[b].name},
                                 {"mapping", device.banks[b].mapping},
                                 {"patches", patches(device.banks[b].names)}});
        devices.push_back(Json{{"name", device.name},
                               {"port", device.port},
                               {"channels", channels},
                               {"type", patchNameTypeText(device.type)},
                               {"banks", banks}});
    }
    // ordered_json keeps keys in the order they are written, so format and kind lead the object.
    return Json{{"format", "sonorix-patchnames-1"}, {"kind", "devices"}, {"devices", devices}};
}

Json banksJson(const BankList& list) {
    Json banks = Json::array();
    for (std::size_t b = 0; b < list.banks().size(); ++b)
        banks.push_back(Json{{"bank", b + 1},
                             {"name", list.banks()[b].name},
                             {"mapping", list.banks()[b].mapping},
                             {"patches", patches(list.banks()[b].patches)}});
    return Json{{"format", "sonorix-patchnames-1"}, {"kind", "banks"}, {"banks", banks}};
}

} // namespace

int runMidiPatchNames(Arguments args) {
    if (args.size() != 1) {
        std::cerr << "usage: sonorix-cli midi patchnames FILE\n";
        return 2;
    }
    const std::string path(args[0]);
    // The text is read once and offered to both parsers below.
    const std::string text = readTextFile(path, kMaxPatchFileBytes);
    Json json;
    // Holds the device-list failure so that, when both parsers fail, this error rather than the
    // bank-list one reaches main.
    std::exception_ptr listError;
    try {
        PatchNameList list;
        readPatchNamesText(list, text, path, false);
        json = devicesJson(list);
    } catch (const SX_Error&) {
        listError = std::current_exception();
    }
    if (listError) {
        try {
            json = banksJson(readBankListText(text, path));
        } catch (const SX_Error&) {
            // Rethrown from inside the catch, so the bank-list error is dropped and main prints
            // the device list's error with exit 1.
            std::rethrow_exception(listError);
        }
    }
    // Names are the file's bytes; any that are not UTF-8 show as U+FFFD.
    std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

} // namespace sx::cli
