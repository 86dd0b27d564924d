#pragma once
// A real mosquitto broker for the tests: on a free loopback port, with a password
// file and no anonymous access. It can be stopped and started again on the same
// port to show reconnects.
#include "testkit/TestUtil.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A child process with its standard input on a pipe (closing it tells scripts to
// end) and its first output line readable.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with the arguments; stderr goes to `logPath` (or /dev/null).
    bool Start(const std::vector<std::string>& argv, const std::string& logPath);
    // The first line the child writes on its standard output (bounded wait).
    bool ReadLine(std::string* line, int timeoutMs);
    // SIGTERM, then SIGKILL when it does not end within a second; waits for it.
    void Stop();
    // True once the child has ended by itself (it is then reaped).
    bool Exited();
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
};

class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // Adds a user before Start (the broker reads the file when it starts).
    bool AddUser(const std::string& user, const std::string& password);
    // Starts on a free port the first time (another one when that port was taken
    // before the broker could bind it), on the same port afterwards.
    bool Start();
    void Stop();
    bool Running() const { return process_.Running(); }
    std::uint16_t Port() const { return port_; }
    const std::string& Folder() const { return dir_.path(); }

private:
    // One start on port_: true once this broker listens there.
    bool StartOnPort();

    TempDir dir_;
    ChildProcess process_;
    std::uint16_t port_ = 0;
    bool havePasswords_ = false;
};

}  // namespace testkit
