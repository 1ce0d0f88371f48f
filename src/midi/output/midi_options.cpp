/*
 * Ties option rows to a MidiOutput: the running-status and active-sensing rows switch it on
 * change, and each port row is refused by a throw unless it names a device. The handlers capture
 * the output by reference, so they stay valid only until disconnectMidiOptions clears the same
 * keys.
 */
#include "midi/output/midi_options.h"

#include "midi/output/midi_output.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

namespace sx {

namespace {

constexpr std::uint32_t kPortKeys[] = {optkey::MidiGmPort, optkey::MidiOldPort,
                                       optkey::MidiMessageEditorOutputPort};

} // namespace

void connectMidiOptions(Options& table, MidiOutput& output) {
    table.setHandler(optkey::MidiRunningStatus,
                     [&output](OptionEntry& row) { output.setRunningStatus(row.value() != 0); });
    table.setHandler(optkey::MidiActiveSensing,
                     [&output](OptionEntry& row) { output.setActiveSensing(row.value() != 0); });
    for (std::uint32_t key : kPortKeys) {
        table.setHandler(key, [&output](OptionEntry& row) {
            // With 3 devices, values 0 to 2 pass; -1 and 3 throw.
            if (row.value() < 0 || static_cast<std::uint32_t>(row.value()) >= output.deviceCount())
                throw OptFuncInvalidValue();
        });
    }
    // Handlers fire only on later changes, so the current values are applied here once.
    output.setRunningStatus(table.get(optkey::MidiRunningStatus) != 0);
    output.setActiveSensing(table.get(optkey::MidiActiveSensing) != 0);
}

void disconnectMidiOptions(Options& table) {
    table.setHandler(optkey::MidiRunningStatus, nullptr);
    table.setHandler(optkey::MidiActiveSensing, nullptr);
    for (std::uint32_t key : kPortKeys)
        table.setHandler(key, nullptr);
}

} // namespace sx
