/*
 * Parses the text of a DBC file into messages, signals, nodes and attributes, and answers lookups
 * by id and name. Load hands the file's bytes to Parse, which takes one keyword at a time and
 * calls the matching Parse function. These share one cursor (pos_, tokenStart_, line_), moved by
 * Token, Quoted and SkipLine. File order matters: comments, value tables and attributes attach to
 * objects already read, and an attribute's type comes from its earlier definition. Finish then
 * sorts the signals for recording.
 */
#include "dbc/sigcodec/DBCImpl.h"

#include "platform/TextPages.h"

#include "dbc/sigcodec/KqSupport.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace sigcodec {
namespace {

inline bool IsIdentChar(char c) {
    return c == '$' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the token is the keyword in any letter case.
bool IsKeyword(std::string_view t, std::string_view keyword) {
    if (t.size() != keyword.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 'a' + 'A') : t[i];
        if (c != keyword[i]) return false;
    }
    return true;
}

// The signal layout is short; a longer text between the colon and ']' is a
// syntax error rather than something to copy.
constexpr size_t kMaxLayoutText = 9999;

// scanf-like readers over a text: white space skipped before numbers,
// literals matched exactly.
class Scan {
public:
    explicit Scan(std::string_view s) : s_(s) {}
    bool Literal(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool Char(char* c) {
        if (i_ >= s_.size()) return false;
        *c = s_[i_++];
        return true;
    }
    bool Signed(std::int64_t* v) {
        SkipSpace();
        size_t j = i_;
        bool neg = false;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) neg = s_[j++] == '-';
        if (j >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[j]))) return false;
        // Once x passes 0xFFFFFFFFFF, further digits are consumed but not added, so the sum cannot
        // overflow 64 bits and I32 still sees a value out of its range to clamp: 99999999999999
        // becomes INT32_MAX.
        std::uint64_t x = 0;
        for (; j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])); ++j)
            x = x > 0xFFFFFFFFFFull ? x : x * 10 + static_cast<unsigned>(s_[j] - '0');
        i_ = j;
        *v = neg ? -static_cast<std::int64_t>(x) : static_cast<std::int64_t>(x);
        return true;
    }
    bool U32(std::uint32_t* v) {
        std::int64_t x;
        if (!Signed(&x)) return false;
        *v = static_cast<std::uint32_t>(x);  // "%u" wraps a minus sign
        return true;
    }
    bool I32(std::int32_t* v) {
        std::int64_t x;
        if (!Signed(&x)) return false;
        *v = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
        return true;
    }
    bool Double(double* v) {
        size_t used = 0;
        if (!kq::ScanDouble(s_.substr(i_), v, &used)) return false;
        i_ += used;
        return true;
    }

private:
    void SkipSpace() {
        while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
    }
    std::string_view s_;
    size_t i_ = 0;
};

struct Layout {
    std::uint32_t startBit = 0, bitLength = 0;
    std::int32_t byteOrder = 0;
    char sign = '+';
    double factor = 0, offset = 0, minimum = 0, maximum = 0;
};

// "%u|%u@%d%c(%lf,%lf)[%lf|%lf]": the number of fields read.
int ScanLayout(std::string_view text, Layout& l) {
    // The first mismatch returns the count so far, so the caller knows a full layout by 8.
    // Literals and the sign character do not skip blanks, which the caller strips first.
    // "0|8@1+(1,0)[0|255]" gives start bit 0, length 8, byte order 1, sign '+', factor 1, offset 0
    // and the range 0 to 255.
    Scan s(text);
    int n = 0;
    if (!s.U32(&l.startBit)) return n;
    ++n;
    if (!s.Literal('|') || !s.U32(&l.bitLength)) return n;
    ++n;
    if (!s.Literal('@') || !s.I32(&l.byteOrder)) return n;
    ++n;
    if (!s.Char(&l.sign)) return n;
    ++n;
    if (!s.Literal('(') || !s.Double(&l.factor)) return n;
    ++n;
    if (!s.Literal(',') || !s.Double(&l.offset)) return n;
    ++n;
    if (!s.Literal(')') || !s.Literal('[') || !s.Double(&l.minimum)) return n;
    ++n;
    if (!s.Literal('|') || !s.Double(&l.maximum)) return n;
    return ++n;
}

}  // namespace

// Finds p, the position of the signal's least significant bit, and tells whether the bytes the
// signal covers lie in the buffer. An Intel start bit is already the lowest bit; a Motorola start
// bit is the highest, and the signal runs on into the following bytes, so p has to be computed.
// lsb may be null and is set even when the result is false.
bool SignalByteSpan(std::uint32_t s, std::uint32_t L, bool motorola, std::uint32_t bufferBytes, std::uint32_t* lsb) {
    if (L == 0 || L > 64) {
        if (lsb) *lsb = s;
        return true;  // no byte is touched
    }
    std::uint64_t p = s;
    if (motorola) {
        const std::uint32_t c = s % 8;
        if (c + 1 >= L) {
            p = s - L + 1;
        } else {
            // r bits are left after the first byte. For s = 7, L = 16, r = 8 is a whole byte and p
            // = 8, bit 0 of byte 1. For s = 3, L = 8, r = 4 takes the upper half of byte 1 and p =
            // 8 + 8 - 4 = 12.
            const std::uint32_t r = L - c - 1;
            p = r % 8 == 0 ? 8ull * (s / 8 + r / 8) : 8ull * (s / 8 + r / 8 + 1) + 8 - r % 8;
        }
    }
    const std::uint64_t k = p / 8;
    // n bits lie in byte k, which holds the lowest bit; the rest take extra bytes, before k for
    // Motorola and after it for Intel. For p = 12, L = 8: n = 4 and extra = 1, so a Motorola
    // signal covers bytes 0 and 1, an Intel one bytes 1 and 2.
    const std::uint32_t n = std::min<std::uint32_t>(L, 8 - static_cast<std::uint32_t>(p % 8));
    const std::uint64_t extra = (L - n) / 8 + ((L - n) % 8 ? 1 : 0);
    const std::int64_t last = motorola ? static_cast<std::int64_t>(k) - static_cast<std::int64_t>(extra)
                                       : static_cast<std::int64_t>(k + extra);
    const std::int64_t lo = std::min<std::int64_t>(static_cast<std::int64_t>(k), last);
    const std::int64_t hi = std::max<std::int64_t>(static_cast<std::int64_t>(k), last);
    if (lsb) *lsb = static_cast<std::uint32_t>(std::min<std::uint64_t>(p, 0xFFFFFFFFu));
    return lo >= 0 && hi < static_cast<std::int64_t>(bufferBytes);
}

namespace {

// Where `name` is, or belongs, in an index of the list's signals by name.
template <typename Index>
auto PlaceByName(const std::vector<DbcSignal>& list, Index& index, std::string_view name) {
    // The index holds positions into the list, sorted by signal name, while the list keeps file
    // order. The result is the match if there is one, and otherwise the insertion point that keeps
    // the index sorted.
    return std::lower_bound(index.begin(), index.end(), name,
                            [&](std::uint32_t i, std::string_view key) { return std::string_view(list[i].name) < key; });
}

// The list's index of the signal named `name`, or -1.
std::int64_t IndexOfName(const std::vector<DbcSignal>& list, const std::vector<std::uint32_t>& index,
                         std::string_view name) {
    auto it = PlaceByName(list, index, name);
    return it != index.end() && list[*it].name == name ? static_cast<std::int64_t>(*it) : -1;
}

}  // namespace

DbcSignal* DbcMessage::FindSignal(std::string_view n) {
    const std::int64_t i = IndexOfName(signalList, signalIndex, n);
    return i < 0 ? nullptr : &signalList[static_cast<size_t>(i)];
}

const DbcSignal* DbcMessage::FindSignal(std::string_view n) const {
    const std::int64_t i = IndexOfName(signalList, signalIndex, n);
    return i < 0 ? nullptr : &signalList[static_cast<size_t>(i)];
}

DBCImpl::DBCImpl() = default;

DbcMessage* DBCImpl::MessageById(std::uint32_t id) {
    auto it = messages_.find(id);
    return it == messages_.end() ? nullptr : &it->second;
}

DbcMessage* DBCImpl::MessageByName(std::string_view name) {
    // The name index is filled at the end of a successful Parse; when messages share a name, the
    // last one entered wins.
    auto it = nameIndex_.find(std::string(name));
    return it == nameIndex_.end() ? nullptr : MessageById(it->second);
}

DbcSignal* DBCImpl::SignalOf(std::uint32_t messageId, std::string_view name) {
    DbcMessage* m = MessageById(messageId);
    return m ? m->FindSignal(name) : nullptr;
}

void DBCImpl::Advance() { MoveTo(pos_ + 1); }

// Moves forward only and stops at the end of the text. The byte at pos_ was counted on arrival, so
// counting runs from pos_ + 1 through p. In "a\nb", going from 0 to 1 raises line_ and going on to
// 2 does not.
void DBCImpl::MoveTo(size_t p) {
    // A line starts counting on its line break, as one step at a time arrives on it.
    const size_t n = text_.size();
    if (p > n) p = n;
    if (p <= pos_) return;
    const char* c = text_.data();
    for (size_t i = pos_ + 1; i < p + (p < n ? 1 : 0); ++i) line_ += c[i] == '\n';
    pos_ = p;
}

// For spans that hold no line break, such as blanks or identifier characters: just the byte
// arrived at needs checking.
void DBCImpl::ArriveAt(size_t p) {
    if (p == pos_) return;
    pos_ = p;
    if (p < text_.size() && text_[p] == '\n') ++line_;
}

void DBCImpl::SkipBlanks() {
    size_t p = pos_;
    while (p < text_.size() && IsBlank(text_[p])) ++p;
    ArriveAt(p);
    tokenStart_ = pos_;
}

void DBCImpl::SkipLine() {
    const size_t n = text_.size();
    if (pos_ < n) {
        const void* nl = std::memchr(text_.data() + pos_, '\n', n - pos_);
        MoveTo(nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) + 1 : n);
    }
    tokenStart_ = pos_;
}

// Returns an empty view, with only blanks consumed, when no identifier character follows. The view
// points into text_, so whatever outlives the parse must be copied.
std::string_view DBCImpl::Token() {
    SkipBlanks();
    size_t p = pos_;
    while (p < text_.size() && IsIdentChar(text_[p])) ++p;
    ArriveAt(p);
    return std::string_view(text_).substr(tokenStart_, pos_ - tokenStart_);
}

// Without an opening quote this returns an empty string and consumes only blanks. A text may span
// lines, and MoveTo keeps line_ right. In the file, "a\"b" gives a"b; an unterminated text gives
// what was collected up to the end.
std::string DBCImpl::Quoted() {
    SkipBlanks();
    std::string out;
    if (Ch() != '"') return out;
    Advance();
    const size_t n = text_.size();
    for (;;) {
        size_t p = pos_;
        // A character of the file's reading is taken whole: a GBK character's second byte may be
        // a backslash (誠), which escapes nothing.
        while (p < n && text_[p] != '"' && text_[p] != '\\')
            p += steps_(text_, p);
        p = std::min(p, n);
        out.append(text_, pos_, p - pos_);
        MoveTo(p);
        if (pos_ >= n) {
            KQ_LOG(3, "(%d) string not match\n", line_);
            return out;
        }
        const bool quote = Ch() == '"';
        Advance();
        if (quote) return out;
        // An escaped character stands for itself.
        if (pos_ < n) {
            out.push_back(Ch());
            Advance();
        }
    }
}

void DBCImpl::PushMark() { marks_.push_back({tokenStart_, pos_, line_}); }

bool DBCImpl::PopMark() {
    if (marks_.empty()) {
        KQ_LOG(3, "(%d)!m_marks.empty()\n", line_);
        return false;
    }
    tokenStart_ = marks_.back().tokenStart;
    pos_ = marks_.back().pos;
    line_ = marks_.back().line;
    marks_.pop_back();
    return true;
}

// The protocol is reset for a merge too, so it reflects the last file loaded. An unreadable or
// empty file fails before Parse, which leaves the messages loaded earlier in place.
bool DBCImpl::Load(const std::string& path, bool merge) {
    if (path.empty()) return false;
    protocol_ = kProtocolUnset;
    merge_ = merge;
    std::string bytes;
    if (!plat::ReadFileBytes(path, bytes) || bytes.empty()) {
        KQ_LOG(3, "(%d) Fail to load file: %s\n", line_, path.c_str());
        return false;
    }
    return Parse(std::move(bytes));
}

bool DBCImpl::Parse(std::string text) {
    // A merge adds to what is there, and an id loaded earlier then counts as a duplicate in
    // ParseBO.
    if (!merge_) {
        messages_.clear();
        nodes_.clear();
        nodeIndex_.clear();
        attrDefs_.clear();
        nameIndex_.clear();
    }
    text_ = std::move(text);
    // Must come before the first token: Quoted walks the text with steps_, and ParseBO stores
    // reading_ in each message.
    reading_ = plat::ChooseFilePage(text_, plat::kForeignFilePages);
    steps_ = plat::CharacterSteps(reading_);
    pos_ = 0;
    tokenStart_ = 0;
    line_ = 1;
    marks_.clear();
    signedNote_ = true;
    bool ok = true;
    while (Ch() != '\0') {
        SkipBlanks();
        if (Ch() == '\r' || Ch() == '\n') {
            SkipLine();
            continue;
        }
        // An unknown or empty token drops the rest of its line. This also clears what a Parse
        // function left behind, such as a closing ';'.
        const std::string_view kw = Token();
        if (IsKeyword(kw, "CM_")) ParseCM();
        else if (IsKeyword(kw, "BA_")) ParseBA();
        else if (IsKeyword(kw, "BA_DEF_")) ParseBADef();
        else if (IsKeyword(kw, "BA_DEF_DEF_")) ParseBADefault();
        else if (IsKeyword(kw, "VAL_")) ParseVAL();
        else if (IsKeyword(kw, "BO_")) {
            if (!ParseBO()) {
                KQ_LOG(3, "(%d)ParseBO()\n", line_);
                ok = false;
                break;
            }
        } else if (IsKeyword(kw, "NS_")) SkipNS();
        else if (IsKeyword(kw, "BU_")) ParseBU();
        else if (IsKeyword(kw, "SIG_VALTYPE_")) ParseSigValType();
        else SkipLine();
    }
    if (ok) {
        nameIndex_.reserve(messages_.size());
        for (auto& [id, msg] : messages_) nameIndex_[msg.name] = id;
    }
    // Runs after a failed parse too, as the messages stored before the failure stay and need their
    // record order.
    Finish();
    text_.clear();
    text_.shrink_to_fit();
    signalScratch_.shrink_to_fit();
    indexScratch_.clear();
    indexScratch_.shrink_to_fit();
    layoutText_.clear();
    layoutText_.shrink_to_fit();
    return ok;
}

void DBCImpl::Finish() {
    // The record order of every message: first 256 signals of the file, by
    // start bit, then bit length, then file order.
    for (auto& [id, msg] : messages_) {
        // Built anew for all messages, those of earlier loads included. Signals starting at bits
        // 8, 0 and 4 give the order 1, 2, 0.
        msg.recordOrder.clear();
        msg.recordOrder.reserve(std::min<size_t>(msg.signalList.size(), 256));
        for (std::uint32_t i = 0; i < msg.signalList.size(); ++i)
            if (msg.signalList[i].order < 256) msg.recordOrder.push_back(i);
        // File order breaks every tie (no two signals share it), so a plain sort gives the stable order.
        std::sort(msg.recordOrder.begin(), msg.recordOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            const DbcSignal& x = msg.signalList[a];
            const DbcSignal& y = msg.signalList[b];
            if (x.startBit != y.startBit) return x.startBit < y.startBit;
            if (x.bitLength != y.bitLength) return x.bitLength < y.bitLength;
            return x.order < y.order;
        });
    }
}

// The names listed under NS_ are indented keywords such as CM_. Parse skips leading blanks and
// would take them for real entries, so the indented lines are dropped here.
void DBCImpl::SkipNS() {
    SkipLine();
    while (IsBlank(Ch())) SkipLine();
}

// Reads a line such as BO_ 256 Engine: 8 Node and the SG_ lines below it. False is returned only
// for a repeated id and ends the load.
bool DBCImpl::ParseBO() {
    const std::string idText(Token());
    const std::string name(Token());
    Advance();  // the colon
    const std::string sizeText(Token());
    const std::string transmitter(Token());
    const std::uint32_t id = kq::ParseUnsignedAuto(idText);
    // Bit 31 marks an extended frame; the rest must fit a 29-bit CAN identifier. 0x98FF0102 passes
    // as 0x18FF0102, while 0xC0000000 leaves 0x40000000 and is skipped. The SG_ lines below a
    // skipped message reach Parse as unknown keywords and are dropped.
    if ((id & 0x7FFFFFFFu) > 0x1FFFFFFFu) {
        // The pseudo message of independent signals and other impossible ids.
        SkipLine();
        return true;
    }
    DbcMessage msg;
    msg.id = id;
    msg.reading = reading_;
    msg.name = name;
    msg.transmitter = transmitter;
    msg.size = kq::ParseUnsignedAuto(sizeText);
    SkipLine();
    ParseSignals(msg);
    if (messages_.count(id)) {
        KQ_LOG(3, "(%d) BO_ id not unique : %s\n", line_, idText.c_str());
        return false;
    }
    messages_.emplace(id, std::move(msg));
    return true;
}

void DBCImpl::ParseSignals(DbcMessage& msg) {
    // The list and its index grow in vectors kept from message to message
    // and are then moved over in one piece of their own size.
    signalScratch_.clear();
    indexScratch_.clear();
    ReadSignals(msg, signalScratch_);
    msg.signalList.reserve(signalScratch_.size());
    std::move(signalScratch_.begin(), signalScratch_.end(), std::back_inserter(msg.signalList));
    signalScratch_.clear();
    // The move kept the order, so positions in the scratch list hold for signalList too.
    msg.signalIndex.assign(indexScratch_.begin(), indexScratch_.end());
}

// Reads SG_ lines until another kind of line. A syntax error also ends the reading; the signals
// before it stay and ParseBO still stores the message.
void DBCImpl::ReadSignals(DbcMessage& msg, std::vector<DbcSignal>& list) {
    for (;;) {
        if (!IsBlank(Ch()) && Rest().substr(0, 3) != "SG_") return;
        // An indented line may hold something else; the mark lets PopMark give it back, so that
        // Parse reads it from its start.
        PushMark();
        if (!IsKeyword(Token(), "SG_")) {
            PopMark();
            return;
        }
        DropMark();
        DbcSignal sig;
        sig.name = std::string(Token());
        sig.muxIndicator = std::string(Token());
        // A signal marked m3 belongs to multiplexer value 3. The first signal marked M read so far
        // gets the description "m3" for 3, unless it already describes that value. A VAL_ table
        // read later replaces these entries.
        if (!sig.muxIndicator.empty() && sig.muxIndicator[0] == 'm') {
            sig.muxValue = static_cast<std::uint32_t>(plat::ParseInt64Prefix(std::string_view(sig.muxIndicator).substr(1)));
            for (DbcSignal& other : list) {
                if (other.muxIndicator != "M") continue;
                const double v = sig.muxValue;
                bool known = std::any_of(other.values.begin(), other.values.end(),
                                         [&](const ValueDesc& d) { return d.value == v; });
                if (!known) other.values.push_back({v, plat::Format("m%d", static_cast<int>(sig.muxValue))});
                break;
            }
        }
        SkipBlanks();
        if (Ch() != ':') {
            KQ_LOG(3, "(%d)m_char==':'\n", line_);
            return;
        }
        Advance();
        const size_t layoutStart = pos_;
        const void* close = std::memchr(text_.data() + pos_, ']', text_.size() - pos_);
        MoveTo(close ? static_cast<size_t>(static_cast<const char*>(close) - text_.data()) : text_.size());
        if (pos_ >= text_.size()) {
            KQ_LOG(3, "(%d)m_char==']'\n", line_);
            return;
        }
        Advance();
        Layout layout;
        int fields = 0;
        if (pos_ - layoutStart <= kMaxLayoutText) {
            std::string& compact = layoutText_;
            // Blanks are dropped because ScanLayout matches literals exactly: "0 | 8" would stop
            // after the start bit. Only the first used bytes are valid afterwards.
            compact.resize(pos_ - layoutStart);
            size_t used = 0;
            for (size_t i = layoutStart; i < pos_; ++i)
                if (!IsBlank(text_[i])) compact[used++] = text_[i];
            fields = ScanLayout(std::string_view(compact).substr(0, used), layout);
        }
        if (fields < 8) {
            KQ_LOG(3, "(%d)n==8\n", line_);
            return;
        }
        sig.startBit = layout.startBit;
        sig.bitLength = layout.bitLength;
        sig.motorola = layout.byteOrder == 0;
        sig.isSigned = layout.sign == '-';
        sig.factor = layout.factor;
        sig.offset = layout.offset;
        sig.minimum = layout.minimum;
        sig.maximum = layout.maximum;
        sig.unit = Quoted();
        if (sig.isSigned && sig.bitLength != 0 && signedNote_) {
            signedNote_ = false;
            KQ_LOG(3, "signed signal... \n");
        }
        // raw is the raw value whose physical value is 0: factor 0.5 and offset -40 give (0 + 40)
        // / 0.5 = 80. A factor of 0 counts as 1 here to avoid a division by zero.
        const double f = sig.factor == 0 ? 1.0 : sig.factor;
        sig.raw = static_cast<std::uint64_t>(kq::TruncToInt64((0 - sig.offset) / f));

        // The coder walks the payload buffer bit by bit: a signal whose bits
        // leave it is refused here rather than read or written outside.
        if (!SignalByteSpan(sig.startBit, sig.bitLength, sig.motorola, kPayloadBytes)) {
            KQ_LOG(3, "(%d) SG_ outside the frame %s\n", line_, sig.name.c_str());
        } else if (auto it = PlaceByName(list, indexScratch_, sig.name);
                   it != indexScratch_.end() && list[*it].name == sig.name) {
            KQ_LOG(3, "(%d) SG_ name not unique %s\n", line_, sig.name.c_str());
            // The later definition takes the place and order of the earlier one; the name is the
            // same, so the index needs no change.
            sig.order = list[*it].order;
            list[*it] = std::move(sig);
        } else {
            // The order is also the position in the list, which is what the index stores.
            sig.order = static_cast<std::uint32_t>(list.size());
            indexScratch_.insert(it, sig.order);
            list.push_back(std::move(sig));
        }
        // Lines that begin with a carriage return are passed over too, so an empty CR LF line does
        // not end the signal list.
        SkipLine();
        while (Ch() == '\r') SkipLine();
    }
}

// BU_: A B C fills nodes_ in file order, and nodeIndex_ maps a name to its position. A repeated
// name keeps the first node and its attributes, also across a merge.
void DBCImpl::ParseBU() {
    SkipBlanks();
    if (Ch() != ':') {
        KQ_LOG(3, "(%d) loss ':' behind BU \n", line_);
        return;
    }
    Advance();
    for (;;) {
        SkipBlanks();
        if (!IsIdentChar(Ch())) break;
        std::string name(Token());
        if (nodeIndex_.count(name)) {
            KQ_LOG(3, "(%d) BU_ name not unique %s\n", line_, name.c_str());
            continue;
        }
        nodeIndex_.emplace(name, nodes_.size());
        nodes_.push_back({name, {}});
    }
    SkipLine();
}

// Stores the comments of messages and signals, as in CM_ SG_ 256 Speed "text"; those on nodes, EV_
// objects or the whole file are read and dropped. An object not yet defined loses its comment.
void DBCImpl::ParseCM() {
    SkipBlanks();
    std::string type;
    std::uint32_t id = 0;
    std::string objName;
    bool known = true;
    if (IsIdentChar(Ch())) {
        type = std::string(Token());
        if (type == "BU_" || type == "EV_") {
            objName = std::string(Token());
        } else if (type == "BO_") {
            id = kq::ParseUnsignedAuto(Token());
        } else if (type == "SG_") {
            id = kq::ParseUnsignedAuto(Token());
            objName = std::string(Token());
        } else {
            KQ_LOG(3, "(%d) Unknown CM_\n", line_);
            known = false;
        }
    }
    // Read even when the text is not kept: it can span lines, and SkipLine alone would leave the
    // later ones to be parsed as keywords.
    std::string comment = Quoted();
    if (known && type == "BO_") {
        if (DbcMessage* m = MessageById(id)) m->comment = std::move(comment);
        else KQ_LOG(3, "(%d)NULL!=msg\n", line_);
    } else if (known && type == "SG_") {
        if (DbcSignal* s = SignalOf(id, objName)) s->comment = std::move(comment);
        else KQ_LOG(3, "(%d)NULL!=signal\n", line_);
    }
    SkipLine();
}

// Reads lines such as BA_DEF_ BO_ "Cycle" INT 0 1000; into attrDefs_. An unknown type counts as
// INT, and the first definition of a name wins, also across a merge.
void DBCImpl::ParseBADef() {
    AttrDefinition def;
    SkipBlanks();
    if (IsIdentChar(Ch())) def.objectType = std::string(Token());
    def.name = Quoted();
    const std::string type(Token());
    if (type == "INT") def.valueType = kAttrInt;
    else if (type == "HEX") def.valueType = kAttrHex;
    else if (type == "FLOAT") def.valueType = kAttrFloat;
    else if (type == "STRING") def.valueType = kAttrString;
    else if (type == "ENUM") def.valueType = kAttrEnum;
    else {
        KQ_LOG(3, "Unknown type%s\n", type.c_str());
        def.valueType = kAttrInt;
    }
    // Works on a view and leaves the cursor in place; SkipLine below passes the numbers.
    Scan range(Rest());
    switch (def.valueType) {
    case kAttrInt:
        if (range.I32(&def.intMin)) range.I32(&def.intMax);
        break;
    case kAttrHex:
        if (range.U32(&def.hexMin)) range.U32(&def.hexMax);
        break;
    case kAttrFloat:
        if (range.Double(&def.floatMin)) range.Double(&def.floatMax);
        break;
    case kAttrEnum:
        for (;;) {
            std::string t = Quoted();
            if (!t.empty()) def.enumTexts.push_back(std::move(t));
            SkipBlanks();
            if (Ch() != ',') break;
            Advance();
        }
        break;
    default:
        break;
    }
    if (attrDefs_.count(def.name)) {
        KQ_LOG(3, "(%d) BA_DEF name error%s\n", line_, def.name.c_str());
    } else {
        std::string key = def.name;
        attrDefs_.emplace(std::move(key), std::move(def));
    }
    SkipLine();
}

// The type comes from the definition, as the text alone does not tell an INT from a HEX or FLOAT.
// Reading a number does not move the cursor, so the caller has to skip the line.
void DBCImpl::ReadValue(std::uint32_t valueType, AttrValue& out) {
    out.valueType = valueType;
    Scan s(Rest());
    switch (valueType) {
    case kAttrInt:
        s.I32(&out.intValue);
        break;
    case kAttrHex:
        s.U32(&out.hexValue);
        break;
    case kAttrFloat:
        s.Double(&out.floatValue);
        break;
    case kAttrString:
        out.text = Quoted();
        break;
    case kAttrEnum:
        out.text = Quoted();
        // An ENUM value may be a number instead of a quoted text; text then stays empty and the
        // number goes to intValue.
        if (out.text.empty()) out.intValue = static_cast<std::int32_t>(kq::ParseUnsignedAuto(Rest().substr(0, 64)));
        break;
    default:
        break;
    }
}

void DBCImpl::ParseBADefault() {
    const std::string name = Quoted();
    auto it = attrDefs_.find(name);
    if (it == attrDefs_.end()) {
        KQ_LOG(3, "(%d) can not find BA_DEF_DEF_ attribute_name%s\n", line_, name.c_str());
        return;
    }
    AttrValue v;
    ReadValue(it->second.valueType, v);
    it->second.defaultText = v.text;
    it->second.defaultInt = v.intValue;
    it->second.defaultFloat = v.floatValue;
    it->second.defaultHex = v.hexValue;
    SkipLine();
}

// BA_ "Cycle" BO_ 256 100; attaches the value 100 to message 256. Of the attributes without an
// object type, only ProtocolType has an effect.
void DBCImpl::ParseBA() {
    AttrValue v;
    v.name = Quoted();
    SkipBlanks();
    // A letter starts an object type; a digit, sign or quote already belongs to the value.
    if (std::isalpha(static_cast<unsigned char>(Ch()))) {
        v.objectType = std::string(Token());
        if (v.objectType == "BU_" || v.objectType == "EV_") {
            v.objectName = std::string(Token());
        } else if (v.objectType == "BO_") {
            v.messageId = kq::ParseUnsignedAuto(Token());
        } else if (v.objectType == "SG_") {
            v.messageId = kq::ParseUnsignedAuto(Token());
            v.objectName = std::string(Token());
        } else {
            KQ_LOG(3, "(%d) Unknown BA_\n", line_);
        }
    }
    auto def = attrDefs_.find(v.name);
    if (def == attrDefs_.end()) {
        KQ_LOG(3, "(%d) can not find BA_DEF_DEF_ attribute_name%s\n", line_, v.name.c_str());
        return;
    }
    ReadValue(def->second.valueType, v);
    if (v.objectType == "BO_") {
        if (DbcMessage* m = MessageById(v.messageId)) m->attrs.push_back(std::move(v));
        else KQ_LOG(3, "(%d) Find msg failed! BO_ id=%d \n", line_, static_cast<int>(v.messageId));
    } else if (v.objectType == "SG_") {
        if (DbcSignal* s = SignalOf(v.messageId, v.objectName)) s->attrs.push_back(std::move(v));
        else KQ_LOG(3, "(%d)NULL!=signal\n", line_);
    } else if (v.objectType == "BU_") {
        auto n = nodeIndex_.find(v.objectName);
        if (n != nodeIndex_.end()) nodes_[n->second].attrs.push_back(std::move(v));
    } else if (v.name == "ProtocolType") {
        // An enum given as a number leaves text empty and so selects kProtocolCan, as other texts
        // do.
        protocol_ = v.text == "J1939" ? kProtocolJ1939 : kProtocolCan;
    }
    SkipLine();
}

// VAL_ 256 Gear 0 "Park" 1 "Drive" ; gives signal Gear of message 256 two descriptions. The ';'
// yields an empty token, which ends the table.
void DBCImpl::ParseVAL() {
    SkipBlanks();
    bool forSignal = false;
    std::uint32_t id = 0;
    std::string sigName;
    if (std::isdigit(static_cast<unsigned char>(Ch()))) {
        forSignal = true;
        id = kq::ParseUnsignedAuto(Token());
        sigName = std::string(Token());
    } else {
        Token();  // a variable's table is read and dropped
    }
    std::vector<ValueDesc> table;
    for (;;) {
        // A described value may be negative: its sign stands right before its digits.
        SkipBlanks();
        // Token does not accept a minus sign, so it is stepped over here and applied after the
        // scan. A minus with no digit behind it leaves the token empty and ends the table.
        const bool negative =
            Ch() == '-' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]));
        if (negative) Advance();
        std::string_view tok = Token();
        if (tok.empty()) break;
        double value = 0;
        kq::ScanDouble(tok, &value);
        if (negative) value = -value;
        std::string text = Quoted();
        table.push_back({value, std::move(text)});
    }
    if (forSignal) {
        if (DbcSignal* s = SignalOf(id, sigName)) s->values = std::move(table);
        else KQ_LOG(3, "(%d)NULL!=signal\n", line_);
    }
    SkipLine();
}

// SIG_VALTYPE_ 256 Temp : 1; sets that signal's valueType to 1, and Temp:1 reads the same, as
// blanks before the colon are skipped. The rest of the line is left to Parse. A signal not found
// is ignored without a log entry.
void DBCImpl::ParseSigValType() {
    std::string_view idTok = Token();
    std::uint64_t id = 0;
    kq::ScanU64(idTok, &id);
    const std::string sigName(Token());
    SkipBlanks();
    Advance();  // the colon
    std::uint64_t type = 0;
    kq::ScanU64(Token(), &type);
    if (DbcSignal* s = SignalOf(static_cast<std::uint32_t>(id), sigName)) s->valueType = static_cast<std::uint8_t>(type);
}

}  // namespace sigcodec
