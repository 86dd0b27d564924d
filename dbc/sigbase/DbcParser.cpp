/*
 * Reads the text of a DBC file in one forward pass and builds nodes, messages with their signals,
 * and attribute definitions and values from it. Parse reads the word that opens a statement and
 * hands over to the method for it; all of them move one shared cursor and line counter over the
 * caller's buffer. Words and quoted texts are interned, so a keyword is recognised by comparing
 * pointers. Comments, value descriptions and attribute values are attached by looking up objects
 * already read, so a statement that comes before its object has no effect. Problems go to the
 * caller's callback and parsing carries on.
 */
#include "DbcParser.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "dbc/sigbase/Diagnostics.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/TextPages.h"

namespace sigbase {
namespace {

// A signal's layout text (colon to closing bracket, blanks removed) longer than this is
// treated as a syntax error of the signal.
constexpr size_t kMaxLayoutText = 9999;
// A decoded frame counts its signals in 16 bits (SIGBASE_MessageData::count).
constexpr size_t kMaxSignalsPerMessage = 0xFFFF;

// Digits count from the first character on, so ReadIdentifier also delivers ids, sizes and
// multiplexor marks. Signs, points and bytes from 0x80 up end a token.
bool IsIdentChar(char c) {
    return c == '$' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// Line ends are left out on purpose: SkipBlanks must stay on its line. IsSpace below includes
// them, so the number readers may cross to the next line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The number readers below follow the scanf conversions ("%d", "%u", "%lf"): white space
// first, then the number; false (cursor unmoved) when no number starts there. They never
// read past `end` and never depend on the process locale.
void SkipSpace(const char*& p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
}

// Works on a copy of the cursor, so a failure leaves `p` where it was. Too large a number gives
// the 64-bit maximum, with all its digits still consumed.
bool ScanDigits(const char*& p, const char* end, bool* negative, std::uint64_t* magnitude) {
    const char* q = p;
    SkipSpace(q, end);
    *negative = false;
    if (q < end && (*q == '+' || *q == '-')) *negative = *q++ == '-';
    if (q >= end || !IsDigit(*q)) return false;
    std::uint64_t v = 0;
    bool over = false;
    for (; q < end && IsDigit(*q); ++q) {
        std::uint64_t d = static_cast<std::uint64_t>(*q - '0');
        // Tests before multiplying whether v * 10 + d still fits. With v = 1844674407370955161 a
        // digit 5 just reaches the maximum 18446744073709551615, while a 6 sets `over`. After that
        // v may wrap, since the flag decides the result.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) over = true;
        v = v * 10 + d;
    }
    *magnitude = over ? std::numeric_limits<std::uint64_t>::max() : v;
    p = q;
    return true;
}

// Values outside 32 bits are clamped: 3000000000 gives 2147483647. The negative side has room for
// one more, so -2147483648 is exact; the negation runs in 64 bits because its magnitude does not
// fit an int32.
bool ScanInt(const char*& p, const char* end, std::int32_t* out) {
    bool neg;
    std::uint64_t mag;
    if (!ScanDigits(p, end, &neg, &mag)) return false;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (neg)
        *out = mag > kMax + 1 ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(-static_cast<std::int64_t>(mag));
    else
        *out = mag > kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(mag);
    return true;
}

// Clamps the magnitude to 32 bits first, then applies the sign, so -1 gives 0xFFFFFFFF.
bool ScanUnsigned(const char*& p, const char* end, std::uint32_t* out) {
    bool neg;
    std::uint64_t mag;
    if (!ScanDigits(p, end, &neg, &mag)) return false;
    std::uint32_t v = mag > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mag);
    *out = neg ? 0u - v : v;  // a minus wraps, as "%u" does
    return true;
}

bool ScanDouble(const char*& p, const char* end, double* out) {
    const char* q = p;
    SkipSpace(q, end);
    const char* numberStart = q;
    // std::from_chars takes a leading minus but no plus, so the plus is stepped over here.
    if (q < end && *q == '+') ++q;
    double value = 0;
    auto res = std::from_chars(q, end, value, std::chars_format::general);
    if (res.ptr == q) return false;
    // On a range error from_chars leaves `value` unset but still reports where the number ends, so
    // that stretch is read again by the other parser.
    if (res.ec == std::errc::result_out_of_range)  // huge or tiny: take the saturated value
        value = plat::ParseDoublePrefix(std::string_view(numberStart, static_cast<size_t>(res.ptr - numberStart)));
    *out = value;
    p = res.ptr;
    return true;
}

// strtoul with base 0 over a prefix: decimal, "0x" hexadecimal or "0" octal; 0 when no
// number starts the text; values beyond 32 bits saturate.
std::uint32_t ParseAutoBase(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    unsigned base = 10;
    // "0x" counts as a prefix only with a hex digit after it: "0x1F" gives 31, while "0x" alone is
    // read as octal 0 and stops at the x. An octal text keeps its leading zero, which adds
    // nothing: "010" gives 8.
    if (i < s.size() && s[i] == '0') {
        if (i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') && IsHexDigit(s[i + 2])) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (d >= base) break;
        v = v * base + d;
        // Pinning v at 2^32 marks the overflow and keeps the next step, at most 2^32 * 16 + 15,
        // well inside 64 bits.
        if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // saturate, keep scanning digits
    }
    std::uint32_t r = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return neg ? 0u - r : r;
}

// Leading decimal digits of a token as an unsigned 64-bit value (none gives 0).
std::uint64_t ParseDecimal64(std::string_view s) {
    // An overlong number gives the maximum instead of wrapping. Message ids depend on this: the
    // result stays above 32 bits, so ParseMessage rejects it and FindMessage finds nothing, where
    // a wrapped value could hit another message.
    std::uint64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c)) break;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::numeric_limits<std::uint64_t>::max();
        v = v * 10 + d;
    }
    return v;
}

std::uint32_t ParseDecimal32(std::string_view s) {
    std::uint64_t v = ParseDecimal64(s);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Reads "%u|%u@%d%c(%lf,%lf)[%lf|%lf]"; true when all eight fields were read.
bool ParseLayout(const std::string& text, ParsedSignal& s) {
    // Example: "0|16@1+(0.1,-40)[-40|215]" gives start bit 0, length 16, order 1, sign '+', factor
    // 0.1, offset -40 and the range -40 to 215. Fields are written as they are read, so after a
    // false return `s` is partly filled and must be dropped.
    const char* p = text.data();
    const char* end = p + text.size();
    auto literal = [&](char c) {
        if (p < end && *p == c) { ++p; return true; }
        return false;
    };
    std::int32_t order = 0;
    if (!ScanUnsigned(p, end, &s.startBit) || !literal('|')) return false;
    if (!ScanUnsigned(p, end, &s.length) || !literal('@')) return false;
    if (!ScanInt(p, end, &order)) return false;
    // The sign is taken as it stands, without skipping white space, so the end has to be tested
    // before reading it.
    if (p >= end) return false;
    char sign = *p++;
    if (!literal('(') || !ScanDouble(p, end, &s.factor) || !literal(',')) return false;
    if (!ScanDouble(p, end, &s.offset) || !literal(')') || !literal('[')) return false;
    if (!ScanDouble(p, end, &s.minimum) || !literal('|')) return false;
    if (!ScanDouble(p, end, &s.maximum)) return false;
    // Order 0 sets `motorola` and any other number clears it. Likewise any sign character but '-'
    // means unsigned.
    s.motorola = order == 0 ? 1 : 0;
    s.isSigned = sign == '-' ? 1 : 0;
    return true;
}

}  // namespace

ParsedSignal* ParsedMessage::FindSignal(const char* internedName) const {
    auto it = signalsByName.find(internedName);
    return it == signalsByName.end() ? nullptr : it->second;
}

// Interning the keywords once lets the parse methods compare pointers instead of texts. This rests
// on Intern giving the same pointer for equal text.
DbcParser::DbcParser() {
    kw_.cm = intern_.Intern("CM_");
    kw_.ba = intern_.Intern("BA_");
    kw_.baDef = intern_.Intern("BA_DEF_");
    kw_.baDefDef = intern_.Intern("BA_DEF_DEF_");
    kw_.bo = intern_.Intern("BO_");
    kw_.ns = intern_.Intern("NS_");
    kw_.bu = intern_.Intern("BU_");
    kw_.sg = intern_.Intern("SG_");
    kw_.ev = intern_.Intern("EV_");
    kw_.val = intern_.Intern("VAL_");
    kw_.sigValType = intern_.Intern("SIG_VALTYPE_");
    kw_.vectorXxx = intern_.Intern("Vector__XXX");
    kw_.empty = intern_.Intern("");
}

// Ends the life of all nodes, messages, signals and definitions of the previous parse, so pointers
// to them must not be kept across it. The interned texts and the keywords in `kw_` stay, which
// keeps the pointer comparisons valid for the next file.
void DbcParser::Reset() {
    nodes_.clear();
    nodesByName_.clear();
    messages_.clear();
    messagesById_.clear();
    definitions_.clear();
    networkDefinitions_.clear();
    networkValues_.clear();
    hasContent_ = false;
    begin_ = end_ = cursor_ = tokenStart_ = nullptr;
    line_ = 1;
}

// Undoes a look-ahead. The line number goes back together with the cursor, or later reports would
// name the wrong line.
void DbcParser::Restore(const Position& p) {
    cursor_ = p.cursor;
    tokenStart_ = p.tokenStart;
    line_ = p.line;
}

// Also marks the start of the next token, which ReadIdentifier relies on.
void DbcParser::SkipBlanks() {
    while (cursor_ < end_ && IsBlank(*cursor_)) ++cursor_;
    tokenStart_ = cursor_;
}

// Gives the interned empty text when no identifier character follows, with the cursor on the
// character that stopped it. Callers use this to notice a missing word or the end of a list.
const char* DbcParser::ReadIdentifier() {
    SkipBlanks();
    while (cursor_ < end_ && IsIdentChar(*cursor_)) ++cursor_;
    return intern_.Intern(std::string_view(tokenStart_, static_cast<size_t>(cursor_ - tokenStart_)));
}

void DbcParser::CountLineEnd(const char* at) {
    // CR LF, a lone CR and a lone LF each end one line.
    if (*at == '\n' || (*at == '\r' && (at + 1 >= end_ || at[1] != '\n'))) ++line_;
}

// Without an opening quote this gives the empty text, so callers cannot tell a missing text from
// "". A text may run over several lines; if its closing quote is missing, it runs to the end of
// the file.
const char* DbcParser::ReadQuoted(bool convert) {
    SkipBlanks();
    if (Cur() != '"') return kw_.empty;
    ++cursor_;
    std::string text;
    bool high = false;
    const std::string_view all(begin_, static_cast<size_t>(end_ - begin_));
    while (cursor_ < end_ && *cursor_ != '"') {
        if (static_cast<unsigned char>(*cursor_) >= 0x80) {
            // A character of the file's reading whole: a GBK character's second byte may be a
            // backslash (誠), which escapes nothing.
            const size_t n = steps_(all, static_cast<size_t>(cursor_ - begin_));
            text.append(cursor_, n);
            cursor_ += n;
            high = true;
            continue;
        }
        // The backslash is dropped and the character after it is kept, whatever it is. So a\"b
        // becomes a"b and the escaped quote does not end the text.
        if (*cursor_ == '\\') {
            ++cursor_;
            if (cursor_ >= end_) break;
        }
        // Line ends inside a text are counted so that later reports carry the physical line.
        if (IsLineEnd(*cursor_)) CountLineEnd(cursor_);
        // Other high bytes went through the branch above, so one gets here only right after a
        // backslash. It still has to mark the text for conversion.
        if (static_cast<unsigned char>(*cursor_) >= 0x80) high = true;
        text.push_back(*cursor_++);
    }
    if (cursor_ < end_) ++cursor_;  // the closing quote
    // One reading for the whole file: a text of another page in a UTF-8 file is read in that page.
    if (convert && high) text = plat::PageTextToUtf8(text, page_);
    return intern_.Intern(text);
}

// Drops the rest of the line and steps over its end, taking CR LF as one. At the end of the buffer
// the line is not counted, as no new one begins.
void DbcParser::EndLine() {
    while (cursor_ < end_ && !IsLineEnd(*cursor_)) ++cursor_;
    if (cursor_ >= end_) return;
    if (*cursor_ == '\r' && cursor_ + 1 < end_ && cursor_[1] == '\n') ++cursor_;
    ++cursor_;
    ++line_;
}

// `error_` is one member filled anew for each report, so the callback must copy what it wants to
// keep. The line is the one where the cursor stands now; callers that want the statement's own
// line report before they call EndLine.
void DbcParser::Report(std::int32_t kind, std::int32_t element, const char* name) {
    if (!callback_) return;
    error_.path = path_;
    error_.line = line_;
    error_.kind = kind;
    error_.element = element;
    error_.name = name;
    callback_(&error_, context_);
}

// Takes 64 bits so that an id too large for a message finds nothing. Cut to 32 bits, 4294967301
// would find message 5.
ParsedMessage* DbcParser::FindMessage(std::uint64_t id) const {
    if (id > 0xFFFFFFFFull) return nullptr;
    auto it = messagesById_.find(static_cast<std::uint32_t>(id));
    return it == messagesById_.end() ? nullptr : it->second;
}

ParsedSignal* DbcParser::FindSignal(std::uint64_t id, const char* name) const {
    ParsedMessage* m = FindMessage(id);
    return m ? m->FindSignal(name) : nullptr;
}

ParsedNode* DbcParser::FindNodeMutable(const char* name) const {
    auto it = nodesByName_.find(name);
    return it == nodesByName_.end() ? nullptr : it->second;
}

const ParsedNode* DbcParser::FindNode(const char* name) const { return FindNodeMutable(name); }

// The cursors point straight into `text`, so the buffer must stay alive and unchanged during the
// call. A second call replaces the earlier content and does not add to it.
void DbcParser::Parse(std::string_view text, const char* path, SIGBASE_ErrorCallback callback, void* context) {
    if (hasContent_) Reset();
    // The file's reading is weighed, not taken from its bytes being valid UTF-8: a GBK comment whose
    // bytes happen to be UTF-8 (状态) read as "״̬", and a Windows-1252 file as GBK ("°C" as 癈).
    // A byte-order mark is no text of the first line; the bytes after it are weighed.
    std::size_t mark = 0;
    page_ = plat::ChooseFilePage(text, plat::kForeignFilePages, &mark);
    // Must belong to the same page as `page_`: ReadQuoted steps through a text with the one and
    // converts it with the other.
    steps_ = plat::CharacterSteps(page_);
    text.remove_prefix(mark);
    begin_ = cursor_ = tokenStart_ = text.data();
    end_ = text.data() + text.size();
    line_ = 1;
    path_ = path;
    callback_ = callback;
    context_ = context;
    if (text.empty()) return;
    hasContent_ = true;

    // This placeholder node exists before any line is read, so a transmitter or receiver written
    // as Vector__XXX resolves to a node like any other name.
    auto xxx = std::make_unique<ParsedNode>();
    xxx->name = kw_.vectorXxx;
    nodesByName_[xxx->name] = xxx.get();
    nodes_.push_back(std::move(xxx));

    while (cursor_ < end_) {
        SkipBlanks();
        if (cursor_ >= end_) break;
        if (IsLineEnd(*cursor_)) {
            EndLine();
            continue;
        }
        // Some methods return in the middle of a line, after an error or when an object is
        // unknown. What remains is then read as a new statement, and anything that is no handled
        // keyword, a lone semicolon for instance, goes to the last branch and is skipped. Each
        // round consumes a keyword or a line, so the loop comes to an end.
        const char* k = ReadIdentifier();
        if (k == kw_.cm) ParseComment();
        else if (k == kw_.ba) ParseAttributeValue();
        else if (k == kw_.baDef) ParseAttributeDefinition();
        else if (k == kw_.baDefDef) ParseAttributeDefault();
        else if (k == kw_.val) ParseValueDescriptions();
        else if (k == kw_.bo) ParseMessage();
        else if (k == kw_.ns) ParseNewSymbols();
        else if (k == kw_.bu) ParseNodes();
        else if (k == kw_.sigValType) ParseSignalValueType();
        else EndLine();
    }
    // The callback and its context belong to this one call, so they are forgotten once the text is
    // read.
    callback_ = nullptr;
    context_ = nullptr;
}

// The listed symbols are themselves keywords such as CM_ or BA_. Their lines are recognised by the
// leading blank and skipped whole, or Parse would take each for a statement.
void DbcParser::ParseNewSymbols() {
    EndLine();
    while (cursor_ < end_ && IsBlank(*cursor_)) EndLine();
}

void DbcParser::ParseNodes() {
    SkipBlanks();
    if (Cur() != ':') {
        Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_NODE, nullptr);
        return;
    }
    ++cursor_;
    for (;;) {
        SkipBlanks();
        if (!IsIdentChar(Cur())) break;
        const char* name = ReadIdentifier();
        // A repeated name ends the list; the nodes before it stay. Vector__XXX counts as taken,
        // since Parse has already entered it.
        if (nodesByName_.count(name)) {
            Report(SIGBASE_ERR_NOT_UNIQUE, SIGBASE_ELEM_NODE, name);
            return;
        }
        auto node = std::make_unique<ParsedNode>();
        node->name = name;
        nodesByName_[name] = node.get();
        nodes_.push_back(std::move(node));
    }
    EndLine();
}

// Example: for "BO_ 500 Engine: 8 Gateway" Parse has consumed BO_, and the tokens here are "500",
// "Engine", "8" and "Gateway".
void DbcParser::ParseMessage() {
    const char* idToken = ReadIdentifier();
    const char* name = ReadIdentifier();
    if (cursor_ < end_) ++cursor_;  // the colon, written right after the name
    const char* sizeToken = ReadIdentifier();
    const char* txToken = ReadIdentifier();

    std::uint64_t id = ParseDecimal64(idToken);
    // Checked before the signals are read. The SG_ lines of a rejected message are left to Parse,
    // which has no branch for them and skips each.
    if (id > 0xFFFFFFFFull) {
        Report(SIGBASE_ERR_ILLEGAL_ID, SIGBASE_ELEM_MESSAGE, name);
        EndLine();
        return;
    }
    auto message = std::make_unique<ParsedMessage>();
    message->id = static_cast<std::uint32_t>(id);
    message->name = name;
    message->size = ParseAutoBase(sizeToken);
    // Null when the name is not among the nodes read so far, so BU_ has to come before the
    // messages for transmitters to resolve.
    message->transmitter = FindNode(txToken);
    message->comment = kw_.empty;
    EndLine();

    // The message is entered only after its block was read, so a bad signal drops the whole
    // message. Testing for a duplicate id afterwards means the second message's signals are
    // already consumed and cannot end up elsewhere; the first message is kept.
    if (!ParseSignalBlock(*message)) return;
    if (messagesById_.count(message->id)) {
        Report(SIGBASE_ERR_NOT_UNIQUE, SIGBASE_ELEM_MESSAGE, name);
        return;
    }
    // The pointer is taken before the move. The message itself stays at its address when ownership
    // passes to `messages_`.
    messagesById_[message->id] = message.get();
    messages_.push_back(std::move(message));
}

// Returns true when the block ends and the message may be kept, false when the message must be
// dropped.
bool DbcParser::ParseSignalBlock(ParsedMessage& message) {
    for (;;) {
        // SG_ is also accepted without indentation; the length test keeps memcmp inside the
        // buffer. Other lines go on only if they begin with a blank, and there the keyword may be
        // in either case.
        bool startsWithKeyword = end_ - cursor_ >= 3 && std::memcmp(cursor_, "SG_", 3) == 0;
        if (!IsBlank(Cur()) && !startsWithKeyword) return true;
        Position before = Save();
        const char* k = ReadIdentifier();
        std::string upper(k);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper != "SG_") {
            // The word belongs to some other statement, so it is given back for Parse to read
            // again.
            Restore(before);
            return true;
        }
        if (message.signals.size() >= kMaxSignalsPerMessage) {
            Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_MESSAGE, message.name);
            return false;
        }
        const char* name = ReadIdentifier();
        // A duplicate ends the block, but the message stays with the signals read before it. Parse
        // skips the remaining SG_ lines.
        if (message.FindSignal(name)) {
            Report(SIGBASE_ERR_NOT_UNIQUE, SIGBASE_ELEM_SIGNAL, name);
            return true;
        }
        if (!ParseSignal(message, name)) {
            Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_SIGNAL, name);
            return false;
        }
        while (cursor_ < end_ && IsLineEnd(*cursor_)) EndLine();
    }
}

// The signal is linked into the message only at the very end, so a failure on the way leaves no
// pointer to a destroyed signal in the message's maps.
bool DbcParser::ParseSignal(ParsedMessage& message, const char* name) {
    auto s = std::make_unique<ParsedSignal>();
    s->name = name;
    s->comment = kw_.empty;
    // Empty for a plain signal, as the colon stops the read. "M" marks the multiplexor, and "m12"
    // a signal that goes with multiplexor value 12.
    s->muxIndicator = ReadIdentifier();
    if (s->muxIndicator[0] == 'm') s->muxValue = ParseDecimal32(s->muxIndicator + 1);

    SkipBlanks();
    if (Cur() != ':') return false;
    const char* layoutStart = cursor_ + 1;
    // The bracket is searched through the rest of the buffer, so a layout may span lines. The loop
    // below counts the line ends it passes to keep later reports on the right line.
    const char* bracket = static_cast<const char*>(std::memchr(layoutStart, ']', static_cast<size_t>(end_ - layoutStart)));
    if (!bracket) return false;
    std::string layout;
    for (const char* q = layoutStart; q <= bracket; ++q) {
        if (IsLineEnd(*q)) CountLineEnd(q);
        if (!IsBlank(*q)) layout.push_back(*q);
    }
    cursor_ = bracket + 1;
    if (layout.size() > kMaxLayoutText || !ParseLayout(layout, *s)) return false;

    s->unit = ReadQuoted(true);

    const char* receiver = ReadIdentifier();
    // At least one receiver has to be written, even if it is just the placeholder. Names that
    // match no known node are left out without a report.
    if (receiver[0] == '\0') return false;
    for (;;) {
        if (const ParsedNode* node = FindNode(receiver)) s->receivers.push_back(node);
        if (Cur() != ',') break;
        ++cursor_;
        receiver = ReadIdentifier();
    }

    // The index in `signals`, taken before the signal is added: the first one gets 0.
    s->position = static_cast<std::uint32_t>(message.signals.size());
    if (s->muxIndicator[0] == 'm') message.muxValues.insert(s->muxValue);
    // The raw pointers here and in `signalsByName` are set before the move below empties `s`. With
    // several M signals the last one counts.
    if (s->muxIndicator[0] == 'M') message.multiplexor = s.get();
    message.signalsByName[name] = s.get();
    message.signals.push_back(std::move(s));
    return true;
}

// The word after CM_ selects the target; without one the comment is the network's. Message and
// signal comments are stored, while those of the network, nodes and environment variables are read
// just to get past them, as their text may hold line ends or keywords.
void DbcParser::ParseComment() {
    enum { kNetwork, kNode, kMessage, kSignal, kEnvVar } target = kNetwork;
    std::uint64_t id = 0;
    const char* objectName = nullptr;
    SkipBlanks();
    if (IsIdentChar(Cur())) {
        const char* k = ReadIdentifier();
        if (k == kw_.bu) {
            target = kNode;
            objectName = ReadIdentifier();
        } else if (k == kw_.bo) {
            target = kMessage;
            id = ParseDecimal64(ReadIdentifier());
        } else if (k == kw_.sg) {
            target = kSignal;
            id = ParseDecimal64(ReadIdentifier());
            objectName = ReadIdentifier();
        } else if (k == kw_.ev) {
            target = kEnvVar;
            objectName = ReadIdentifier();
        } else {
            Report(SIGBASE_ERR_UNKNOWN_OBJECT, SIGBASE_ELEM_COMMENT, nullptr);
            return;
        }
    }
    const char* text = ReadQuoted(true);
    if (target == kMessage) {
        ParsedMessage* m = FindMessage(id);
        if (!m) return;
        m->comment = text;
    } else if (target == kSignal) {
        ParsedSignal* s = FindSignal(id, objectName);
        if (!s) return;
        s->comment = text;
    }
    EndLine();
}

void DbcParser::ParseValueDescriptions() {
    SkipBlanks();
    // A digit means a message id, followed by the signal name. Otherwise the name is an
    // environment variable's, and its pairs are checked but not kept.
    const bool signalForm = IsDigit(Cur());
    std::uint64_t id = 0;
    const char* objectName = nullptr;
    if (signalForm) {
        id = ParseDecimal64(ReadIdentifier());
        objectName = ReadIdentifier();
    } else {
        objectName = ReadIdentifier();
    }
    if (objectName[0] == '\0') {
        Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_VALDESC, nullptr);
        return;
    }
    std::vector<std::pair<double, const char*>> pairs;
    for (;;) {
        // A described value may be negative: its sign stands right before its digits.
        SkipBlanks();
        const bool negative = Cur() == '-' && cursor_ + 1 < end_ && IsDigit(cursor_[1]);
        if (negative) ++cursor_;
        const char* valueToken = ReadIdentifier();
        // The closing semicolon is no identifier character, so it gives an empty token and ends
        // the list. In 0 "P" 1 "R" ; the pairs are (0, P) and (1, R).
        if (valueToken[0] == '\0') break;
        double value = plat::ParseDoublePrefix(std::string_view(valueToken));
        if (negative) value = -value;
        const char* text = ReadQuoted(true);
        // An empty text rejects the whole statement, including the pairs already read. The signal
        // keeps the descriptions it had.
        if (text[0] == '\0') {
            Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_VALDESC, nullptr);
            return;
        }
        pairs.emplace_back(value, text);
    }
    if (signalForm) {
        if (pairs.empty()) {
            Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_VALDESC, nullptr);
            return;
        }
        ParsedSignal* s = FindSignal(id, objectName);
        if (!s) return;
        // Replaces earlier descriptions of the signal, so a repeated statement wins over the
        // first.
        s->valueDescriptions = std::move(pairs);
    }
    EndLine();
}

void DbcParser::ParseSignalValueType() {
    std::uint64_t id = ParseDecimal64(ReadIdentifier());
    const char* name = ReadIdentifier();
    SkipBlanks();
    if (cursor_ < end_) ++cursor_;  // the colon
    const char* typeToken = ReadIdentifier();
    ParsedSignal* s = FindSignal(id, name);
    int type = plat::ParseIntPrefix(std::string_view(typeToken));
    // Type 0, which a missing number also gives, leaves the signal's value type as it was. An
    // unknown signal is passed over without a report.
    if (s && type != 0) s->valueType = static_cast<std::uint32_t>(type);
}

void DbcParser::ParseAttributeDefinition() {
    const char* objectKind = kw_.empty;
    SkipBlanks();
    // A name in quotes right after the keyword means an attribute of the network itself, marked by
    // the empty object kind.
    if (IsIdentChar(Cur())) {
        const char* k = ReadIdentifier();
        if (k != kw_.bu && k != kw_.bo && k != kw_.sg && k != kw_.ev) {
            Report(SIGBASE_ERR_UNKNOWN_OBJECT, SIGBASE_ELEM_ATTRIBUTE, nullptr);
            return;
        }
        objectKind = k;
    }
    // Attribute names are read without conversion here, in ParseAttributeDefault and in
    // ParseAttributeValue. All three must do the same, or a name with non-ASCII characters would
    // no longer find its definition.
    const char* name = ReadQuoted(false);
    if (name[0] == '\0') {
        Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_ATTRIBUTE, name);
        return;
    }
    auto def = std::make_unique<ParsedAttrDef>();
    def->objectKind = objectKind;
    def->name = name;
    def->defaultText = kw_.empty;
    const std::string_view type = ReadIdentifier();
    bool rangeRead = false;
    // The ranges are scanned with a copy of the cursor. `cursor_` stays behind the type word, and
    // EndLine later drops the rest of the line.
    const char* p = cursor_;
    if (type == "INT") {
        def->type = SIGBASE_ATTR_INT;
        rangeRead = ScanInt(p, end_, &def->intMin) && ScanInt(p, end_, &def->intMax);
    } else if (type == "HEX") {
        def->type = SIGBASE_ATTR_HEX;
        rangeRead = ScanUnsigned(p, end_, &def->hexMin) && ScanUnsigned(p, end_, &def->hexMax);
    } else if (type == "FLOAT") {
        def->type = SIGBASE_ATTR_FLOAT;
        rangeRead = ScanDouble(p, end_, &def->floatMin) && ScanDouble(p, end_, &def->floatMax);
    } else if (type == "STRING") {
        def->type = SIGBASE_ATTR_STRING;
        rangeRead = true;
    } else if (type == "ENUM") {
        def->type = SIGBASE_ATTR_ENUM;
        for (;;) {
            const char* t = ReadQuoted(false);
            if (t[0] != '\0') def->enumTexts.push_back(t);
            SkipBlanks();
            if (Cur() != ',') break;
            ++cursor_;
        }
        rangeRead = !def->enumTexts.empty();
    } else {
        if (!type.empty()) SIGBASE_DIAG(3, std::string("Unknown type").append(type));
        Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_ATTRIBUTE, name);
        return;
    }
    if (!rangeRead) {
        Report(SIGBASE_ERR_SYNTAX, SIGBASE_ELEM_ATTRIBUTE, name);
        return;
    }
    // The first definition stays. Replacing it would leave the pointers in `networkDefinitions_`
    // and in values already read without their target.
    if (definitions_.count(name)) {
        Report(SIGBASE_ERR_NOT_UNIQUE, SIGBASE_ELEM_ATTRIBUTE, name);
        return;
    }
    // Kept in file order, which is the order NetworkAttributes returns. The pointer has to be
    // taken before the move.
    if (objectKind == kw_.empty) networkDefinitions_.push_back(def.get());
    definitions_[name] = std::move(def);
    EndLine();
}

// Writes just the output that belongs to the definition's type, and an unreadable number leaves
// that output unchanged. Numbers do not move `cursor_`; the callers end the line afterwards.
void DbcParser::ReadTypedValue(const ParsedAttrDef& def, const char** text, std::int32_t* i, double* f,
                               std::uint32_t* u) {
    const char* p = cursor_;
    switch (def.type) {
    case SIGBASE_ATTR_INT: ScanInt(p, end_, i); break;
    case SIGBASE_ATTR_HEX: ScanUnsigned(p, end_, u); break;
    case SIGBASE_ATTR_FLOAT: ScanDouble(p, end_, f); break;
    case SIGBASE_ATTR_STRING: *text = ReadQuoted(false); break;
    case SIGBASE_ATTR_ENUM:
        SkipBlanks();
        if (Cur() == '"') {
            *text = ReadQuoted(false);
        } else {
            // An index into the allowed texts; one past the end leaves the text empty.
            const char* lineEnd = cursor_;
            while (lineEnd < end_ && !IsLineEnd(*lineEnd)) ++lineEnd;
            // The view stops at the line end, so a missing index cannot be taken from the next
            // line. With three texts, "2;" gives the last one and 3 gives the empty text; -1 wraps
            // to 0xFFFFFFFF and is empty as well.
            std::uint32_t index = ParseAutoBase(std::string_view(cursor_, static_cast<size_t>(lineEnd - cursor_)));
            *text = index < def.enumTexts.size() ? def.enumTexts[index] : kw_.empty;
        }
        break;
    default: break;
    }
}

void DbcParser::ParseAttributeDefault() {
    const char* name = ReadQuoted(false);
    auto it = definitions_.find(name);
    // A default for an attribute not defined yet is ignored without a report, so BA_DEF_ has to
    // come first.
    if (it == definitions_.end()) return;
    ParsedAttrDef& def = *it->second;
    // The default goes into the definition itself, so values read earlier see it too through their
    // `def` pointer.
    ReadTypedValue(def, &def.defaultText, &def.defaultInt, &def.defaultFloat, &def.defaultHex);
    EndLine();
}

void DbcParser::ParseAttributeValue() {
    const char* name = ReadQuoted(false);
    auto it = definitions_.find(name);
    if (it == definitions_.end()) return;
    ParsedAttrValue v;
    v.name = name;
    v.def = it->second.get();
    v.objectKind = kw_.empty;
    v.text = kw_.empty;
    SkipBlanks();
    // Tests for a letter, not for any identifier character: a network value follows the name
    // directly and may begin with a digit, which must not be taken for an object word.
    if (IsLetter(Cur())) {
        const char* k = ReadIdentifier();
        if (k == kw_.bu) {
            v.objectName = ReadIdentifier();
        } else if (k == kw_.bo) {
            // Ids are read here with automatic base, so 0x1F4 and 500 name the same message.
            v.messageId = ParseAutoBase(ReadIdentifier());
        } else if (k == kw_.sg) {
            v.messageId = ParseAutoBase(ReadIdentifier());
            v.objectName = ReadIdentifier();
        } else if (k == kw_.ev) {
            v.objectName = ReadIdentifier();
        } else {
            Report(SIGBASE_ERR_UNKNOWN_OBJECT, SIGBASE_ELEM_ATTRIBUTE, name);
            return;
        }
        v.objectKind = k;
    }
    ReadTypedValue(*v.def, &v.text, &v.intValue, &v.floatValue, &v.hexValue);

    // Each object keeps its values in the order read, repeated ones included. For the network the
    // last value of a name wins, and environment variable values are not stored.
    if (v.objectKind == kw_.bu) {
        ParsedNode* node = FindNodeMutable(v.objectName);
        if (!node) return;
        node->attributes.push_back(v);
    } else if (v.objectKind == kw_.bo) {
        ParsedMessage* m = FindMessage(v.messageId);
        if (!m) return;
        m->attributes.push_back(v);
    } else if (v.objectKind == kw_.sg) {
        ParsedSignal* s = FindSignal(v.messageId, v.objectName);
        if (!s) return;
        s->attributes.push_back(v);
    } else if (v.objectKind == kw_.empty) {
        networkValues_[name] = v;
    }
    EndLine();
}

// Gives one entry for each network attribute defined, in definition order: the value set in the
// file, or else one built from the default. The entries point to definitions owned by the parser,
// so they are valid until the next Reset.
std::vector<ParsedAttrValue> DbcParser::NetworkAttributes() const {
    std::vector<ParsedAttrValue> out;
    out.reserve(networkDefinitions_.size());
    for (const ParsedAttrDef* def : networkDefinitions_) {
        auto it = networkValues_.find(def->name);
        if (it != networkValues_.end()) {
            out.push_back(it->second);
            continue;
        }
        ParsedAttrValue v;
        v.objectKind = def->objectKind;
        v.name = def->name;
        v.def = def;
        v.text = def->defaultText;
        v.intValue = def->defaultInt;
        v.floatValue = def->defaultFloat;
        v.hexValue = def->defaultHex;
        out.push_back(v);
    }
    return out;
}

}  // namespace sigbase
