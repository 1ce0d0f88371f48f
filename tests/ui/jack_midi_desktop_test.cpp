// The real sonorix in a real X server (Xvfb, driven by xdotool) on real MIDI
// ports: a JACK server of our own on its dummy driver, with a virtual input
// and a virtual output of this test. The MIDI Message Editor sends a stored
// message to the virtual input and captures a dump sent from the virtual
// output; Ctrl+S saves the capture in the module. Skipped, saying why,
// where no JACK server or X server can be started.

#include "build_paths.h"
#include "jack_server.h"

#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "platform/midi/rtmidi_system.h"

#include <RtMidi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sx::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Returns the position of the first device whose name contains `name`, or nothing. That position
// is the port number the program stores in its options, so it is written into the module and the
// options file below.
std::optional<std::size_t> indexOf(const std::vector<platform::midi::MidiDeviceInfo>& devices,
                                   std::string_view name) {
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name.find(name) != std::string::npos) return i;
    return std::nullopt;
}

// A child process: started with its environment, ended with SIGTERM.
class Process {
public:
    // After fork the parent keeps the child's pid and returns. The child sets its environment on
    // top of the inherited one, sends stdout and stderr to `log` and replaces itself with `argv`,
    // exiting with 127 if exec fails. A failed fork leaves pid_ at -1, which running() and stop()
    // treat as no child.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& log) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        // putenv keeps the pointer it is given, not a copy. The child's copy of `environment`
        // stays alive until execvp replaces the process.
        for (const std::string& setting : environment)
            ::putenv(const_cast<char*>(setting.c_str()));
        // If the log cannot be opened, the child writes where the test itself writes.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // An argv array for execvp must end with a null pointer.
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // WNOHANG reaps a child that has ended without blocking. The pid is then forgotten, so stop()
    // never signals a pid that may have been reused.
    [[nodiscard]] bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return false;
        }
        return true;
    }
    // SIGTERM and then a blocking wait, so the child is gone and reaped on return. A second call,
    // or the destructor after a stop, does nothing.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// What our virtual input receives, message by message.
struct Received {
    // The callback runs on RtMidi's thread while the test thread polls firstLong(), so both take
    // this mutex.
    std::mutex mutex;
    std::vector<Bytes> messages;
    static void callback(double, std::vector<unsigned char>* message, void* context) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard lock(self->mutex);
        self->messages.emplace_back(message->begin(), message->end());
    }
    // Returns a copy of the first message that starts with 0xF0, the SysEx start byte. Short
    // messages received in between are passed over.
    std::optional<Bytes> firstLong() {
        std::lock_guard lock(mutex);
        for (const Bytes& message : messages)
            if (!message.empty() && message.front() == 0xF0) return message;
        return std::nullopt;
    }
};

class JackMidiDesktop : public ::testing::Test {
protected:
    // Every missing tool or server ends in GTEST_SKIP with the reason, not a failure. SIGPIPE is
    // ignored so that a write to a closed pipe returns an error instead of killing the test.
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh)";
        if (const std::string why = server_.start(); !why.empty())
            GTEST_SKIP() << "no JACK server: " << why;
        // The pid in the folder name keeps concurrent runs apart.
        work_ = fs::temp_directory_path() / ("sonorix-jack-desktop-" + std::to_string(::getpid()));
        fs::create_directories(work_ / "config" / "sonorix");
        fs::create_directories(work_ / "runtime");
        // The runtime folder is made accessible to its owner only, as the XDG base directory rules
        // require of XDG_RUNTIME_DIR.
        fs::permissions(work_ / "runtime", fs::perms::owner_all);
        // Xvfb picks a free display and tells its number through a pipe.
        int pipe[2];
        // With -displayfd, Xvfb writes the display number it chose to the write end, followed by a
        // newline. The test closes its own copy of that end right after starting Xvfb.
        ASSERT_EQ(::pipe(pipe), 0);
        xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe[1]),
                                               "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                      std::vector<std::string>{}, (work_ / "xvfb.log").string());
        ::close(pipe[1]);
        std::string number;
        // Digits are read one at a time until the newline, with each wait lasting at most 5 s. If
        // nothing arrives, `number` stays empty.
        pollfd wait{pipe[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 5000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        display_ = ":" + number;
        // The server counts as up only once xdotool can talk to it. An empty number skips the loop
        // and leaves `up` false.
        bool up = !number.empty();
        // There are up to 50 tries 100 ms apart. `up = i < 49` turns false after the last failed
        // try, for example i = 49, so only a success breaks out with `up` still true.
        for (int i = 0; i < 50 && up; ++i) {
            if (std::system(("DISPLAY=" + display_ + " xdotool getmouselocation >/dev/null 2>&1")
                                .c_str()) == 0)
                break;
            std::this_thread::sleep_for(100ms);
            up = i < 49;
        }
        // A skip in SetUp also skips the test body, and TearDown still runs and removes what was
        // made.
        if (!up) GTEST_SKIP() << "Xvfb could not start on " << display_;
    }

    // The program goes before the X server it draws on. Each Process reset sends SIGTERM and
    // waits. Removal errors are swallowed so cleanup never throws.
    void TearDown() override {
        sonorix_.reset();
        xvfb_.reset();
        if (!work_.empty()) {
            std::error_code ignored;
            fs::remove_all(work_, ignored);
        }
    }

    // Runs xdotool on our display; returns its output.
    std::string xdo(const std::string& arguments) {
        // `arguments` is pasted into a shell command line as it is, so callers quote what the
        // shell must not split.
        const std::string command = "DISPLAY=" + display_ + " xdotool " + arguments;
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                out += buffer;
            ::pclose(pipe);
        }
        // Trailing newlines and spaces are cut, so a window id can be spliced straight into the
        // next command.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // The first visible window whose title holds `name`, waited for.
    std::string window(const std::string& name) {
        // Polls for about 10 s. A search may print several ids, one per line, and only the first
        // is kept.
        for (int i = 0; i < 100; ++i) {
            std::string found = xdo("search --onlyvisible --name '" + name + "' 2>/dev/null");
            if (const auto line = found.find('\n'); line != std::string::npos) found.resize(line);
            if (!found.empty()) return found;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // Focus is taken with --sync and followed by pauses, so the keys reach the window meant and
    // have been handled before the caller goes on. --clearmodifiers keeps modifiers held elsewhere
    // out of the key presses.
    void keys(const std::string& window, const std::string& keys) {
        xdo("windowfocus --sync " + window + " 2>/dev/null");
        std::this_thread::sleep_for(150ms);
        xdo("key --clearmodifiers --delay 100 " + keys);
        std::this_thread::sleep_for(200ms);
    }

    // The program's output, and the X server's when it has ended.
    std::string log() {
        // The Xvfb log is appended only when Xvfb has ended, which explains a window that never
        // appeared.
        std::ifstream in(work_ / "sonorix.log");
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (xvfb_ && !xvfb_->running()) {
            std::ifstream xvfb(work_ / "xvfb.log");
            text += "--- Xvfb on " + display_ + " has ended:\n";
            text.append(std::istreambuf_iterator<char>(xvfb), std::istreambuf_iterator<char>());
        }
        return text;
    }

    // The server's name carries the pid so that it does not meet another run's server.
    JackServer server_{"sonorix-desk-" + std::to_string(::getpid())};
    fs::path work_;
    std::string display_;
    // Both processes start only inside the fixture, and resetting an optional ends its process.
    std::optional<Process> xvfb_;
    std::optional<Process> sonorix_;
};

TEST_F(JackMidiDesktop, TheMessageEditorSendsToAVirtualInputAndCapturesFromAVirtualOutput) {
    Received received;
    // Client "sonorix-synth" with port "capture" is listed to the program as the output
    // "sonorix-synth:capture". It receives what the program sends.
    RtMidiIn capture(RtMidi::UNIX_JACK, "sonorix-synth");
    ASSERT_EQ(capture.getCurrentApi(), RtMidi::UNIX_JACK);
    // With RtMidi's order of sysex, timing and active sensing, SysEx is let through and the other
    // two are ignored.
    capture.ignoreTypes(false, true, true);
    capture.setCallback(&Received::callback, &received);
    capture.openVirtualPort("capture");
    // This virtual output, "sonorix-keyboard:keys", is what the program reads as its MIDI input
    // and captures the dump from.
    RtMidiOut keyboard(RtMidi::UNIX_JACK, "sonorix-keyboard");
    keyboard.openVirtualPort("keys");

    // The program's own MIDI layer lists the ports, so the indices found match the port numbers it
    // reads from the options file and the module.
    platform::midi::RtMidiSystem system;
    const auto outputs = system.devices();
    const auto inputs = system.inputDevices();
    const auto out = indexOf(outputs, "sonorix-synth:capture");
    const auto in = indexOf(inputs, "sonorix-keyboard:keys");
    std::string listed;
    for (const auto& device : outputs)
        listed += " out:" + device.name;
    for (const auto& device : inputs)
        listed += " in:" + device.name;
    // On failure every listed port name is printed, to show what the JACK graph held.
    ASSERT_TRUE(out && in) << "the virtual ports are not listed:" << listed;

    // A module with a stored message and a MIDI instrument on our input
    // (loading it switches MIDI Active on).
    const Bytes stored = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    {
        Module module;
        module.currentSong().setName("Dump Test");
        auto message = std::make_unique<MidiMessage>();
        message->assign(stored);
        message->setName("XG System On");
        module.currentSong().appendMidiMessage(std::move(message));
        module.instrument(0).setMidiChannel(1);
        // The instrument's port is the index of our capture port among the program's outputs.
        module.instrument(0).setMidiPort(static_cast<std::uint32_t>(*out));
        saveModuleFile(module, (work_ / "song.srx").string(), {});
    }
    {
        // The options file sits where XDG_CONFIG_HOME points the program. Its lines end in CR LF
        // between the #Sonorix_options and #End markers, with numbers written in hex.
        std::ofstream config(work_ / "config" / "sonorix" / "Sonorix.cfg", std::ios::binary);
        char hex[16];
        config << "#Sonorix_options\r\n"
               << "Misc Options: Splash Window during Start = 0x0\r\n"
               << "MIDI Input: Active = 0x1\r\n";
        // %zX prints a size_t in hex, and 16 chars leave ample room for "0x" and the digits.
        std::snprintf(hex, sizeof hex, "0x%zX", *in);
        config << "MIDI Input: Port = " << hex << "\r\n";
        std::snprintf(hex, sizeof hex, "0x%zX", *out);
        config << "MIDI Message Editor: Output Port = " << hex << "\r\n"
               << "MIDI Message Editor: Auto-terminate Capture = 0x1\r\n#End\r\n";
    }
    // Ctrl+S is detected later by this modification time changing.
    const auto saved = fs::last_write_time(work_ / "song.srx");

    // The program runs with the module on its command line. HOME and the XDG folders point into
    // the work folder, SDL audio uses its dummy driver and Qt uses xcb, so it draws on our Xvfb.
    sonorix_.emplace(std::vector<std::string>{desktopProgram(), (work_ / "song.srx").string()},
                     std::vector<std::string>{"DISPLAY=" + display_,
                                              "HOME=" + (work_ / "home").string(),
                                              "XDG_CONFIG_HOME=" + (work_ / "config").string(),
                                              "XDG_STATE_HOME=" + (work_ / "state").string(),
                                              "XDG_RUNTIME_DIR=" + (work_ / "runtime").string(),
                                              "SDL_AUDIODRIVER=dummy", "QT_QPA_PLATFORM=xcb"},
                     (work_ / "sonorix.log").string());
    // The main window's title starts with "Sonorix V", and window() waits for it.
    const std::string main = window("Sonorix V");
    ASSERT_FALSE(main.empty()) << "no Sonorix window appeared\n" << log();
    // rfind(..., 0) == 0 tests that the title starts with the song name, which shows the module
    // has opened. The wait lasts up to 5 s.
    for (int i = 0; i < 50 && xdo("getwindowname " + main).rfind("Dump Test", 0) != 0; ++i)
        std::this_thread::sleep_for(100ms); // the module named on the command line opens

    keys(main, "alt+m e"); // MIDI > MIDI Message Editor...
    const std::string editor = window("MIDI Message Editor");
    ASSERT_FALSE(editor.empty()) << "the message editor did not open\n" << log();
    // Alt+S presses Send, and the stored message should then reach our capture port within 5 s.
    keys(editor, "alt+s"); // Send
    for (int i = 0; i < 50 && !received.firstLong(); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(received.firstLong().has_value()) << "nothing arrived\n" << log();
    EXPECT_EQ(*received.firstLong(), stored);

    // Alt+C starts a capture. The config switched Auto-terminate Capture on, and the dump sent
    // next ends with F7. The 500 ms pause gives the program time to take it in before Ctrl+S.
    keys(editor, "alt+c"); // Capture
    const std::vector<unsigned char> dump = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                             0x00, 0x7F, 0x00, 0x41, 0xF7};
    keyboard.sendMessage(&dump);
    std::this_thread::sleep_for(500ms);
    keys(main, "ctrl+s");
    // Up to 5 s for the save to change the file's modification time.
    for (int i = 0; i < 50 && fs::last_write_time(work_ / "song.srx") == saved; ++i)
        std::this_thread::sleep_for(100ms);
    // The program is ended before its file is read back.
    sonorix_.reset();

    // Importers are registered before loading, as the desktop fixture does.
    registerTrackerImporters();
    const LoadedModule back = loadModuleFile((work_ / "song.srx").string());
    const Song& song = back.module->currentSong();
    // The song should hold exactly two messages, the stored one first and the captured dump after
    // it.
    ASSERT_EQ(song.midiMessages().count(), 2u) << log();
    EXPECT_EQ(song.midiMessages().get(0)->data(), stored);
    EXPECT_EQ(song.midiMessages().get(1)->data(), Bytes(dump.begin(), dump.end()));
    capture.closePort();
    keyboard.closePort();
}

} // namespace
} // namespace sx::test
