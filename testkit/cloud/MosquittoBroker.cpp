/*
 * Runs a mosquitto process whose password file, configuration and log live in dir_. Users and
 * extra configuration lines must be added before Start, because StartOnPort writes the
 * configuration and launches the broker from it. The first successful Start settles the port, and
 * later ones reuse it.
 */
#include "testkit/cloud/MosquittoBroker.h"

#include "testkit/cloud/RawPeer.h"
#include "testkit/Wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testkit {

MosquittoBroker::MosquittoBroker() = default;

MosquittoBroker::~MosquittoBroker() { Stop(); }

bool MosquittoBroker::AddUser(const std::string& user, const std::string& password) {
    // The -c option creates the file anew and would wipe the users in it, so it is passed only
    // while there is no password file yet.
    std::string cmd = "/usr/bin/mosquitto_passwd -b " + std::string(havePasswords_ ? "" : "-c ") +
                      ShellQuote(dir_.file("passwd")) + " " + ShellQuote(user) + " " + ShellQuote(password) +
                      " >/dev/null 2>&1";
    havePasswords_ = RunCommand(cmd).exitCode == 0;
    return havePasswords_;
}

bool MosquittoBroker::Start() {
    if (process_.Running()) return true;
    if (port_ != 0) return StartOnPort();
    // A free port is only free when it is picked: another process may bind it
    // before the broker does. The broker then ends at once; try another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ != 0 && StartOnPort()) return true;
    }
    port_ = 0;
    return false;
}

bool MosquittoBroker::StartOnPort() {
    // Started as root, mosquitto switches to an account of its own unless told otherwise, and that
    // account may be unable to read the files here.
    const passwd* pw = ::getpwuid(::getuid());
    std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\n" +
                       "allow_anonymous false\n"
                       "persistence false\n"
                       "set_tcp_nodelay true\n" +
                       (havePasswords_ ? "password_file " + dir_.file("passwd") + "\n" : std::string()) +
                       (pw ? "user " + std::string(pw->pw_name) + "\n" : std::string()) +
                       "log_dest stderr\n" + extraConfig_;
    if (!WriteFile(dir_.file("mosquitto.conf"), conf)) return false;
    const std::string log = dir_.file("mosquitto.log");
    // The search starts past what the log already held, so the line of an earlier run is not taken
    // for this one.
    const std::size_t logStart = ReadFile(log).size();
    if (!process_.Start({"/usr/sbin/mosquitto", "-c", dir_.file("mosquitto.conf")}, log)) return false;
    // The broker says it is running once its listener is open; a failed bind ends it.
    const auto end = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < end) {
        if (process_.Exited()) break;
        if (ReadFile(log).find(" running", logStart) != std::string::npos) {
            // A successful connect does not tell whose listener answered, so the process is
            // checked once more.
            if (WaitForListener(port_, kHangBoundMs) && !process_.Exited()) return true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process_.Stop();
    return false;
}

void MosquittoBroker::Stop() { process_.Stop(); }

std::string MosquittoBroker::Log() const { return ReadFile(dir_.file("mosquitto.log")); }

}  // namespace testkit
