/*
 * Turns a received frame into signal values. The identifier selects a database message, the
 * multiplexor value in the data selects that message's active signals, and each one is read from
 * the bits, scaled and paired with its value text. Decode can narrow this to subscribed signals;
 * that table is shared by the subscription methods and guarded by one mutex. It holds pointers to
 * the database's signal records, so it must be emptied before the database is unloaded or loaded
 * again.
 */
#include "SignalCodec.h"

#include <algorithm>
#include <cstring>

#include "dbc/sigbase/SignalCoder.h"

namespace sigbase {
namespace {

bool Contains(const std::vector<const SIGBASE_Signal*>& set, const SIGBASE_Signal* s) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// Saturates instead of wrapping: 70000 entries are reported as 65535, where a plain cast would
// give 4464.
std::uint16_t ClampCount(std::size_t n) { return n > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(n); }

}  // namespace

// Frames carry the extended flag beside the identifier, while database keys carry it in bit 31:
// extended frame 0x123 is looked up as 0x80000123.
const MessageEntry* SignalCodec::FindFrameMessage(const SIGBASE_Frame& frame) const {
    return db_.FindMessage(frame.id | (frame.extended == 1 ? kExtendedFlag : 0u));
}

// The result points either into the entry or at scratch, so both must outlive its use.
const std::vector<const SIGBASE_Signal*>* SignalCodec::ActiveSignals(
    const MessageEntry& entry, const SIGBASE_Frame& frame, std::vector<const SIGBASE_Signal*>& scratch) const {
    if (entry.muxLists.empty()) return &entry.InOrder(signalOrder != 0);
    std::uint64_t muxValue = 0;
    // This fails for a null multiplexor or an unknown value type. A multiplexor lying outside the
    // data reads as 0 and selects the list for 0.
    if (!ReadRaw(entry.rec.multiplexor, frame.data, frame.dataLength, &muxValue)) return nullptr;
    auto it = entry.muxLists.find(muxValue);
    if (it != entry.muxLists.end()) return &it->second;
    // A value without a list: the plain signals and the multiplexor.
    scratch.clear();
    for (const SIGBASE_Signal* s : entry.InOrder(signalOrder != 0))
        if (s->multiplexKind != SIGBASE_MULTIPLEXED) scratch.push_back(s);
    return &scratch;
}

// Announces the message and its signal count, so that the caller can size the value array, set
// data->values and pass the same structure to Decode.
SIGBASE_Status SignalCodec::GetMessageByData(const SIGBASE_Frame* frame, SIGBASE_MessageData* data) const {
    if (!frame || !data) return SIGBASE_FAILED;
    const MessageEntry* entry = FindFrameMessage(*frame);
    if (!entry) return SIGBASE_NOT_FOUND;
    std::vector<const SIGBASE_Signal*> scratch;
    const auto* active = ActiveSignals(*entry, *frame, scratch);
    if (!active) return SIGBASE_NOT_FOUND;
    data->values = nullptr;
    data->message = &entry->rec;
    data->count = ClampCount(active->size());
    return SIGBASE_OK;
}

SIGBASE_Status SignalCodec::Decode(const SIGBASE_Frame* frame, SIGBASE_MessageData* data, bool subscribedOnly) {
    if (!data) return SIGBASE_NOT_FOUND;
    if (!frame) return SIGBASE_FAILED;
    // A message already set, as GetMessageByData leaves it, takes precedence over the frame's
    // identifier. It must be a record of this database.
    const MessageEntry* entry = data->message ? db_.FindByRecord(data->message) : FindFrameMessage(*frame);
    if (!entry) return SIGBASE_NOT_FOUND;
    data->message = &entry->rec;

    std::vector<const SIGBASE_Signal*> scratch;
    const auto* active = ActiveSignals(*entry, *frame, scratch);
    if (!active) return SIGBASE_FAILED;

    // The caller's array holds as many entries as were announced for the frame.
    auto decodeInto = [&](std::size_t index, const SIGBASE_Signal* s) {
        SIGBASE_SignalValue& v = data->values[index];
        std::uint64_t raw = 0;
        // A failed read ends Decode with earlier entries already written and data->count
        // unchanged.
        if (!ReadRaw(s, frame->data, frame->dataLength, &raw)) return false;
        v.raw = raw;
        RawToPhysical(s, raw, &v.physical);
        v.signal = s;
        v.text = ValueText(*s, raw);
        return true;
    };

    if (!subscribedOnly) {
        if (!active->empty() && !data->values) return SIGBASE_FAILED;
        std::size_t n = 0;
        for (const SIGBASE_Signal* s : *active)
            if (!decodeInto(n++, s)) return SIGBASE_FAILED;
        data->count = ClampCount(n);
        return SIGBASE_OK;
    }

    // Held through the loop because `subscribed` refers into the table, and Unsubscribe on another
    // thread could erase that set.
    std::lock_guard lock(mutex_);
    auto it = subscriptions_.find(entry->rec.id);
    if (it == subscriptions_.end()) {
        data->values = nullptr;
        data->count = 0;
        return SIGBASE_OK;
    }
    const auto& subscribed = it->second;
    std::size_t n = 0;
    for (const SIGBASE_Signal* s : *active) {
        if (!Contains(subscribed, s)) continue;
        if (!data->values) return SIGBASE_FAILED;
        // The index advances only for subscribed signals, so values are packed: with A, B, C
        // active and A, C subscribed, entries 0 and 1 are filled.
        if (!decodeInto(n++, s)) return SIGBASE_FAILED;
    }
    data->count = ClampCount(n);
    return SIGBASE_OK;
}

// Unknown messages or signals and repeated subscriptions are skipped without an error; a null
// array counts as empty.
SIGBASE_Status SignalCodec::Subscribe(const SIGBASE_SignalRef* items, std::int32_t count) {
    if (!items) count = 0;
    std::lock_guard lock(mutex_);
    for (std::int32_t i = 0; i < count; ++i) {
        const MessageEntry* entry = db_.FindMessage(items[i].messageId);
        if (!entry) continue;
        auto& set = subscriptions_[items[i].messageId];
        const SIGBASE_Signal* s = items[i].signalName ? entry->FindSignal(items[i].signalName) : nullptr;
        if (s && !Contains(set, s)) set.push_back(s);
    }
    return SIGBASE_OK;
}

SIGBASE_Status SignalCodec::Unsubscribe(const SIGBASE_SignalRef* items, std::int32_t count) {
    if (!items) count = 0;
    std::lock_guard lock(mutex_);
    for (std::int32_t i = 0; i < count; ++i) {
        auto it = subscriptions_.find(items[i].messageId);
        if (it == subscriptions_.end() || !items[i].signalName) continue;
        auto& set = it->second;
        auto pos = std::find_if(set.begin(), set.end(),
                                [&](const SIGBASE_Signal* s) { return std::strcmp(s->name, items[i].signalName) == 0; });
        if (pos == set.end()) continue;
        set.erase(pos);
        // Ends the lifetime of `set` and `it`; the next item looks up its own.
        if (set.empty()) subscriptions_.erase(it);
    }
    return SIGBASE_OK;
}

void SignalCodec::UnsubscribeAll() {
    std::lock_guard lock(mutex_);
    subscriptions_.clear();
}

// Meant for two calls: with 3 subscriptions and *count at 2, it stores 3 and returns
// SIGBASE_ARRAY_TOO_SMALL. The table may grow between calls, so the second can ask for more room
// again.
SIGBASE_Status SignalCodec::GetSubscribed(SIGBASE_SignalRef* items, std::int32_t* count) {
    if (!count) return SIGBASE_FAILED;
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& [id, set] : subscriptions_) total += set.size();
    // The sign is tested first because -1 cast to size_t would pass as a huge capacity.
    if (*count < 0 || static_cast<std::size_t>(*count) < total) {
        *count = static_cast<std::int32_t>(total);
        return SIGBASE_ARRAY_TOO_SMALL;
    }
    if (total > 0 && !items) return SIGBASE_FAILED;
    std::int32_t n = 0;
    for (const auto& [id, set] : subscriptions_)
        for (const SIGBASE_Signal* s : set) items[n++] = SIGBASE_SignalRef{id, s->name};
    *count = n;
    return SIGBASE_OK;
}

}  // namespace sigbase
