#pragma once
// The payload format of device commands and of several device messages: a 0
// byte, then entries, each a zero-terminated name followed by a zero-terminated
// value text.
#include <cstddef>
#include <cstdint>
#include <memory>

class ParamList {
public:
    // An empty list (used length 1) with room for `capacity` bytes.
    explicit ParamList(std::size_t capacity);
    // A received payload, read in place; valid as long as the payload is.
    ParamList(const void* payload, std::size_t length);

    // 1 when the entry was added; 0 for a null pointer or when it would leave no
    // byte free (nothing is written then). Read-only lists refuse every entry.
    int Add(const char* name, const char* value);
    int AddNumber(const char* name, std::uint64_t value);

    // The value of the first entry named exactly `name`, or null. Entries that do
    // not end inside the list are not read.
    const char* Find(const char* name) const;

    const char* Data() const { return data_; }
    std::size_t Used() const { return used_; }
    std::size_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> owned_;
    const char* data_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};
