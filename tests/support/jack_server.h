#pragma once
// A JACK server of our own for tests on real MIDI ports: jackd on its dummy
// driver under a server name no one else uses. Clients of this process (and
// of programs it starts) find it through JACK_DEFAULT_SERVER. ctest runs
// the tests that start one under the resource lock "own_server", one at a
// time: jackd1 servers share their metadata folder whatever their names.

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sx::test {

// A jackd of our own, under a server name no one else uses.
class JackServer {
public:
    explicit JackServer(std::string name) : name_(std::move(name)) {}
    ~JackServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Empty when the server runs and takes clients; otherwise why not.
    std::string start() {
        // jackd1 keeps its metadata under the default server's folder even
        // for a named server, and gives up when that folder is missing.
        const std::string shm = "/dev/shm/jack-" + std::to_string(::getuid());
        ::mkdir(shm.c_str(), 0700);
        ::mkdir((shm + "/default").c_str(), 0700);
        pid_ = ::fork();
        if (pid_ < 0) return "fork failed";
        if (pid_ == 0) {
            const char* log = std::getenv("SONORIX_JACKD_LOG");
            const int null =
                ::open(log != nullptr ? log : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            ::execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r",
                     "44100", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        for (int attempt = 0; attempt < 50; ++attempt) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "jackd is not installed (package jackd1)"
                           : "jackd exited at once";
            }
            jack_status_t result{};
            jack_client_t* probe = jack_client_open(
                "sonorix-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                &result, name_.c_str());
            if (probe != nullptr) {
                // A server under load can take clients before it takes their
                // ports: ready means a port registers too.
                jack_port_t* port = jack_port_register(probe, "probe", JACK_DEFAULT_MIDI_TYPE,
                                                       JackPortIsOutput, 0);
                if (port != nullptr) jack_port_unregister(probe, port);
                jack_client_close(probe);
                if (port != nullptr) return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "jackd did not accept clients and their ports within 5 s";
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

} // namespace sx::test
