#pragma once
// A2lText: a text of the A2L model in 8 bytes. A short text (up to 7 bytes) lives inside the
// object; a longer one either points into the A2lTextStore of the module it was read into or
// owns a heap copy, its length kept in front of its bytes. Texts are NUL-terminated byte
// texts, compared and handed on like std::string. A large model holds millions of them.
//
// Texts assigned on a thread while an A2lTextStore::Scope is open there are kept in that
// store: the reader opens one around the generation of each module, so a large file costs
// one copy of its long names in a few large blocks instead of one heap text per field.
// Copying a text that points into a store gives an owned copy, so a copied record stands
// on its own; moving keeps the pointer, so records stay valid as long as their module's
// store (held by the module and by every copy of it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class A2lTextStore {
public:
    A2lTextStore();
    ~A2lTextStore();
    A2lTextStore(const A2lTextStore&) = delete;
    A2lTextStore& operator=(const A2lTextStore&) = delete;

    // A NUL-terminated copy of `text` that lives as long as the store, its length in front
    // of it as A2lText keeps it. A short text met a moment ago is handed out once more:
    // names of conversions and layouts, and display names equal to their object's name,
    // repeat throughout a file.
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
    struct Recent {
        const char* text;
        std::size_t hash;
    };
    std::unique_ptr<Recent[]> recent_;  // short texts added, by a hash of their bytes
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

    std::size_t size() const noexcept { return tag() <= kMaxInline ? kMaxInline - tag() : externalSize(pointer()); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return tag() == kMaxInline; }
    const char* data() const noexcept { return tag() <= kMaxInline ? reinterpret_cast<const char*>(b_) : pointer(); }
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

    // The length of a text that A2lTextStore::add or a heap copy laid out: one byte before it,
    // or, for 255 bytes and more, 0xFF there and four bytes before that.
    static std::size_t externalSize(const char* p) noexcept {
        const auto n = static_cast<unsigned char>(p[-1]);
        if (n != kLongLength) return n;
        std::uint32_t word;
        std::memcpy(&word, p - 5, sizeof word);
        return word;
    }
    // Bytes of the length before a text of `n` bytes.
    static std::size_t lengthBytes(std::size_t n) noexcept { return n < kLongLength ? 1 : 5; }
    // Writes the length of a text of `n` bytes in front of `at` + lengthBytes(n), where its
    // bytes go; returns that place.
    static char* putLength(char* at, std::size_t n) noexcept {
        if (n < kLongLength) {
            *at = static_cast<char>(n);
            return at + 1;
        }
        const auto word = static_cast<std::uint32_t>(n);
        std::memcpy(at, &word, sizeof word);
        at[4] = static_cast<char>(kLongLength);
        return at + 5;
    }

private:
    // The last byte tells the form: up to 7 bytes live in the object, their count being
    // 7 minus that byte (so a 7-byte text ends on the byte as its NUL); otherwise the other
    // seven bytes are the address of the text, in a store or on the heap. Texts with a NUL
    // byte never live inside the object, so its bytes alone tell the size.
    static constexpr unsigned char kMaxInline = 7;
    static constexpr unsigned char kStored = 0x40;  // points into a store
    static constexpr unsigned char kOwned = 0x41;   // owns a heap copy (new[] from its length bytes on)
    static constexpr unsigned char kLongLength = 0xFF;

    unsigned char tag() const noexcept { return b_[7]; }
    void setInline(std::size_t n) noexcept {
        std::memset(b_, 0, sizeof b_);
        b_[7] = static_cast<unsigned char>(kMaxInline - n);
    }
    const char* pointer() const noexcept {
        std::uint64_t word;
        std::memcpy(&word, b_, sizeof word);
        return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word & kAddressMask));
    }
    void setExternal(const char* p, unsigned char kind) noexcept {
        const std::uint64_t word = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) & kAddressMask) |
                                   (std::uint64_t{kind} << 56);
        std::memcpy(b_, &word, sizeof word);
    }
    void release() noexcept {
        if (tag() == kOwned) {
            const char* p = pointer();
            delete[] (p - lengthBytes(externalSize(p)));
        }
    }
    void assign(std::string_view text);
    void copyFrom(const A2lText& other);

    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 56) - 1;
    alignas(8) unsigned char b_[8];
};

static_assert(sizeof(A2lText) == 8);

// A list inside a record of a module, in 8 bytes: the address of its elements, which follow
// a header of their count and room. While a store is current a list takes its memory from
// that store (and never gives it back before the store goes); otherwise from the heap. Most
// lists of a large model are empty or hold one element, so the header lives with the
// elements and an empty list holds nothing. It serves as the std::vector it stands for.
template <class T>
class A2lList {
    struct Header {
        std::uint32_t size;
        std::uint32_t room;  // elements; the top bit marks a heap block
    };
    static constexpr std::uint32_t kHeap = 0x80000000u;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    A2lList() noexcept = default;
    A2lList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    A2lList(It first, It last) {
        assign(first, last);
    }
    A2lList(const A2lList& other) { assign(other.begin(), other.end()); }
    A2lList(A2lList&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    ~A2lList() { destroy(); }

    A2lList& operator=(const A2lList& other) {
        if (this != &other) {
            A2lList copy(other);
            swap(copy);
        }
        return *this;
    }
    A2lList& operator=(A2lList&& other) noexcept {
        if (this != &other) {
            destroy();
            data_ = other.data_;
            other.data_ = nullptr;
        }
        return *this;
    }
    A2lList& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    void swap(A2lList& other) noexcept { std::swap(data_, other.data_); }

    std::size_t size() const noexcept { return data_ ? header()->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    std::size_t capacity() const noexcept { return data_ ? header()->room & ~kHeap : 0; }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size(); }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& at(std::size_t i) {
        if (i >= size()) throw std::out_of_range("A2lList::at");
        return data_[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("A2lList::at");
        return data_[i];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size() - 1]; }
    const T& back() const noexcept { return data_[size() - 1]; }

    void reserve(std::size_t n) {
        if (n > capacity()) regrow(n);
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        const std::size_t n = size();
        if (n == capacity()) {
            // Made first, so that an argument that lies in this list survives the move.
            T value(std::forward<Args>(args)...);
            regrow(n ? 2 * n : 1);
            ::new (static_cast<void*>(data_ + n)) T(std::move(value));
        } else {
            ::new (static_cast<void*>(data_ + n)) T(std::forward<Args>(args)...);
        }
        ++header()->size;
        return data_[n];
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void pop_back() noexcept {
        data_[size() - 1].~T();
        --header()->size;
    }
    // Inserts [first, last) before `at`.
    template <class It>
    iterator insert(const_iterator at, It first, It last) {
        const std::size_t offset = static_cast<std::size_t>(at - data_);
        const std::size_t before = size();
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        if (before + count > capacity()) regrow(before + std::max(before, count));
        for (; first != last; ++first) {
            ::new (static_cast<void*>(data_ + header()->size)) T(*first);
            ++header()->size;
        }
        std::rotate(data_ + offset, data_ + before, data_ + before + count);
        return data_ + offset;
    }
    iterator insert(const_iterator at, const T& value) { return insert(at, &value, &value + 1); }
    template <class It>
    void assign(It first, It last) {
        clear();
        insert(end(), first, last);
    }
    iterator erase(const_iterator first, const_iterator last) {
        T* from = data_ + (first - data_);
        T* to = data_ + (last - data_);
        T* kept = std::move(to, end(), from);
        for (T* p = kept; p != end(); ++p) p->~T();
        if (data_) header()->size = static_cast<std::uint32_t>(kept - data_);
        return from;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    void resize(std::size_t n) {
        while (size() > n) pop_back();
        reserve(n);
        while (size() < n) emplace_back();
    }
    void clear() noexcept {
        if (!data_) return;
        for (T* p = data_; p != end(); ++p) p->~T();
        header()->size = 0;
    }

    friend bool operator==(const A2lList& a, const A2lList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    Header* header() const noexcept { return reinterpret_cast<Header*>(data_) - 1; }

    // Moves the elements into a block of room for `room` elements.
    void regrow(std::size_t room) {
        static_assert(alignof(T) <= 8);
        if (room >= kHeap) throw std::length_error("A2lList");
        const std::size_t bytes = sizeof(Header) + room * sizeof(T);
        A2lTextStore* store = A2lTextStore::current();
        auto* h = static_cast<Header*>(store ? store->allocate(bytes, 8) : ::operator new(bytes));
        T* fresh = reinterpret_cast<T*>(h + 1);
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
            data_[i].~T();
        }
        h->size = static_cast<std::uint32_t>(n);
        h->room = static_cast<std::uint32_t>(room) | (store ? 0 : kHeap);
        freeBlock();
        data_ = fresh;
    }
    void freeBlock() noexcept {
        if (data_ && (header()->room & kHeap)) ::operator delete(header());
    }
    void destroy() noexcept {
        clear();
        freeBlock();
        data_ = nullptr;
    }

    T* data_ = nullptr;
};

// A list of the model compares with a plain list of equal values (texts with strings).
template <class T, class U>
bool operator==(const A2lList<T>& a, const std::vector<U>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}
