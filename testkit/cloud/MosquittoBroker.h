#pragma once
// A real mosquitto broker for the tests: on a free loopback port, with a password
// file and no anonymous access. It can be stopped and started again on the same
// port to show reconnects.
#include "testkit/ChildProcess.h"
#include "testkit/TestUtil.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // Adds a user before Start (the broker reads the file when it starts).
    bool AddUser(const std::string& user, const std::string& password);
    // A line of the broker's configuration, before Start (a rule the service keeps).
    void AddConfigLine(const std::string& line) { extraConfig_ += line + "\n"; }
    // What the broker logged so far (clients connected and closed, by client id).
    std::string Log() const;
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
    std::string extraConfig_;
};

}  // namespace testkit
