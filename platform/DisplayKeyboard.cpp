/*
 * Reads lock states from an X server over a private connection. The constructor looks up the three
 * indicator indexes once, and Read then needs a single state request whose bits it tests against
 * them. A failed open leaves m_connection null, which IsOpen reports and Read answers with all
 * locks off.
 */
#include "platform/DisplayKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace plat {

struct CDisplayKeyboard::Connection {
    Display* display = nullptr;
    // The indicator of each lock by its index in the keyboard's map; -1 when
    // the keyboard has no indicator of that name.
    int caps = -1, num = -1, scroll = -1;

    ~Connection() {
        if (display) XCloseDisplay(display);
    }
    int IndexOf(const char* name) const {
        int index = -1;
        const Atom atom = XInternAtom(display, name, False);
        if (atom == None || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr)) return -1;
        // The upper bound matters because Read shifts a bit by this index.
        return index >= 0 && index < XkbNumIndicators ? index : -1;
    }
};

CDisplayKeyboard::CDisplayKeyboard(const std::string& display) {
    int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display* opened = XkbOpenDisplay(display.empty() ? nullptr : display.c_str(), nullptr, nullptr, &major, &minor, &reason);
    if (!opened) return;
    m_connection = std::make_unique<Connection>();
    m_connection->display = opened;
    m_connection->caps = m_connection->IndexOf("Caps Lock");
    m_connection->num = m_connection->IndexOf("Num Lock");
    m_connection->scroll = m_connection->IndexOf("Scroll Lock");
}

// Defaulted here, where Connection is complete, since unique_ptr must be able to delete it.
CDisplayKeyboard::~CDisplayKeyboard() = default;

bool CDisplayKeyboard::IsOpen() const { return m_connection != nullptr; }

KeyboardLocks CDisplayKeyboard::Read() const {
    KeyboardLocks locks;
    unsigned int lit = 0;
    if (!m_connection || XkbGetIndicatorState(m_connection->display, XkbUseCoreKbd, &lit) != Success) return locks;
    // With lit = 5, indexes 0 and 2 are on; -1 is off without being shifted.
    const auto on = [lit](int index) { return index >= 0 && (lit & (1u << index)) != 0; };
    locks.caps = on(m_connection->caps);
    locks.num = on(m_connection->num);
    locks.scroll = on(m_connection->scroll);
    return locks;
}

}  // namespace plat
