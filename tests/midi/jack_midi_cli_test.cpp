// MIDI input and `sonorix-cli midi` on real ports: a JACK server on its
// dummy driver, RtMidi virtual ports of this test on it, and the program
// run as the user would run it. Skipped, saying why, where no JACK server
// can be started.

#include "build_paths.h"
#include "jack_server.h"

#include "files/file_test_support.h"
#include "midi/messages/message_file.h"
#include "model/midi_message.h"
#include "platform/midi/rtmidi_system.h"

#include <RtMidi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>

namespace sx::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The match is by substring, so the first device whose name merely contains the text is taken.
std::optional<std::size_t> indexOf(const std::vector<platform::midi::MidiDeviceInfo>& devices,
                                   std::string_view name) {
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name.find(name) != std::string::npos) return i;
    return std::nullopt;
}

// A program run with its output read line by line.
class Program {
public:
    // popen runs the command through the shell with stderr joined to stdout, so error text arrives
    // through line() too. If popen fails, pipe_ stays null and line() reports the end of the
    // output.
    explicit Program(const std::string& command)
        : pipe_(::popen((command + " 2>&1").c_str(), "r")) {}
    // Drains and closes the pipe, so the child is waited for even when an assertion leaves the
    // test early.
    ~Program() {
        if (pipe_ != nullptr) finish();
    }
    // The next line, without its end; none at the end of the output.
    std::optional<std::string> line() {
        // A line longer than 4095 characters comes back in several pieces, one per call.
        char buffer[4096];
        if (pipe_ == nullptr || std::fgets(buffer, sizeof buffer, pipe_) == nullptr)
            return std::nullopt;
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Reads the rest and returns the exit status.
    int finish() {
        while (line()) {
        }
        // pclose waits for the program to end. An exit by a signal gives -1.
        const int status = ::pclose(pipe_);
        // Cleared so the destructor does not close the pipe a second time.
        pipe_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    FILE* pipe_;
};

class JackMidiCli : public ::testing::Test {
protected:
    void SetUp() override {
        // SIGPIPE is ignored, so a write to a closed pipe or socket fails with an error instead of
        // ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        // start() returns an empty text when the server runs. Any other text is the reason given
        // when the test is skipped.
        if (const std::string why = server_.start(); !why.empty())
            GTEST_SKIP() << "no JACK server: " << why;
    }
    // Named with the process id, so test runs at the same time do not share a server name.
    JackServer server_{"sonorix-cli-test-" + std::to_string(::getpid())};
};

TEST_F(JackMidiCli, MonitorPrintsANoteAndADumpFromAVirtualOutput) {
    RtMidiOut keys(RtMidi::UNIX_JACK, "sonorix-test");
    ASSERT_EQ(keys.getCurrentApi(), RtMidi::UNIX_JACK);
    // The test's own virtual output shows up in the program's list of inputs.
    keys.openVirtualPort("keys");

    platform::midi::RtMidiSystem system;
    const auto port = indexOf(system.inputDevices(), "sonorix-test:keys");
    ASSERT_TRUE(port.has_value()) << "the virtual output is not listed as an input";

    // The monitor ends by itself after 3 seconds, which lets the read loop below reach the end and
    // finish() collect exit status 0.
    Program monitor(cliProgram() + " midi monitor --port " + std::to_string(*port) +
                    " --seconds 3");
    // The first line is awaited before anything is sent, so the monitor has the port open when the
    // bytes go out.
    const auto first = monitor.line();
    ASSERT_TRUE(first.has_value());
    EXPECT_THAT(*first, ::testing::HasSubstr("Monitoring sonorix-test:keys"));

    const std::vector<unsigned char> note = {0x90, 0x3C, 0x64};
    const std::vector<unsigned char> dump = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    keys.sendMessage(&note);
    std::this_thread::sleep_for(100ms);
    keys.sendMessage(&dump);

    std::vector<std::string> lines;
    while (auto line = monitor.line())
        lines.push_back(*line);
    EXPECT_EQ(monitor.finish(), 0);
    // Each message gives one line: its arrival time in ms, two spaces, then its bytes in
    // upper-case hex.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("[0-9]+ ms  90 3C 64"));
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("[0-9]+ ms  F0 43 10 4C 00 00 7E 00 F7"));
    keys.closePort();
}

// Gathers bytes from RtMidi's callback, which runs on another thread, hence the mutex. Messages
// are appended one after another, so the test compares their concatenation.
struct Received {
    std::mutex mutex;
    Bytes bytes;
    static void callback(double, std::vector<unsigned char>* message, void* context) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard lock(self->mutex);
        self->bytes.insert(self->bytes.end(), message->begin(), message->end());
    }
    Bytes get() {
        std::lock_guard lock(mutex);
        // Returns a copy taken under the lock, so the caller never reads while the callback
        // writes.
        return bytes;
    }
};

TEST_F(JackMidiCli, SendDeliversAMessageFilesBytesToAVirtualInput) {
    Received received;
    RtMidiIn capture(RtMidi::UNIX_JACK, "sonorix-test");
    ASSERT_EQ(capture.getCurrentApi(), RtMidi::UNIX_JACK);
    // RtMidi drops system exclusive, timing and active sensing messages unless told otherwise. All
    // three are let through here, so the whole saved message can arrive.
    capture.ignoreTypes(false, false, false);
    capture.setCallback(&Received::callback, &received);
    capture.openVirtualPort("capture");

    platform::midi::RtMidiSystem system;
    // devices(), not inputDevices(), is searched, because the CLI sends to this port.
    const auto port = indexOf(system.devices(), "sonorix-test:capture");
    ASSERT_TRUE(port.has_value()) << "our virtual input is not listed";

    ScratchFolder folder;
    MidiMessage message;
    message.setName("XG System On");
    message.assign({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    saveMessageFile(message, folder.file("xg.sxmsg"), false);

    Program send(cliProgram() + " midi send " + folder.file("xg.sxmsg") + " --port " +
                 std::to_string(*port));
    const auto said = send.line();
    EXPECT_EQ(send.finish(), 0);
    ASSERT_TRUE(said.has_value());
    EXPECT_THAT(*said, ::testing::HasSubstr("Sent 9 bytes to sonorix-test:capture"));
    // Polls up to 100 times at 20 ms for as many bytes as the message holds, since the callback
    // may run after the CLI has already exited.
    for (int wait = 0; wait < 100 && received.get().size() < message.length(); ++wait)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(received.get(), message.data());
    capture.closePort();
}

} // namespace
} // namespace sx::test
