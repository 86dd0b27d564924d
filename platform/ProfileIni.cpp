#include "ProfileIni.h"

#include "CodePage.h"
#include "FileUtil.h"

#include <cwctype>
#include <vector>

namespace plat {
namespace {

std::wstring_view Trim(std::wstring_view s) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

wint_t Fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::vector<std::wstring> ReadLines(const std::string& path, bool* exists) {
    std::string bytes;
    std::vector<std::wstring> lines;
    *exists = ReadFileBytes(path, bytes);
    if (!*exists) return lines;
    std::wstring text = LegacyToWide(bytes);
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find(L'\n', start);
        std::wstring line = text.substr(start, nl == std::wstring::npos ? std::wstring::npos : nl - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (nl == std::wstring::npos) {
            if (!line.empty()) lines.push_back(line);
            break;
        }
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

// Section name of a head line, or nullopt for any other line.
std::optional<std::wstring_view> SectionOf(std::wstring_view line) {
    std::wstring_view t = Trim(line);
    if (t.size() < 2 || t.front() != L'[') return std::nullopt;
    size_t close = t.find(L']');
    if (close == std::wstring_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool KeyOf(std::wstring_view line, std::wstring_view* key, std::wstring_view* value) {
    std::wstring_view t = Trim(line);
    if (t.empty() || t.front() == L';') return false;
    size_t eq = t.find(L'=');
    if (eq == std::wstring_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

size_t ProfileIniFile::NameHash::operator()(std::wstring_view name) const {
    size_t h = 14695981039346656037ull;  // FNV-1a over the folded characters
    for (wchar_t c : name) h = (h ^ Fold(c)) * 1099511628211ull;
    return h;
}

bool ProfileIniFile::NameEqual::operator()(std::wstring_view a, std::wstring_view b) const { return SameName(a, b); }

ProfileIniFile::ProfileIniFile(const std::string& path) {
    const std::vector<std::wstring> lines = ReadLines(path, &exists_);
    KeyMap* current = nullptr;  // keys before the first section head are not read
    for (const std::wstring& line : lines) {
        if (auto s = SectionOf(line)) {
            auto it = sections_.find(*s);
            if (it == sections_.end()) it = sections_.emplace(std::wstring(*s), KeyMap()).first;
            current = &it->second;
            continue;
        }
        std::wstring_view k, v;
        if (!current || !KeyOf(line, &k, &v)) continue;
        if (v.size() >= 2 && ((v.front() == L'"' && v.back() == L'"') || (v.front() == L'\'' && v.back() == L'\'')))
            v = v.substr(1, v.size() - 2);
        if (current->find(k) == current->end()) current->emplace(std::wstring(k), std::wstring(v));
    }
}

std::optional<std::wstring> ProfileIniFile::ReadString(std::wstring_view section, std::wstring_view key,
                                                       size_t maxChars) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    std::wstring out = k->second;
    if (maxChars > 0 && out.size() > maxChars - 1) out.resize(maxChars - 1);
    return out;
}

std::optional<std::wstring> ReadProfileString(const std::string& path, std::wstring_view section,
                                              std::wstring_view key, size_t maxChars) {
    return ProfileIniFile(path).ReadString(section, key, maxChars);
}

bool WriteProfileString(const std::string& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value) {
    bool exists = false;
    std::vector<std::wstring> lines = ReadLines(path, &exists);
    std::wstring newLine = std::wstring(key) + L"=" + std::wstring(value);
    bool inSection = false;
    bool done = false;
    size_t sectionEnd = 0;  // one past the last non-blank line of the section
    bool found = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto s = SectionOf(lines[i])) {
            if (inSection) break;
            inSection = SameName(*s, section);
            if (inSection) {
                found = true;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines[i]).empty()) sectionEnd = i + 1;
        std::wstring_view k, v;
        if (KeyOf(lines[i], &k, &v) && SameName(k, key)) {
            lines[i] = newLine;
            done = true;
        }
    }
    if (!done) {
        if (found) {
            lines.insert(lines.begin() + static_cast<long>(sectionEnd), newLine);
        } else {
            lines.push_back(L"[" + std::wstring(section) + L"]");
            lines.push_back(newLine);
        }
    }
    std::wstring text;
    for (const std::wstring& l : lines) text += l + L"\r\n";
    return WriteFileAtomic(path, WideToLegacy(text));
}

}  // namespace plat
