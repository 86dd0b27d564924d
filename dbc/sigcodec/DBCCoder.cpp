/*
 * Turns CAN frames into raw signal values and texts, and raw texts back into frames. Decoding
 * looks the message up by identifier, joins its packets into a payload, reads each signal's bits
 * into the database and then formats them; encoding finds the message by name and runs the bit
 * walk the other way. Reading, planning and writing share `MakeWalk`, so they agree on where a
 * signal lies. The indexes hold pointers into the database, so `Rebuild` has to run before the
 * first lookup and again whenever its messages change.
 */
#include "dbc/sigcodec/DBCCoder.h"

#include "dbc/sigcodec/J1939.h"
#include "dbc/sigcodec/KqSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sigcodec {
namespace {

// Splits a signal into the byte pieces of a `BitWalk`, starting from its least significant bit p.
// With p = 12 and L = 14: byte 1, bit 4, then first = 4, whole = 1, rest = 2.
bool MakeWalk(std::uint32_t bufferBytes, std::uint32_t s, std::uint32_t L, bool motorola, BitWalk& w) {
    if (L > 64) {
        KQ_LOG(3, "not support the signal bit length > 64\n");
        return false;
    }
    std::uint32_t p = 0;
    if (!SignalByteSpan(s, L, motorola, bufferBytes, &p)) return false;
    w.byte = p / 8;
    w.bit = p % 8;
    w.first = std::min<std::uint32_t>(L, 8 - w.bit);
    w.whole = (L - w.first) / 8;
    w.rest = (L - w.first) % 8;
    w.step = motorola ? -1 : 1;
    return true;
}

// Collects the value from its low end: for first = 4, whole = 1, rest = 2 the pieces land at
// result bits 0-3, 4-11 and 12-13. The walk must come from a successful `MakeWalk`, as no bound is
// checked here.
std::uint64_t ReadWalk(const std::uint8_t* P, const BitWalk& w) {
    std::int64_t k = w.byte;
    std::uint64_t v = (P[k] >> w.bit) & LowMask(w.first);
    std::uint32_t got = w.first;
    for (std::uint32_t i = 0; i < w.whole; ++i) {
        k += w.step;
        v |= std::uint64_t(P[k]) << got;
        got += 8;
    }
    if (w.rest) {
        k += w.step;
        v |= std::uint64_t(P[k] & LowMask(w.rest)) << got;
    }
    return v;
}

}  // namespace

std::uint64_t ExtractBits(const std::uint8_t* P, std::uint32_t bufferBytes, std::uint32_t s, std::uint32_t L,
                          bool motorola) {
    BitWalk w;
    if (L == 0 || !MakeWalk(bufferBytes, s, L, motorola, w)) return 0;
    return ReadWalk(P, w);
}

BitPlan PlanBits(std::uint32_t bufferBytes, std::uint32_t s, std::uint32_t L, bool motorola) {
    BitPlan plan;
    // The default kind `kZero` reads as 0, which is what `ExtractBits` gives for an empty signal
    // or one outside the buffer.
    if (L == 0) return plan;
    if (L > 64) {
        // Read as ExtractBits reads it, log line included.
        plan.kind = BitPlan::kUnplanned;
        plan.startBit = s;
        plan.bitLength = L;
        plan.bufferBytes = bufferBytes;
        plan.motorola = motorola;
        return plan;
    }
    BitWalk& w = plan.walk;
    if (!MakeWalk(bufferBytes, s, L, motorola, w)) return plan;
    plan.bitLength = L;
    // An Intel signal within eight bytes of its first is one little-endian word.
    plan.kind = !motorola && w.bit + L <= 64 && w.byte + 8 <= bufferBytes ? BitPlan::kWord : BitPlan::kWalk;
    return plan;
}

// A Motorola walk goes downward, so its first byte is the highest one read. An Intel walk from
// byte 1 with whole = 1 and rest = 2 reads bytes 1 to 3 and gives 1 + 1 + 2 = 4. A word read
// counts all eight loaded bytes, even for a short signal.
std::uint32_t BitPlan::Reach() const {
    switch (kind) {
    case kWord: return static_cast<std::uint32_t>(walk.byte) + 8;
    case kWalk: {
        const auto first = static_cast<std::uint32_t>(walk.byte);
        return walk.step > 0 ? first + walk.whole + (walk.rest ? 2 : 1) : first + 1;
    }
    // An unplanned read has a length above 64, for which `ExtractBits` returns before touching the
    // payload.
    default: return 0;
    }
}

std::uint64_t ExtractWalked(const std::uint8_t* P, const BitPlan& w) {
    switch (w.kind) {
    case BitPlan::kZero: return 0;
    case BitPlan::kUnplanned: return ExtractBits(P, w.bufferBytes, w.startBit, w.bitLength, w.motorola);
    // No endless recursion: `ExtractPlanned` comes back here for the other kinds, not for `kWord`.
    case BitPlan::kWord: return ExtractPlanned(P, w);
    case BitPlan::kWalk: break;
    }
    return ReadWalk(P, w.walk);
}

bool InsertBits(std::uint8_t* P, std::uint32_t bufferBytes, std::uint32_t s, std::uint32_t L, bool motorola,
                std::uint64_t value) {
    BitWalk w;
    if (!MakeWalk(bufferBytes, s, L, motorola, w)) return false;
    if (L == 0) return true;
    std::int64_t k = w.byte;
    // Keeps the neighbours' bits in a shared byte: first = 4 at bit 4 gives the mask 0xF0, so the
    // low half survives.
    const std::uint8_t m0 = static_cast<std::uint8_t>(LowMask(w.first) << w.bit);
    P[k] = static_cast<std::uint8_t>((P[k] & ~m0) | ((value << w.bit) & m0));
    std::uint32_t used = w.first;
    for (std::uint32_t i = 0; i < w.whole; ++i) {
        k += w.step;
        P[k] = static_cast<std::uint8_t>(value >> used);
        used += 8;
    }
    if (w.rest) {
        k += w.step;
        const std::uint8_t m = static_cast<std::uint8_t>(LowMask(w.rest));
        P[k] = static_cast<std::uint8_t>((P[k] & ~m) | ((value >> used) & m));
    }
    return true;
}

double CalcActualValue(const SIGCODEC_Signal& sig, std::uint64_t& raw) {
    return PhysicalValue(sig.valueType, sig.bitLength, sig.isSigned != 0, sig.factor, sig.offset, raw);
}

// Also rewrites `physical` to the value the raw integer really stands for; floating signals return
// before that. With factor 0.5 and offset 10, 12.3 becomes 4.6, is cut to raw 4, and `physical`
// comes back as 12.
std::uint64_t CalcRawValue(const SIGCODEC_Signal& sig, double& physical) {
    const double f = sig.factor == 0 ? 1.0 : sig.factor;
    double q = (physical - sig.offset) / f;
    if (sig.valueType == SIGCODEC_VALUE_FLOAT) {
        const float fq = static_cast<float>(q);
        std::uint32_t bits;
        std::memcpy(&bits, &fq, sizeof bits);
        return bits;
    }
    if (sig.valueType == SIGCODEC_VALUE_DOUBLE) {
        std::uint64_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        return bits;
    }
    const std::uint32_t L = sig.bitLength;
    std::uint64_t result = 0;
    if (L > 0 && !std::isnan(q)) {
        double lo, hi;
        if (!sig.isSigned) {
            lo = 0;
            hi = L >= 64 ? 18446744073709551615.0 : std::ldexp(1.0, static_cast<int>(L)) - 1;
        } else {
            const int e = static_cast<int>(std::min<std::uint32_t>(L, 64)) - 1;
            lo = -std::ldexp(1.0, e);
            hi = std::ldexp(1.0, e) - 1;
        }
        // Out-of-range values saturate instead of wrapping: 300 in an unsigned 8-bit signal
        // becomes 255, and a signed one stops at -128 and 127.
        q = std::clamp(q, lo, hi);
        // The small bias makes 2.9999999 a 3 while 2.5 stays 2.
        if (q > 0)
            result = sig.isSigned ? static_cast<std::uint64_t>(kq::TruncToInt64(q + 0.0000001))
                                  : kq::TruncToUInt64(q + 0.0000001);
        else if (q < 0)
            result = static_cast<std::uint64_t>(kq::TruncToInt64(q - 0.0000001));
        // Cuts a negative number's two's complement to the field: -3 in 8 bits is 0xFD.
        if (L < 64) result &= LowMask(L);
    }
    std::uint64_t copy = result;
    physical = CalcActualValue(sig, copy);
    return result;
}

// Where two messages share a key, the one visited later replaces the earlier in that index.
void DBCCoder::Rebuild(std::uint32_t protocol) {
    byId_.clear();
    byExactId_.clear();
    byGroup_.clear();
    byId_.reserve(db_.Messages().size());
    byExactId_.reserve(db_.Messages().size());
    byGroup_.reserve(db_.Messages().size());
    for (auto& [id, msg] : db_.Messages()) {
        byId_[id & 0x1FFFFFFFu] = &msg;
        byExactId_[id & (SIGCODEC_ID_EXTENDED | SIGCODEC_ID_MASK)] = &msg;
        byGroup_[GroupKey(id)] = &msg;
    }
    protocol_ = protocol;
}

DbcMessage* DBCCoder::Lookup(std::uint32_t x, bool idOnly) const {
    // Under J1939 a frame matches by its group key alone, with no fallback to the identifier.
    if (!idOnly && protocol_ == kProtocolJ1939) {
        auto it = byGroup_.find(GroupKey(x));
        return it == byGroup_.end() ? nullptr : it->second;
    }
    // A standard and an extended message of one number are two messages:
    // the frame's own kind first, then either.
    if (auto exact = byExactId_.find(x & (SIGCODEC_ID_EXTENDED | SIGCODEC_ID_MASK)); exact != byExactId_.end())
        return exact->second;
    auto it = byId_.find(x & 0x1FFFFFFFu);
    return it == byId_.end() ? nullptr : it->second;
}

// A lone frame is taken as plain data; several must be packets with their number in byte 0,
// already in order and all with the first frame's group key. Frames beyond the needed count are
// held to the same rule.
DbcMessage* DBCCoder::Assemble(const VCI_CanFrame* frames, std::uint32_t count, bool idOnly,
                               std::uint8_t* payload, std::uint32_t clearBytes) const {
    if (!frames || count == 0) return nullptr;
    if (count == 1) return AssembleOne(frames[0].ID, frames[0].Data, idOnly, payload, clearBytes);
    DbcMessage* msg = Lookup(frames[0].ID, idOnly);
    if (!msg) return nullptr;
    // Seven payload bytes per packet, rounded up: 20 bytes need 3.
    const std::uint32_t needed = msg->size > 8 ? (msg->size + 6) / 7 : 1;
    if (needed > kMaxPackets || count < needed) return nullptr;

    std::memset(payload, 0, std::min(clearBytes, kDecodeBufferBytes));
    const std::uint32_t key = GroupKey(frames[0].ID);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Packets are numbered 1..255; more frames than that cannot match.
        if (i >= kMaxPackets || GroupKey(frames[i].ID) != key || frames[i].Data[0] != i + 1) return nullptr;
        std::memcpy(payload + 7 * i, frames[i].Data + 1, 7);
    }
    return msg;
}

DbcMessage* DBCCoder::AssembleOne(std::uint32_t x, const std::uint8_t* data, bool idOnly, std::uint8_t* payload,
                                  std::uint32_t clearBytes) const {
    DbcMessage* msg = Lookup(x, idOnly);
    // A message of more than eight bytes needs its packets.
    if (!msg || msg->size > 8) return nullptr;
    std::memset(payload, 0, std::min(clearBytes, kDecodeBufferBytes));
    std::memcpy(payload, data, 8);
    return msg;
}

std::string SignalValueText(const DbcSignal& sig, std::uint64_t raw) {
    if (sig.valueType == SIGCODEC_VALUE_FLOAT) {
        const std::uint32_t bits = static_cast<std::uint32_t>(raw);
        float fv;
        std::memcpy(&fv, &bits, sizeof fv);
        return kq::FormatLf(sig.offset + sig.factor * fv);
    }
    if (sig.valueType == SIGCODEC_VALUE_DOUBLE) {
        double dv;
        std::memcpy(&dv, &raw, sizeof dv);
        return kq::FormatLf(sig.offset + sig.factor * dv);
    }
    const std::uint32_t L = sig.bitLength;
    bool negative = false;
    double e = static_cast<double>(raw);
    // Negates by two's complement: raw 0xFD in 8 bits gives -3. A one-bit signal is left out, so
    // its set bit counts as 1.
    if (sig.isSigned && L > 1 && L <= 64 && ((raw >> (L - 1)) & 1)) {
        negative = true;
        e = -static_cast<double>((~raw + 1) & LowMask(L));
    }
    if (sig.factor != 1 || sig.offset != 0 || negative) {
        const double f = sig.factor == 0 ? 1.0 : sig.factor;
        return kq::FormatLf(sig.offset + f * e);
    }
    // Printed as an integer because a double would lose digits above 2^53.
    return kq::FormatU64(raw);
}

DbcMessage* DBCCoder::DecodeRaw(const VCI_CanFrame* frames, std::uint32_t count, bool idOnly) {
    std::uint8_t payload[kDecodeBufferBytes];
    DbcMessage* msg = Assemble(frames, count, idOnly, payload);
    if (!msg) return nullptr;
    // The whole buffer was zeroed, so a signal lying past the received bytes reads as 0.
    for (DbcSignal& sig : msg->signalList)
        sig.raw = ExtractBits(payload, kDecodeBufferBytes, sig.startBit, sig.bitLength, sig.motorola);
    return msg;
}

bool DBCCoder::Decode(kq::CommandInfo& list, const VCI_CanFrame* frames, std::uint32_t count, bool idOnly) {
    DbcMessage* msg = DecodeRaw(frames, count, idOnly);
    if (!msg) return false;
    list.Reset();
    list.SetName(msg->name);
    for (const DbcSignal& sig : msg->signalList) list.Append(sig.name, SignalValueText(sig, sig.raw));
    return true;
}

// The texts are taken as raw values, with no scaling undone, unlike the physical texts that
// `Decode` may produce. An unknown signal name, or bits that do not fit, fails the whole message.
std::vector<VCI_CanFrame> DBCCoder::Encode(std::string_view messageName, const kq::CommandInfo& list) {
    std::vector<VCI_CanFrame> frames;
    DbcMessage* msg = db_.MessageByName(messageName);
    if (!msg) return frames;
    const std::uint32_t z = msg->size;
    // Packet numbers are one byte: longer messages cannot be carried.
    if (z > kPayloadBytes) return frames;

    std::uint8_t payload[kPayloadBytes] = {};
    bool ok = true;
    list.ForEach([&](std::uint32_t, std::string_view key, std::string_view value) {
        // `ForEach` cannot be stopped early, so the pairs after a failure are skipped here.
        if (!ok) return;
        const DbcSignal* sig = msg->FindSignal(key);
        std::uint64_t raw = 0;
        if (!sig) {
            ok = false;
            return;
        }
        kq::ScanU64(value, &raw);
        ok = InsertBits(payload, kPayloadBytes, sig->startBit, sig->bitLength, sig->motorola, raw);
    });
    if (!ok) return frames;

    VCI_CanFrame base{};
    base.ID = msg->id;
    base.ExternFlag = msg->id >= 0x800 ? 1 : 0;
    if (z <= 8) {
        VCI_CanFrame f = base;
        f.DataLen = static_cast<std::uint8_t>(z);
        std::memcpy(f.Data, payload, 8);
        frames.push_back(f);
        return frames;
    }
    const std::uint32_t m = (z + 6) / 7;
    // Unused bytes of the last packet; the outer % 7 turns 7 into 0 for a full one. A 20-byte
    // message has m = 3 and free = 1, so the last frame carries 6 bytes, one 0xFF and a `DataLen`
    // of 7.
    const std::uint32_t free = (7 - z % 7) % 7;
    frames.reserve(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        VCI_CanFrame f = base;
        f.DataLen = 8;
        f.Data[0] = static_cast<std::uint8_t>(i + 1);
        if (i == m - 1 && free != 0) {
            std::memset(f.Data + 1, 0xFF, 7);
            std::memcpy(f.Data + 1, payload + 7 * i, 7 - free);
            f.DataLen = static_cast<std::uint8_t>(8 - free);
        } else {
            std::memcpy(f.Data + 1, payload + 7 * i, 7);
        }
        frames.push_back(f);
    }
    return frames;
}

}  // namespace sigcodec
