/*
 * Moves single values between StoredValue and an INI or JSON document for the generic walkers in
 * the header. Held tells which slot of StoredValue is in use, and Stored tells which form the
 * document gives it. On reading, a missing key takes the described missing value, and HeldRangeOf
 * supplies the bounds against which a number is noted. JSON keys may be paths: the writers make
 * the objects on the way, while the readers stop where one is missing.
 */
#include "app/config/RecordDesc.h"

#include "app/config/CANFDJsonValue.h"
#include "app/config/DeviceCfgIni.h"
#include "app/config/IniDocument.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

#include <cjson/cJSON.h>

#include <limits>

// With a missing value of 1080, a stored 0 becomes 1080 and a stored 502 stays 502.
std::int64_t ZeroReadsAsDefault(std::int64_t value, const StoredValue& missing) {
    return value == 0 ? missing.number : value;
}

HeldRange HeldRangeOf(Stored form, std::int64_t typeLeast, std::uint64_t typeMost, DocFormat format) {
    constexpr std::int64_t kLeast32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::uint64_t kMost32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::uint64_t kMostU32 = std::numeric_limits<std::uint32_t>::max();
    // True for signed and unsigned 32-bit members alike. An unsigned one kept to "%d" is written
    // through int, 4294967295 as -1, so its range has to be the signed one.
    const bool wide32 = typeMost == kMost32 || typeMost == kMostU32;
    switch (form) {
    case Stored::Flag: return {kLeast32, kMost32};
    case Stored::Number: return wide32 ? HeldRange{kLeast32, kMost32} : HeldRange{typeLeast, typeMost};
    case Stored::Unsigned:
        // JSON numbers are taken modulo 2^32, so negative ones down to the 32-bit minimum count as
        // held too; INI starts at 0.
        return format == DocFormat::Json && typeMost == kMostU32 ? HeldRange{kLeast32, kMostU32} : HeldRange{0, typeMost};
    case Stored::Unsigned64: return {0, typeMost};
    default: return {typeLeast, typeMost};
    }
}

namespace recorddesc {

namespace {

// "A/B/C" -> {"A/B", "C"}.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
    // "A" without a slash gives an empty parent, which ObjectFor and JsonObjectAt take as the
    // object itself.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// The object at the path, made where it is missing; null when that fails.
cJSON* ObjectFor(cJSON* obj, const std::string& path) {
    // For "Forwarder/CAN" the first pass takes "Forwarder" and moves from to 10, the second takes
    // "CAN" and sets from to the path's length, which ends the loop.
    cJSON* at = obj;
    size_t from = 0;
    while (at && from < path.size()) {
        const size_t slash = path.find('/', from);
        const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        cJSON* next = cJSON_GetObjectItemCaseSensitive(at, step.c_str());
        if (!cJSON_IsObject(next)) {
            next = cJSON_CreateObject();
            JsonAddChild(at, step.c_str(), next);
            // Looking the name up again shows whether the new object is the one found there. A
            // value of another kind under the same name is found first, and the path then fails.
            // If creation failed, next is null and the loop ends with null.
            if (cJSON_GetObjectItemCaseSensitive(at, step.c_str()) != next) return nullptr;
        }
        at = next;
        from = slash == std::string::npos ? path.size() : slash + 1;
    }
    return at;
}

}  // namespace

// Replaces the first "%d" only: "SlaveAssign/Slave%d" with 3 gives "SlaveAssign/Slave3". A key
// without it comes back unchanged, so the walkers can pass single records through here too.
std::string IndexedKey(const std::string& pattern, std::size_t index) {
    const size_t at = pattern.find("%d");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + std::to_string(index) + pattern.substr(at + 2);
}

std::string Narrow(const std::wstring& text) { return WideToAnsi(text); }

// Copies char by char without a code page, which is right for ASCII keys only.
std::wstring Widen(const std::string& key) { return std::wstring(key.begin(), key.end()); }

void IniPut(IniDocument& doc, const std::wstring& section, const std::string& key, Stored form, Held held,
            const StoredValue& v) {
    const std::wstring k = Widen(key);
    switch (held) {
    case Held::Number:
        if (form == Stored::Unsigned) doc.SetUnsigned(section, k, static_cast<std::uint32_t>(v.number));
        else if (form == Stored::Unsigned64) doc.SetUnsigned64(section, k, static_cast<std::uint64_t>(v.number));
        else doc.SetDecimal(section, k, static_cast<int>(v.number));
        return;
    case Held::Real:
        // "%f" keeps six decimals: 0.1234567 is written as 0.123457.
        doc.SetValue(section, k, plat::WFormat(L"%f", v.real));
        return;
    case Held::Wide:
    case Held::Bytes: {
        const std::wstring text = held == Held::Wide ? v.wide : AnsiToWideText(v.bytes);
        if (form == Stored::Encoded) doc.SetEncodedText(section, k, text);
        else doc.SetValue(section, k, text);
        return;
    }
    }
}

StoredValue IniGet(const IniDocument& doc, const std::wstring& section, const std::string& key, Stored form, Held held,
                   const StoredValue& missing, HeldRange range) {
    const std::wstring k = Widen(key);
    StoredValue v;
    switch (held) {
    case Held::Number:
        if (form == Stored::Unsigned) {
            v.number = doc.GetUnsigned(section, k, static_cast<std::uint32_t>(missing.number), range.most);
        } else if (form == Stored::Unsigned64) {
            v.number = static_cast<std::int64_t>(
                doc.GetUnsigned64(section, k, static_cast<std::uint64_t>(missing.number), range.most));
        } else {
            v.number = doc.GetDecimal(section, k, static_cast<int>(missing.number), range.least,
                                      static_cast<std::int64_t>(range.most));
            // The range applies to the number as written, before it becomes a flag: 5 reads as 1,
            // and 0 or -1 as 0.
            if (form == Stored::Flag) v.number = v.number > 0 ? 1 : 0;
        }
        return v;
    case Held::Real: {
        // A missing key and an empty value both come back empty here, so both take the missing
        // number.
        const std::wstring text = doc.GetValue(section, k, L"");
        v.real = text.empty() ? missing.real : plat::ParseDoublePrefix(std::wstring_view(text));
        return v;
    }
    case Held::Wide:
    case Held::Bytes: {
        // Byte members use missing.wide as well, since the description sets both texts together;
        // the result is converted afterwards.
        const std::wstring text = form == Stored::Encoded ? doc.GetEncodedText(section, k, missing.wide)
                                                          : doc.GetValue(section, k, missing.wide);
        if (held == Held::Wide) v.wide = text;
        else v.bytes = WideToAnsiText(text);
        return v;
    }
    }
    return v;
}

cJSON* JsonNewObject() { return cJSON_CreateObject(); }

std::string ParentPath(const std::string& path) { return SplitLast(path).first; }

void JsonEnsureObject(cJSON* obj, const std::string& path) { ObjectFor(obj, path); }

void JsonPut(cJSON* obj, const std::string& path, cJSON* item) {
    // Returning before ObjectFor keeps an entry that could not be built from leaving empty parent
    // objects behind.
    if (!item) return;
    const auto [parent, leaf] = SplitLast(path);
    JsonAddChild(ObjectFor(obj, parent), leaf.c_str(), item);
}

// Encoded has no effect in JSON: text is added in the legacy code page without the INI encoding.
void JsonPutValue(cJSON* obj, const std::string& path, Stored form, Held held, const StoredValue& v) {
    const auto [parent, leaf] = SplitLast(path);
    cJSON* holder = ObjectFor(obj, parent);
    switch (held) {
    case Held::Number:
        if (form == Stored::Unsigned) JsonAddU32(holder, leaf.c_str(), static_cast<std::uint32_t>(v.number));
        else JsonAddI32(holder, leaf.c_str(), static_cast<std::int32_t>(v.number));
        return;
    case Held::Real: JsonAddDouble(holder, leaf.c_str(), v.real); return;
    case Held::Wide: JsonAddText(holder, leaf.c_str(), WideToAnsi(v.wide)); return;
    case Held::Bytes: JsonAddText(holder, leaf.c_str(), v.bytes); return;
    }
}

// The reading counterpart of ObjectFor: it makes nothing, and an empty path gives obj itself.
const cJSON* JsonObjectAt(const cJSON* obj, const std::string& path) {
    const cJSON* at = obj;
    size_t from = 0;
    while (at && from < path.size()) {
        const size_t slash = path.find('/', from);
        at = JsonSection(at, path.substr(from, slash == std::string::npos ? std::string::npos : slash - from).c_str());
        from = slash == std::string::npos ? path.size() : slash + 1;
    }
    return at;
}

void IniNoteSecret(const IniDocument& doc, const std::wstring& section, const std::string& key) {
    doc.NoteSecret(section, Widen(key));
}

void JsonNoteSecret(const cJSON* obj, const std::string& path) {
    // Without a current collector of notes there is nobody to tell, and the read goes on.
    if (CJsonReadNotes* notes = CJsonReadNotes::Current()) notes->Secret(obj, path);
}

bool JsonGetValue(const cJSON* obj, const std::string& path, Stored form, Held held, const StoredValue& missing,
                  HeldRange range, StoredValue& out) {
    const auto [parent, leaf] = SplitLast(path);
    const cJSON* holder = JsonObjectAt(obj, parent);
    // False makes JsonRead skip the member, which keeps its old value; a missing leaf in an
    // existing object instead gives the missing value and true.
    if (!holder) return false;
    const cJSON* item = JsonMember(holder, leaf.c_str());
    if (!item) {
        out = missing;
        return true;
    }
    switch (held) {
    case Held::Number:
        // Noted before the conversion, which may already have changed the number the file holds.
        JsonNoteNumber(item, range.least, range.most);
        if (form == Stored::Unsigned) {
            out.number = JsonModuloU32(item);
        } else {
            out.number = JsonTruncI32(item);
            if (form == Stored::Flag) out.number = out.number > 0 ? 1 : 0;
        }
        break;
    case Held::Real: out.real = JsonItemDouble(item); break;
    case Held::Wide: out.wide = AnsiToWideText(JsonItemText(item)); break;
    case Held::Bytes: out.bytes = JsonItemText(item); break;
    }
    return true;
}

// This only leaves a note; JsonRead goes on to the members either way.
void JsonCheckObject(const cJSON* obj) {
    if (cJSON_IsObject(obj)) return;
    if (CJsonReadNotes* notes = CJsonReadNotes::Current()) notes->Value(obj, ini::LineProblem::ValueOfOtherKind);
}

}  // namespace recorddesc
