// The lock keys as the X display shows them, set through the display as a
// user's keyboard sets them, on a virtual screen of the test's own.
#include "platform/DisplayKeyboard.h"

#include "testkit/VirtualScreen.h"
#include "testkit/xdisplay/XDisplay.h"

#include <gtest/gtest.h>

namespace {

using plat::KeyboardLocks;

TEST(DisplayKeyboard, ReadsTheLocksTheDisplayShows) {
    RUN_ON_VIRTUAL_SCREEN("DISPLAY_KEYBOARD_ON_XVFB", "640x480x24");
    testkit::XDisplayClient user;  // the keyboard the user types on
    ASSERT_TRUE(user.IsOpen());
    plat::CDisplayKeyboard keyboard;
    ASSERT_TRUE(keyboard.IsOpen());
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{}));

    ASSERT_TRUE(user.LockCaps(true));
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, false, false}));
    ASSERT_TRUE(user.LockNum(true));
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, true, false}));
    ASSERT_TRUE(user.SetIndicator("Scroll Lock", true));
    EXPECT_EQ(keyboard.Read(), (KeyboardLocks{true, true, true}));

    user.LockCaps(false);
    user.LockNum(false);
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
