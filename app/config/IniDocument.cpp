#include "app/config/IniDocument.h"

#include "foundation/Base64.h"
#include "platform/NumText.h"

IniDocument::IniDocument() { Parse(std::wstring()); }

namespace {
bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }
}  // namespace

bool IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    // A line break would end the line early and let the rest be read as a line of its own.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    std::wstring& stored = m_sections[section][key];
    m_asked.values.erase(&stored);
    m_asked.missing.erase({section, key});
    stored = value;
    return true;
}

const std::wstring* IniDocument::Find(const std::wstring& section, const std::wstring& key) const {
    const auto s = m_sections.find(section);
    if (s != m_sections.end())
        if (const auto k = s->second.find(key); k != s->second.end()) {
            m_asked.values.insert(&k->second);
            return &k->second;
        }
    m_asked.missing.emplace(section, key);
    return nullptr;
}

bool IniDocument::WasAsked(const std::wstring& section, const std::wstring& key) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return false;
    const auto k = s->second.find(key);
    return k != s->second.end() && m_asked.values.count(&k->second) != 0;
}

std::wstring IniDocument::GetValue(const std::wstring& section, const std::wstring& key,
                                   const std::wstring& defaultValue) const {
    const std::wstring* v = Find(section, key);
    return v ? *v : defaultValue;
}

std::wstring IniDocument::Serialize() const {
    std::wstring text;
    for (const auto& [name, keys] : m_sections) {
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
void IniDocument::Parse(std::wstring text) {
    m_unread.clear();
    m_asked.values.clear();
    m_asked.missing.clear();
    ini::ParseSections(
        text, m_sections, ini::LineEnd::Any,
        [this](ini::LineProblem problem, std::size_t line, const std::wstring& section, const std::wstring& key) {
            m_unread.push_back({problem, line, section, key});
        },
        ini::ValueEnd::Cut);
}

void IniDocument::SetDecimal(const std::wstring& section, const std::wstring& key, int value) {
    SetValue(section, key, std::to_wstring(value));
}

int IniDocument::GetDecimal(const std::wstring& section, const std::wstring& key, int defaultValue) const {
    const std::wstring* v = Find(section, key);
    return v ? plat::ParseIntPrefix(*v) : defaultValue;
}

void IniDocument::SetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t value) {
    SetValue(section, key, std::to_wstring(value));
}

std::uint32_t IniDocument::GetUnsigned(const std::wstring& section, const std::wstring& key,
                                       std::uint32_t defaultValue) const {
    const std::wstring* v = Find(section, key);
    if (!v) return defaultValue;
    std::uint32_t out = 0;
    return plat::ScanUnsigned(*v, &out) ? out : 0;
}

void IniDocument::SetUnsigned64(const std::wstring& section, const std::wstring& key, std::uint64_t value) {
    SetValue(section, key, std::to_wstring(value));
}

std::uint64_t IniDocument::GetUnsigned64(const std::wstring& section, const std::wstring& key,
                                         std::uint64_t defaultValue) const {
    const std::wstring* v = Find(section, key);
    if (!v) return defaultValue;
    std::uint64_t out = 0;
    return plat::ScanUnsigned64(*v, &out) ? out : 0;
}

void IniDocument::SetEncodedText(const std::wstring& section, const std::wstring& key, const std::wstring& text) {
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
    if (pos >= text.size()) return std::wstring();
    return text.substr(pos, count);
}
