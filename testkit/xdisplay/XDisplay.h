#pragma once
// A second client of the X display a test runs on (DISPLAY): what a user's
// keyboard sets and what the user sees on top.
#include <memory>
#include <string>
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
    // Whether a window the display shows belongs to the process `pid` (its
    // _NET_WM_PID, which the window's toolkit sets).
    bool ShowsWindowOf(long pid);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

// A program started by the shell command `command` (with `exec` in front of
// the program, so that the shell's process becomes the program's) on the
// test's display, until a window of its own shows or it ends; then it is
// ended (SIGTERM). The wait is bounded against a hang only.
struct ShownRun {
    bool shown = false;    // a window of its own showed
    bool running = false;  // and it still ran after that
    std::string output;    // what it wrote on its standard output (`2>&1` for both)
};
ShownRun RunUntilItsWindowShows(const std::string& command);

}  // namespace testkit
