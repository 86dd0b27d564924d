/*
 * Gives random access by index over storage that isn't contiguous. One calculation turns an index
 * into a segment and an offset, and indexing, iterators, appending and destruction all go through
 * it. Appending allocates a segment when the first record that falls in it arrives; removing the
 * last record keeps the segment, and only clearing or destroying the list gives segments back.
 * Copies append record by record, while moves and swaps exchange just the segment table and the
 * count.
 */
#pragma once
// A2lRecordList: the object lists of a module. Records are kept in segments that double in
// size and never move, so a list grows to hundreds of thousands of records without copying
// any and references to records stay valid; the large segments are A2lPages blocks, so a
// large model costs few page faults and no heap bookkeeping per record.
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "app/a2l/A2lPages.h"

template <class T>
class A2lRecordList {
    static constexpr std::size_t kFirstShift = 3;  // the first segment holds 8 records
    // An index plus 8 has its top bit at 63 at most, so the highest segment is 63 - 3 = 60 and 61
    // entries cover every index.
    static constexpr std::size_t kSegments = 64 - kFirstShift;

public:
    // Holds the list and an index, not a record's address, so it stays usable while the list
    // grows. An end iterator taken before an append then denotes the first record appended. After
    // a swap it still belongs to the same list object, whereas a reference follows its record.
    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using List = std::conditional_t<Const, const A2lRecordList, A2lRecordList>;

        Iter() = default;
        Iter(List* list, std::size_t i) : list_(list), i_(i) {}
        operator Iter<true>() const { return {list_, i_}; }

        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        reference operator[](difference_type n) const { return (*list_)[i_ + n]; }
        Iter& operator++() { ++i_; return *this; }
        Iter operator++(int) { Iter t = *this; ++i_; return t; }
        Iter& operator--() { --i_; return *this; }
        Iter operator--(int) { Iter t = *this; --i_; return t; }
        // A negative step works through unsigned wraparound: index 5 with n = -2 becomes 3.
        Iter& operator+=(difference_type n) { i_ += n; return *this; }
        Iter& operator-=(difference_type n) { i_ -= n; return *this; }
        friend Iter operator+(Iter a, difference_type n) { return a += n; }
        friend Iter operator+(difference_type n, Iter a) { return a += n; }
        friend Iter operator-(Iter a, difference_type n) { return a -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        // Only the indexes are compared, so both iterators must come from the same list.
        friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }

    private:
        List* list_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using value_type = T;
    using size_type = std::size_t;
    using reference = T&;
    using const_reference = const T&;

    A2lRecordList() = default;
    A2lRecordList(std::initializer_list<T> records) {
        for (const T& r : records) push_back(r);
    }
    A2lRecordList(const A2lRecordList& other) {
        for (const T& r : other) push_back(r);
    }
    // The source has to be emptied, or both destructors would destroy the same records and release
    // the same segments.
    A2lRecordList(A2lRecordList&& other) noexcept : segments_(other.segments_), size_(other.size_) {
        other.segments_ = {};
        other.size_ = 0;
    }
    // The copy is complete before the swap, so a record whose copying throws leaves this list as
    // it was; the old records go with `copy`.
    A2lRecordList& operator=(const A2lRecordList& other) {
        if (this != &other) {
            A2lRecordList copy(other);
            swap(copy);
        }
        return *this;
    }
    A2lRecordList& operator=(A2lRecordList&& other) noexcept {
        if (this != &other) {
            // `gone` takes the old records and destroys them at the end of this block; the swap
            // then leaves `other` empty.
            A2lRecordList gone(std::move(*this));
            swap(other);
        }
        return *this;
    }
    ~A2lRecordList() { destroy(); }

    void swap(A2lRecordList& other) noexcept {
        std::swap(segments_, other.segments_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Unchecked: `i` must be below the size.
    T& operator[](std::size_t i) { return *slot(i); }
    const T& operator[](std::size_t i) const { return *const_cast<A2lRecordList*>(this)->slot(i); }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("A2lRecordList::at");
        return (*this)[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("A2lRecordList::at");
        return (*this)[i];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // An argument may refer to a record of this same list, since growing moves none.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        const auto [segment, offset] = locate(size_);
        // Can be set already at a segment's first record, after a pop_back or a constructor that
        // threw.
        if (!segments_[segment]) {
            void* block = A2lPages::allocate(segmentBytes(segment));
            if (!block) throw std::bad_alloc();
            segments_[segment] = static_cast<T*>(block);
        }
        T* place = segments_[segment] + offset;
        ::new (static_cast<void*>(place)) T(std::forward<Args>(args)...);
        // Counted only once constructed, so a throwing constructor leaves the size unchanged and
        // destroy() never meets a half-made record.
        ++size_;
        return *place;
    }
    void push_back(const T& record) { emplace_back(record); }
    void push_back(T&& record) { emplace_back(std::move(record)); }
    // The list must not be empty, as the count would wrap around.
    void pop_back() noexcept {
        --size_;
        slot(size_)->~T();
    }

    void clear() { destroy(); }

    friend bool operator==(const A2lRecordList& a, const A2lRecordList& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    // Record i lies in segment k = floor(log2(i + 8)) - 3, which holds 8 << k records.
    static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
        // Adding 8 makes the top bit select the segment and the remaining bits the offset: for i =
        // 30, n = 38, the top bit is 5, which gives segment 2 (records 24 to 55), offset 6.
        const std::size_t n = i + (std::size_t{1} << kFirstShift);
        const std::size_t top = static_cast<std::size_t>(std::bit_width(n)) - 1;
        return {top - kFirstShift, n - (std::size_t{1} << top)};
    }
    // Allocation and release both take their size from here, so they agree for each segment.
    static std::size_t segmentBytes(std::size_t segment) { return (std::size_t{1} << (segment + kFirstShift)) * sizeof(T); }

    T* slot(std::size_t i) {
        const auto [segment, offset] = locate(i);
        return segments_[segment] + offset;
    }

    void destroy() noexcept {
        for (std::size_t i = 0; i < size_; ++i) slot(i)->~T();
        for (std::size_t k = 0; k < kSegments; ++k) {
            if (segments_[k]) A2lPages::release(segments_[k], segmentBytes(k));
            // emplace_back allocates only where the pointer is null, so a cleared list can be
            // filled again.
            segments_[k] = nullptr;
        }
        size_ = 0;
    }

    std::array<T*, kSegments> segments_{};
    std::size_t size_ = 0;
};
