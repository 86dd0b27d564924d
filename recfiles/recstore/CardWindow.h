#pragma once
// The bytes of a record file as the card model and the reader look at them,
// without holding the file: one stream read on front to back, which the
// block headers, the records behind them and a search's bytes all come from,
// kept until the reader took the records; a few pages where a header is
// looked at apart (the next compressed block's, one behind the stream); and
// a longer window where a search reads on behind the stream. Every byte is
// read from the file once on the way forward; the room held stays bounded,
// however long the file or the damage in it.
#include "platform/RawArea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace recstore {

class CardWindow {
public:
    // A page: a header and the first records behind it. (A header read
    // with a longer window around it cost the copy of that window, block
    // after block.)
    static constexpr std::size_t kPage = 512;
    // The most read at once beyond a request, reading on; and the window a
    // search behind the stream reads on through.
    static constexpr std::size_t kLong = 64u << 10;
    // The stream's room: the bytes read on from the file that the reader
    // has not yet taken are kept in it (up to half of it when they must
    // make way: a search through damage reads on far ahead of the data).
    // (Room the allocator hands again to the next reader, below what it
    // maps anew each time: a page fault for every page of every file cost
    // more than reading a small one.)
    static constexpr std::size_t kStream = 1536u << 10;

    // `n` bytes at `at` of the `size` bytes `read(at, out, n)` reads (it
    // returns how many it read); bytes past what it read are zeros. Valid
    // until the next call.
    template <class Read>
    const std::uint8_t* Bytes(std::uint64_t at, std::size_t n, std::uint64_t size, Read&& read) {
        if (last_ && last_->Holds(at, n)) {
            farthest_ = std::max(farthest_, at + n);
            last_->used = ++clock_;
            return last_->room.data() + (at - last_->at);
        }
        const std::uint64_t farthest = std::exchange(farthest_, std::max(farthest_, at + n));
        if (stream_.Holds(at, n)) return stream_.room.data() + (at - stream_.at);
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
        // Reading on from the farthest bytes looked at, where the stream
        // ends: the stream (a second look starts it; the looks behind, at
        // the block the walk is at, find it there). Else, more than a page, or
        // on from a page read last: the long window (a search). A header
        // alone: a page of its own. (Headers far apart, of compressed blocks
        // whose bytes the read takes by itself, are no reason to read what
        // lies between them.)
        const std::uint64_t streamEnd = stream_.at + stream_.length;
        if (n <= kStream / 2 && at <= farthest + kPage && at + n > farthest &&
            (stream_.length == 0 ? farthest != 0 : at >= stream_.at && at <= streamEnd + kPage))
            return Stream(at, n, size, read);
        const bool on = n > kPage || (last_ != nullptr && at >= last_->at + last_->length / 2 && at <= last_->at + last_->length + kPage);
        const std::uint64_t left = size > at ? size - at : 0;
        Page* into = &long_;
        std::size_t length = static_cast<std::size_t>(std::max<std::uint64_t>(n, std::min<std::uint64_t>(on ? kLong : kPage, left)));
        if (!on) {
            into = &pages_[0];
            for (Page& page : pages_)
                if (page.used < into->used) into = &page;
            into->used = ++clock_;
        }
        into->room.Reserve(std::max<std::size_t>(length, on ? kLong : kPage));
        const std::size_t got = length == 0 ? 0 : read(at, into->room.data(), length);
        for (std::size_t k = got; k < n; ++k) into->room[k] = 0;
        into->at = at;
        into->length = got;
        last_ = into;
        return into->room.data();
    }

    // The `n` bytes at `at` copied into `into` (a read of records): from
    // the stream, which reads on as far as they reach, where they begin in
    // it or ahead of it; else straight from the file. How many there were.
    template <class Read>
    std::size_t Take(std::uint64_t at, std::uint8_t* into, std::size_t n, std::uint64_t size, Read&& read) {
        taken_ = at + n;
        if (n > kStream / 2 || at < stream_.at) return read(at, into, n);
        if (!stream_.Holds(at, n)) Stream(at, n, size, read);
        const std::uint64_t end = stream_.at + stream_.length;
        const std::size_t got = at >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, end - at));
        std::memcpy(into, stream_.room.data() + (at - stream_.at), got);
        return got;
    }

    // Those of the `n` bytes at `at` that the stream holds, [*from, *to)
    // of them, copied into their place in `into` (a read of records that
    // reads the rest itself; none: both 0).
    void TakeHeld(std::uint64_t at, std::uint8_t* into, std::size_t n, std::size_t* from, std::size_t* to) {
        const std::uint64_t lo = std::max(at, stream_.at), hi = std::min(at + n, stream_.at + stream_.length);
        *from = *to = 0;
        if (stream_.length == 0 || lo >= hi) return;
        *from = static_cast<std::size_t>(lo - at);
        *to = static_cast<std::size_t>(hi - at);
        std::memcpy(into + *from, stream_.room.data() + (lo - stream_.at), *to - *from);
        taken_ = std::max(taken_, hi);
    }

    // Forgets what it read (another file, or the same file changed).
    void Clear() {
        for (Page& page : pages_) page.length = 0;
        long_.length = 0;
        stream_.length = stream_.at = 0;
        stream_.room = plat::RawArea<std::uint8_t>();  // (its room too)
        taken_ = farthest_ = 0;
        last_ = nullptr;
    }

private:
    struct Page {
        plat::RawArea<std::uint8_t> room;
        std::uint64_t at = 0, length = 0;  // 0: none held
        std::uint64_t used = 0;
        bool Holds(std::uint64_t from, std::size_t n) const { return from >= at && from + n <= at + length && length != 0; }
    };

    // The stream read on so that it holds [at, at + n) (n at most half its
    // room): from where it ends, at least kLong at a time, or anew from `at`
    // where that lies beyond it. The bytes the reader has not taken yet stay.
    template <class Read>
    const std::uint8_t* Stream(std::uint64_t at, std::size_t n, std::uint64_t size, Read&& read) {
        std::uint64_t end = stream_.at + stream_.length;
        if (stream_.length == 0 || at < stream_.at || at > end + kPage) {
            stream_.at = end = at;
            stream_.length = 0;
        }
        const std::uint64_t to = std::max<std::uint64_t>(at + n, std::min<std::uint64_t>(size, end + kLong));
        if (to - stream_.at > kStream) {
            // Room made behind: what was taken goes, and what was not when
            // more than half the room is read ahead of it.
            const std::uint64_t keepFrom =
                std::min({at, end, std::max({stream_.at, std::min(taken_, end), to - kStream / 2})});
            const std::uint64_t kept = end - keepFrom;
            std::memmove(stream_.room.data(), stream_.room.data() + (keepFrom - stream_.at), static_cast<std::size_t>(kept));
            stream_.at = keepFrom;
            stream_.length = kept;
        }
        const std::size_t need = static_cast<std::size_t>(to - stream_.at);
        // (Its room taken once and whole, however it is read on: what a
        // reader holds does not depend on the file's blocks.)
        if (stream_.room.size() < need) stream_.room.Resize(std::max<std::size_t>(need, size > kLong ? kStream : 0));
        const std::uint64_t readTo = std::min(to, size);
        const std::size_t want = readTo > end ? static_cast<std::size_t>(readTo - end) : 0;
        const std::size_t got = want == 0 ? 0 : read(end, stream_.room.data() + (end - stream_.at), want);
        stream_.length += got;
        for (std::uint64_t k = end + got; k < at + n; ++k) stream_.room[static_cast<std::size_t>(k - stream_.at)] = 0;
        last_ = nullptr;
        return stream_.room.data() + (at - stream_.at);
    }

    // (As many as the headers the chain's check looks at ahead of the read
    // where they lie apart, blocks of a few kilobytes each, so that the read
    // finds each again: each page is read once.)
    std::array<Page, 16> pages_;
    Page long_;
    // What is read on, front to back: block headers, the records behind
    // them and the bytes a search reads through, each read once.
    Page stream_;
    std::uint64_t taken_ = 0;    // where the last read of records ended
    std::uint64_t farthest_ = 0;  // where the farthest bytes looked at end
    Page* last_ = nullptr;
    std::uint64_t clock_ = 0;
};

}  // namespace recstore
