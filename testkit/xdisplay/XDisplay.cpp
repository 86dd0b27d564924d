/*
 * Talks to the X server over a connection of its own: it sets keyboard locks and indicators as a
 * keyboard would, and reads which windows are on display. The constructor opens the connection,
 * and without one the methods return false or an empty list. RunUntilItsWindowShows starts a shell
 * command and polls ShowsWindowOf, which searches the windows ViewableStack finds, until the
 * process has a window or ends.
 */
#include "testkit/xdisplay/XDisplay.h"

#include "testkit/ChildProcess.h"
#include "testkit/Wait.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace testkit {

struct XDisplayClient::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
    bool Lock(unsigned mask, bool on) {
        // The first mask picks the modifiers to change, the second gives their new state, so other
        // locks keep theirs. A zero mask means that no modifier carries this lock.
        if (mask == 0 || !XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0)) return false;
        // The request is only queued until this round trip; without it a test could look before
        // the server has changed the lock.
        XSync(display, False);
        return true;
    }
};

XDisplayClient::XDisplayClient() {
    // A null display name selects DISPLAY. On failure m_connection stays null, which is what
    // IsOpen reports.
    Display* opened = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!opened) return;
    m_connection = std::make_unique<Connection>();
    m_connection->display = opened;
}

// Defined here because unique_ptr needs the complete Connection to delete it.
XDisplayClient::~XDisplayClient() = default;

bool XDisplayClient::IsOpen() const { return m_connection != nullptr; }

bool XDisplayClient::LockCaps(bool on) { return m_connection && m_connection->Lock(LockMask, on); }

bool XDisplayClient::LockNum(bool on) {
    // Num Lock has no fixed modifier bit as Caps Lock has, so the keymap is asked; it gives 0 when
    // the key is bound to none.
    return m_connection && m_connection->Lock(XkbKeysymToModifiers(m_connection->display, XK_Num_Lock), on);
}

bool XDisplayClient::SetIndicator(const char* name, bool on) {
    if (!m_connection) return false;
    Display* d = m_connection->display;
    // The second-last False keeps the server from creating an indicator that the keyboard lacks.
    const bool done = XkbSetNamedIndicator(d, XInternAtom(d, name, False), True, on ? True : False, False, nullptr);
    XSync(d, False);
    return done;
}

std::vector<unsigned long> XDisplayClient::ViewableStack() {
    std::vector<unsigned long> out;
    if (!m_connection) return out;
    Display* d = m_connection->display;
    XSync(d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    // XQueryTree lists children from bottom to top, and the filter keeps that order.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
    }
    if (children) XFree(children);
    return out;
}

bool XDisplayClient::ShowsWindowOf(long pid) {
    if (!m_connection) return false;
    Display* d = m_connection->display;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    for (const unsigned long window : ViewableStack()) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                             &data) == Success;
        // Xlib delivers format 32 items as long, even where long has 64 bits, hence the cast. A
        // window without the property also reads with Success, but with format 0 and no items.
        const bool its = read && data && format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid;
        if (data) XFree(data);
        if (its) return true;
    }
    return false;
}

ShownRun RunUntilItsWindowShows(const std::string& command) {
    ShownRun run;
    XDisplayClient display;
    ChildProcess program;
    if (!display.IsOpen() || !program.Start({"/bin/sh", "-c", command}, "")) return run;
    const long pid = program.Pid();
    bool ended = false;
    // The wait stops on either event, so ended is kept to tell them apart: a program that exits
    // without a window makes the wait succeed, yet shown stays false.
    run.shown = WaitUntil([&] {
                    ended = ended || program.Exited();
                    return ended || display.ShowsWindowOf(pid);
                }) &&
                !ended;
    run.running = run.shown && !program.Exited();
    program.Stop();
    run.output = program.RestOfOutput();
    return run;
}

}  // namespace testkit
