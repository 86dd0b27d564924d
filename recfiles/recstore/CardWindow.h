#pragma once
// The bytes of a record file as the card model looks at them, without
// holding the file: a few pages where it looks at a header here and there
// (the next block's, the one behind it), and one longer window where it reads
// on byte after byte (a search after damage). Every request is read from the
// file at most once while it is looked at; the room held stays fixed, however
// long the file or the damage in it.
#include "platform/RawArea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace recstore {

class CardWindow {
public:
    // A page: a header and the first records behind it. (A header read
    // with a longer window around it cost the copy of that window, block
    // after block.)
    static constexpr std::size_t kPage = 512;
    // The window a search reads on through.
    static constexpr std::size_t kLong = 64u << 10;

    // `n` bytes at `at` of the `size` bytes `read(at, out, n)` reads (it
    // returns how many it read); bytes past what it read are zeros. Valid
    // until the next call.
    template <class Read>
    const std::uint8_t* Bytes(std::uint64_t at, std::size_t n, std::uint64_t size, Read&& read) {
        if (last_ && last_->Holds(at, n)) {
            last_->used = ++clock_;
            return last_->room.data() + (at - last_->at);
        }
        for (Page& page : pages_)
            if (page.Holds(at, n)) {
                page.used = ++clock_;
                last_ = &page;
                return page.room.data() + (at - page.at);
            }
        if (long_.Holds(at, n)) {
            last_ = &long_;
            return long_.room.data() + (at - long_.at);
        }
        const std::uint64_t left = size > at ? size - at : 0;
        // (Its room taken once and whole, however it is looked through: what
        // a reader holds does not depend on the file's blocks. A file shorter
        // than the long window is read whole into it.)
        if (size > kLong && long_.room.size() < kLong) {
            long_.room.Reserve(kLong);
            for (Page& page : pages_) page.room.Reserve(kPage);
        }
        // Reading on where the last page or window ended, or more than a
        // page: the long window. A header alone: a page of its own.
        const bool on = n > kPage || size <= kLong || (long_.length != 0 && at >= long_.at && at <= long_.at + long_.length + kPage) ||
                        (last_ != nullptr && at >= last_->at + last_->length / 2 && at <= last_->at + last_->length + kPage);
        Page* into = &long_;
        std::size_t length = static_cast<std::size_t>(std::max<std::uint64_t>(n, std::min<std::uint64_t>(on ? kLong : kPage, left)));
        if (!on) {
            into = &pages_[0];
            for (Page& page : pages_)
                if (page.used < into->used) into = &page;
            into->used = ++clock_;
        }
        into->room.Reserve(length);
        const std::size_t got = length == 0 ? 0 : read(at, into->room.data(), length);
        for (std::size_t k = got; k < n; ++k) into->room[k] = 0;
        into->at = at;
        into->length = got;
        last_ = into;
        return into->room.data();
    }

    // Forgets what it read (another file, or the same file changed).
    void Clear() {
        for (Page& page : pages_) page.length = 0;
        long_.length = 0;
        last_ = nullptr;
    }
    // The room it holds.
    std::size_t Held() const {
        std::size_t held = long_.room.size();
        for (const Page& page : pages_) held += page.room.size();
        return held;
    }

private:
    struct Page {
        plat::RawArea<std::uint8_t> room;
        std::uint64_t at = 0, length = 0;  // 0: none held
        std::uint64_t used = 0;
        bool Holds(std::uint64_t from, std::size_t n) const { return from >= at && from + n <= at + length && length != 0; }
    };
    // (As many as the headers the chain's check looks at ahead of the read,
    // blocks of a few kilobytes each, so that the read finds each again:
    // each page is read once.)
    std::array<Page, 16> pages_;
    Page long_;
    Page* last_ = nullptr;
    std::uint64_t clock_ = 0;
};

}  // namespace recstore
