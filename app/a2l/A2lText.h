#pragma once
// A2lText: a text of the A2L model in 16 bytes. A short text (up to 14 bytes) lives inside the
// object; a longer one either points into the A2lTextStore of the module it was read into or
// owns a heap copy. Texts are NUL-terminated byte texts, compared and handed on like
// std::string.
//
// Texts assigned on a thread while an A2lTextStore::Scope is open there are kept in that
// store: the reader opens one around the generation of each module, so a large file costs
// one copy of its long names in a few large blocks instead of one heap text per field.
// Copying a text that points into a store gives an owned copy, so a copied record stands
// on its own; moving keeps the pointer, so records stay valid as long as their module's
// store (held by the module and by every copy of it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class A2lTextStore {
public:
    A2lTextStore();
    ~A2lTextStore();
    A2lTextStore(const A2lTextStore&) = delete;
    A2lTextStore& operator=(const A2lTextStore&) = delete;

    // A NUL-terminated copy of `text` that lives as long as the store.
    const char* add(std::string_view text);
    // Memory that lives as long as the store.
    void* allocate(std::size_t bytes, std::size_t align);
    // Bytes taken from the system so far.
    std::size_t reserved() const { return reserved_; }

    // The store of the current thread's open scope, or none.
    static A2lTextStore* current();

    // Makes `store` the current thread's store while it lives (none for nullptr).
    class Scope {
    public:
        explicit Scope(A2lTextStore* store);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        A2lTextStore* previous_;
    };

private:
    struct Block;
    Block* blocks_ = nullptr;  // the newest first
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t reserved_ = 0;
};

class A2lText {
public:
    A2lText() noexcept { setInline(0); }
    A2lText(const char* text) { assign(std::string_view(text)); }
    A2lText(std::string_view text) { assign(text); }
    A2lText(const std::string& text) { assign(std::string_view(text)); }
    A2lText(const A2lText& other) { copyFrom(other); }
    A2lText(A2lText&& other) noexcept {
        std::memcpy(b_, other.b_, sizeof b_);
        other.setInline(0);
    }
    ~A2lText() { release(); }

    A2lText& operator=(const A2lText& other) {
        if (this != &other) {
            A2lText copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    A2lText& operator=(A2lText&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(b_, other.b_, sizeof b_);
            other.setInline(0);
        }
        return *this;
    }
    A2lText& operator=(std::string_view text) {
        A2lText t(text);
        return *this = std::move(t);
    }
    A2lText& operator=(const char* text) { return *this = std::string_view(text); }
    A2lText& operator=(const std::string& text) { return *this = std::string_view(text); }

    // This text pointing where `other` points when both live in one module's store (as the
    // completion of a model does with units); otherwise a copy.
    void share(const A2lText& other);

    std::size_t size() const noexcept { return kind() <= kMaxInline ? kind() : externalSize(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return kind() <= kMaxInline ? reinterpret_cast<const char*>(b_) : pointer(); }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(data(), size()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    std::size_t find(std::string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return std::string(view().substr(pos, n)); }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    friend bool operator==(const A2lText& a, const A2lText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const A2lText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const A2lText& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const A2lText& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend auto operator<=>(const A2lText& a, const A2lText& b) noexcept { return a.view() <=> b.view(); }
    friend auto operator<=>(const A2lText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::string operator+(const std::string& a, const A2lText& b) { return a + b.str(); }
    friend std::string operator+(const A2lText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const char* a, const A2lText& b) { return a + b.str(); }
    friend std::string operator+(const A2lText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const A2lText& t) { return out << t.view(); }

private:
    static constexpr unsigned char kMaxInline = 14;  // and its NUL in the 15th byte
    static constexpr unsigned char kStored = 0x40;   // points into a store
    static constexpr unsigned char kOwned = 0x41;    // owns a heap copy
    static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 56) - 1;

    unsigned char kind() const noexcept { return b_[15]; }
    void setInline(std::size_t n) noexcept {
        b_[n] = 0;
        b_[15] = static_cast<unsigned char>(n);
    }
    const char* pointer() const noexcept {
        const char* p;
        std::memcpy(&p, b_, sizeof p);
        return p;
    }
    std::size_t externalSize() const noexcept {
        std::uint64_t word;
        std::memcpy(&word, b_ + 8, sizeof word);
        return static_cast<std::size_t>(word & kSizeMask);
    }
    void setExternal(const char* p, std::size_t n, unsigned char kind) noexcept {
        std::memcpy(b_, &p, sizeof p);
        const std::uint64_t word = (static_cast<std::uint64_t>(n) & kSizeMask) | (std::uint64_t{kind} << 56);
        std::memcpy(b_ + 8, &word, sizeof word);
    }
    void release() noexcept {
        if (kind() == kOwned) delete[] pointer();
    }
    void assign(std::string_view text);
    void copyFrom(const A2lText& other);

    alignas(8) unsigned char b_[16];
};

static_assert(sizeof(A2lText) == 16);

// The allocator of the lists inside a module's records: while a store is current, a list
// takes its memory from that store (and never gives it back before the store goes);
// otherwise it uses the heap. Each block carries an 8-byte mark of where it came from, so
// the allocator itself is empty and costs a list nothing.
template <class T>
class A2lStoreAllocator {
    static constexpr std::uint64_t kFromStore = 0x53544f5245ULL;
    static constexpr std::uint64_t kFromHeap = 0x48454150ULL;

public:
    using value_type = T;
    using is_always_equal = std::true_type;

    A2lStoreAllocator() noexcept = default;
    template <class U>
    A2lStoreAllocator(const A2lStoreAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= 8);
        if (n > (std::size_t(-1) - 8) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = 8 + n * sizeof(T);
        A2lTextStore* store = A2lTextStore::current();
        auto* mark = static_cast<std::uint64_t*>(store ? store->allocate(bytes, 8) : ::operator new(bytes));
        *mark = store ? kFromStore : kFromHeap;
        return reinterpret_cast<T*>(mark + 1);
    }
    void deallocate(T* p, std::size_t) noexcept {
        std::uint64_t* mark = reinterpret_cast<std::uint64_t*>(p) - 1;
        if (*mark == kFromHeap) ::operator delete(mark);
    }

    friend bool operator==(const A2lStoreAllocator&, const A2lStoreAllocator&) noexcept { return true; }
};

// A list inside a record of a module.
template <class T>
using A2lList = std::vector<T, A2lStoreAllocator<T>>;

// A list of the model compares with a plain list of equal values (texts with strings).
template <class T, class U>
bool operator==(const A2lList<T>& a, const std::vector<U>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}
