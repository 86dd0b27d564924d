#pragma once
// A configuration record described once: each member with its key, how it is
// stored, what a missing key reads as and its factory value, and the few rules
// a format gives one key. One INI reader and writer and one JSON reader and
// writer (IniWrite, IniRead, JsonWrite, JsonRead below) walk the descriptions,
// SetFactory gives the factory values, and a page row that names a member
// gets its key from the description (KeyOf).
//
//   const RecordDesc<NetTransChannelCfg>& NetTransChannelDesc() {
//       using R = NetTransChannelCfg;
//       static const auto d = RecordDesc<R>()
//           .Member("Enable", &R::Enable)
//           .Member("Type", &R::Type).Default(1)
//           .Member("LPort", &R::LPort).Default(1080).OnRead(ZeroReadsAsDefault)
//           .Member("RAddr", &R::RAddr);
//       return d;
//   }
//   IniWrite(doc, NetTransChannelDesc(), cfg, L"NET1");
//   NetTransChannelDesc().SetFactory(cfg);
//
// Members are listed in the order the format writes them. The member's type
// picks how it is stored: integers as numbers (INI "%d", a narrower member
// keeping the low bits; JSON numbers, an unsigned 32-bit member taken modulo
// 2^32), std::wstring as text (a JSON string in the legacy code page),
// std::string as legacy code-page text (widened in INI). Flag(), Unsigned()
// and Encoded() name the other stored forms (Stored below); Signed() keeps an
// unsigned member to the "%d" form, Unsigned64() writes a narrower one as the
// digits of an unsigned 64-bit number.
//
// Values: Default(v) is both what a missing key reads as and the factory
// value; Missing(v) and Factory(v) set one of them. Unset, both are 0 or empty.
// A rule's number member (IniRule, JsonRule) takes a factory value only when
// one is named.
//
// Where a record lives: an INI record in the section the caller names (Home()
// is the one it usually has); a JSON record in the object the caller hands
// over. A JSON key may be a path ("Forwarder/CAN": member CAN of the object
// Forwarder); a nested record is a member of its own (Record()), a fixed array
// of records one member whose key holds "%d" for the index (Records()). A JSON
// object that is missing leaves the members below it as they were; a missing
// member reads as its missing value.
//
// A rule a format gives one key stays a named function beside the
// description, attached to its member: OnRead(fn) corrects the number read,
// Only(fn) keeps the key out of documents where fn(context) fails (written
// and read only in the file form, only for some models), WrittenIf(fn)
// writes it only while fn(record, context) holds, HeldIf(fn) writes and reads
// it only then (read in member order: fn sees the members read before it, a
// kind that picks the keys that follow).
#include "app/config/DeviceModelInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class IniDocument;
struct cJSON;

// What a reader or writer knows beyond the record: the document's form and model.
struct DocContext {
    bool fileForm = true;  // false: the device form
    int typeIndex = -1;
    ModelChannelCounts counts;
};

enum class Stored {
    Number,      // INI "%d", read by the decimal-prefix rule; JSON number
    Unsigned,    // INI "%u"; JSON number taken modulo 2^32
    Unsigned64,  // INI decimal digits of an unsigned 64-bit member
    Real,        // JSON number of a double member
    Flag,      // as Number; reads back 1 when the number is above 0, else 0
    Text,      // the text as it is
    Encoded,   // INI encoded text (Base64 of the legacy bytes, '=' written as '-')
    Record,      // a nested record (JSON object; INI: its own section, named by the key)
    Records,     // a fixed array of records, one per index of the key pattern
    List,        // a JSON list of records (std::vector), one object per index of the key pattern
    Rule,        // written and read by the member's own functions (IniRule, JsonRule)
    Inline,      // a record whose members stand in the holder's own JSON object (Inline)
};

// How a JSON list of numbered objects reads back.
enum class ListRead {
    UntilGap,  // entries 0, 1, ... up to the first number missing
    SkipGaps,  // every number below the cap; the present ones in order
};

// What a plain member holds in C++.
enum class Held { Number, Real, Wide, Bytes };

// A member's value as the description keeps it (missing and factory values).
struct StoredValue {
    std::int64_t number = 0;  // also the bits of an unsigned 64-bit member
    double real = 0;
    std::wstring wide;
    std::string bytes;  // legacy code page
};

// How the page kit finds a row's key: the key path of the member of `size`
// bytes at `offset` in the record; empty when no described member lies there.
class RecordKeys {
public:
    virtual ~RecordKeys() = default;
    virtual std::string KeyAt(std::size_t offset, std::size_t size) const = 0;
    // Whether the member there is stored as INI encoded text (it may hold '=').
    virtual bool EncodedAt(std::size_t offset, std::size_t size) const = 0;
};

template <class R>
struct MemberDesc {
    std::string key;
    Stored form = Stored::Number;
    StoredValue missing;  // what a missing key reads as
    StoredValue factory;
    bool factoryNamed = false;          // Default or Factory given (a Rule member takes its factory value only then)
    bool secret = false;                // a password or key: never shown in what a load tells
    std::size_t offset = 0, size = 0;   // where the member lies in R
    std::int64_t least = 0;             // an integer member: the numbers its type holds
    std::uint64_t most = 0;
    const RecordKeys* child = nullptr;  // Record, Records: the element's description
    std::size_t count = 1, stride = 0;  // Records: entries, bytes from one to the next
    std::function<bool(const DocContext&)> only;                 // null: every document
    std::function<bool(const R&, const DocContext&)> writtenIf;  // null: always written
    std::function<bool(const R&, const DocContext&)> heldIf;     // null: always written and read

    // The value as a number or a text and back; one pair is set, by the member's type.
    std::function<std::int64_t(const R&)> getNumber;
    std::function<void(R&, std::int64_t)> setNumber;
    std::function<double(const R&)> getReal;
    std::function<void(R&, double)> setReal;
    std::function<std::wstring(const R&)> getWide;
    std::function<void(R&, std::wstring)> setWide;
    std::function<std::string(const R&)> getBytes;
    std::function<void(R&, std::string)> setBytes;
    // Record, Records: the walkers of entry i.
    std::function<void(IniDocument&, const std::wstring&, const R&, std::size_t, const DocContext&)> iniWriteEntry;
    std::function<void(const IniDocument&, const std::wstring&, R&, std::size_t, const DocContext&)> iniReadEntry;
    std::function<cJSON*(const R&, std::size_t, const DocContext&)> jsonWriteEntry;
    std::function<void(const cJSON*, R&, std::size_t, const DocContext&)> jsonReadEntry;
    std::function<void(R&, std::size_t)> factoryEntry;
    // List: the whole list at once; its factory value is the empty list. Inline: the record's members.
    std::function<void(cJSON*, const R&, const DocContext&)> jsonWriteList;
    std::function<void(const cJSON*, R&, const DocContext&)> jsonReadList;
    std::function<void(R&)> factoryList;
    // Rule: the member's own writer and reader, given the member's key.
    std::function<void(IniDocument&, const std::wstring&, const std::string&, const R&, const DocContext&)> iniRuleWrite;
    std::function<void(const IniDocument&, const std::wstring&, const std::string&, R&, const DocContext&)> iniRuleRead;
    std::function<void(cJSON*, const std::string&, const R&, const DocContext&)> jsonRuleWrite;
    std::function<void(const cJSON*, const std::string&, R&, const DocContext&)> jsonRuleRead;
    // OnRead: corrects the number just read.
    std::int64_t (*onRead)(std::int64_t value, const StoredValue& missing) = nullptr;

    StoredValue Get(const R& r) const;
    void Set(R& r, const StoredValue& v) const;
    Held Holds() const {
        return getNumber ? Held::Number : getReal ? Held::Real : getWide ? Held::Wide : Held::Bytes;
    }
};

// A number that reads as 0 takes the member's missing value (a port of 0).
std::int64_t ZeroReadsAsDefault(std::int64_t value, const StoredValue& missing);

// The numbers a file may write for an integer member that the member holds
// as written: [least, most]. Any other number, and a value that is no number,
// is read by the format's rule for it (the low bits, the decimal prefix, 0)
// and named by the load, with the value then held.
struct HeldRange {
    std::int64_t least;
    std::uint64_t most;
};
enum class DocFormat { Ini, Json };
// By the stored form and the member's type (its least and most): a 32-bit
// member written "%d" holds every 32-bit signed number, an unsigned 32-bit
// JSON member also the signed ones (-1: all ones), a flag any 32-bit number.
HeldRange HeldRangeOf(Stored form, std::int64_t typeLeast, std::uint64_t typeMost, DocFormat format);

namespace recorddesc {
// Where the member `access` gives lies in R: {offset, size}, or {sizeof(R), 0}
// when it lies outside the record (an element of a vector).
template <class R, class Access>
std::pair<std::size_t, std::size_t> Span(Access access) {
    static R probe{};
    const auto& m = std::invoke(access, probe);
    const auto* at = reinterpret_cast<const unsigned char*>(&m);
    const auto* base = reinterpret_cast<const unsigned char*>(&probe);
    if (at < base || at >= base + sizeof(R)) return {sizeof(R), 0};
    return {static_cast<std::size_t>(at - base), sizeof(m)};
}
template <class A>
constexpr std::size_t ArraySize() {
    if constexpr (std::is_array_v<A>) return std::extent_v<A>;
    else return std::tuple_size_v<A>;
}
// The pattern with its "%d" replaced by the index.
std::string IndexedKey(const std::string& pattern, std::size_t index);
std::string Narrow(const std::wstring& text);  // legacy code page
std::wstring Widen(const std::string& key);    // keys are ASCII

// The stored forms, one function per direction and format.
void IniPut(IniDocument& doc, const std::wstring& section, const std::string& key, Stored form, Held held,
            const StoredValue& v);
// A number member's value outside `range` is noted by the document (IniDocument::ValueNotes).
StoredValue IniGet(const IniDocument& doc, const std::wstring& section, const std::string& key, Stored form, Held held,
                   const StoredValue& missing, HeldRange range);
cJSON* JsonNewObject();
// Attaches item under the key path, making the objects on the way; drops it
// when that fails.
void JsonPut(cJSON* obj, const std::string& path, cJSON* item);
void JsonPutValue(cJSON* obj, const std::string& path, Stored form, Held held, const StoredValue& v);
// "A/B/Item%d" -> "A/B"; "" for a key without a path.
std::string ParentPath(const std::string& path);
// Makes the objects on the path where they are missing.
void JsonEnsureObject(cJSON* obj, const std::string& path);
// The object at the path, null when a step is missing or no object.
const cJSON* JsonObjectAt(const cJSON* obj, const std::string& path);
// Notes an item that a reader takes for an object and is none (an element of
// an array of records).
void JsonCheckObject(const cJSON* obj);
// The value at the path; false (nothing read) when the object holding it is
// missing. A value of another kind or a number outside `range` is noted
// (CJsonReadNotes).
// Tells the document that the key a reader asks for holds a password or key.
void IniNoteSecret(const IniDocument& doc, const std::wstring& section, const std::string& key);
// Tells the read's notes that the member at `path` below `obj` is a password or key.
void JsonNoteSecret(const cJSON* obj, const std::string& path);
bool JsonGetValue(const cJSON* obj, const std::string& path, Stored form, Held held, const StoredValue& missing,
                  HeldRange range, StoredValue& out);
}  // namespace recorddesc

template <class R>
class RecordDesc : public RecordKeys {
public:
    RecordDesc() = default;
    // home: the INI section or JSON object the record usually lives in.
    explicit RecordDesc(std::string home) : m_home(std::move(home)) {}

    const std::string& Home() const { return m_home; }
    const std::vector<MemberDesc<R>>& Members() const { return m_members; }

    // A plain member, stored as its type says: a member pointer, or an
    // accessor [](auto& r) -> auto& { return r.Ftp.User; }.
    template <class Access>
        requires std::is_invocable_v<Access, R&>
    RecordDesc& Member(std::string key, Access access);

    // A nested record with its own description.
    template <class Access, class C>
    RecordDesc& Record(std::string key, Access member, const RecordDesc<C>& desc) {
        return Nested(std::move(key), Stored::Record, member, desc);
    }
    // A fixed array of records (std::array or C array), entry i under the key
    // pattern with i for its "%d" ("SlaveAssign/Slave%d").
    template <class Access, class C>
    RecordDesc& Records(std::string pattern, Access member, const RecordDesc<C>& desc) {
        return Nested(std::move(pattern), Stored::Records, member, desc);
    }

    // A list of records (std::vector): entry i a JSON object under the key
    // pattern ("Forwarder%d"), at most `cap` written, read back as `read`
    // says, each entry from a record of zeros. The object holding the entries
    // is written also when the list is empty; when it is missing the list
    // stays as it was.
    template <class Access, class C>
    RecordDesc& List(std::string pattern, Access member, const RecordDesc<C>& desc, std::size_t cap, ListRead read) {
        return List(std::move(pattern), member, desc, cap, read, cap);
    }
    // As above, with numbers below `readCap` read and at most `writeCap` entries written.
    template <class Access, class C>
    RecordDesc& List(std::string pattern, Access member, const RecordDesc<C>& desc, std::size_t readCap,
                     ListRead read, std::size_t writeCap);

    // A record whose members stand in this record's own JSON object, at this
    // place in the order (a part kept in a struct of its own, described once).
    template <class Access, class C>
    RecordDesc& Inline(Access member, const RecordDesc<C>& desc);

    // A key with a rule of its own (a text for a number, a value the device
    // counts the other way round): its writer and reader, named functions
    // beside the description. member: what a page row names for it.
    template <class Access>
    RecordDesc& IniRule(std::string key, Access member,
                        std::function<void(IniDocument&, const std::wstring& section, const std::string& key, const R&,
                                           const DocContext&)> write,
                        std::function<void(const IniDocument&, const std::wstring& section, const std::string& key,
                                           R&, const DocContext&)> read) {
        MemberDesc<R>& m = RuleMember(std::move(key), member);
        m.iniRuleWrite = std::move(write);
        m.iniRuleRead = std::move(read);
        return *this;
    }
    // A key no member holds (the document's form or model): written by its rule only.
    RecordDesc& IniRule(std::string key,
                        std::function<void(IniDocument&, const std::wstring& section, const std::string& key, const R&,
                                           const DocContext&)> write) {
        MemberDesc<R> m;
        m.key = std::move(key);
        m.form = Stored::Rule;
        m.offset = sizeof(R);  // no page row names it
        m.iniRuleWrite = std::move(write);
        m_members.push_back(std::move(m));
        return *this;
    }
    template <class Access>
    RecordDesc& JsonRule(std::string key, Access member,
                         std::function<void(cJSON* obj, const std::string& key, const R&, const DocContext&)> write,
                         std::function<void(const cJSON* obj, const std::string& key, R&, const DocContext&)> read) {
        MemberDesc<R>& m = RuleMember(std::move(key), member);
        m.jsonRuleWrite = std::move(write);
        m.jsonRuleRead = std::move(read);
        return *this;
    }

    // Modifiers of the member added last.
    RecordDesc& Default(std::integral auto v) {
        return Last([v](auto& m) { m.missing.number = m.factory.number = v, m.factoryNamed = true; });
    }
    RecordDesc& Default(const wchar_t* v) {
        return Last([v](auto& m) { SetText(m.missing, v), SetText(m.factory, v), m.factoryNamed = true; });
    }
    RecordDesc& Missing(std::integral auto v) { return Last([v](auto& m) { m.missing.number = v; }); }
    RecordDesc& Missing(const wchar_t* v) { return Last([v](auto& m) { SetText(m.missing, v); }); }
    RecordDesc& Factory(std::integral auto v) { return Last([v](auto& m) { m.factory.number = v, m.factoryNamed = true; }); }
    RecordDesc& Factory(const wchar_t* v) { return Last([v](auto& m) { SetText(m.factory, v), m.factoryNamed = true; }); }
    RecordDesc& Flag() { return Last([](auto& m) { m.form = Stored::Flag; }); }
    RecordDesc& Unsigned() { return Last([](auto& m) { m.form = Stored::Unsigned; }); }
    RecordDesc& Unsigned64() { return Last([](auto& m) { m.form = Stored::Unsigned64; }); }
    RecordDesc& Signed() { return Last([](auto& m) { m.form = Stored::Number; }); }
    RecordDesc& Encoded() { return Last([](auto& m) { m.form = Stored::Encoded; }); }
    RecordDesc& Secret() { return Last([](auto& m) { m.secret = true; }); }
    RecordDesc& OnRead(std::int64_t (*fn)(std::int64_t, const StoredValue&)) {
        return Last([fn](auto& m) { m.onRead = fn; });
    }
    RecordDesc& Only(std::function<bool(const DocContext&)> when) {
        return Last([&when](auto& m) { m.only = std::move(when); });
    }
    RecordDesc& WrittenIf(std::function<bool(const R&, const DocContext&)> when) {
        return Last([&when](auto& m) { m.writtenIf = std::move(when); });
    }
    RecordDesc& HeldIf(std::function<bool(const R&, const DocContext&)> when) {
        return Last([&when](auto& m) { m.heldIf = std::move(when); });
    }

    // Every described member to its factory value; the others stay (a rule's
    // member too, unless its factory value is named).
    void SetFactory(R& r) const {
        for (const MemberDesc<R>& m : m_members) {
            if (m.factoryList) {
                m.factoryList(r);
            } else if (m.factoryEntry) {
                for (std::size_t i = 0; i < m.count; ++i) m.factoryEntry(r, i);
            } else if (m.form != Stored::Rule || m.factoryNamed) {
                m.Set(r, m.factory);
            }
        }
    }

    // Where a member lives from the record's home on: "Forwarder/Forwarder%d"
    // for a list, the place a table of its entries is built at.
    template <class Access>
    std::string PlaceOf(Access access) const {
        const auto [offset, size] = recorddesc::Span<R>(access);
        for (const MemberDesc<R>& m : m_members)
            if (m.offset == offset && m.size == size) return m_home.empty() ? m.key : m_home + "/" + m.key;
        return {};
    }

    // The key path of a member (the page kit's rows), empty when not described.
    template <class Access>
    std::string KeyOf(Access access) const {
        const auto [offset, size] = recorddesc::Span<R>(access);
        return KeyAt(offset, size);
    }
    template <class Access>
    bool IsEncoded(Access access) const {
        const auto [offset, size] = recorddesc::Span<R>(access);
        return EncodedAt(offset, size);
    }
    bool EncodedAt(std::size_t offset, std::size_t size) const override {
        for (const MemberDesc<R>& m : m_members)
            if (!m.child && m.offset == offset && m.size == size) return m.form == Stored::Encoded;
        for (const MemberDesc<R>& m : m_members) {
            if (!m.child || m.form == Stored::List || offset < m.offset || offset >= m.offset + m.size) continue;
            return m.child->EncodedAt(offset - m.offset - (offset - m.offset) / m.stride * m.stride, size);
        }
        return false;
    }
    std::string KeyAt(std::size_t offset, std::size_t size) const override {
        for (const MemberDesc<R>& m : m_members)
            if (!m.child && m.offset == offset && m.size == size) return m.key;
        for (const MemberDesc<R>& m : m_members) {
            if (!m.child || m.form == Stored::List || offset < m.offset || offset >= m.offset + m.size) continue;
            const std::size_t index = (offset - m.offset) / m.stride;
            const std::string inner = m.child->KeyAt(offset - m.offset - index * m.stride, size);
            if (inner.empty() || m.form == Stored::Inline) return inner;
            return (m.form == Stored::Records ? recorddesc::IndexedKey(m.key, index) : m.key) + "/" + inner;
        }
        return {};
    }

private:
    template <class Change>
    RecordDesc& Last(Change change) {
        if (!m_members.empty()) change(m_members.back());
        return *this;
    }
    template <class Access>
    MemberDesc<R>& RuleMember(std::string key, Access member) {
        MemberDesc<R> m;
        m.key = std::move(key);
        m.form = Stored::Rule;
        std::tie(m.offset, m.size) = recorddesc::Span<R>(member);
        // A number member may take a named factory value (Factory, Default).
        using M = std::remove_cvref_t<decltype(std::invoke(member, std::declval<R&>()))>;
        if constexpr (std::is_integral_v<M>) {
            m.getNumber = [member](const R& r) { return static_cast<std::int64_t>(std::invoke(member, r)); };
            m.setNumber = [member](R& r, std::int64_t v) { std::invoke(member, r) = static_cast<M>(v); };
        }
        m_members.push_back(std::move(m));
        return m_members.back();
    }
    static void SetText(StoredValue& v, const wchar_t* text) {
        v.wide = text;
        v.bytes = recorddesc::Narrow(v.wide);
    }
    template <class Access, class C>
    RecordDesc& Nested(std::string key, Stored form, Access member, const RecordDesc<C>& desc);

    std::string m_home;
    std::vector<MemberDesc<R>> m_members;
};

// The generic readers and writers ----------------------------------------------------------

// Writes the record's keys into the section.
template <class R>
void IniWrite(IniDocument& doc, const RecordDesc<R>& desc, const R& r, const std::wstring& section,
              const DocContext& ctx = {}) {
    for (const MemberDesc<R>& m : desc.Members()) {
        if ((m.only && !m.only(ctx)) || (m.writtenIf && !m.writtenIf(r, ctx)) || (m.heldIf && !m.heldIf(r, ctx)))
            continue;
        if (m.form == Stored::Rule) {
            if (m.iniRuleWrite) m.iniRuleWrite(doc, section, m.key, r, ctx);
        } else if (m.form == Stored::List || m.form == Stored::Inline) {
            continue;  // INI lists have their count keys: the class's layout code writes them
        } else if (m.iniWriteEntry) {
            for (std::size_t i = 0; i < m.count; ++i)
                m.iniWriteEntry(doc, recorddesc::Widen(recorddesc::IndexedKey(m.key, i)), r, i, ctx);
        } else {
            recorddesc::IniPut(doc, section, m.key, m.form, m.Holds(), m.Get(r));
        }
    }
}

// Reads every key of the record from the section (missing keys: their missing values).
template <class R>
void IniRead(const IniDocument& doc, const RecordDesc<R>& desc, R& r, const std::wstring& section,
             const DocContext& ctx = {}) {
    for (const MemberDesc<R>& m : desc.Members()) {
        if ((m.only && !m.only(ctx)) || (m.heldIf && !m.heldIf(r, ctx))) continue;
        if (m.form == Stored::Rule) {
            if (m.iniRuleRead) m.iniRuleRead(doc, section, m.key, r, ctx);
            continue;
        }
        if (m.form == Stored::List || m.form == Stored::Inline) continue;
        if (m.iniReadEntry) {
            for (std::size_t i = 0; i < m.count; ++i)
                m.iniReadEntry(doc, recorddesc::Widen(recorddesc::IndexedKey(m.key, i)), r, i, ctx);
            continue;
        }
        if (m.secret) recorddesc::IniNoteSecret(doc, section, m.key);
        StoredValue v = recorddesc::IniGet(doc, section, m.key, m.form, m.Holds(), m.missing,
                                           HeldRangeOf(m.form, m.least, m.most, DocFormat::Ini));
        if (m.onRead) v.number = m.onRead(v.number, m.missing);
        m.Set(r, v);
    }
}

// In the record's home section.
template <class R>
void IniWrite(IniDocument& doc, const RecordDesc<R>& desc, const R& r, const DocContext& ctx = {}) {
    IniWrite(doc, desc, r, recorddesc::Widen(desc.Home()), ctx);
}
template <class R>
void IniRead(const IniDocument& doc, const RecordDesc<R>& desc, R& r, const DocContext& ctx = {}) {
    IniRead(doc, desc, r, recorddesc::Widen(desc.Home()), ctx);
}

// Adds the record's members to an existing object (several records that
// share one object); a null object is left alone.
template <class R>
void JsonWriteInto(cJSON* obj, const RecordDesc<R>& desc, const R& r, const DocContext& ctx = {}) {
    if (!obj) return;
    for (const MemberDesc<R>& m : desc.Members()) {
        if ((m.only && !m.only(ctx)) || (m.writtenIf && !m.writtenIf(r, ctx)) || (m.heldIf && !m.heldIf(r, ctx)))
            continue;
        if (m.form == Stored::Rule) {
            if (m.jsonRuleWrite) m.jsonRuleWrite(obj, m.key, r, ctx);
        } else if (m.jsonWriteList) {
            m.jsonWriteList(obj, r, ctx);
        } else if (m.jsonWriteEntry) {
            for (std::size_t i = 0; i < m.count; ++i)
                recorddesc::JsonPut(obj, recorddesc::IndexedKey(m.key, i), m.jsonWriteEntry(r, i, ctx));
        } else {
            recorddesc::JsonPutValue(obj, m.key, m.form, m.Holds(), m.Get(r));
        }
    }
}

// The record as a new JSON object (null when it cannot be built).
template <class R>
cJSON* JsonWrite(const RecordDesc<R>& desc, const R& r, const DocContext& ctx = {}) {
    cJSON* obj = recorddesc::JsonNewObject();
    JsonWriteInto(obj, desc, r, ctx);
    return obj;
}

// Fills the record from its object; a null object leaves it as it was.
template <class R>
void JsonRead(const cJSON* obj, const RecordDesc<R>& desc, R& r, const DocContext& ctx = {}) {
    if (!obj) return;
    recorddesc::JsonCheckObject(obj);
    for (const MemberDesc<R>& m : desc.Members()) {
        if ((m.only && !m.only(ctx)) || (m.heldIf && !m.heldIf(r, ctx))) continue;
        if (m.secret) recorddesc::JsonNoteSecret(obj, m.key);
        if (m.form == Stored::Rule) {
            if (m.jsonRuleRead) m.jsonRuleRead(obj, m.key, r, ctx);
            continue;
        }
        if (m.jsonReadList) {
            m.jsonReadList(obj, r, ctx);
            continue;
        }
        if (m.jsonReadEntry) {
            for (std::size_t i = 0; i < m.count; ++i)
                if (const cJSON* entry = recorddesc::JsonObjectAt(obj, recorddesc::IndexedKey(m.key, i)))
                    m.jsonReadEntry(entry, r, i, ctx);
            continue;
        }
        StoredValue v;
        if (!recorddesc::JsonGetValue(obj, m.key, m.form, m.Holds(), m.missing,
                                      HeldRangeOf(m.form, m.least, m.most, DocFormat::Json), v))
            continue;
        if (m.onRead) v.number = m.onRead(v.number, m.missing);
        m.Set(r, v);
    }
}

// Definitions ----------------------------------------------------------------------------------

template <class R>
StoredValue MemberDesc<R>::Get(const R& r) const {
    StoredValue v;
    if (getNumber) v.number = getNumber(r);
    if (getReal) v.real = getReal(r);
    if (getWide) v.wide = getWide(r);
    if (getBytes) v.bytes = getBytes(r);
    return v;
}

template <class R>
void MemberDesc<R>::Set(R& r, const StoredValue& v) const {
    if (setNumber) setNumber(r, v.number);
    if (setReal) setReal(r, v.real);
    if (setWide) setWide(r, v.wide);
    if (setBytes) setBytes(r, v.bytes);
}

template <class R>
template <class Access>
    requires std::is_invocable_v<Access, R&>
RecordDesc<R>& RecordDesc<R>::Member(std::string key, Access access) {
    using M = std::remove_cvref_t<decltype(std::invoke(access, std::declval<R&>()))>;
    MemberDesc<R> m;
    m.key = std::move(key);
    std::tie(m.offset, m.size) = recorddesc::Span<R>(access);
    // The accessor is generic: it gives const members of a const record.
    if constexpr (std::is_integral_v<M>) {
        m.form = !std::is_unsigned_v<M> ? Stored::Number
                 : sizeof(M) == 8      ? Stored::Unsigned64
                 : sizeof(M) == 4      ? Stored::Unsigned
                                       : Stored::Number;
        m.least = static_cast<std::int64_t>(std::numeric_limits<M>::min());
        m.most = static_cast<std::uint64_t>(std::numeric_limits<M>::max());
        m.getNumber = [access](const R& r) { return static_cast<std::int64_t>(std::invoke(access, r)); };
        m.setNumber = [access](R& r, std::int64_t v) { std::invoke(access, r) = static_cast<M>(v); };
    } else if constexpr (std::is_floating_point_v<M>) {
        m.form = Stored::Real;
        m.getReal = [access](const R& r) { return static_cast<double>(std::invoke(access, r)); };
        m.setReal = [access](R& r, double v) { std::invoke(access, r) = static_cast<M>(v); };
    } else if constexpr (std::is_same_v<M, std::wstring>) {
        m.form = Stored::Text;
        m.getWide = [access](const R& r) { return std::invoke(access, r); };
        m.setWide = [access](R& r, std::wstring v) { std::invoke(access, r) = std::move(v); };
    } else {
        static_assert(std::is_same_v<M, std::string>, "a plain member is a number, a std::wstring or a std::string");
        m.form = Stored::Text;
        m.getBytes = [access](const R& r) { return std::invoke(access, r); };
        m.setBytes = [access](R& r, std::string v) { std::invoke(access, r) = std::move(v); };
    }
    m_members.push_back(std::move(m));
    return *this;
}

template <class R>
template <class Access, class C>
RecordDesc<R>& RecordDesc<R>::Nested(std::string key, Stored form, Access member, const RecordDesc<C>& desc) {
    using A = std::remove_cvref_t<std::invoke_result_t<Access, R&>>;
    MemberDesc<R> m;
    m.key = std::move(key);
    m.form = form;
    m.child = &desc;
    m.stride = sizeof(C);
    std::tie(m.offset, m.size) = recorddesc::Span<R>(member);
    // Entry i: the member itself (Record) or its i-th element (Records).
    auto at = [member](auto& r, std::size_t i) -> auto& {
        if constexpr (std::is_same_v<A, C>) {
            static_cast<void>(i);
            return std::invoke(member, r);
        } else {
            return std::invoke(member, r)[i];
        }
    };
    if constexpr (!std::is_same_v<A, C>) m.count = recorddesc::ArraySize<A>();
    const RecordDesc<C>* d = &desc;
    m.iniWriteEntry = [d, at](IniDocument& doc, const std::wstring& section, const R& r, std::size_t i,
                              const DocContext& ctx) { IniWrite(doc, *d, at(r, i), section, ctx); };
    m.iniReadEntry = [d, at](const IniDocument& doc, const std::wstring& section, R& r, std::size_t i,
                             const DocContext& ctx) { IniRead(doc, *d, at(r, i), section, ctx); };
    m.jsonWriteEntry = [d, at](const R& r, std::size_t i, const DocContext& ctx) { return JsonWrite(*d, at(r, i), ctx); };
    m.jsonReadEntry = [d, at](const cJSON* obj, R& r, std::size_t i, const DocContext& ctx) {
        JsonRead(obj, *d, at(r, i), ctx);
    };
    m.factoryEntry = [d, at](R& r, std::size_t i) { d->SetFactory(at(r, i)); };
    m_members.push_back(std::move(m));
    return *this;
}

template <class R>
template <class Access, class C>
RecordDesc<R>& RecordDesc<R>::Inline(Access member, const RecordDesc<C>& desc) {
    MemberDesc<R> m;
    m.form = Stored::Inline;
    m.child = &desc;
    std::tie(m.offset, m.size) = recorddesc::Span<R>(member);
    m.stride = m.size;
    const RecordDesc<C>* d = &desc;
    m.jsonWriteList = [d, member](cJSON* obj, const R& r, const DocContext& ctx) {
        JsonWriteInto(obj, *d, std::invoke(member, r), ctx);
    };
    m.jsonReadList = [d, member](const cJSON* obj, R& r, const DocContext& ctx) {
        JsonRead(obj, *d, std::invoke(member, r), ctx);
    };
    m.factoryList = [d, member](R& r) { d->SetFactory(std::invoke(member, r)); };
    m_members.push_back(std::move(m));
    return *this;
}

template <class R>
template <class Access, class C>
RecordDesc<R>& RecordDesc<R>::List(std::string pattern, Access member, const RecordDesc<C>& desc, std::size_t cap,
                                   ListRead read, std::size_t writeCap) {
    MemberDesc<R> m;
    m.key = pattern;
    m.form = Stored::List;
    m.child = &desc;
    m.count = cap;
    std::tie(m.offset, m.size) = recorddesc::Span<R>(member);
    const RecordDesc<C>* d = &desc;
    const std::string holder = recorddesc::ParentPath(pattern);
    m.jsonWriteList = [d, member, pattern, holder, writeCap](cJSON* obj, const R& r, const DocContext& ctx) {
        recorddesc::JsonEnsureObject(obj, holder);
        const auto& list = std::invoke(member, r);
        for (std::size_t i = 0; i < list.size() && i < writeCap; ++i)
            recorddesc::JsonPut(obj, recorddesc::IndexedKey(pattern, i), JsonWrite(*d, list[i], ctx));
    };
    m.jsonReadList = [d, member, pattern, holder, cap, read](const cJSON* obj, R& r, const DocContext& ctx) {
        if (!recorddesc::JsonObjectAt(obj, holder)) return;
        auto& list = std::invoke(member, r);
        list.clear();
        for (std::size_t i = 0; i < cap; ++i) {
            const cJSON* entry = recorddesc::JsonObjectAt(obj, recorddesc::IndexedKey(pattern, i));
            if (!entry) {
                if (read == ListRead::UntilGap) break;
                continue;
            }
            C c{};
            JsonRead(entry, *d, c, ctx);
            list.push_back(std::move(c));
        }
    };
    m.factoryList = [member](R& r) { std::invoke(member, r).clear(); };
    m_members.push_back(std::move(m));
    return *this;
}
