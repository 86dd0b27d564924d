#pragma once
// A renderer's working area of records or text bytes whose new room is left
// unwritten: every byte is written before it is read, and zeroing megabytes
// for each renderer cost more than a whole conversion's rendering. Untouched
// room costs no memory either.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace framexport {

template <typename T>
class RawArea {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    RawArea() = default;
    explicit RawArea(std::size_t count) { Resize(count); }

    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }

    // New room is not written; the first `keep` items stay (all by default).
    void Resize(std::size_t count, std::size_t keep = static_cast<std::size_t>(-1)) {
        if (count == size_) return;
        auto* fresh = static_cast<T*>(std::malloc(count == 0 ? 1 : count * sizeof(T)));
        if (!fresh) throw std::bad_alloc();
        const std::size_t kept = std::min({keep, size_, count});
        if (kept != 0) std::memcpy(fresh, items_.get(), kept * sizeof(T));
        items_.reset(fresh);
        size_ = count;
    }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> items_;
    std::size_t size_ = 0;
};

}  // namespace framexport
