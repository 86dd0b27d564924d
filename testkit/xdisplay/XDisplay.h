#pragma once
// A second client of the X display a test runs on (DISPLAY): what a user's
// keyboard sets and what the user sees on top.
#include <memory>
#include <vector>

namespace testkit {

class XDisplayClient {
public:
    XDisplayClient();
    ~XDisplayClient();
    XDisplayClient(const XDisplayClient&) = delete;
    XDisplayClient& operator=(const XDisplayClient&) = delete;

    bool IsOpen() const;
    // Locks or unlocks Caps Lock or Num Lock as the keyboard's keys do;
    // false when the keyboard has no such lock. Done once the server has it.
    bool LockCaps(bool on);
    bool LockNum(bool on);
    // Lights or darkens a named indicator ("Scroll Lock").
    bool SetIndicator(const char* name, bool on);
    // The windows the display shows (mapped, children of the root), from the
    // bottom of the stack to its top.
    std::vector<unsigned long> ViewableStack();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}  // namespace testkit
