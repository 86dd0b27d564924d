/*
 * Looks up and changes single keys of an INI text. Reading decodes the bytes, walks the heads and
 * key lines once and fills a map of sections to keys, from which lookups are answered; a one-off
 * read builds such a map and drops it. Writing works on the list of lines instead: it finds where
 * the key belongs, changes or adds lines there and encodes the whole text again. Both sides
 * compare names by the same per-character folding.
 */
#include "ProfileIni.h"

#include "CodePage.h"
#include "FileUtil.h"
#include "IniLines.h"
#include "TextForm.h"

#include <cwctype>
#include <vector>

namespace plat {
namespace {

wint_t Fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::vector<ini::Line<wchar_t>> ReadLines(const std::wstring& text, ini::LineEnd ends = ini::LineEnd::Lf) {
    return ini::ReadLines(text, ends, ini::Dialect::Profile);
}

}  // namespace

namespace {

// The file's text and its form: read as every text file here is read, so that a
// write gives back the mark and the bytes of every line it does not change.
std::wstring ReadProfileDocument(const std::string& path, bool* exists, TextForm* form) {
    std::string bytes;
    *exists = ReadFileBytes(path, bytes);
    // form is filled only when the file was read; it is null for callers that just want the text.
    return *exists ? DocumentToWide(bytes, form) : std::wstring();
}

}  // namespace

std::wstring ReadProfileText(const std::string& path, bool* exists) {
    return ReadProfileDocument(path, exists, nullptr);
}

std::wstring_view ProfileUnquoted(std::wstring_view v) {
    // The length check keeps a lone quote from counting as both ends. Quotes that differ stay, and
    // only the outer pair goes: ""a"" becomes "a".
    if (v.size() >= 2 && ((v.front() == L'"' && v.back() == L'"') || (v.front() == L'\'' && v.back() == L'\'')))
        v = v.substr(1, v.size() - 2);
    return v;
}

ProfileNameFold::ProfileNameFold() {
    // The folds are those of the locale in force at construction; a later locale change does not
    // reach this table.
    for (size_t c = 0; c < ascii_.size(); ++c) ascii_[c] = Fold(static_cast<wchar_t>(c));
}

size_t ProfileIniFile::NameHash::operator()(std::wstring_view name) const {
    size_t h = 14695981039346656037ull;  // FNV-1a over the folded characters
    // Must fold exactly as SameName does, or names that compare equal would hash apart and lookups
    // would miss them.
    for (wchar_t c : name) h = (h ^ Fold(c)) * 1099511628211ull;
    return h;
}

bool ProfileIniFile::NameEqual::operator()(std::wstring_view a, std::wstring_view b) const { return SameName(a, b); }

ProfileIniFile::ProfileIniFile(const std::string& path, ini::LineEnd ends) {
    Take(ReadProfileText(path, &exists_), ends);
}

ProfileIniFile ProfileIniFile::FromText(std::wstring_view text, ini::LineEnd ends) {
    ProfileIniFile file;
    file.exists_ = true;
    file.Take(text, ends);
    return file;
}

void ProfileIniFile::Take(std::wstring_view text, ini::LineEnd ends) {
    // Points at the map of the latest head. The key callback uses it unchecked, relying on
    // ForEachProfileEntry to report keys only below a head.
    KeyMap* current = nullptr;
    ForEachProfileEntry(
        text, ends,
        [&](std::wstring_view name) {
            auto it = sections_.find(name);
            if (it == sections_.end()) it = sections_.emplace(std::wstring(name), KeyMap()).first;
            current = &it->second;
        },
        [&](std::wstring_view name, std::wstring_view value) {
            // "a=1" followed by "A=2" in the same section leaves 1.
            if (current->find(name) == current->end()) current->emplace(std::wstring(name), std::wstring(value));
        });
}

std::optional<std::wstring> ProfileIniFile::ReadString(std::wstring_view section, std::wstring_view key,
                                                       size_t maxChars) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    std::wstring out = k->second;
    // maxChars counts a terminator: 5 keeps four characters, 1 gives an empty text, and 0 means no
    // cut.
    if (maxChars > 0 && out.size() > maxChars - 1) out.resize(maxChars - 1);
    return out;
}

std::optional<std::wstring> ReadProfileString(const std::string& path, std::wstring_view section,
                                              std::wstring_view key, size_t maxChars) {
    return ProfileIniFile(path).ReadString(section, key, maxChars);
}

bool WriteProfileString(const std::string& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return WriteFileAtomic(path, WithProfileString(bytes, section, key, value));
}

std::string WithProfileString(std::string_view bytes, std::wstring_view section, std::wstring_view key,
                              std::wstring_view value) {
    TextForm form;
    const std::wstring oldText = DocumentToWide(bytes, &form);
    const std::vector<ini::Line<wchar_t>> read = ReadLines(oldText);
    // Runs parallel to read, index for index, until the search is over; lines are inserted only
    // after the loop.
    std::vector<std::wstring> lines;
    for (const ini::Line<wchar_t>& line : read) lines.emplace_back(line.text);
    std::wstring newLine = std::wstring(key) + L"=" + std::wstring(value);
    bool inSection = false;
    bool done = false;
    size_t sectionEnd = 0;  // one past the last non-blank line of the section
    bool found = false;
    for (size_t i = 0; i < read.size() && !done; ++i) {
        if (read[i].kind == ini::LineKind::Head) {
            // Only the first section of that name is searched. A key found only in a later repeat
            // is left there, and the line added here comes before it, so readers, who keep the
            // first value, see the new one.
            if (inSection) break;
            inSection = SameName(read[i].name, section);
            if (inSection) {
                found = true;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        // Comments count as content here; only blank lines are left out.
        if (read[i].text.find_first_not_of(L" \t\r\n") != std::wstring_view::npos) sectionEnd = i + 1;
        if (read[i].kind == ini::LineKind::Key && SameName(read[i].name, key)) {
            lines[i] = newLine;
            done = true;
        }
    }
    if (!done) {
        if (found) {
            // For "[A]", "x=1", "", "[B]", a new key of A goes in at index 2, so the blank line
            // still separates the sections.
            lines.insert(lines.begin() + static_cast<long>(sectionEnd), newLine);
        } else {
            lines.push_back(L"[" + std::wstring(section) + L"]");
            lines.push_back(newLine);
        }
    }
    std::wstring text;
    // The last line gets its line end too, so a file without a final one gains it.
    for (const std::wstring& l : lines) text += l + L"\r\n";
    // The form is chosen from the new text, since the value may hold characters the old encoding
    // cannot.
    return WideToDocument(text, FormToWrite(form, text));
}

}  // namespace plat
