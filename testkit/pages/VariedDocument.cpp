/*
 * Makes changed copies of a configuration document, JSON or INI, in which the fields behind a
 * page's controls hold other values than before. VaryDocument computes a value for each field from
 * its position among the rows and a variant number, while WithTexts deals given texts out to the
 * text fields. Both first collect the new values in a map by key, so that rows sharing a key end
 * in one value, and then hand the map to Write. Write puts the values in with SetJson or SetIni
 * and lists each key as either set or a problem. No random numbers are involved: the same input
 * gives the same document.
 */
#include "testkit/pages/VariedDocument.h"

#include "foundation/Utility.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/PageRowOracle.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace testkit {

namespace {

// The first byte that is not white space decides; an empty or blank document is treated as INI.
bool IsJson(const std::string& bytes) {
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '{';
}

// Reads a leading number and ignores what follows, so "12abc" gives 12. Text that starts with no
// number, or a number too large, gives 0.
std::int64_t ToInt(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

bool IsBoolean(const FieldInfo& f) { return f.kind == FieldKind::Check; }

// A value for the key: a number or a text (JSON strings are quoted by the writer).
struct NewValue {
    bool text = false;
    std::string number;  // decimal
    std::wstring words;
    std::optional<std::string> bytes;  // a text as the document holds it, in place of words
};

// A document text as the value takes it: a number stays a number.
void SetSpelled(NewValue& v, const std::string& text) {
    std::int64_t n = 0;
    // Only a text that is a decimal number to its last character counts as a number: "12" does,
    // "0x10" and an empty text do not. The original spelling is kept, so an INI document gets
    // "007" back unchanged.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    v.text = ec != std::errc() || end != text.data() + text.size();
    if (v.text) v.words = std::wstring(text.begin(), text.end());
    else v.number = text;
}

std::string Unquoted(const std::string& v) {
    return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

std::wstring SomeText(const FieldInfo& f, int slot, int variant) {
    std::wstring out;
    if (f.chars && *f.chars) {
        const std::wstring allowed(f.chars);
        // Steps of 7 spread the six picks over the allowed characters. With "0123456789", slot 1
        // and variant 1 the indexes start at 8 and the text is "852963".
        for (int t = 0; t < 6; ++t)
            out += allowed[static_cast<size_t>(slot * 5 + variant * 3 + t * 7) % allowed.size()];
    } else {
        out = L"t" + std::to_wstring(slot) + L"v" + std::to_wstring(variant) + L"中文";
    }
    // The limit counts wide characters and cuts from the end: "t3v1中文" with a limit of 4 becomes
    // "t3v1". A limit of 0 or less means none.
    if (f.maxChars > 0 && static_cast<int>(out.size()) > f.maxChars) out.resize(static_cast<size_t>(f.maxChars));
    return out;
}

// Every part stays within a byte for small variants; slot 2 in variant 1 gives 11.3.16.22.
std::wstring SomeAddress(int slot, int variant) {
    return std::to_wstring(10 + variant) + L"." + std::to_wstring(slot % 250 + 1) + L"." +
           std::to_wstring((slot * 7 + variant) % 250 + 1) + L"." + std::to_wstring(slot % 200 + 20);
}

std::uint32_t AddressNumber(const std::wstring& dotted) {
    std::uint32_t v = 0;
    std::wistringstream in(dotted);
    for (int i = 0; i < 4; ++i) {
        unsigned part = 0;
        wchar_t dot;
        in >> part;
        if (i < 3) in >> dot;
        v = (v << 8) | (part & 0xFF);
    }
    return v;
}

// Distinct numbers: a row's value moves with its slot and the variant and
// skips its default and every number already given.
std::int64_t PickNumber(const FieldInfo& f, int slot, int variant, std::int64_t current, std::set<std::int64_t>& used) {
    const std::int64_t lo = f.rule.min, hi = f.rule.max;
    const unsigned long long span = static_cast<unsigned long long>(hi - lo) + 1;
    // The start is folded into the row's range. For 0 to 9, slot 2 and variant 1 give 18 % 10 = 8;
    // if 8 is the current value the search goes on to 9, and from there wraps to 0.
    std::int64_t v = lo + static_cast<std::int64_t>(static_cast<unsigned long long>(slot * 7 + variant * 3 + 1) % span);
    // The search ends after the whole range or 4096 tries, so a small range with every number
    // taken yields a repeated value rather than an endless loop.
    for (unsigned long long tries = 0; tries < std::min<unsigned long long>(span, 4096); ++tries) {
        // Used numbers are compared as stored, after scaling, because rows with different scales
        // share the set.
        if (v != current && !used.count(v * f.scale)) break;
        v = v == hi ? lo : v + 1;
    }
    used.insert(v * f.scale);
    return v;
}

// ---- the two document forms --------------------------------------------------------------

std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(key);
    while (std::getline(in, part, '/')) parts.push_back(part);
    return parts;
}

// Replaces the item at a slash-separated path, where a part is an index if its parent is an array
// and a member name otherwise. The key must not be empty, since the last part is read
// unconditionally. Missing parents are never created: add only lets a new member into an object
// that exists.
bool SetJson(cJSON* root, const std::string& key, const NewValue& value, bool add) {
    const std::vector<std::string> parts = SplitKey(key);
    cJSON* parent = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parent = cJSON_IsArray(parent) ? cJSON_GetArrayItem(parent, std::stoi(parts[i]))
                                       : cJSON_GetObjectItemCaseSensitive(parent, parts[i].c_str());
        if (!parent) return false;
    }
    // Texts are record bytes in the legacy code page, in JSON documents as in INI ones.
    cJSON* item = value.text ? cJSON_CreateString(value.bytes ? value.bytes->c_str() : WideToAnsi(value.words).c_str())
                             : cJSON_CreateNumber(static_cast<double>(ToInt(value.number)));
    const std::string& last = parts.back();
    if (cJSON_IsArray(parent)) return cJSON_ReplaceItemInArray(parent, std::stoi(last), item);
    if (!cJSON_GetObjectItemCaseSensitive(parent, last.c_str())) {
        if (add && cJSON_IsObject(parent)) return cJSON_AddItemToObject(parent, last.c_str(), item);
        // The new item belongs to the tree only once it is put in; here it found no place and has
        // to be freed.
        cJSON_Delete(item);
        return false;
    }
    return cJSON_ReplaceItemInObjectCaseSensitive(parent, last.c_str(), item);
}

// "Section/Key" of an INI text: the value bytes replaced in place.
// add: a key the section lacks is added (and the section at the end when it is missing).
bool SetIni(std::string& doc, const std::string& key, const std::string& valueBytes, bool add) {
    const size_t slash = key.find('/');
    if (slash == std::string::npos) return false;
    const std::string section = "[" + key.substr(0, slash) + "]";
    // The equals sign is part of the name compared, so looking for "Rate" does not stop at
    // "Rate2=5".
    const std::string name = key.substr(slash + 1) + "=";
    const std::string eol = doc.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    bool inSection = false;
    size_t at = 0, sectionEnd = std::string::npos;
    while (at < doc.size()) {
        size_t end = doc.find('\n', at);
        if (end == std::string::npos) end = doc.size();
        std::string line = doc.substr(at, end - at);
        // The carriage return is left out of the line, so replacing the value up to the line's end
        // keeps the line break. In "[A]\r\nX=1\r\n" the line X=1 starts at 5, and one byte at 7 is
        // replaced.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == section;
            // Remembers the position right after the header, where a key the section lacks is
            // inserted later.
            if (inSection) sectionEnd = std::min(end + 1, doc.size());
        } else if (inSection && line.rfind(name, 0) == 0) {
            doc.replace(at + name.size(), line.size() - name.size(), valueBytes);
            return true;
        }
        at = end + 1;
    }
    if (!add) return false;
    if (sectionEnd != std::string::npos) {
        doc.insert(sectionEnd, name + valueBytes + eol);
    } else {
        if (!doc.empty() && doc.back() != '\n') doc += eol;
        doc += section + eol + name + valueBytes + eol;
    }
    return true;
}

void Write(const std::string& defaults, bool json, const std::map<std::string, NewValue>& values,
           const std::set<std::string>& added, VariedDocument& out);

}  // namespace

// Gives the number of variants after which every check box has been both on and off and no two
// have had the same on/off sequence. Rows with the same key and bit count once, as in
// VaryDocument.
int VariantCount(std::span<const FieldInfo> rows) {
    std::set<std::pair<std::string, int>> booleanSlots;
    for (const FieldInfo& f : rows)
        if (IsBoolean(f) && !f.key.empty()) booleanSlots.insert({f.key, f.bit});
    // VaryDocument numbers the check boxes from 1 and uses bit "variant" of that number. Five
    // boxes give 4 variants: three bits tell the numbers 1 to 5 apart, and in the fourth every bit
    // is 0, so all are off.
    int count = 1;
    while ((std::size_t{1} << (count - 1)) <= booleanSlots.size()) ++count;
    return count;
}

// The slot counters move on only for rows that take a value of their own, so adding or reordering
// rows changes the values of the rows after them. With invert set, each check box gets the
// opposite state; other kinds of field are unaffected.
VariedDocument VaryDocument(const std::string& defaults, std::span<const FieldInfo> rows, int variant, bool invert) {
    VariedDocument out;
    const bool json = IsJson(defaults);
    const std::map<std::string, std::string>& flat = FlattenedDocument(defaults);
    std::map<std::string, NewValue> values;
    std::set<std::pair<std::string, int>> booleans;
    std::set<std::int64_t> usedNumbers;
    std::set<std::string> added;
    int boolSlot = 0, slot = 0;
    for (const FieldInfo& f : rows) {
        if (f.key.empty()) continue;
        const StoredForm& form = StoredFormOf(f.key);
        if (form.kind == StoredForm::Kind::Unwritten) continue;  // no document holds it
        auto it = flat.find(f.key);
        const bool onceSet = form.kind == StoredForm::Kind::WhenSet;
        if (it == flat.end() && !onceSet) {
            out.problems.push_back("the document has no key " + f.key + " (control " + std::to_string(f.ctrlId) + ")");
            continue;
        }
        // A key written once set is added where the document lacks it.
        if (it == flat.end()) added.insert(f.key);
        const std::string current = it == flat.end() ? std::string() : it->second;
        // This has to be asked before the next line, which creates the entry and would make every
        // key look seen.
        const bool seen = values.count(f.key) != 0;
        NewValue& v = values[f.key];
        switch (f.kind) {
        case FieldKind::Check: {
            if (!booleans.insert({f.key, f.bit}).second) break;
            // The third check box has number 3, binary 011: it is on in variants 0 and 1 and off
            // in variant 2.
            const bool on = ((((boolSlot++) + 1) >> variant) & 1) != (invert ? 1 : 0);
            if (f.bit < 0) {
                v.number = on ? "1" : "0";
            } else {
                // Check boxes that share a key build on the value made so far, or the earlier bits
                // would be lost. From 5, switching bit 1 on gives 7, and switching bit 0 off then
                // gives 6.
                const std::int64_t base = seen ? ToInt(v.number) : ToInt(current);
                const std::int64_t mask = std::int64_t{1} << f.bit;
                v.number = std::to_string(on ? (base | mask) : (base & ~mask));
            }
            break;
        }
        case FieldKind::Number: {
            if (seen) break;
            // The document holds the shown number times the scale. With a scale of 10, a stored
            // 250 is avoided as 25, and a picked 31 is written as 310.
            const std::int64_t shown = PickNumber(f, slot++, variant, ToInt(current) / f.scale, usedNumbers);
            v.number = std::to_string(shown * f.scale);
            break;
        }
        case FieldKind::Combo:
        case FieldKind::Radio: {
            // A masked combo shares its key with the rows of the member's other bits.
            if (seen && !f.mask) break;
            std::vector<std::int64_t> choices;
            for (const ComboItem& o : f.options) choices.push_back(o.value);
            for (const RadioItem& r : f.radios) choices.push_back(r.value);
            if (choices.empty()) break;
            if (form.kind == StoredForm::Kind::Mapped) {
                // The document holds the value's own word or number.
                const std::optional<std::int64_t> shown = form.Back(Unquoted(current));
                size_t i = static_cast<size_t>(slot++ + variant + 1) % choices.size();
                // Moves on from the choice the document already holds; a field with a single
                // choice has to keep it.
                if (shown && choices[i] == *shown && choices.size() > 1) i = (i + 1) % choices.size();
                const std::optional<std::string> stored = form.Of(choices[i]);
                if (!stored) {
                    out.problems.push_back("the row table gives no stored form of " + std::to_string(choices[i]) + " in " + f.key);
                    break;
                }
                SetSpelled(v, *stored);
                break;
            }
            const std::int64_t base = seen ? ToInt(v.number) : ToInt(current);
            const std::int64_t shown = f.mask ? base & f.mask : base;
            size_t i = static_cast<size_t>(slot++ + variant + 1) % choices.size();
            if (choices[i] == shown && choices.size() > 1) i = (i + 1) % choices.size();
            // Under a mask only the masked bits change, and the choices are taken in their bit
            // position, without shifting: 0xA5 with mask 0x0F and choice 3 gives 0xA3.
            v.number = std::to_string(f.mask ? (base & ~f.mask) | (choices[i] & f.mask) : choices[i]);
            break;
        }
        case FieldKind::Text:
        case FieldKind::Password:
            if (seen) break;
            v.text = true;
            v.words = SomeText(f, slot++, variant);
            if (form.kind == StoredForm::Kind::Encoded) {
                // The encoding is made from the code page bytes and widened again, because Write
                // converts words with WideToAnsi.
                const std::string encoded = EncodeStoredText(WideToAnsi(v.words));
                v.words = std::wstring(encoded.begin(), encoded.end());
            }
            break;
        case FieldKind::Ip: {
            if (seen) break;
            const std::wstring dotted = SomeAddress(slot++, variant);
            // A text address (dotted, or an empty JSON string) or a number.
            if (current.find('.') != std::string::npos || (json && !current.empty() && current.front() == '"')) {
                v.text = true;
                v.words = dotted;
            } else {
                v.number = std::to_string(AddressNumber(dotted));
            }
            break;
        }
        }
    }

    Write(defaults, json, values, added, out);
    return out;
}

namespace {

// JSON is parsed and printed anew, so its layout can change, while an INI text is edited in place
// and keeps its other bytes.
void Write(const std::string& defaults, bool json, const std::map<std::string, NewValue>& values,
           const std::set<std::string>& added, VariedDocument& out) {
    if (json) {
        cJSON* root = cJSON_Parse(defaults.c_str());
        for (const auto& [key, v] : values) {
            if (SetJson(root, key, v, added.count(key) != 0)) out.keys.push_back(key);
            else out.problems.push_back("cannot set " + key);
        }
        char* text = cJSON_Print(root);
        // If the document cannot be parsed, the root is null: every key then becomes a problem and
        // the result is empty.
        out.bytes = text ? text : "";
        cJSON_free(text);
        cJSON_Delete(root);
    } else {
        out.bytes = defaults;
        for (const auto& [key, v] : values) {
            // Ready bytes take precedence over words, and words over a number; only words go
            // through the code page conversion.
            const std::string bytes = v.bytes ? *v.bytes : v.text ? WideToAnsi(v.words) : v.number;
            if (SetIni(out.bytes, key, bytes, added.count(key) != 0)) out.keys.push_back(key);
            else out.problems.push_back("cannot set " + key);
        }
    }
}

}  // namespace

// Fields that hold no text, and keys the document lacks unless they are written once set, are
// passed over without a problem entry. The texts go in at full length, whatever limit or character
// set the row has.
VariedDocument WithTexts(const std::string& defaults, std::span<const FieldInfo> rows,
                         std::span<const std::string> texts, int variant) {
    VariedDocument out;
    const bool json = IsJson(defaults);
    const std::map<std::string, std::string>& flat = FlattenedDocument(defaults);
    std::map<std::string, NewValue> values;
    std::set<std::string> added;
    size_t slot = static_cast<size_t>(variant);
    for (const FieldInfo& f : rows) {
        if (f.key.empty() || texts.empty() || values.count(f.key)) continue;
        const StoredForm& form = StoredFormOf(f.key);
        if (form.kind == StoredForm::Kind::Unwritten || form.kind == StoredForm::Kind::Mapped) continue;
        const auto it = flat.find(f.key);
        if (it == flat.end() && form.kind != StoredForm::Kind::WhenSet) continue;
        const std::string current = it == flat.end() ? std::string() : it->second;
        // An address held as a number holds no text.
        const bool text = f.kind == FieldKind::Text || f.kind == FieldKind::Password ||
                          (f.kind == FieldKind::Ip && (current.find('.') != std::string::npos ||
                                                       (json && !current.empty() && current.front() == '"')));
        if (!text) continue;
        if (it == flat.end()) added.insert(f.key);
        // The texts go round, starting at the variant: with three texts and variant 2, the first
        // field gets the third text and the next field the first. Variants 0 to 2 thus bring every
        // text to every field.
        const std::string& bytes = texts[slot++ % texts.size()];
        NewValue& v = values[f.key];
        v.text = true;
        // The text stays as bytes, so it reaches the document without passing through WideToAnsi.
        v.bytes = form.kind == StoredForm::Kind::Encoded ? EncodeStoredText(bytes) : bytes;
    }
    Write(defaults, json, values, added, out);
    return out;
}

}  // namespace testkit
