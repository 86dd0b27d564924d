#pragma once
// Child programs of the tests: peers (a broker, a script) and the programs
// under test, started without a shell and ended by the test.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testkit {

// A child process with its standard input on a pipe (closing it tells scripts to
// end) and its first output line readable.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() {
        Stop();
        CloseOutput();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with the arguments; stderr goes to `logPath` (or /dev/null).
    bool Start(const std::vector<std::string>& argv, const std::string& logPath);
    // The first line the child writes on its standard output (bounded wait).
    bool ReadLine(std::string* line, int timeoutMs);
    // What the child wrote on its standard output and has not been read, once
    // it has ended (after Stop, or once Exited).
    std::string RestOfOutput();
    // SIGTERM, then SIGKILL when it does not end within a second; waits for it.
    void Stop();
    // True once the child has ended by itself (it is then reaped).
    bool Exited();
    bool Running() const { return pid_ > 0; }

    pid_t Pid() const { return pid_; }

private:
    void CloseOutput();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
};

}  // namespace testkit
