/*
 * Builds and searches name and value texts packed into one byte block, either a zeroed buffer the
 * list owns or a received payload it only points at. Add appends at used_, and Find walks the same
 * layout from offset 1, past the leading zero byte.
 */
#include "skyconf/ParamList.h"

#include <cstdio>
#include <cstring>

ParamList::ParamList(std::size_t capacity) : owned_(new char[capacity > 0 ? capacity : 1]()) {
    data_ = owned_.get();
    capacity_ = capacity > 0 ? capacity : 1;
    used_ = 1;
}

// owned_ stays null here, which is what makes Add refuse.
ParamList::ParamList(const void* payload, std::size_t length)
    : data_(static_cast<const char*>(payload)), used_(payload ? length : 0), capacity_(used_) {}

int ParamList::Add(const char* name, const char* value) {
    if (!owned_ || !name || !value) return 0;
    std::size_t n = std::strlen(name);
    std::size_t v = std::strlen(value);
    // The 2 counts both terminators. With capacity 8 and used_ 1, "a" and "bc" reach 6 and fit;
    // "a" and "bcde" reach 8 and are refused.
    if (used_ + n + v + 2 >= capacity_) return 0;
    char* out = owned_.get() + used_;
    std::memcpy(out, name, n + 1);
    std::memcpy(out + n + 1, value, v + 1);
    used_ += n + v + 2;
    return 1;
}

int ParamList::AddNumber(const char* name, std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    return Add(name, text);
}

const char* ParamList::Find(const char* name) const {
    if (!data_ || !name) return nullptr;
    std::size_t pos = 1;
    while (pos < used_) {
        const char* entry = data_ + pos;
        const void* nameEnd = std::memchr(entry, 0, used_ - pos);
        if (!nameEnd) return nullptr;
        std::size_t valuePos = static_cast<const char*>(nameEnd) - data_ + 1;
        if (valuePos >= used_) return nullptr;
        const void* valueEnd = std::memchr(data_ + valuePos, 0, used_ - valuePos);
        if (!valueEnd) return nullptr;
        // Both terminators were found within used_ by now, so strcmp cannot run past the list.
        if (std::strcmp(entry, name) == 0) return data_ + valuePos;
        pos = static_cast<const char*>(valueEnd) - data_ + 1;
    }
    return nullptr;
}
