/*
 * Keeps the MIDI output ports open for a module's MIDI instruments, or one mapper port in mapper
 * mode. ports_, lastStatus_ and gmOn_ are indexed by device number with the mapper at kMapper, and
 * are read and changed under portsMutex_ because short messages arrive from several threads.
 * Closing drains the long-message sender before a port is reset and closed. sendLocked uses
 * running status by remembering the last channel status per index, and every system-exclusive send
 * or open clears that memory.
 */
#include "midi/output/midi_output.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/instrument.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sx {

namespace {
namespace result = platform::midi::result;
}

// Reads the options table on every call, so a changed option takes effect at its next use.
MidiOutputSettings midiOutputSettingsFromOptions() {
    const Options& table = options();
    MidiOutputSettings settings;
    settings.gmPort = static_cast<std::uint32_t>(table.get(optkey::MidiGmPort));
    settings.oldPort = static_cast<std::uint32_t>(table.get(optkey::MidiOldPort));
    settings.automaticGmOn = table.get(optkey::MidiAutomaticGmSystemOn) != 0;
    return settings;
}

SX_Error_MIDIOut midiOutError(std::uint32_t code) {
    return SX_Error_MIDIOut(code, platform::midi::errorText(code));
}

MidiOutput::MidiOutput(platform::midi::MidiSystem& system, platform::audio::TimerService& timers)
    : system_(system), timers_(timers) {
    names_ = listDevices();
    count_ = static_cast<std::uint32_t>(names_.size());
}

// Devices past kMaxPorts are dropped, so every index fits the 17-entry tables and a 32-bit mask.
std::vector<std::string> MidiOutput::listDevices() {
    std::lock_guard lock(listingMutex_);
    std::vector<std::string> names;
    for (const auto& device : system_.devices()) {
        if (names.size() >= kMaxPorts) break;
        names.push_back(device.name);
    }
    return names;
}

// An equal list leaves the ports alone. Otherwise every port closes before names_ changes, and
// ports reopen only while MIDI is active and a module is given.
bool MidiOutput::updateDevices(std::vector<std::string> names, const Module* module) {
    if (names.size() > kMaxPorts) names.resize(kMaxPorts);
    if (names == names_) return false;
    // The numbers of the open ports may name other devices now.
    closePorts();
    names_ = std::move(names);
    count_ = static_cast<std::uint32_t>(names_.size());
    if (active_ && module != nullptr) {
        bool failed = false;
        openPorts(*module, failed);
        if (failed) showStatus(kOpenFailedText);
    }
    return true;
}

// A GM port past the list falls back to device 0: gmPort 5 with 3 devices gives 0.
std::uint32_t MidiOutput::mapperDevice() const {
    const std::uint32_t gm = settings().gmPort;
    return gm < deviceCount() ? gm : 0;
}

// Outside mapper mode or while inactive this does nothing. Clearing the mapper's GM flag lets
// openPorts send GM System On again on the new device.
bool MidiOutput::mapperPortChanged(const Module* module) {
    if (!mapperMode_ || !active_) return true;
    closeIndex(kMapper);
    {
        std::lock_guard lock(portsMutex_);
        gmOn_[kMapper] = false;
    }
    if (module == nullptr) return true;
    bool failed = false;
    openPorts(*module, failed);
    if (failed) showStatus(kOpenFailedText);
    return !failed;
}

// The sensing timer stops first so its callback no longer reaches the ports.
MidiOutput::~MidiOutput() {
    setActiveSensing(false);
    closePorts();
}

MidiOutputSettings MidiOutput::settings() const {
    return settings_ ? settings_() : midiOutputSettingsFromOptions();
}

std::uint32_t MidiOutput::portOf(const Instrument& instrument) const {
    const std::uint32_t port = instrument.midiPort();
    // The Old Port itself may be out of range; portsNeeded checks it again.
    return port < deviceCount() ? port : settings().oldPort;
}

// Bit n is set for each device n a MIDI instrument plays on: instruments on ports 0 and 2 give
// 0b101.
std::uint32_t MidiOutput::portsNeeded(const Module& module) const {
    std::uint32_t mask = 0;
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const Instrument& instrument = module.instrument(slot);
        if (!instrument.isMidi()) continue;
        const std::uint32_t port = portOf(instrument);
        if (port < deviceCount()) mask |= 1u << port;
    }
    return mask;
}

// Clearing active_ first stops openPortForSending and sendGm from opening or sending while the
// ports close.
bool MidiOutput::setMidiActive(bool on, const Module* module) {
    if (!on) {
        active_ = false;
        closePorts();
        return true;
    }
    active_ = true;
    if (module == nullptr) return true;
    bool failed = false;
    openPorts(*module, failed);
    if (failed) showStatus(kOpenFailedText);
    return !failed;
}

// In mapper mode openPorts opens the mapper only if it is closed; otherwise reopenPorts also
// closes ports this module does not need.
bool MidiOutput::moduleLoaded(const Module& module) {
    bool hasMidi = false;
    for (int slot = 0; slot < Module::kSlots && !hasMidi; ++slot)
        hasMidi = module.instrument(slot).isMidi();
    if (!hasMidi) return true;
    if (!active_) return setMidiActive(true, &module);
    if (mapperMode_) {
        bool failed = false;
        openPorts(module, failed);
        if (failed) showStatus(kOpenFailedText);
        return !failed;
    }
    return reopenPorts(module);
}

// While active every port closes first, because an entry opened in one mode sits at an index the
// other mode does not use.
bool MidiOutput::setMapperMode(bool on, const Module* module) {
    if (on == mapperMode_) return true;
    if (!active_) {
        std::lock_guard lock(portsMutex_);
        mapperMode_ = on;
        return true;
    }
    closePorts();
    {
        std::lock_guard lock(portsMutex_);
        mapperMode_ = on;
    }
    if (module == nullptr) return true;
    bool failed = false;
    openPorts(*module, failed);
    if (failed) showStatus(kOpenFailedText);
    return !failed;
}

// Callers check portOpen first, as assigning here replaces whatever the entry holds. A fresh port
// starts with no running status.
bool MidiOutput::openDevice(std::uint32_t device) {
    PortPtr port;
    const std::uint32_t code = system_.open(device, port);
    if (code != result::Ok || !port) return false;
    const std::uint32_t index = mapperMode_ ? kMapper : device;
    std::lock_guard lock(portsMutex_);
    ports_[index] = std::move(port);
    lastStatus_[index] = 0;
    return true;
}

void MidiOutput::reserveForMessages(const Module& module) {
    // The tick copies a song's stored message into a slot (command 10): with
    // room for the longest one made here, the copy allocates nothing.
    std::size_t longest = 0;
    for (const Song& song : module.songs())
        for (const MidiMessage& message : song.midiMessages())
            longest = std::max<std::size_t>(longest, message.length());
    sender_.reserve(longest);
}

// Mapper mode fails when there are no devices. Otherwise only needed, unopened devices open, each
// success setting its bit in the returned mask; GM System On is then tried for the current song.
std::uint32_t MidiOutput::openPorts(const Module& module, bool& failed) {
    failed = false;
    reserveForMessages(module);
    clearRunningStatus();
    std::uint32_t opened = 0;
    if (mapperMode_) {
        if (!portOpen(kMapper) && (deviceCount() == 0 || !openDevice(mapperDevice())))
            failed = true;
    } else {
        const std::uint32_t needed = portsNeeded(module);
        for (std::uint32_t device = 0; device < deviceCount(); ++device) {
            if (!(needed & (1u << device)) || portOpen(device)) continue;
            if (openDevice(device))
                opened |= 1u << device;
            else
                failed = true;
        }
    }
    gmOn(&module.currentSong(), false);
    return opened;
}

// The sender drains before anything closes. The close loop covers all kMaxPorts indices, while
// openings stay below the device count.
bool MidiOutput::reopenPorts(const Module& module) {
    if (mapperMode_ || !active_) return true;
    reserveForMessages(module);
    clearRunningStatus();
    sender_.waitUntilIdle();
    const std::uint32_t needed = portsNeeded(module);
    for (std::uint32_t device = 0; device < kMaxPorts; ++device)
        if (!(needed & (1u << device)) && portOpen(device)) closeIndex(device);
    bool failed = false;
    for (std::uint32_t device = 0; device < deviceCount(); ++device) {
        if (!(needed & (1u << device)) || portOpen(device)) continue;
        if (!openDevice(device)) failed = true;
    }
    gmOn(&module.currentSong(), false);
    if (failed) showStatus(kOpenFailedText);
    return !failed;
}

void MidiOutput::closeIndex(std::uint32_t index) {
    // Taken out under the lock, nothing more can be sent or queued to the
    // port; what was queued before must be out before it goes. That wait
    // (up to seconds) happens without the lock, which the audio thread's
    // timed sends take.
    PortPtr port;
    {
        std::lock_guard lock(portsMutex_);
        port = std::move(ports_[index]);
        lastStatus_[index] = 0;
    }
    if (!port) return;
    sender_.waitUntilIdle();
    port->reset();
    if (port->close() != result::Ok) {
        // Still busy: reset it once more and try again; a port that will not
        // close stays recorded.
        port->reset();
        if (port->close() != result::Ok) {
            std::lock_guard lock(portsMutex_);
            // The port goes back only if nothing has filled the entry meanwhile; otherwise this
            // handle is released on return.
            if (!ports_[index]) ports_[index] = std::move(port);
            return;
        }
    }
}

// With nothing open it returns before the status text. gmOn_ is cleared for all 17 entries, so GM
// goes out again after reopening.
void MidiOutput::closePorts() {
    bool any = false;
    {
        std::lock_guard lock(portsMutex_);
        for (const PortPtr& port : ports_)
            any = any || port != nullptr;
    }
    if (!any) return;
    showStatus(kClosingText);
    sender_.waitUntilIdle();
    for (std::uint32_t index = 0; index < kMaxPorts; ++index)
        closeIndex(index);
    {
        std::lock_guard lock(portsMutex_);
        gmOn_.fill(false);
    }
    closeIndex(kMapper);
}

bool MidiOutput::portOpen(std::uint32_t port) const {
    std::lock_guard lock(portsMutex_);
    return port <= kMapper && ports_[port] != nullptr;
}

// Any port number means the mapper in mapper mode. An open port is used even while inactive; a
// closed one opens only while active.
bool MidiOutput::openPortForSending(std::uint32_t port) {
    const std::uint32_t index = mapperMode_ ? kMapper : port;
    if (index > kMapper || (!mapperMode_ && port >= deviceCount())) return false;
    if (portOpen(index)) return true;
    if (!active_) return false;
    return openDevice(mapperMode_ ? mapperDevice() : port);
}

platform::midi::MidiPort* MidiOutput::target(std::uint32_t port, std::uint32_t& index) const {
    index = mapperMode_ ? kMapper : port;
    if (index > kMapper) return nullptr;
    return ports_[index].get();
}

// With running status on, a repeat of the last channel status drops its status byte: 0x00403C90
// after a 0x90 sends 0x403C. Statuses F0 to F7 forget the last status; real-time bytes from F8
// leave it.
void MidiOutput::sendLocked(std::uint32_t index, platform::midi::MidiPort& port,
                            std::uint32_t message) {
    const auto status = static_cast<std::uint8_t>(message & 0xFF);
    if (runningStatus_ && status >= 0x80 && status <= 0xEF) {
        if (lastStatus_[index] == status) {
            port.shortMessage(message >> 8);
            return;
        }
        lastStatus_[index] = status;
    } else if (status >= 0xF0 && status <= 0xF7) {
        lastStatus_[index] = 0; // system common messages end a running status
    }
    port.shortMessage(message);
}

// Outside mapper mode, ports from 16 are dropped so no port number reaches the mapper entry; a
// closed port drops the message.
void MidiOutput::shortMessage(std::uint32_t port, std::uint32_t message) {
    std::lock_guard lock(portsMutex_);
    if (!mapperMode_ && port >= kMaxPorts) return;
    std::uint32_t index = 0;
    if (platform::midi::MidiPort* out = target(port, index)) sendLocked(index, *out, message);
}

// Writes past sendLocked, so running status is left as it is; the sensing timer sends 0xFE here.
void MidiOutput::toAllPorts(std::uint8_t byte) {
    std::lock_guard lock(portsMutex_);
    if (mapperMode_) {
        if (ports_[kMapper]) ports_[kMapper]->shortMessage(byte);
        return;
    }
    for (std::uint32_t index = 0; index < kMaxPorts; ++index)
        if (ports_[index]) ports_[index]->shortMessage(byte);
}

// Only entries of the current mode are used. Each channel gets controller 123, value 0: channel 2
// sends 0x7BB2.
void MidiOutput::allNotesOff() {
    std::lock_guard lock(portsMutex_);
    for (std::uint32_t index = 0; index <= kMapper; ++index) {
        if (!ports_[index] || (mapperMode_ != (index == kMapper))) continue;
        for (std::uint32_t channel = 0; channel < 16; ++channel)
            sendLocked(index, *ports_[index], (0xB0 | channel) | (0x7Bu << 8));
    }
}

// Banks and presets are 1-based: bank 200 sends 199 as MSB 1 on controller 0 and LSB 71 on
// controller 32, and preset 1 sends program 0. Preset 0 skips the instrument.
void MidiOutput::resetPresetsAndBenders(const Module& module) {
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const Instrument& instrument = module.instrument(slot);
        if (!instrument.isMidi() || instrument.midiPreset() == 0) continue;
        const std::uint32_t port = portOf(instrument);
        const auto channel = static_cast<std::uint8_t>((instrument.midiChannel() - 1) & 0x0F);
        const std::uint32_t controller = 0xB0u | channel;
        if (const std::uint32_t bank = instrument.midiBank(); bank != 0) {
            shortMessage(port, controller | ((((bank - 1) >> 7) & 0x7F) << 16));
            shortMessage(port, controller | (0x20u << 8) | (((bank - 1) & 0x7F) << 16));
        }
        shortMessage(port, (0xC0u | channel) | (((instrument.midiPreset() - 1) & 0x7F) << 8));
    }
    std::lock_guard lock(portsMutex_);
    for (std::uint32_t index = 0; index <= kMapper; ++index) {
        if (!ports_[index] || (mapperMode_ != (index == kMapper))) continue;
        // Pitch bend LSB 0 and MSB 0x40 is the centre value 0x2000.
        for (std::uint32_t channel = 0; channel < 16; ++channel)
            sendLocked(index, *ports_[index], (0xE0 | channel) | (0x40u << 16));
    }
}

bool MidiOutput::gmOn(const Song* song, bool forced) {
    // A null song counts as not GM, so an unforced call sends nothing.
    return sendGm(song != nullptr && song->flag(songflag::GmCompatible), forced, true);
}

bool MidiOutput::gmOff(const Song* song, bool forced) {
    return sendGm(song != nullptr && song->flag(songflag::GmCompatible), forced, false);
}

bool MidiOutput::gmFlagChanged(bool on) {
    // "Off" goes out while the song still counts as GM: the flag has only
    // just been cleared.
    return sendGm(true, false, on);
}

// Unforced sends need a GM song, Automatic GM System On and a change from gmOn_; forced ones skip
// all three. Queueing happens under the lock, while the send and the wait run outside it so timed
// short messages are not held up.
bool MidiOutput::sendGm(bool songIsGm, bool forced, bool on) {
    if (!active_) return false;
    const MidiOutputSettings options = settings();
    const std::uint32_t index = mapperMode_ ? kMapper : options.gmPort;
    if (index > kMapper) return false;
    if (!forced) {
        if (!songIsGm || !options.automaticGmOn) return false;
        std::lock_guard lock(portsMutex_);
        if (gmOn_[index] == on) return false;
    }
    std::uint32_t slot = 0;
    {
        std::lock_guard lock(portsMutex_);
        platform::midi::MidiPort* port = ports_[index].get();
        if (port == nullptr) return false;
        slot = sender_.queue(port, on ? kGmSystemOn : kGmSystemOff, false);
        if (slot == 0) return false;
        gmOn_[index] = on;
        lastStatus_[index] = 0;
    }
    sender_.send(slot);
    // Synthesizers need a moment to reset before the next message.
    std::this_thread::sleep_for(std::chrono::milliseconds(gmWaitMs_));
    return true;
}

bool MidiOutput::gmOnSent(std::uint32_t port) const {
    std::lock_guard lock(portsMutex_);
    return port <= kMapper && gmOn_[port];
}

// Turning it on forgets old statuses, so the first message of each kind carries its status byte.
void MidiOutput::setRunningStatus(bool on) {
    if (on) clearRunningStatus();
    runningStatus_ = on;
}

void MidiOutput::clearRunningStatus() {
    std::lock_guard lock(portsMutex_);
    lastStatus_.fill(0);
}

// At most one periodic timer runs; activeSensing reads its id, so it is zeroed when killed.
void MidiOutput::setActiveSensing(bool on) {
    if (!on) {
        if (sensingTimer_ != 0) timers_.kill(sensingTimer_);
        sensingTimer_ = 0;
        return;
    }
    if (sensingTimer_ == 0)
        sensingTimer_ = timers_.startPeriodic(kActiveSensingMs, &sensingCallback, this, "sx-timer");
}

void MidiOutput::sensingCallback(void* context) {
    static_cast<MidiOutput*>(context)->toAllPorts(0xFE);
}

// Returns 0 for a port out of range, a closed port or no free slot; the caller sends the slot
// outside this lock.
std::uint32_t MidiOutput::queueStoredMessage(std::uint32_t port, MidiMessage& message) {
    std::lock_guard lock(portsMutex_);
    if (!mapperMode_ && port >= kMaxPorts) return 0;
    std::uint32_t index = 0;
    platform::midi::MidiPort* out = target(port, index);
    if (out == nullptr) return 0;
    lastStatus_[index] = 0; // a system-exclusive message ends the running status
    return sender_.queue(out, message);
}

void MidiOutput::sendSlot(std::uint32_t slot) {
    sender_.send(slot);
}

} // namespace sx
