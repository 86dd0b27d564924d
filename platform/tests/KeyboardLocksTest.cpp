#include "platform/KeyboardLocks.h"

#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A folder of lamps as the kernel lays it out: one folder per lamp with its brightness.
void Lamp(const testkit::TempDir& dir, const std::string& name, const std::string& brightness) {
    std::filesystem::create_directories(dir.file(name));
    ASSERT_TRUE(testkit::WriteFile(dir.file(name + "/brightness"), brightness));
}

TEST(KeyboardLocks, ReadFromTheLampsOfEveryKeyboard) {
    testkit::TempDir dir;
    EXPECT_EQ(plat::ReadKeyboardLocks(dir.path()), plat::KeyboardLocks{});
    EXPECT_EQ(plat::ReadKeyboardLocks(dir.file("missing")), plat::KeyboardLocks{});

    Lamp(dir, "input3::capslock", "0\n");
    Lamp(dir, "input3::numlock", "1\n");
    Lamp(dir, "input3::scrolllock", "0\n");
    Lamp(dir, "input9::capslock", "1\n");   // a second keyboard with Caps Lock lit
    Lamp(dir, "phy0-led", "1\n");            // not a keyboard's
    Lamp(dir, "input4::kana", "1\n");
    std::filesystem::create_directories(dir.file("input5::scrolllock"));  // no brightness: dark
    EXPECT_EQ(plat::ReadKeyboardLocks(dir.path()), (plat::KeyboardLocks{true, true, false}));

    ASSERT_TRUE(testkit::WriteFile(dir.file("input3::scrolllock/brightness"), "255\n"));
    ASSERT_TRUE(testkit::WriteFile(dir.file("input9::capslock/brightness"), "garbage"));
    EXPECT_EQ(plat::ReadKeyboardLocks(dir.path()), (plat::KeyboardLocks{false, true, true}));
}

}  // namespace
