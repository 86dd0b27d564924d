#pragma once
// The lock keys as an X display shows them: the indicators "Caps Lock",
// "Num Lock" and "Scroll Lock" of its core keyboard (XKB). This is the state of
// the keyboard the user types on, also under remote X, VNC or in a container,
// where no lamp of this machine's kernel lights.
#include "platform/KeyboardLocks.h"

#include <memory>
#include <string>

namespace plat {

class CDisplayKeyboard {
public:
    // Opens a connection of its own to the display (DISPLAY when empty); one
    // that cannot be opened, or a server without XKB, reads every lock off.
    explicit CDisplayKeyboard(const std::string& display = std::string());
    ~CDisplayKeyboard();
    CDisplayKeyboard(const CDisplayKeyboard&) = delete;
    CDisplayKeyboard& operator=(const CDisplayKeyboard&) = delete;

    bool IsOpen() const;
    // One question to the server; every lock off when the display is not open.
    KeyboardLocks Read() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}  // namespace plat
