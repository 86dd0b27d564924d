/*
 * Runs a child program with pipes on its standard input and output. Start forks and execs,
 * ReadLine takes output while the child runs, and Stop or Exited reaps it. A positive pid_ means a
 * child not yet reaped; the output pipe outlives it, so RestOfOutput can still drain it until the
 * next Start or the destructor.
 */
#include "testkit/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testkit {

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
    Stop();
    CloseOutput();
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children, where a stray copy would hold back the
    // end of file. The dup2 copies below do not inherit the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    // Everything the child needs is made before the fork: it only calls exec.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* errPath = logPath.empty() ? "/dev/null" : logPath.c_str();
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        // Appending keeps the log of earlier starts.
        int err = ::open(errPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) ::dup2(err, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    pid_ = pid;
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    return true;
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
    line->clear();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{stdoutFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char c;
        // Reading one byte at a time leaves everything after the line end in the pipe for later
        // calls.
        if (::read(stdoutFd_, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line->push_back(c);
    }
    return false;
}

void ChildProcess::Stop() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
}

void ChildProcess::CloseOutput() {
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
    stdoutFd_ = -1;
}

bool ChildProcess::Exited() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Once reaped, the pid may be given to another process, so Stop must not signal it.
    pid_ = -1;
    return true;
}

std::string ChildProcess::RestOfOutput() {
    std::string out;
    // While the child runs, reading to the end of file could block without limit.
    if (stdoutFd_ < 0 || pid_ > 0) return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(stdoutFd_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

}  // namespace testkit
