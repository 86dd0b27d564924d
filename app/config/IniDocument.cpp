/*
 * Holds INI text as sorted maps of sections and keys, and remembers what readers asked of it. The
 * getters go through Find, which records in m_asked whether the key was there; the numeric ones
 * then let CheckNumber note a value that does not fit, without changing what they return. Parse
 * drops all these records along with the old content, while SetValue and RemoveValue drop the
 * found mark of the key they touch. Found values are remembered by address, which works because
 * std::map nodes stay in place until erased.
 */
#include "app/config/IniDocument.h"

#include "foundation/Base64.h"
#include "platform/NumText.h"

#include <algorithm>

IniDocument::IniDocument() { Parse(std::wstring()); }

namespace {
bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

// A value that writes one number: blanks around it aside, an optional sign
// and digits; Fits when that number lies in [least, most].
enum class NumberText { Fits, NotANumber, OutOfRange };
NumberText ReadNumberText(const std::wstring& text, std::int64_t least, std::uint64_t most) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // Blank text and a lone sign end up here, as neither has a digit.
    if (i == end) return NumberText::NotANumber;
    std::uint64_t magnitude = 0;
    bool over = false;
    for (; i < end; ++i) {
        // The loop goes on after an overflow so that a later stray character still makes the text
        // NotANumber rather than OutOfRange.
        if (text[i] < L'0' || text[i] > L'9') return NumberText::NotANumber;
        const auto digit = static_cast<std::uint64_t>(text[i] - L'0');
        // Tests before multiplying, so magnitude cannot wrap. The largest 64-bit number,
        // 18446744073709551615, still passes; with a last digit of 6 the limit drops by one and
        // over is set.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) over = true;
        else magnitude = magnitude * 10 + digit;
    }
    if (over) return NumberText::OutOfRange;
    // "-0" is handled as plain 0, so it fits an unsigned range too.
    if (!negative || magnitude == 0) return magnitude <= most ? NumberText::Fits : NumberText::OutOfRange;
    // -least as an unsigned number, also for the lowest 64-bit number.
    const std::uint64_t lowest = least >= 0 ? 0 : static_cast<std::uint64_t>(-(least + 1)) + 1;
    return magnitude <= lowest ? NumberText::Fits : NumberText::OutOfRange;
}
}  // namespace

bool IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    // A line break would end the line early and let the rest be read as a line of its own.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    // Creates the entry if needed. The reference is also the address under which Find marked the
    // value, so the mark can be cleared before the new text is stored; WasAsked is then false
    // until the key is read again.
    std::wstring& stored = m_sections[section][key];
    // A document being written has been asked nothing: no copy of the names to look up.
    if (!m_asked.values.empty()) m_asked.values.erase(&stored);
    if (!m_asked.missing.empty()) m_asked.missing.erase({section, key});
    stored = value;
    return true;
}

const std::wstring* IniDocument::Find(const std::wstring& section, const std::wstring& key) const {
    const auto s = m_sections.find(section);
    if (s != m_sections.end())
        if (const auto k = s->second.find(key); k != s->second.end()) {
            // The method is const, but m_asked is mutable: a lookup leaves its trace in the
            // document, on which WasAsked and MissingAsks depend.
            m_asked.values.insert(&k->second);
            return &k->second;
        }
    m_asked.missing.emplace(section, key);
    return nullptr;
}

void IniDocument::RemoveValue(const std::wstring& section, const std::wstring& key) {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return;
    if (const auto k = s->second.find(key); k != s->second.end()) {
        // The mark must go before the node does. A leftover address could later match a new value
        // placed in the same memory, and WasAsked would report it as read.
        m_asked.values.erase(&k->second);
        s->second.erase(k);
    }
}

void IniDocument::CheckNumber(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                              std::int64_t least, std::uint64_t most) const {
    const NumberText read = ReadNumberText(value, least, most);
    if (read == NumberText::Fits) return;
    const ini::LineProblem problem =
        read == NumberText::NotANumber ? ini::LineProblem::ValueNotANumber : ini::LineProblem::ValueOutOfRange;
    // Reading the same key again adds no second note for the same problem, so the list does not
    // grow with repeated reads.
    for (const IniUnreadLine& n : m_asked.notes)
        if (n.problem == problem && n.section == section && n.key == key) return;
    m_asked.notes.push_back({problem, 0, section, key, value});
}

bool IniDocument::WasAsked(const std::wstring& section, const std::wstring& key) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return false;
    const auto k = s->second.find(key);
    // A key that is present but was never looked up gives false, which separates it from one a
    // reader took.
    return k != s->second.end() && m_asked.values.count(&k->second) != 0;
}

void IniDocument::NoteSecret(const std::wstring& section, const std::wstring& key) const {
    // Kept by name rather than by address, so it also works for a key the document does not hold.
    // SetValue and RemoveValue leave it in place; Parse clears it.
    m_asked.secrets.emplace(section, key);
}

bool IniDocument::IsSecret(const std::wstring& section, const std::wstring& key) const {
    return m_asked.secrets.count({section, key}) != 0;
}

std::wstring IniDocument::GetValue(const std::wstring& section, const std::wstring& key,
                                   const std::wstring& defaultValue) const {
    const std::wstring* v = Find(section, key);
    return v ? *v : defaultValue;
}

std::wstring IniDocument::Serialize() const {
    std::wstring text;
    for (const auto& [name, keys] : m_sections) {
        // RemoveValue can leave a section without keys; skipping it here avoids a bare header
        // line.
        if (keys.empty()) continue;
        std::wstring head = L"[" + name + L"]";
        text += AppendCrLf(head);
        for (const auto& [key, value] : keys) {
            std::wstring line = key + L"=" + value;
            text += AppendCrLf(line);
        }
    }
    return text;
}

// Every line end is one: a file edited or copied on another system carries LF
// or CR alone, and a key that ran into the line before it would be lost on save.
// No value this program writes ends in a control character; one that does
// holds a stray byte, which would go to the device with it.
void IniDocument::Parse(std::wstring text, ini::Dialect dialect) {
    // Cleared before parsing, because the callback below appends to m_unread and the marks in
    // m_asked.values point into the old content.
    m_unread.clear();
    m_asked.values.clear();
    m_asked.missing.clear();
    m_asked.secrets.clear();
    m_asked.notes.clear();
    ini::ParseSections(
        text, m_sections, ini::LineEnd::Any,
        [this](ini::LineProblem problem, std::size_t line, const std::wstring& section, const std::wstring& key,
               const std::wstring& found) { m_unread.push_back({problem, line, section, key, found}); },
        ini::ValueEnd::Cut, dialect);
}

void IniDocument::SetDecimal(const std::wstring& section, const std::wstring& key, int value) {
    SetValue(section, key, std::to_wstring(value));
}

int IniDocument::GetDecimal(const std::wstring& section, const std::wstring& key, int defaultValue,
                            std::int64_t least, std::int64_t most) const {
    const std::wstring* v = Find(section, key);
    if (!v) return defaultValue;
    // Only notes a misfit; the value is neither clamped nor replaced by the default. "12x" is
    // noted as not a number and still read by its prefix as 12.
    CheckNumber(section, key, *v, least, static_cast<std::uint64_t>(std::max<std::int64_t>(most, 0)));
    return plat::ParseIntPrefix(*v);
}

void IniDocument::SetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t value) {
    SetValue(section, key, std::to_wstring(value));
}

std::uint32_t IniDocument::GetUnsigned(const std::wstring& section, const std::wstring& key,
                                       std::uint32_t defaultValue, std::uint64_t most) const {
    const std::wstring* v = Find(section, key);
    if (!v) return defaultValue;
    CheckNumber(section, key, *v, 0, most);
    std::uint32_t out = 0;
    // The default is for a missing key only: a key whose text does not scan gives 0.
    return plat::ScanUnsigned(*v, &out) ? out : 0;
}

void IniDocument::SetUnsigned64(const std::wstring& section, const std::wstring& key, std::uint64_t value) {
    SetValue(section, key, std::to_wstring(value));
}

std::uint64_t IniDocument::GetUnsigned64(const std::wstring& section, const std::wstring& key,
                                         std::uint64_t defaultValue, std::uint64_t most) const {
    const std::wstring* v = Find(section, key);
    if (!v) return defaultValue;
    CheckNumber(section, key, *v, 0, most);
    std::uint64_t out = 0;
    return plat::ScanUnsigned64(*v, &out) ? out : 0;
}

void IniDocument::SetEncodedText(const std::wstring& section, const std::wstring& key, const std::wstring& text) {
    // Encoding keeps a '=' in the text from ending the value early when a configuration is parsed.
    SetValue(section, key, EncodeBase64Text(text));
}

std::wstring IniDocument::GetEncodedText(const std::wstring& section, const std::wstring& key,
                                         const std::wstring& defaultText) const {
    const std::wstring* v = Find(section, key);
    return v ? DecodeBase64Text(*v) : defaultText;
}

std::wstring MakeIndexedSection(const std::wstring& prefix, int index) {
    return prefix + std::to_wstring(index);
}

std::wstring AppendCrLf(std::wstring& line) {
    line += L"\r\n";
    return line;
}

std::wstring TrimSpaces(const std::wstring& text) { return ini::TrimBlanks(text); }

std::vector<std::wstring> SplitWString(const std::wstring& text, wchar_t separator) {
    return ini::SplitPieces(text, separator);
}

std::wstring WStringSubstr(const std::wstring& text, size_t pos, size_t count) {
    // std::wstring::substr throws when pos lies past the end, so that case is answered first. A
    // count reaching past the end is cut by substr itself.
    if (pos >= text.size()) return std::wstring();
    return text.substr(pos, count);
}
