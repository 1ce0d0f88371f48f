// sonorix-cli midi: the MIDI ports, a stored message sent, a monitor of
// MIDI input, and patch name files read (midi_patchnames_command.cpp).

#include "cli/commands.h"
#include "cli/number_arguments.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "midi/input/midi_input.h"
#include "midi/messages/message_file.h"
#include "model/midi_message.h"
#include "platform/midi/midi_port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

namespace sx::cli {

namespace {

// Covers all four midi subcommands, with exit 2 as for any argument mistake.
int usage() {
    std::cerr << "usage: sonorix-cli midi ports\n"
                 "       sonorix-cli midi send FILE.sxmsg [--port N]\n"
                 "       sonorix-cli midi monitor [--port N] [--seconds S]\n"
                 "       sonorix-cli midi patchnames FILE\n";
    return 2;
}

// Set by the SIGINT handler while monitor runs; its loop checks it at least every 50 ms.
std::atomic<bool> interrupted{false};
// It has C linkage because it is installed as a signal handler through sigaction.
extern "C" void onMonitorInterrupt(int) {
    interrupted = true;
}

// "--port N" and "--seconds S" after the fixed words; false on anything else.
struct PortOptions {
    // The caller overwrites this with the stored option before parsing, so the 0 holds only until
    // then.
    std::int32_t port = 0;
    // Empty means monitor runs until it is interrupted.
    std::optional<double> seconds;
};
// --port takes 0 through 65535 and --seconds 0 through one million; the number readers throw
// BadNumber outside these ranges.
constexpr NumberRange<std::int64_t> kPort{0, 0xFFFF};
constexpr NumberRange<double> kSeconds{0, 1e6};

// Reads name/value pairs: each step takes a name and the word after it, so ["--port", "2"] sets
// port 2 and ends. An odd word count, an unknown name, or --seconds when allowSeconds is false
// returns false. A repeated name keeps its last value.
bool readOptions(Arguments args, bool allowSeconds, PortOptions& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return false;
        const std::string_view value = args[++i];
        try {
            if (args[i - 1] == "--port") {
                out.port = static_cast<std::int32_t>(wholeArgument(value, kPort, "--port"));
            } else if (allowSeconds && args[i - 1] == "--seconds") {
                out.seconds = decimalArgument(value, kSeconds, "--seconds");
            } else {
                return false;
            }
        } catch (const BadNumber& refused) {
            std::cerr << "sonorix-cli midi: " << refused.what() << '\n';
            return false;
        }
    }
    return true;
}

// Ports are numbered by their index in the list, which is the number --port takes.
void printPorts(const char* title, const std::vector<platform::midi::MidiDeviceInfo>& ports) {
    if (ports.empty()) {
        std::printf("%s: none\n", title);
        return;
    }
    std::printf("%s:\n", title);
    for (std::size_t i = 0; i < ports.size(); ++i)
        std::printf("%zu   %s\n", i, ports[i].name.c_str());
}

int ports(Arguments args) {
    if (!args.empty()) return usage();
    auto& system = platform::midi::midiSystem();
    printPorts("MIDI output ports", system.devices());
    printPorts("MIDI input ports", system.inputDevices());
    return 0;
}

// The bytes of a message file go out on one output port as they are: no
// running status to clear, no All Notes Off when the port closes.
int send(Arguments args) {
    PortOptions options;
    // The stored editor output port is the default, and --port replaces it.
    options.port = sx::options().get(optkey::MidiMessageEditorOutputPort);
    // args[0] is the message file, and only --port may follow it.
    if (args.empty() || !readOptions(args.subspan(1), false, options)) return usage();
    const auto message = loadMessageFile(args[0]);
    // An empty message is refused with exit 1 before any port is opened.
    if (message->length() == 0) {
        std::cerr << "sonorix-cli midi send: the message has no bytes\n";
        return 1;
    }
    auto& system = platform::midi::midiSystem();
    const auto devices = system.devices();
    // A negative port from the options becomes huge in the size_t cast, so it is refused here like
    // any index past the list.
    if (static_cast<std::size_t>(options.port) >= devices.size()) {
        std::cerr << "sonorix-cli midi send: there is no MIDI output port " << options.port << "\n";
        return 1;
    }
    std::unique_ptr<platform::midi::MidiPort> port;
    // open fills port on success. A failing code is thrown as SX_Error_MIDIOut, which main prints
    // before exiting 1.
    std::uint32_t code = system.open(static_cast<std::size_t>(options.port), port);
    if (code != platform::midi::result::Ok)
        throw SX_Error_MIDIOut(code, platform::midi::errorText(code));
    std::promise<void> done;
    auto out = done.get_future();
    // The callback fulfils the promise when the port reports the long message done. The wait below
    // blocks on it, so the port is neither closed nor success printed before then.
    code = port->longMessage(message->data(), [&done] { done.set_value(); });
    if (code != platform::midi::result::Ok)
        throw SX_Error_MIDIOut(code, platform::midi::errorText(code));
    out.wait();
    port->close();
    std::printf("Sent %u bytes to %s\n", message->length(),
                devices[static_cast<std::size_t>(options.port)].name.c_str());
    return 0;
}

// Prints each message with its time, in hexadecimal.
class Printer final : public MidiInputListener {
public:
    void message(const MidiInputMessage& message) override {
        // A note-on 90 3C 64 received at 1200 ms prints as "1200 ms  90 3C 64", with two spaces
        // after ms because each byte brings its own space.
        std::string line = std::to_string(message.timeMs) + " ms ";
        // Room for a space, two hex digits and the terminating NUL.
        char hex[4];
        for (const std::uint8_t byte : message.bytes) {
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
        // Flushed after each line, so output shows at once even through a pipe.
        std::fflush(stdout);
    }
};

int monitor(Arguments args) {
    PortOptions options;
    // Defaults to the stored MIDI input port; --port and --seconds then override.
    options.port = sx::options().get(optkey::MidiInputPort);
    if (!readOptions(args, true, options)) return usage();
    MidiInput input(platform::midi::midiSystem());
    const auto names = input.deviceNames();
    if (static_cast<std::size_t>(options.port) >= names.size()) {
        std::cerr << "sonorix-cli midi monitor: there is no MIDI input port " << options.port
                  << "\n";
        return 1;
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    // The input calls this to wake the loop. woken is set under the mutex, so a wake that arrives
    // before the loop starts waiting is not lost.
    input.setWake([&] {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        wake.notify_one();
    });
    // Every settings read gets a default MidiInputSettings.
    input.setSettingsReader([] { return MidiInputSettings{}; });
    Printer printer;
    input.addListener(printer);
    if (const auto code = input.open(static_cast<std::size_t>(options.port));
        code != platform::midi::result::Ok) {
        std::cerr << "sonorix-cli midi monitor: " << MidiInput::kOpenFailedText << " "
                  << platform::midi::errorText(code) << "\n";
        return 1;
    }
    std::printf("Monitoring %s\n", names[static_cast<std::size_t>(options.port)].c_str());
    std::fflush(stdout);

    struct sigaction action {};
    action.sa_handler = onMonitorInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGINT, &action, &previous);
    // Seconds are counted from after the port opened and the handler was installed. With --seconds
    // 0 the loop still delivers once before it breaks.
    const auto start = std::chrono::steady_clock::now();
    while (!interrupted) {
        {
            std::unique_lock lock(mutex);
            // Wakes on the input's signal or after 50 ms, whichever comes first. The timeout also
            // bounds how late Ctrl-C or the time limit is noticed.
            wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return woken; });
            woken = false;
        }
        input.deliver();
        if (options.seconds && std::chrono::steady_clock::now() - start >=
                                   std::chrono::duration<double>(*options.seconds))
            break;
    }
    input.close();
    input.deliver();
    ::sigaction(SIGINT, &previous, nullptr);
    // Only a nonzero dropped count is reported; the exit code stays 0, as it does after Ctrl-C.
    if (const std::size_t dropped = input.dropped(); dropped != 0)
        std::cerr << "sonorix-cli midi monitor: " << dropped << " messages dropped\n";
    return 0;
}

} // namespace

int runMidi(Arguments args) {
    // The sink stays installed for every subcommand, patchnames included, for as long as runMidi
    // runs.
    StderrSink sink(false); // no status lines on the command line
    ScopedMessageSink quiet(sink);
    if (args.empty()) return usage();
    const Arguments rest = args.subspan(1);
    if (args[0] == "ports") return ports(rest);
    if (args[0] == "send") return send(rest);
    if (args[0] == "monitor") return monitor(rest);
    if (args[0] == "patchnames") return runMidiPatchNames(rest);
    return usage();
}

} // namespace sx::cli
