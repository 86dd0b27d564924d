/*
 * Turns CAN frames into message records and back, and answers listing, identifier, node and value
 * table queries from the loaded database. Decode hands a copy of the frames to coder_, fills the
 * caller's record through Translate, removes multiplexed signals that are not selected and then
 * adds value descriptions. Encode filters a copy of the record and passes raw values on by signal
 * name. Decoded raw values sit in the database's own signal records, where Translate picks them
 * up. coder_ works on the database inside db_, so it is rebuilt after each load. FirstMessage and
 * NextMessage share the cursor kept in db_.
 */
#include "dbc/sigcodec/Analyser.h"

#include "dbc/sigcodec/KqSupport.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace sigcodec {
namespace {

// Folds only A to Z, so the result does not depend on the locale and other bytes must be equal.
// The length check comes first because the loop indexes b by the length of a.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// M is tested first, so an indicator with both letters, such as "m0M", counts as a multiplexer.
// *value is written only for the multiplexed kind, "m3" giving 3, so the caller has to initialise
// it.
std::uint8_t MuxKindOf(const std::string& indicator, std::uint32_t* value) {
    if (indicator.find('M') != std::string::npos) return SIGCODEC_MUX_MULTIPLEXER;
    if (indicator.find('m') != std::string::npos) {
        *value = static_cast<std::uint32_t>(plat::ParseInt64Prefix(std::string_view(indicator).substr(1)));
        return SIGCODEC_MUX_MULTIPLEXED;
    }
    return SIGCODEC_MUX_PLAIN;
}

// Bit 31 is ignored on both sides. The first message that fits either way wins, so under J1939 a
// group match early in the list comes before an exact match further down.
const DbcMessage* MatchMessageById(const std::vector<DbcMessage*>& list, std::uint32_t q, bool j1939) {
    // Drops priority and source address, and for PF below 0xF0 the destination as well: 0x18FEF100
    // becomes 0xFEF100, while 0x18EF3412 becomes 0xEF0000.
    auto groupFields = [](std::uint32_t x) {
        const std::uint32_t pf = (x >> 16) & 0xFF;
        const std::uint32_t ps = pf >= 0xF0 ? (x >> 8) & 0xFF : 0;
        return (x & 0x3FF0000u) | (ps << 8);
    };
    for (const DbcMessage* m : list)
        if ((q & 0x7FFFFFFFu) == (m->id & 0x7FFFFFFFu) || (j1939 && groupFields(q) == groupFields(m->id))) return m;
    return nullptr;
}

void ApplyMultiplexFilter(SIGCODEC_Message& r) {
    // Keeps both loops within the array, whatever count the caller's record carries.
    const std::uint32_t count = std::min<std::uint32_t>(r.signalCount, 256);
    const SIGCODEC_Signal* mux = nullptr;
    for (std::uint32_t i = 0; i < count && !mux; ++i)
        if (r.signalList[i].muxKind == SIGCODEC_MUX_MULTIPLEXER) mux = &r.signalList[i];
    // Without a multiplexer the record stays as it is, its signalCount included, even when that is
    // above 256.
    if (!mux) return;
    std::uint64_t raw = mux->rawValue;
    const double phys = CalcActualValue(*mux, raw);
    // The selector comes from the calculated value, not the raw one, and keeps the low 16 bits:
    // 65537 selects the signals marked m1.
    const std::uint32_t selector =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(kq::TruncToInt64(phys))) & 0xFFFFu;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SIGCODEC_Signal& s = r.signalList[i];
        const bool keep = s.muxKind != SIGCODEC_MUX_MULTIPLEXED || s.muxValue == selector;
        if (!keep) continue;
        // kept never exceeds i, so entries move forward only and source and target are different
        // elements. With a multiplexer at 1 followed by m0, m1 and a plain signal, entries 0, 2
        // and 3 end up in slots 0, 1 and 2. What lies behind the new signalCount is left over and
        // must not be read.
        if (kept != i) std::memcpy(&r.signalList[kept], &s, sizeof s);
        ++kept;
    }
    r.signalCount = kept;
}

bool CAnalyser::Load(const std::string& path, bool merge) {
    const bool ok = db_.Load(path, merge);
    // Takes the protocol from the database, so a load replaces whatever SetProtocol chose before.
    coder_.Rebuild(db_.Impl().Protocol());
    return ok;
}

void CAnalyser::Translate(const DbcMessage& msg, SIGCODEC_Message& out) const {
    // Only the entries this message fills are cleared: the whole array is
    // 135 KB, far more than a frame's few signals.
    const std::size_t used = std::min<std::size_t>(msg.recordOrder.size(), std::size(out.signalList));
    // Clearing also gives muxValue and valueText their empty state, which the code below and
    // Decode write only for some signals.
    std::memset(out.signalList, 0, used * sizeof out.signalList[0]);
    kq::CopyField(out.name, sizeof out.name, msg.name);
    kq::CopyText(out.comment, sizeof out.comment, msg.comment, msg.reading);
    out.id = msg.id & 0x7FFFFFFFu;
    out.extended = (msg.id >> 31) & 1;
    out.size = msg.size;
    for (const AttrValue& a : msg.attrs) {
        if (a.objectType != "BO_" || a.name != "GenMsgCycleTime") continue;
        // Integer and float values end the search; an attribute of another type is passed over and
        // the loop goes on.
        if (a.valueType == kAttrInt) {
            out.cycleTime = a.intValue;
            break;
        }
        if (a.valueType == kAttrFloat) {
            out.cycleTime = a.floatValue;
            break;
        }
    }
    std::uint32_t n = 0;
    // recordOrder holds indexes into signalList, so the output order can differ from the order in
    // which the signals are stored.
    for (std::uint32_t idx : msg.recordOrder) {
        if (n == used) break;
        const DbcSignal& s = msg.signalList[idx];
        SIGCODEC_Signal& d = out.signalList[n++];
        kq::CopyField(d.name, sizeof d.name, s.name);
        kq::CopyText(d.comment, sizeof d.comment, s.comment, msg.reading);
        kq::CopyText(d.unit, sizeof d.unit, s.unit, msg.reading);
        d.startBit = s.startBit;
        d.bitLength = s.bitLength;
        d.factor = s.factor;
        d.offset = s.offset;
        d.minimum = s.minimum;
        d.maximum = s.maximum;
        d.isSigned = s.isSigned ? 1 : 0;
        d.byteOrder = s.motorola ? 1 : 0;
        d.valueType = s.valueType;
        d.rawValue = s.raw;
        d.muxKind = MuxKindOf(s.muxIndicator, &d.muxValue);
    }
    out.signalCount = n;
}

bool CAnalyser::Decode(SIGCODEC_Message* out, const VCI_CanFrame* frames, std::uint32_t count, bool idOnly) {
    if (!out || !frames || count == 0) return false;
    try {
        // A single frame, the usual case, is copied on the stack.
        VCI_CanFrame one;
        std::vector<VCI_CanFrame> many;
        VCI_CanFrame* copy = &one;
        if (count == 1) {
            one = frames[0];
        } else {
            many.assign(frames, frames + count);
            copy = many.data();
        }
        // The database marks extended identifiers by bit 31, the frame by a separate flag. The bit
        // is set in the copy, so the caller's frames stay unchanged.
        for (std::uint32_t i = 0; i < count; ++i)
            if (copy[i].ExternFlag) copy[i].ID |= 0x80000000u;
        const DbcMessage* msg = coder_.DecodeRaw(copy, count, idOnly);
        if (!msg) return false;
        Translate(*msg, *out);
        // Replaces the identifier that Translate took from the database. The two can differ when a
        // message is matched by something other than its full identifier.
        out->id = frames[0].ID & 0x1FFFFFFFu;
        ApplyMultiplexFilter(*out);
        // Value descriptions, matched against the value text the pairs would
        // carry; only signals with a value table need it.
        for (const DbcSignal& sig : msg->signalList) {
            if (sig.values.empty()) continue;
            double v = 0;
            // The comparison below is exact, so the value goes through its text form first: the
            // number compared is the one a reader of that text would get.
            if (!kq::ScanDouble(SignalValueText(sig, sig.raw), &v)) continue;
            auto hit = std::find_if(sig.values.begin(), sig.values.end(), [&](const ValueDesc& d) { return d.value == v; });
            if (hit == sig.values.end()) continue;
            for (std::uint32_t i = 0; i < out->signalCount; ++i) {
                // Looked up by name because the filter may have moved entries or removed them. A
                // removed signal finds no entry and gets no text.
                if (kq::FieldText(out->signalList[i].name, sizeof out->signalList[i].name) == sig.name) {
                    kq::CopyText(out->signalList[i].valueText, sizeof out->signalList[i].valueText, hit->text,
                                 msg->reading);
                    break;
                }
            }
        }
        return true;
    } catch (const std::exception&) {
        // Any standard exception becomes a plain false. The record may be partly filled by then,
        // so its contents count only when the result is true.
        KQ_LOG(3, "CAnalyser::Decode--ID:0x%08x", frames[0].ID);
        return false;
    }
}

bool CAnalyser::Encode(const SIGCODEC_Message* record, std::vector<VCI_CanFrame>& frames) {
    // Cleared before any check, so a failed call leaves no frames from an earlier one.
    frames.clear();
    if (!record) return false;
    const std::string_view name = kq::FieldText(record->name, sizeof record->name);
    if (!db_.Impl().MessageByName(name)) return false;
    // The filter runs on a copy so that the caller's record stays as it was.
    auto copy = std::make_unique<SIGCODEC_Message>(*record);
    // The filter returns early when there is no multiplexer and then leaves the count alone, so
    // the loop below needs this limit of its own.
    copy->signalCount = std::min<std::uint32_t>(copy->signalCount, 256);
    ApplyMultiplexFilter(*copy);
    const kq::Ref<kq::CommandInfo> list = kq::CommandInfo::Make();
    if (!list) return false;
    list->SetName(name);
    for (std::uint32_t i = 0; i < copy->signalCount; ++i) {
        const SIGCODEC_Signal& s = copy->signalList[i];
        // One signal that cannot be added abandons the whole message, so no frame is built from
        // part of the record.
        if (!list->AppendUnsigned(kq::FieldText(s.name, sizeof s.name), s.rawValue)) return false;
    }
    if (list->Used() == 0) return false;
    frames = coder_.Encode(name, *list);
    return !frames.empty();
}

// Starts a listing. The cursor is set to 1, the index of the next message, only after the first
// one has been delivered.
bool CAnalyser::FirstMessage(SIGCODEC_Message* out) {
    if (!out || db_.Count() == 0) return false;
    Translate(*db_.List()[0], *out);
    db_.Cursor() = 1;
    return true;
}

bool CAnalyser::NextMessage(SIGCODEC_Message* out) {
    // A reference, so the increment below moves the stored cursor. At the end of the list the call
    // returns false and changes nothing, and repeated calls do the same.
    std::uint32_t& cursor = db_.Cursor();
    if (!out || cursor >= db_.Count()) return false;
    Translate(*db_.List()[cursor], *out);
    ++cursor;
    return true;
}

bool CAnalyser::MessageById(std::uint32_t q, SIGCODEC_Message* out) const {
    if (!out) return false;
    // Group matching depends on the protocol coder_ uses now, which SetProtocol may have changed
    // since the load.
    const DbcMessage* m = MatchMessageById(db_.List(), q, coder_.Protocol() == kProtocolJ1939);
    if (!m) return false;
    Translate(*m, *out);
    return true;
}

bool CAnalyser::NodeAt(std::uint32_t index, SIGCODEC_NetworkNode* out) const {
    const auto& nodes = db_.Impl().Nodes();
    if (!out || index >= nodes.size()) return false;
    const DbcNode& node = nodes[index];
    kq::CopyFieldZeroFill(out->name, sizeof out->name, node.name);
    for (const AttrValue& a : node.attrs) {
        if (!AsciiEqualNoCase(a.name, "NmStationAddress")) continue;
        switch (a.valueType) {
        case kAttrInt:
            out->stationAddress = static_cast<std::uint32_t>(a.intValue);
            // Leaves the switch but not the loop, so if the attribute occurs more than once, the
            // last one counts.
            break;
        case kAttrHex:
            out->stationAddress = a.hexValue;
            break;
        case kAttrFloat:
            out->stationAddress = static_cast<std::uint32_t>(kq::TruncToInt64(a.floatValue));
            break;
        default:
            // An address of another type fails the call, although the name has already been
            // written to out.
            return false;
        }
    }
    return true;
}

// The result and *reading point into the database's records, so they must not be kept across a
// load. A known signal without descriptions gives an empty table, not null. For an unknown signal
// *reading is already set; for an unknown message it is left alone.
const std::vector<ValueDesc>* CAnalyser::ValueTable(std::uint32_t messageId, std::string_view signalName,
                                                    const plat::PageChoice** reading) const {
    const DbcMessage* m = coder_.Lookup(messageId, false);
    if (!m) return nullptr;
    if (reading) *reading = &m->reading;
    const DbcSignal* s = m->FindSignal(signalName);
    return s ? &s->values : nullptr;
}

}  // namespace sigcodec
