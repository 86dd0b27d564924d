/*
 * Turns CAN frames into the physical values of one message's signals, using plans prepared at load
 * time. Load fills the database, then Rebuild flattens its messages into infos_, whose positions
 * are the indexes that FindMessage returns and Decode takes. Decode assembles the payload, checks
 * that it belongs to the wanted message and reads each planned signal from it. Load replaces
 * infos_ without a lock, so it must not overlap a Decode, and indexes obtained earlier must be
 * looked up again.
 */
#include "dbc/sigcodec/DecodeSignals.h"

#include "dbc/sigcodec/Analyser.h"
#include "dbc/sigcodec/DBCCoder.h"
#include "dbc/sigcodec/DBCControl.h"
#include "dbc/sigcodec/DBCEx.h"
#include "dbc/sigcodec/FrameForms.h"
#include "dbc/sigcodec/KqSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>


namespace sigcodec {
namespace {

// The text a fixed field of `size` bytes keeps of `text` (kq::CopyText): its whole characters
// within `size` bytes, up to the first zero byte.
std::string FieldCopy(const std::string& text, std::size_t size, const plat::PageChoice& reading) {
    std::string_view kept = std::string_view(text).substr(0, plat::WholeCharactersWithin(text, size, reading));
    return std::string(kept.substr(0, kept.find('\0')));
}

}  // namespace

// coder_ is built on the database inside db_, so db_ has to be declared before it: members are
// created in that order and destroyed in reverse.
SignalDecoder::SignalDecoder() : db_(std::make_unique<DBCEx>()), coder_(std::make_unique<DBCCoder>(db_->Impl())) {}

SignalDecoder::~SignalDecoder() = default;

bool SignalDecoder::Load(const std::string& path, bool merge) {
    const bool ok = db_->Load(path, merge);
    // Both steps run even when the load failed: the entries hold pointers into the database, so
    // they are remade from whatever it now holds.
    coder_->Rebuild(db_->Impl().Protocol());
    Rebuild();
    return ok;
}

void SignalDecoder::Rebuild() {
    infos_.clear();
    infos_.reserve(db_->List().size());
    firstOfNumber_.clear();
    firstOfNumber_.reserve(db_->List().size());
    SIGCODEC_Signal field{};
    for (const DbcMessage* msg : db_->List()) {
        MessageEntry e;
        e.message = msg;
        e.info.id = msg->id;
        const auto text = [&](const std::string& field, std::size_t size) {
            return plat::PageTextToUtf8(FieldCopy(field, size, msg->reading), msg->reading);
        };
        e.info.name = text(msg->name, sizeof(SIGCODEC_Message::name));
        e.info.signalList.reserve(msg->recordOrder.size());
        e.plan.reserve(msg->recordOrder.size());
        for (std::uint32_t idx : msg->recordOrder) {
            const DbcSignal& s = msg->signalList[idx];
            // Texts and plan follow recordOrder together, so position i means the same signal in
            // both and in the caller's arrays.
            e.info.signalList.push_back({text(s.name, sizeof field.name), text(s.unit, sizeof field.unit)});
            SignalPlan p{s.startBit, s.bitLength, s.motorola, s.isSigned, s.valueType, 0, 0, s.factor, s.offset,
                         PlanBits(kDecodeBufferBytes, s.startBit, s.bitLength, s.motorola)};
            p.muxKind = MuxKindOf(s.muxIndicator, &p.muxValue);
            if (p.muxKind == SIGCODEC_MUX_MULTIPLEXER && e.multiplexer < 0)
                e.multiplexer = static_cast<int>(e.plan.size());
            // Either byte order stays below this byte: the payload is cleared
            // that far only, not all of its 1793 bytes per frame.
            if (s.bitLength <= 64) {
                // A signal of 16 bits at start bit 8 gives 24 / 8 + 2 = 5 bytes; the minimum keeps
                // a far start bit within the payload buffer.
                const std::uint64_t end = (static_cast<std::uint64_t>(s.startBit) + s.bitLength) / 8 + 2;
                e.reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(e.reach, end),
                                                                             kDecodeBufferBytes));
            }
            e.reach = std::max(e.reach, p.bits.Reach());  // a word read takes eight bytes
            e.plan.push_back(p);
        }
        // Bit 31 is dropped, so 0x123 and 0x80000123 share one key, and emplace keeps an entry
        // already there: the earlier message wins. The size is read before the push and so is this
        // message's index.
        firstOfNumber_.emplace(msg->id & 0x7FFFFFFFu, static_cast<int>(infos_.size()));
        infos_.push_back(std::move(e));
    }
}

int SignalDecoder::FindMessage(std::uint32_t id) const {
    if (coder_->Protocol() != kProtocolJ1939) {
        // The first message of the number, as MatchMessageById finds it.
        auto it = firstOfNumber_.find(id & 0x7FFFFFFFu);
        return it == firstOfNumber_.end() ? -1 : it->second;
    }
    const DbcMessage* m = MatchMessageById(db_->List(), id, true);
    if (!m) return -1;
    for (std::size_t i = 0; i < infos_.size(); ++i)
        if (infos_[i].message == m) return static_cast<int>(i);
    return -1;
}

// The caller's arrays need one element for each signal of the message. They are written only after
// the last return of false, so a refused frame leaves them as they were.
bool SignalDecoder::Decode(const void* frame, std::uint8_t kind, int index, double* values, bool* active) const {
    if (index < 0 || static_cast<std::size_t>(index) >= infos_.size()) return false;
    if (!frame) return false;
    std::uint8_t payload[kDecodeBufferBytes];
    const MessageEntry& e = infos_[static_cast<std::size_t>(index)];
    const DbcMessage* msg;
    // A frame of at most eight bytes is one classic frame: it goes as it is.
    const auto one = [&](std::uint32_t id, const std::uint8_t* data) -> const DbcMessage* {
        const std::uint32_t x = (id & SIGCODEC_ID_MASK) | (id & SIGCODEC_ID_EXTENDED);
        // Decodes run on several threads: the word is read and written whole.
        std::atomic_ref<std::uint64_t> found(e.found);
        // Bit 32 marks the word as set, so identifier 0 is not mistaken for the initial 0. Relaxed
        // order is enough because the word guards no other data.
        const std::uint64_t word = std::uint64_t{1} << 32 | x;
        if (found.load(std::memory_order_relaxed) == word) {
            // reach is at least 8, so the copied bytes lie in the cleared part and reads behind
            // them see zeros.
            std::memset(payload, 0, e.reach);
            std::memcpy(payload, data, 8);
            return e.message;
        }
        const DbcMessage* m = coder_->AssembleOne(x, data, false, payload, e.reach);
        if (m && m == e.message) found.store(word, std::memory_order_relaxed);
        return m;
    };
    if (kind == SIGCODEC_KIND_CAN) {
        const auto& f = *static_cast<const SIGCODEC_CanFrame*>(frame);
        msg = one(f.id, f.data);
    } else if (kind == SIGCODEC_KIND_CANFD && static_cast<const SIGCODEC_CanFdFrame*>(frame)->length <= 8) {
        const auto& f = *static_cast<const SIGCODEC_CanFdFrame*>(frame);
        msg = one(f.id, f.data);
    } else {
        // One list per thread, kept between calls: exports decode millions of frames.
        thread_local std::vector<VCI_CanFrame> frames;
        bool single = true;
        if (!ToClassicFrames(frame, kind, false, frames, &single)) return false;
        for (VCI_CanFrame& f : frames)
            if (f.ExternFlag) f.ID |= 0x80000000u;
        msg = coder_->Assemble(frames.data(), static_cast<std::uint32_t>(frames.size()), !single, payload, e.reach);
    }
    if (!msg || msg != e.message) return false;
    for (std::size_t i = 0; i < e.plan.size(); ++i) {
        const SignalPlan& p = e.plan[i];
        std::uint64_t raw = ExtractPlanned(payload, p.bits);
        values[i] = PhysicalValue(p.valueType, p.bitLength, p.isSigned, p.factor, p.offset, raw);
        active[i] = true;
    }
    // Selection uses the physical value, truncated and cut to 16 bits: raw 5 with factor 0.5 gives
    // 2.5 and selects 2, while -1 selects 65535. It waits for the loop above because the
    // multiplexer may stand behind signals it selects.
    if (e.multiplexer >= 0) {
        // The rule of the message record's multiplex filter.
        const std::uint32_t selector =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(kq::TruncToInt64(values[e.multiplexer]))) & 0xFFFFu;
        for (std::size_t i = 0; i < e.plan.size(); ++i)
            if (e.plan[i].muxKind == SIGCODEC_MUX_MULTIPLEXED) active[i] = e.plan[i].muxValue == selector;
    }
    return true;
}

}  // namespace sigcodec
