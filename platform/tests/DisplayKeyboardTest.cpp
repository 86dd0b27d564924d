// The lock keys as the X display shows them, set through the display as a
// user's keyboard sets them, on a virtual screen of the test's own.
#include "platform/DisplayKeyboard.h"

#include "testkit/VirtualScreen.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

using plat::KeyboardLocks;

// A second client of the display: the keyboard the user types on.
struct UserKeyboard {
    Display* display = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ~UserKeyboard() {
        if (display) XCloseDisplay(display);
    }
    void LockModifier(unsigned mask, bool on) {
        XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
        XSync(display, False);
    }
    void SetIndicator(const char* name, bool on) {
        XkbSetNamedIndicator(display, XInternAtom(display, name, False), True, on ? True : False, False, nullptr);
        XSync(display, False);
    }
};

TEST(DisplayKeyboard, ReadsTheLocksTheDisplayShows) {
    RUN_ON_VIRTUAL_SCREEN("DISPLAY_KEYBOARD_ON_XVFB", "640x480x24");
    UserKeyboard user;
    ASSERT_NE(user.display, nullptr);
    plat::CDisplayKeyboard keyboard;
    ASSERT_TRUE(keyboard.IsOpen());
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{}));

    user.LockModifier(LockMask, true);
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, false, false}));
    const unsigned numLock = XkbKeysymToModifiers(user.display, XK_Num_Lock);
    ASSERT_NE(numLock, 0u);
    user.LockModifier(numLock, true);
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, true, false}));
    user.SetIndicator("Scroll Lock", true);
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, true, true}));

    user.LockModifier(LockMask | numLock, false);
    user.SetIndicator("Scroll Lock", false);
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{}));
}

// A display that cannot be reached reads every lock off, and asks nothing.
TEST(DisplayKeyboard, WithoutADisplayEveryLockIsOff) {
    plat::CDisplayKeyboard keyboard("unix:4242");
    EXPECT_FALSE(keyboard.IsOpen());
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{}));
}

}  // namespace
