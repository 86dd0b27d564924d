#pragma once
// What an exporter's converters make of one source frame, version 2 or 3
// alike: the exporter's own output record, which the exporter holds until
// its next conversion.
#include <cstdint>
#include <type_traits>

namespace framexport {

class OutputRecord {
public:
    OutputRecord() = default;
    // A record of the exporter's own type, the whole of it.
    template <typename R>
    explicit OutputRecord(const R& record) : data_(&record), size_(sizeof(R)) {
        static_assert(std::is_trivially_copyable_v<R>, "renderers copy records as they are");
        static_assert(!std::is_pointer_v<R>, "a pointer would give the pointer's size");
    }
    // A record built as bytes, `size` of them.
    OutputRecord(const std::uint8_t* bytes, std::uint32_t size) : data_(bytes), size_(size) {}

    const void* Data() const { return data_; }
    std::uint32_t Size() const { return size_; }

private:
    const void* data_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace framexport
