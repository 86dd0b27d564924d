/*
 * Keeps one heap copy of each distinct text in a map whose keys view those copies.
 */
#include "InternTable.h"

#include <cstring>

namespace sigbase {

const char* InternTable::Intern(std::string_view text) {
    auto it = texts_.find(text);
    if (it != texts_.end()) return it->second.get();
    auto copy = std::make_unique<char[]>(text.size() + 1);
    if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    const char* stored = copy.get();
    // The key views the copy, not the caller's buffer; moving the unique_ptr leaves the characters
    // where they are.
    texts_.emplace(std::string_view(stored, text.size()), std::move(copy));
    return stored;
}

const char* InternTable::Find(std::string_view text) const {
    auto it = texts_.find(text);
    return it == texts_.end() ? nullptr : it->second.get();
}

}  // namespace sigbase
