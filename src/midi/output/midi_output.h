#pragma once
// The program's MIDI output ports: opened for the MIDI instruments of the
// module (or one port in mapper mode), with running status, All Notes Off,
// "GM System On"/"Off", active sensing and the sending of stored
// system-exclusive messages. One per program.
//
// Short messages come from the audio thread (timed delivery), the
// user-interface thread (stop) and the active-sensing timer; the ports and
// their running-status memory are kept under one lock.

#include "midi/output/sysex_sender.h"

#include "app/errors.h"

#include "platform/audio/audio_device.h"
#include "platform/midi/midi_port.h"
#include "platform/ranked_mutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class Instrument;
class MidiMessage;
class Module;
class Song;

// The "MIDI Settings:" options MidiOutput reads when it needs them.
struct MidiOutputSettings {
    std::uint32_t gmPort = 0;  // "MIDI Settings: GM Port"
    std::uint32_t oldPort = 0; // "MIDI Settings: Old Port"
    bool automaticGmOn = true; // "MIDI Settings: Automatic GM System On"
};
using MidiOutputSettingsReader = std::function<MidiOutputSettings()>;
MidiOutputSettings midiOutputSettingsFromOptions();

// A MIDI layer result as the program's error: SX_Error_MIDIOut with the
// system's sentence for the code.
SX_Error_MIDIOut midiOutError(std::uint32_t code);

class MidiOutput {
public:
    static constexpr std::uint32_t kMaxPorts = 16;
    static constexpr std::uint32_t kMapper = 16; // index of the mapper in the per-port tables
    static constexpr std::string_view kOpenFailedText =
        "Could not open MIDI port. Quit the program using the port and toggle MIDI Active twice.";
    static constexpr std::string_view kClosingText = "Closing MIDI ports...";
    static constexpr std::uint32_t kGmWaitMs = 100;
    static constexpr std::uint32_t kActiveSensingMs = 250;
    static constexpr std::array<std::uint8_t, 6> kGmSystemOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    static constexpr std::array<std::uint8_t, 6> kGmSystemOff = {0xF0, 0x7E, 0x7F,
                                                                 0x09, 0x02, 0xF7};

    // Lists the devices (at most 16) and starts the long-message sender; no
    // port is open.
    MidiOutput(platform::midi::MidiSystem& system, platform::audio::TimerService& timers);
    // Closes every port.
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    void setSettingsReader(MidiOutputSettingsReader reader) { settings_ = std::move(reader); }
    // The GM wait after "GM System On"/"Off" (tests shorten it).
    void setGmWait(std::uint32_t ms) { gmWaitMs_ = ms; }

    // Any thread (the player asks on the audio thread).
    [[nodiscard]] std::uint32_t deviceCount() const { return count_.load(); }
    // The main thread.
    [[nodiscard]] const std::vector<std::string>& deviceNames() const { return names_; }

    // The system's output devices listed afresh (at most 16). Any thread:
    // listing may take a moment, so windows do it off the main thread and
    // hand the result to updateDevices there.
    [[nodiscard]] std::vector<std::string> listDevices();
    // Takes a fresh list (main thread). When it differs from the one in
    // use, the open ports are closed and, while MIDI is active, the
    // module's ports are opened again by the new numbers. True when the
    // list changed.
    bool updateDevices(std::vector<std::string> names, const Module* module);
    // The device an instrument plays on: its port, or "Old Port" when its
    // port is not below the device count.
    [[nodiscard]] std::uint32_t portOf(const Instrument& instrument) const;

    // "MIDI Active": on opens the ports the module's MIDI instruments use,
    // off closes every port. Returns false when a port could not be opened
    // (the status line has been told).
    bool setMidiActive(bool on, const Module* module);
    [[nodiscard]] bool midiActive() const { return active_.load(); }
    // Mapper mode: every MIDI instrument plays on one port, the "GM Port"
    // of the MIDI settings (where a system MIDI mapper would route
    // everything to one General MIDI synthesizer). Closes and re-opens the
    // ports in the new mode when MIDI is active.
    bool setMapperMode(bool on, const Module* module);
    [[nodiscard]] bool mapperMode() const { return mapperMode_; }
    // The GM port changed: in mapper mode the mapper port moves with it.
    bool mapperPortChanged(const Module* module);

    // A module was loaded: when it has MIDI instruments, its ports are
    // opened (MIDI Active is switched on when it was off). False when a port
    // could not be opened (the status line has been told).
    bool moduleLoaded(const Module& module);
    // Opens the module's ports; returns the mask of device indices opened.
    // `failed` tells whether any could not be opened (the caller reports).
    std::uint32_t openPorts(const Module& module, bool& failed);
    // After an instrument's MIDI channel or port changed.
    bool reopenPorts(const Module& module);
    void closePorts();
    [[nodiscard]] bool portOpen(std::uint32_t port) const;
    // For a message sent by hand (the message editor's Send): opens the
    // port, or the mapper in mapper mode, when MIDI is active and it is not
    // open yet. True when the message has a port to go to. A port no
    // instrument uses closes again when the ports are next re-opened.
    bool openPortForSending(std::uint32_t port);

    void shortMessage(std::uint32_t port, std::uint32_t message);
    void toAllPorts(std::uint8_t byte);
    void allNotesOff();
    // "Reset Presets and Pitchbenders": every MIDI instrument of the module
    // with a preset sends its bank (when it has one) and program on its port
    // and channel, in slot order; then every channel of every open port gets
    // its pitch bend centred (E0+c 00 40).
    void resetPresetsAndBenders(const Module& module);
    // Not forced: only for a GM/XG song with "Automatic GM System On" set,
    // and only once per port until "Off". True when the message went out.
    // `song` is the current song of the loaded module (null: none).
    bool gmOn(const Song* song, bool forced);
    bool gmOff(const Song* song, bool forced);
    // The song's GM/XG flag was just set (on) or cleared (off).
    bool gmFlagChanged(bool on);
    [[nodiscard]] bool gmOnSent(std::uint32_t port) const;

    void setRunningStatus(bool on);
    [[nodiscard]] bool runningStatus() const { return runningStatus_.load(); }
    void clearRunningStatus();
    void setActiveSensing(bool on);
    [[nodiscard]] bool activeSensing() const { return sensingTimer_ != 0; }

    // A stored message for a timed send: slot 1..32, or 0 when the port is
    // not open or no slot is free.
    std::uint32_t queueStoredMessage(std::uint32_t port, MidiMessage& message);
    void sendSlot(std::uint32_t slot);
    [[nodiscard]] std::uint32_t songMessagesInTransit() const {
        return sender_.songMessagesInTransit();
    }
    bool waitUntilIdle() { return sender_.waitUntilIdle(); }

private:
    using PortPtr = std::unique_ptr<platform::midi::MidiPort>;

    [[nodiscard]] MidiOutputSettings settings() const;
    // The port a message for `port` goes to, with its memory index; null
    // when not open. Under portsMutex_.
    platform::midi::MidiPort* target(std::uint32_t port, std::uint32_t& index) const;
    void sendLocked(std::uint32_t index, platform::midi::MidiPort& port, std::uint32_t message);
    bool openDevice(std::uint32_t device);
    // Reset and close; a port that will not close stays recorded.
    void closeIndex(std::uint32_t index);
    [[nodiscard]] std::uint32_t portsNeeded(const Module& module) const;
    bool sendGm(bool songIsGm, bool forced, bool on);
    void reserveForMessages(const Module& module);
    static void sensingCallback(void* context);

    platform::midi::MidiSystem& system_;
    platform::audio::TimerService& timers_;
    MidiOutputSettingsReader settings_;
    // The device index the mapper port opens (the GM port, when it exists).
    [[nodiscard]] std::uint32_t mapperDevice() const;

    std::vector<std::string> names_;
    std::atomic<std::uint32_t> count_{0};
    // One listing at a time; a listing takes no engine lock, nor is taken under one.
    std::mutex listingMutex_;
    mutable platform::RankedLock portsMutex_{platform::LockRank::MidiPorts, "MIDI ports"};
    std::array<PortPtr, kMaxPorts + 1> ports_{}; // the mapper last
    std::array<std::uint8_t, kMaxPorts + 1> lastStatus_{};
    std::array<bool, kMaxPorts + 1> gmOn_{};
    std::atomic<bool> runningStatus_{true};
    std::atomic<bool> active_{false};
    bool mapperMode_ = false;
    std::uint32_t sensingTimer_ = 0;
    std::uint32_t gmWaitMs_ = kGmWaitMs;
    SysexSender sender_;
};

} // namespace sx
