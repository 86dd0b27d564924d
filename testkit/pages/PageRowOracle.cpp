/*
 * Reads a text table of what each page row should be and compares it with the rows an open page
 * really binds. The table is parsed on first use and kept for the program's life, so entries are
 * handed about as plain pointers. The check first compares kind, control, range and factory value
 * without touching the page. Rows that agree and stand for a bit, or for a key written once set,
 * are then driven through the harness by loading a document, setting the control and reading the
 * saved document. Disagreements come back as lines of text, while a table that does not read is
 * reported as a test failure. The same table answers how a key's value is spelled in a document.
 */
#include "testkit/pages/PageRowOracle.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "foundation/Utility.h"
#include "testkit/pages/FieldDrive.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/VariedDocument.h"
#include "testkit/TestUtil.h"

#include <QAbstractButton>
#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace testkit {

namespace {

std::string Trim(const std::string& s) {
    // A blank text returns here, so the search for the last character below is sure to find one.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Parts come back trimmed. An empty text gives no parts at all, not one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(Trim(part));
    // std::getline yields no part after a closing separator, so "a|b|" would give two. The third,
    // empty one is added here, and a table line with an empty note still counts eight columns.
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

// The whole text has to be a decimal integer: a leading minus reads, but a plus sign, a space or a
// trailing letter fails. On false, v may already hold the digits read so far, as 12 for "12a".
bool ToInt(const std::string& s, std::int64_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

// Turns a models cell such as "usb,15-18" into model numbers. An empty result stands for every
// model, which is how FindEntry reads it, so "all" returns at once and drops whatever was listed
// before it.
std::vector<int> ParseModels(const std::string& text) {
    static const std::map<std::string, std::vector<int>> families = {
        {"usb", {0, 2, 3, 4, 6, 7, 9}},
        {"mini", {1, 5}},
        {"net", {8, 10, 11, 12}},
        {"fd", {15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"fdnet", {15, 16, 17, 18, 19, 20, 21}},
        {"fdusb", {22, 23, 24}},
        {"all", {}},
    };
    std::vector<int> out;
    for (const std::string& token : Split(text, ',')) {
        if (auto f = families.find(token); f != families.end()) {
            if (f->second.empty()) return {};  // every model of the page
            out.insert(out.end(), f->second.begin(), f->second.end());
            continue;
        }
        const size_t dash = token.find('-');
        std::int64_t a = 0, b = 0;
        // Both ends count: "15-18" adds 15, 16, 17 and 18. A range written backwards adds nothing.
        if (dash != std::string::npos && ToInt(token.substr(0, dash), a) && ToInt(token.substr(dash + 1), b)) {
            for (std::int64_t m = a; m <= b; ++m) out.push_back(static_cast<int>(m));
        } else if (ToInt(token, a)) {
            out.push_back(static_cast<int>(a));
        } else {
            ADD_FAILURE() << "row table: no model " << token;
        }
    }
    return out;
}

// "%d" matches digits, "%s" one name between slashes.
bool KeyMatches(const char* pattern, const char* key) {
    // The pattern has to use up the whole key; a mere prefix is no match.
    if (!*pattern) return !*key;
    if (pattern[0] == '%' && (pattern[1] == 'd' || pattern[1] == 's')) {
        const bool digits = pattern[1] == 'd';
        // Tries each length of the run, at least one character, until the rest of the pattern
        // fits. For "ch%d/x" and "ch12/x", stopping after "1" leaves "2/x" and fails, stopping
        // after "12" matches. The run never crosses a slash.
        for (const char* k = key; *k && *k != '/' && (!digits || (*k >= '0' && *k <= '9')); ++k)
            if (KeyMatches(pattern + 2, k + 1)) return true;
        return false;
    }
    // A key that ends before its pattern differs here at its closing zero, so the recursion does
    // not read past it.
    return *pattern == *key && KeyMatches(pattern + 1, key + 1);
}

// These words are the ones the table's kind column uses, so a new field kind needs its word here
// and in the table. A check box bound to one bit of a key counts as "bit", not "check".
std::string KindOf(const FieldInfo& f) {
    switch (f.kind) {
    case FieldKind::Check: return f.bit >= 0 ? "bit" : "check";
    case FieldKind::Combo: return "combo";
    case FieldKind::Number: return "number";
    case FieldKind::Text: return "text";
    case FieldKind::Password: return "password";
    case FieldKind::Radio: return "radio";
    case FieldKind::Ip: return "ip";
    }
    return "?";
}

std::string Range(std::int64_t min, std::int64_t max) { return std::to_string(min) + ".." + std::to_string(max); }

template <class T>
std::string Joined(const std::set<T>& values) {
    // T has to be a std::string in practice: with an integer, the plus would move the pointer to
    // the separator instead of joining text. Callers therefore turn numbers into strings first.
    std::string s;
    for (const T& v : values) s += (s.empty() ? "" : ",") + v;
    return s;
}

// The row's range against the table's; "" when they agree.
std::string RangeProblem(const FieldInfo& f, const PageRowEntry& e) {
    // An empty range or a lone "any" compares nothing. A range that does not read is returned as a
    // problem too, so a slip in the table shows up beside the row it belongs to.
    const std::string& r = e.range;
    if (r.empty() || r == "any") return "";
    std::vector<std::string> tokens;
    for (const std::string& t : Split(r, ' '))
        if (!t.empty()) tokens.push_back(t);
    // The words of a number's range may stand in any order. "1..100 x10 or 0" sets min 1, max 100,
    // scale 10 and zeroIsOff; what is not named keeps its default of scale 1, decimal, and no
    // special 0.
    if (e.kind == "number") {
        std::int64_t scale = 1;
        bool zeroIsOff = false, hex = false, anyRange = false;
        std::int64_t min = 0, max = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            const size_t dots = t.find("..");
            // Beside other words, "any" waives the limits alone: scale, the special 0 and hex are
            // still compared.
            if (t == "any") anyRange = true;
            else if (dots != std::string::npos) {
                if (!ToInt(t.substr(0, dots), min) || !ToInt(t.substr(dots + 2), max)) return "the table's range " + r + " does not read";
            } else if (t[0] == 'x') {
                if (!ToInt(t.substr(1), scale)) return "the table's scale " + t + " does not read";
            } else if (t == "or" && i + 1 < tokens.size() && tokens[i + 1] == "0") {
                zeroIsOff = true;
                // Steps over the "0" that belongs to "or", which would otherwise be taken for an
                // unknown word.
                ++i;
            } else if (t == "hex") {
                hex = true;
            } else if (t == "share") {
                // stored by the share model: nothing of the row's own rule
            } else {
                return "the table's range " + r + " does not read";
            }
        }
        std::string out;
        if (!anyRange && (f.rule.min != min || f.rule.max != max))
            out += " range " + Range(f.rule.min, f.rule.max) + ", the table says " + Range(min, max) + ";";
        if (f.scale != scale) out += " scale " + std::to_string(f.scale) + ", the table says " + std::to_string(scale) + ";";
        if (f.rule.zeroIsOff != zeroIsOff) out += std::string(" 0 ") + (f.rule.zeroIsOff ? "is" : "is not") + " a value of its own;";
        if (f.rule.hex != hex) out += std::string(" ") + (f.rule.hex ? "hexadecimal" : "decimal") + ", the table says otherwise;";
        return out;
    }
    if (e.kind == "combo") {
        // Compared as sets of values, so neither the order of the items nor their captions matter.
        std::set<std::int64_t> want, have;
        for (const std::string& t : Split(r, ',')) {
            std::int64_t v = 0;
            if (!ToInt(t, v)) return "the table's items " + r + " do not read";
            want.insert(v);
        }
        for (const ComboItem& o : f.options) have.insert(o.value);
        if (want == have) return "";
        // The message lists the values as text and so in text order, with 10 before 2.
        std::set<std::string> a, b;
        for (auto v : have) a.insert(std::to_string(v));
        for (auto v : want) b.insert(std::to_string(v));
        return " items " + Joined(a) + ", the table says " + Joined(b);
    }
    if (e.kind == "radio") {
        // Each button is written as control=value, so "1001=0,1002=1" asks for two buttons. A
        // value that moves to another button differs even when the set of values stays the same.
        std::set<std::string> want, have;
        for (const std::string& t : Split(r, ',')) want.insert(t);
        for (const RadioItem& item : f.radios) have.insert(std::to_string(item.ctrlId) + "=" + std::to_string(item.value));
        if (want == have) return "";
        return " buttons " + Joined(have) + ", the table says " + Joined(want);
    }
    if (e.kind == "bit") {
        // Takes "3", "3 cleared" or "3 hidden". Just the number is compared here; the words change
        // what is driven later. A range rejected here keeps its row out of CheckBits, which parses
        // the number again.
        std::int64_t bit = -1;
        if (tokens.empty() || !ToInt(tokens[0], bit) ||
            (tokens.size() > 1 && (tokens.size() > 2 || (tokens[1] != "cleared" && tokens[1] != "hidden"))))
            return "the table's bit " + r + " does not read";
        return f.bit == bit ? "" : " bit " + std::to_string(f.bit) + ", the table says " + tokens[0];
    }
    if (e.kind == "text" || e.kind == "password") {
        std::int64_t max = 0;
        // "cut" still needs a second word, but that word is not compared with the field's limit.
        if (tokens.size() == 2 && tokens[0] == "cut") return "";  // the page cuts the text itself
        if (tokens.size() != 2 || tokens[0] != "max" || !ToInt(tokens[1], max)) return "the table's length " + r + " does not read";
        return f.maxChars == max ? "" : " at most " + std::to_string(f.maxChars) + " characters, the table says " + tokens[1];
    }
    // Reached by kinds that have no range of their own, such as check and ip.
    return "the table gives a range to a " + e.kind + " row";
}

// The value a document holds for the key, as the table writes it (texts
// without JSON quotes), or nothing.
std::optional<std::string> ValueOf(const std::map<std::string, std::string>& doc, const std::string& key) {
    const auto it = doc.find(key);
    if (it == doc.end()) return std::nullopt;
    const std::string& v = it->second;
    // The length test keeps a lone quote from being taken for a pair. Only the outer quotes go;
    // escapes inside the text stay as the document has them.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

std::string FactoryProblem(const std::map<std::string, std::string>& doc, const std::string& key, const PageRowEntry& e,
                           const char* which) {
    if (e.factory == "-") return "";
    const auto v = ValueOf(doc, key);
    // Has to come before the test for a missing key, since for this entry the missing key is the
    // right answer.
    if (e.factory == "absent") return v ? std::string(" the ") + which + " holds " + *v + ", the table says it holds no such key;" : "";
    // The table writes an empty text as a pair of quotes, while ValueOf returns it without them.
    const std::string want = e.factory == "\"\"" ? "" : e.factory;
    if (!v) return std::string(" the ") + which + " has no such key, the table says " + e.factory + ";";
    // The table gives the plain text of an encoded key, so the document's value is decoded first.
    // A mapped key is compared as it stands, so its factory column holds the document's text and
    // not the row's value.
    if (e.stored.kind == StoredForm::Kind::Encoded) {
        const std::string text = DecodeStoredText(*v);
        if (text != want) return std::string(" the ") + which + " holds " + *v + " (decoded " + text + "), the table says " + e.factory + ";";
        return "";
    }
    if (*v != want) return std::string(" the ") + which + " holds " + (v->empty() ? "\"\"" : *v) + ", the table says " + e.factory + ";";
    return "";
}

std::string Who(int page, int model, const FieldInfo& f) {
    return "page " + std::to_string(page) + " model " + std::to_string(model) + " key " +
           (f.key.empty() ? "(none)" : f.key) + " control " + std::to_string(f.ctrlId) + ":";
}

// The first entry that fits wins, so in the table an entry for a few models or one exact key has
// to stand above a general one. The pointer leads into the table, which does not change once read.
const PageRowEntry* FindEntry(int page, int model, const FieldInfo& f) {
    // A row without a key is looked up by its control, as "#" and the id.
    const std::string key = f.key.empty() ? "#" + std::to_string(f.ctrlId) : f.key;
    for (const PageRowEntry& e : PageRowTable()) {
        if (e.page != page) continue;
        if (!e.models.empty() && std::find(e.models.begin(), e.models.end(), model) == e.models.end()) continue;
        if (!KeyMatches(e.key.c_str(), key.c_str())) continue;
        // The bits of one key tell their boxes apart by the control.
        if (e.kind == "bit" && f.bit >= 0 && e.ctrl != f.ctrlId) continue;
        return &e;
    }
    return nullptr;
}

bool IsNumber(const std::string& s) {
    std::int64_t v = 0;
    return ToInt(s, v);
}

// "<range> stored <form>": the form moves from the range into `stored`.
bool SplitStoredForm(PageRowEntry& e) {
    // Returns false when the form does not read or does not suit the row's kind. By then the range
    // is already cut and the kind of form may be set.
    const std::string word = "stored";
    size_t at = e.range.rfind(word);
    // The word counts at the start of the range or after a space. Without it the range stays whole
    // and the form stays Plain.
    if (at == std::string::npos || (at > 0 && e.range[at - 1] != ' ')) return true;
    const std::string form = Trim(e.range.substr(at + word.size()));
    e.range = Trim(e.range.substr(0, at));
    StoredForm& f = e.stored;
    if (form == "none") {
        f.kind = StoredForm::Kind::Unwritten;
        return true;
    }
    if (form == "when set") {
        f.kind = StoredForm::Kind::WhenSet;
        return true;
    }
    if (form == "base64") {
        f.kind = StoredForm::Kind::Encoded;
        return e.kind == "text" || e.kind == "password";
    }
    f.kind = StoredForm::Kind::Mapped;
    // "0,1 stored 1=0,0=1" leaves the range "0,1" and the pairs 1 to "0" and 0 to "1". The first
    // equals sign divides a pair, so the text after it may hold another, but may not be empty.
    for (const std::string& pair : Split(form, ',')) {
        const size_t eq = pair.find('=');
        std::int64_t v = 0;
        if (eq == std::string::npos || !ToInt(pair.substr(0, eq), v) || eq + 1 == pair.size()) return false;
        f.values.push_back({v, pair.substr(eq + 1)});
    }
    return !f.values.empty() && (e.kind == "radio" || e.kind == "combo");
}

// A line has eight columns: page, models, key, control, kind, range, factory value and note. A "|"
// inside a note would make a ninth and the line would be refused. Refused lines are reported and
// skipped, and the rest of the table is still read.
std::vector<PageRowEntry> ReadTable() {
    std::vector<PageRowEntry> rows;
    std::ifstream in(testkit::SourceDir() + "/testkit/pages/PageRowTable.txt");
    if (!in) ADD_FAILURE() << "the row table testkit/pages/PageRowTable.txt cannot be read";
    std::string line;
    // Blank lines and those starting with "#" are counted as well, so the number in a message is
    // the line in the file.
    for (int n = 1; std::getline(in, line); ++n) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cols = Split(line, '|');
        std::int64_t page = 0, ctrl = 0;
        if (cols.size() != 8 || !ToInt(cols[0], page) || (!cols[3].empty() && !ToInt(cols[3], ctrl))) {
            ADD_FAILURE() << "row table line " << n << " does not read: " << line;
            continue;
        }
        // Filled by position, so the order here has to follow the members of PageRowEntry. The
        // empty braces are the stored form, set just below.
        PageRowEntry e{n, static_cast<int>(page), ParseModels(cols[1]), cols[2], static_cast<int>(ctrl), cols[4], cols[5],
                       {}, cols[6], cols[7]};
        // Has to run before the test for "held", which looks at the end of the range: in "0..5
        // held stored none" the word closes the range only after the stored form is cut off.
        if (!SplitStoredForm(e)) ADD_FAILURE() << "row table line " << n << ": the stored form does not read: " << line;
        // "... held": the word closes the range.
        if (const std::string word = "held"; e.range == word || (e.range.size() > word.size() &&
                                                                e.range.compare(e.range.size() - word.size() - 1,
                                                                                std::string::npos, " " + word) == 0)) {
            e.held = true;
            // "0..100 held" becomes "0..100", which RangeProblem can then read like any other
            // range.
            e.range = Trim(e.range.substr(0, e.range.size() - word.size()));
        }
        rows.push_back(std::move(e));
    }
    return rows;
}

// "<bit> cleared": the page clears the box on load for the model;
// "<bit> hidden": the box stands for a channel the model lacks, neither shown nor saved.
bool BitFlag(const PageRowEntry& e, const char* flag) { return e.range.find(flag) != std::string::npos; }
bool Cleared(const PageRowEntry& e) { return BitFlag(e, "cleared"); }

struct BitRow {
    FieldInfo field;
    const PageRowEntry* entry;
};

// For each bit of a key: a document with that bit alone ticks its box alone;
// that box alone, ticked, saves that bit alone, and unticked saves none.
void CheckBits(PageHarness& h, CFormPage& page, const std::string& start, const std::vector<BitRow>& bits,
               std::vector<std::string>& out) {
    // The boxes of one key share a single number in the document, so they are tested together:
    // setting one has to leave the others alone.
    std::map<std::string, std::vector<const BitRow*>> byKey;
    for (const BitRow& b : bits) byKey[b.field.key].push_back(&b);
    // Looks the box up anew on each call, within the field's own child widget where it has one.
    // Null when the control is not a button.
    auto box = [&](const BitRow& b) {
        return qobject_cast<QAbstractButton*>(FindCtrlById(b.field.within ? b.field.within : &page, b.field.ctrlId));
    };
    for (const auto& [key, rows] : byKey) {
        // Collects the bits the table gives to this key's boxes: bits 0 and 3 make 9. The save
        // check looks at these alone, so other bits in the number do not disturb it.
        std::int64_t mask = 0;
        for (const BitRow* b : rows) mask |= std::int64_t{1} << std::stoi(b->entry->range);
        for (const BitRow* b : rows) {
            const int bit = std::stoi(b->entry->range);
            const std::string who = Who(page.PageId(), h.Model(), b->field) + " bit " + std::to_string(bit) + " (" +
                                    b->entry->note + ")";
            // The box is described as a number field whose minimum and maximum are both the bit's
            // value, 8 for bit 3. Varying the start document by that field sets the whole key to
            // this one bit.
            FieldInfo probe = b->field;
            probe.kind = FieldKind::Number;
            probe.within = nullptr;
            probe.scale = 1;
            probe.rule.min = probe.rule.max = std::int64_t{1} << bit;
            // Each bit starts again from the start document, so nothing saved for the bit before
            // carries over. LoadDocument fills the configuration, and Load then brings it to the
            // page.
            h.LoadDocument(VaryDocument(start, std::span<const FieldInfo>(&probe, 1), 0).bytes);
            h.Load();
            for (const BitRow* other : rows) {
                QAbstractButton* button = box(*other);
                if (!button) {
                    out.push_back(who + " control " + std::to_string(other->field.ctrlId) + " is no check box");
                    continue;
                }
                // For a box the page clears on load, no box of the key may be ticked, its own
                // included.
                const bool want = other == b && !Cleared(*b->entry);
                if (button->isChecked() != want)
                    out.push_back(who + " a document with this bit alone shows control " +
                                  std::to_string(other->field.ctrlId) + (want ? " unticked" : " ticked"));
            }
            QAbstractButton* button = box(*b);
            if (!button) continue;
            for (const bool on : {false, true}) {
                // Unticks all boxes of the key first, so that the saved number can be put down to
                // this box alone.
                for (const BitRow* other : rows)
                    if (QAbstractButton* o = box(*other)) o->setChecked(false);
                button->setChecked(on);
                const auto& saved = FlattenedDocument(h.SavedDocument());
                const auto v = ValueOf(saved, key);
                // "cleared" plays no part here: it concerns loading, and such a box still has to
                // save its bit once ticked.
                const std::int64_t want = on ? std::int64_t{1} << bit : 0;
                if (!v) out.push_back(who + " the saved document has no such key");
                else if ((std::stoll(*v) & mask) != want)
                    out.push_back(who + " the box " + (on ? "ticked" : "unticked") + " alone saves " + *v +
                                  ", the table says " + std::to_string(want));
            }
        }
    }
}

// A key written only once set: the start document lacks it, and an edit of its row writes it.
void CheckWrittenOnceSet(PageHarness& h, CFormPage& page, const std::string& start, const std::vector<FieldInfo>& rows,
                         std::vector<std::string>& out) {
    // Three steps for each row: the start document lacks the key, saving the page unedited does
    // not add it, and saving after an edit does. A failed step ends the row, as the later ones
    // would prove nothing.
    for (const FieldInfo& f : rows) {
        const std::string who = Who(page.PageId(), h.Model(), f);
        if (FlattenDocument(start).count(f.key)) {
            out.push_back(who + " the document holds the key before any edit, the table says it is written once set");
            continue;
        }
        // The edit of the row before was saved into the configuration, so the start document is
        // loaded again.
        h.LoadDocument(start);
        h.Load();
        if (FlattenDocument(h.SavedDocument()).count(f.key)) {
            out.push_back(who + " saved unedited, the document holds the key");
            continue;
        }
        // A row that EditField reports as not done is passed over without a problem line.
        if (!EditField(&page, f, h.IsJson()).done) continue;
        if (!FlattenDocument(h.SavedDocument()).count(f.key)) out.push_back(who + " edited, the saved document lacks the key");
    }
}

}  // namespace

const std::vector<PageRowEntry>& PageRowTable() {
    // Read on the first call, so failures for lines that do not read fall to whichever test asks
    // first. The entries keep their addresses, which FindEntry and StoredFormOf rely on.
    static const std::vector<PageRowEntry> table = ReadTable();
    return table;
}

bool TableLeavesKeyToPage(int page, int model, const FieldInfo& f) {
    // Null for a row the table does not know, and the answer is then false.
    const PageRowEntry* e = FindEntry(page, model, f);
    // A key written only once its row is edited is absent from the factory
    // document, yet a varied document carries it like any other.
    const bool absent = e && e->factory == "absent" && e->stored.kind != StoredForm::Kind::WhenSet;
    return e && (absent || e->held || (e->kind == "number" && e->range.find("share") != std::string::npos));
}

std::optional<std::string> StoredForm::Of(std::int64_t value) const {
    for (const auto& [v, text] : values)
        if (v == value) return text;
    return std::nullopt;
}

std::optional<std::int64_t> StoredForm::Back(const std::string& text) const {
    // Where two values are written as the same text, the one listed first is returned. The text is
    // compared without JSON quotes, as the table has it.
    for (const auto& [v, t] : values)
        if (t == text) return v;
    return std::nullopt;
}

const StoredForm& StoredFormOf(const std::string& key) {
    static const StoredForm plain;
    static std::map<std::string, const StoredForm*> known;
    // Each key is searched for once and its answer kept, a plain one too. The kept pointers lead
    // into the table or to the static plain form.
    if (const auto it = known.find(key); it != known.end()) return *it->second;
    const StoredForm* form = &plain;
    // The key alone decides, without page or model: the first matching entry with a form other
    // than Plain holds wherever the key appears, even if a plain entry for it stands earlier.
    for (const PageRowEntry& e : PageRowTable())
        if (e.stored.kind != StoredForm::Kind::Plain && KeyMatches(e.key.c_str(), key.c_str())) {
            form = &e.stored;
            break;
        }
    known[key] = form;
    return *form;
}

std::string SpelledValue(const std::string& text, bool jsonDocument) {
    // In a JSON document 5G becomes a quoted text while 5 or -3 stays bare; in an INI document
    // both stay as they are. A text that happens to be an integer is therefore spelled as a
    // number.
    return jsonDocument && !IsNumber(text) ? "\"" + text + "\"" : text;
}

std::string EncodeStoredText(const std::string& bytes) {
    std::string out = QByteArray(bytes.data(), static_cast<int>(bytes.size())).toBase64().toStdString();
    // The padding alone changes: the byte "A" gives "QQ==" and is stored as "QQ--". Standard
    // Base64 has no "-" of its own, so the way back is unambiguous.
    std::replace(out.begin(), out.end(), '=', '-');
    return out;
}

std::string DecodeStoredText(const std::string& text) {
    std::string base64 = text;
    std::replace(base64.begin(), base64.end(), '-', '=');
    // Strict decoding: one illegal character gives an empty result instead of being skipped. An
    // empty text gives the same, so a caller cannot tell the two apart.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded.toStdString() : std::string();
}

std::vector<std::string> CheckRowsAgainstTable(PageHarness& h, CFormPage& page) {
    std::vector<std::string> out;
    const int model = h.Model();
    // A copy, taken before the checks below load documents of their own and so replace the
    // harness's loaded document.
    const std::string start = h.LoadedDocument();
    const auto shipped = FlattenDocument(ReadFile(PathToNative(GetDefaultConfigReadPath(model))));
    std::map<std::string, std::string> factory;
    {
        // The harness's configuration already has the shipped file loaded, so a new one is built
        // and saved to show the values the code itself starts with. If that fails, the map stays
        // empty and rows with a factory value report a missing key as well.
        const std::unique_ptr<IDeviceCfg> fresh = CreateDeviceCfg(model);
        const std::string path = h.Folder() + "/factory" + (h.IsJson() ? ".json" : ".dtu");
        if (!fresh || !fresh->SaveToFile(QString::fromStdString(path).toStdWString()))
            out.push_back("model " + std::to_string(model) + ": no factory configuration to compare with");
        else
            factory = FlattenDocument(ReadFile(path));
    }
    // Rows to be driven are gathered here and driven after the loop, so the page is not reloaded
    // while its fields are being walked.
    std::vector<BitRow> bits;
    std::vector<FieldInfo> onceSet;
    for (const FieldInfo& f : page.BoundFields()) {
        const std::string who = Who(page.PageId(), model, f);
        const PageRowEntry* e = FindEntry(page.PageId(), model, f);
        if (!e) {
            out.push_back(who + " the row table has no entry for this row");
            continue;
        }
        std::string problem;
        if (KindOf(f) != e->kind) problem += " a " + KindOf(f) + " row, the table says " + e->kind + ";";
        if (e->ctrl && e->ctrl != f.ctrlId) problem += " the table gives it control " + std::to_string(e->ctrl) + ";";
        // A range is written for its kind, so it is compared only once kind and control agree.
        if (problem.empty()) problem += RangeProblem(f, *e);
        if (!f.key.empty()) {
            problem += FactoryProblem(factory, f.key, *e, "factory configuration");
            problem += FactoryProblem(shipped, f.key, *e, "shipped file");
        }
        // Rows with a problem are not driven, since their entry is no sound guide to what to
        // expect. Hidden bits are left out because their boxes are neither shown nor saved.
        if (!problem.empty()) out.push_back(who + problem + " (table line " + std::to_string(e->line) + ")");
        else if (f.bit >= 0 && e->kind == "bit" && !f.key.empty() && !BitFlag(*e, "hidden")) bits.push_back({f, e});
        else if (e->stored.kind == StoredForm::Kind::WhenSet && !f.key.empty()) onceSet.push_back(f);
    }
    // These checks load, edit and save, so the page and the configuration may end in the state of
    // the last row driven, not in that of the start document.
    CheckBits(h, page, start, bits, out);
    CheckWrittenOnceSet(h, page, start, onceSet, out);
    return out;
}

}  // namespace testkit
