#pragma once
// The state of the keyboard's lock keys (Caps, Num, Scroll Lock) as the kernel
// shows their lamps: /sys/class/leds/<keyboard>::capslock, ::numlock and
// ::scrolllock, each with its "brightness". The desktop sets the lamps of this
// machine's keyboards; a user on another machine's keyboard (remote X, VNC, a
// container) lights none of them: an X display tells its own
// (platform/DisplayKeyboard.h).
#include <string>

namespace plat {

struct KeyboardLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const KeyboardLocks&) const = default;
};

// A lock is on when any keyboard's lamp for it is lit; without lamps (no
// keyboard, or a folder that cannot be read) every lock reads off.
KeyboardLocks ReadKeyboardLocks(const std::string& ledFolder = "/sys/class/leds");

}  // namespace plat
