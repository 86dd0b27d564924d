#include "platform/KeyboardLocks.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace plat {

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A lamp's brightness above 0; a file that cannot be read is dark.
bool Lit(const std::filesystem::path& lamp) {
    std::ifstream in(lamp / "brightness");
    long value = 0;
    return in >> value && value > 0;
}

}  // namespace

KeyboardLocks ReadKeyboardLocks(const std::string& ledFolder) {
    KeyboardLocks locks;
    std::error_code ec;
    std::filesystem::directory_iterator it(ledFolder, ec), end;
    // A folder of lamps holds a few dozen at most; the walk stops at a bounded count.
    for (int seen = 0; !ec && it != end && seen < 4096; it.increment(ec), ++seen) {
        const std::string name = it->path().filename().string();
        bool* lock = EndsWith(name, "::capslock")     ? &locks.caps
                     : EndsWith(name, "::numlock")    ? &locks.num
                     : EndsWith(name, "::scrolllock") ? &locks.scroll
                                                      : nullptr;
        if (lock && !*lock) *lock = Lit(it->path());
    }
    return locks;
}

}  // namespace plat
