#include "app/a2l/A2lText.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "app/a2l/A2lPages.h"

namespace {

thread_local A2lTextStore* t_current = nullptr;

// Blocks grow from a few KiB (the many small models of a session) to a few MiB (a large file).
constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
// The texts add() remembers: up to 48 bytes, in one slot each of a table of 4096.
constexpr std::size_t kRecentLength = 48;
constexpr std::size_t kRecentSlots = 4096;

// A quick hash of a short text, eight bytes at a step.
std::size_t ShortHash(std::string_view text) {
    std::uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        mix(word);
    }
    if (i < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        mix(word);
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

struct A2lTextStore::Block {
    Block* next;
    std::size_t size;  // of the whole block, this header included
};

A2lTextStore::A2lTextStore() = default;

A2lTextStore::~A2lTextStore() {
    while (blocks_) {
        Block* next = blocks_->next;
        A2lPages::release(blocks_, blocks_->size);
        blocks_ = next;
    }
}

void* A2lTextStore::allocate(std::size_t bytes, std::size_t align) {
    auto aligned = [&] {
        const auto at = reinterpret_cast<std::uintptr_t>(next_);
        return reinterpret_cast<char*>((at + align - 1) / align * align);
    };
    if (!next_ || static_cast<std::size_t>(end_ - next_) < bytes + align) {
        std::size_t size = blocks_ ? std::min(blocks_->size * 2, kLargestBlock) : kFirstBlock;
        size = std::max(size, bytes + align + sizeof(Block));
        auto* block = static_cast<Block*>(A2lPages::allocate(size));
        if (!block) throw std::bad_alloc();
        block->next = blocks_;
        block->size = size;
        blocks_ = block;
        reserved_ += size;
        next_ = reinterpret_cast<char*>(block + 1);
        end_ = reinterpret_cast<char*>(block) + size;
    }
    char* out = aligned();
    next_ = out + bytes;
    return out;
}

const char* A2lTextStore::add(std::string_view text) {
    Recent* recent = nullptr;
    std::size_t hash = 0;
    if (text.size() <= kRecentLength) {
        if (!recent_) recent_ = std::make_unique<Recent[]>(kRecentSlots);
        hash = ShortHash(text);
        recent = &recent_[hash & (kRecentSlots - 1)];
        // The hash first: the text itself lies anywhere in the store, most likely out of the cache.
        if (recent->text && recent->hash == hash && std::string_view(recent->text, A2lText::externalSize(recent->text)) == text)
            return recent->text;
    }
    char* at = static_cast<char*>(allocate(A2lText::lengthBytes(text.size()) + text.size() + 1, 1));
    char* out = A2lText::putLength(at, text.size());
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    if (recent) *recent = {out, hash};
    return out;
}

A2lTextStore* A2lTextStore::current() { return t_current; }

A2lTextStore::Scope::Scope(A2lTextStore* store) : previous_(t_current) { t_current = store; }

A2lTextStore::Scope::~Scope() { t_current = previous_; }

void A2lText::assign(std::string_view text) {
    const std::size_t n = text.size();
    if (n <= kMaxInline && std::memchr(text.data(), '\0', n) == nullptr) {
        setInline(n);
        if (n) std::memcpy(b_, text.data(), n);
    } else if (A2lTextStore* store = t_current) {
        setExternal(store->add(text), kStored);
    } else {
        char* copy = new char[lengthBytes(n) + n + 1];
        char* out = putLength(copy, n);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        setExternal(out, kOwned);
    }
}

void A2lText::copyFrom(const A2lText& other) {
    if (other.tag() <= kMaxInline) {
        std::memcpy(b_, other.b_, sizeof b_);
        return;
    }
    // A copy made while the store is open stays in it; any other copy owns its bytes.
    setInline(0);
    assign(other.view());
}

void A2lText::share(const A2lText& other) {
    if (other.tag() == kStored && t_current) {
        release();
        std::memcpy(b_, other.b_, sizeof b_);
        return;
    }
    *this = other;
}
