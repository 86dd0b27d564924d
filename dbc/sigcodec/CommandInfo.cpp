/*
 * Stores text pairs back to back in one growing char buffer, with `used_` marking the end of the
 * written part and `capacity_` mirroring the buffer's size. Appends write at `used_`, and
 * `ForEach` finds the pairs again purely by their zeros, so both texts are cut at an embedded zero
 * first. Resetting rewinds `used_` and keeps the memory for the next message.
 */
#include "dbc/sigcodec/CommandInfo.h"

#include "dbc/sigcodec/KqSupport.h"

#include <cstring>
#include <new>

namespace kq {

namespace {
constexpr std::uint32_t kInitialCapacity = 128;
}

Ref<CommandInfo> CommandInfo::Make() {
    CommandInfo* made = new (std::nothrow) CommandInfo();
    if (!made) KQ_LOG(3, "out of memory\n");
    return Ref<CommandInfo>(made);
}

CommandInfo::CommandInfo() {
    try {
        buffer_.resize(kInitialCapacity);
        capacity_ = kInitialCapacity;
    } catch (const std::bad_alloc&) {
        // Construction still succeeds, with a capacity of 0; a later `Append` or `Reset` tries the
        // allocation again.
        KQ_LOG(3, "out of memory\n");
    }
}

bool CommandInfo::Append(const char* key, const char* value) {
    if (!key || !value) return false;
    return Append(std::string_view(key), std::string_view(value));
}

bool CommandInfo::Append(std::string_view key, std::string_view value) {
    // A zero inside a key or value would end it early when the list is read.
    key = key.substr(0, std::min(key.size(), key.find('\0')));
    value = value.substr(0, std::min(value.size(), value.find('\0')));
    // Two extra bytes for the two terminating zeros; 64 bits wide so that the sums below cannot
    // wrap.
    const std::uint64_t needed = key.size() + value.size() + 2;
    if (used_ + needed > capacity_) {
        // With 120 bytes used and a pair needing 12, 132 exceeds 128 and the buffer grows to 120 +
        // 60 + 12 = 192.
        const std::uint64_t grown = std::uint64_t(used_) + used_ / 2 + needed;
        if (grown > 0xFFFFFFFFull) return false;
        try {
            // A failed resize leaves the vector as it was, so the pairs already stored stay
            // readable.
            buffer_.resize(static_cast<size_t>(grown));
        } catch (const std::bad_alloc&) {
            KQ_LOG(3, "out of memory\n");
            return false;
        }
        capacity_ = static_cast<std::uint32_t>(grown);
    }
    char* p = buffer_.data() + used_;
    std::memcpy(p, key.data(), key.size());
    p[key.size()] = '\0';
    std::memcpy(p + key.size() + 1, value.data(), value.size());
    p[key.size() + 1 + value.size()] = '\0';
    used_ += static_cast<std::uint32_t>(needed);
    return true;
}

bool CommandInfo::AppendNumber(std::string_view key, double value) { return Append(key, FormatLf(value)); }

bool CommandInfo::AppendUnsigned(std::string_view key, std::uint64_t value) { return Append(key, FormatU64(value)); }

bool CommandInfo::Reset() {
    used_ = 0;
    if (buffer_.empty()) {
        try {
            buffer_.resize(kInitialCapacity);
            capacity_ = kInitialCapacity;
        } catch (const std::bad_alloc&) {
            KQ_LOG(3, "out of memory\n");
        }
    }
    return !buffer_.empty();
}

bool CommandInfo::SetName(const char* name) {
    if (!name) return false;
    return SetName(std::string_view(name));
}

bool CommandInfo::SetName(std::string_view name) {
    CopyFieldZeroFill(name_, sizeof(name_), name);
    return true;
}

std::string_view CommandInfo::Name() const { return FieldText(name_, sizeof(name_)); }

}  // namespace kq
