#pragma once
// Reading and writing single keys of a small INI file the way the classic
// private-profile functions do: names compared without regard to case, blanks
// around names and values dropped, one pair of quotes around a value removed,
// ';' lines are comments, everything else in the file kept on a write.
// The file is read as every text file is (TextForm.h): a UTF-8 byte-order
// mark is the mark, the text UTF-8 or in the legacy code page, every byte kept.
#include "IniLines.h"

#include <array>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

// An INI file read once and kept in memory, for callers that look up many keys
// of the same file: every lookup answers exactly as ReadProfileString would on
// the file as it was when loaded (ReadProfileString itself goes through here).
class ProfileIniFile {
public:
    // Lines end at LF (a CR before it is blank); a reader of files that other
    // readers take line by line at CR too names those ends.
    explicit ProfileIniFile(const std::string& path, ini::LineEnd ends = ini::LineEnd::Lf);
    // The same over a text already read.
    static ProfileIniFile FromText(std::wstring_view text, ini::LineEnd ends);

    // False when the file could not be read; every lookup then gives nullopt.
    bool Exists() const { return exists_; }

    // As ReadProfileString(path, section, key, maxChars).
    std::optional<std::wstring> ReadString(std::wstring_view section, std::wstring_view key,
                                           size_t maxChars = 0) const;

private:
    // Names hashed and compared without regard to case, so that lookups need no
    // folded copies.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const;
    };
    using KeyMap = std::unordered_map<std::wstring, std::wstring, NameHash, NameEqual>;

    ProfileIniFile() = default;
    void Take(std::wstring_view text, ini::LineEnd ends);

    bool exists_ = false;
    // Section name -> key name -> value without its quotes. A section that
    // appears twice shares one map, and the first value of a key is kept, so
    // the first match in file order wins.
    std::unordered_map<std::wstring, KeyMap, NameHash, NameEqual> sections_;
};

// The file's text as the readers here see it (without its mark, every byte kept); empty,
// and *exists false, when it cannot be read.
std::wstring ReadProfileText(const std::string& path, bool* exists);

// A value without one pair of double or single quotes around it.
std::wstring_view ProfileUnquoted(std::wstring_view value);

// Every section head and key line of the text in file order, read as
// ProfileIniFile reads them: head(name) for a head, key(name, value) for a key
// line below a head, its value without its quotes. What a repeated section or
// key means is the caller's affair.
template <class Head, class Key>
void ForEachProfileEntry(std::wstring_view text, ini::LineEnd ends, Head&& head, Key&& key) {
    ini::ForEachReadLine(text, ends, ini::Dialect::Profile, [&](const ini::Line<wchar_t>& line) {
        if (line.kind == ini::LineKind::Head) head(line.name);
        else if (line.kind == ini::LineKind::Key) key(line.name, ProfileUnquoted(line.value));
    });
}

// Names compared without regard to case exactly as ProfileIniFile compares
// them (each character through towlower), with the folds of the ASCII
// characters taken once: for a reader that compares many names in one go.
class ProfileNameFold {
public:
    ProfileNameFold();
    wint_t operator()(wchar_t c) const {
        return c >= 0 && c < 128 ? ascii_[static_cast<size_t>(c)] : std::towlower(static_cast<wint_t>(c));
    }
    bool Same(std::wstring_view a, std::wstring_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if ((*this)(a[i]) != (*this)(b[i])) return false;
        return true;
    }

private:
    std::array<wint_t, 128> ascii_;
};

// The value of section/key, cut to maxChars - 1 characters when maxChars is not 0
// (as a caller's buffer of that size would); nullopt when the file, the section
// or the key is missing.
std::optional<std::wstring> ReadProfileString(const std::string& path, std::wstring_view section,
                                              std::wstring_view key, size_t maxChars = 0);

// Sets section/key to value: replaces the key's line in place, or appends the key
// at the end of its section, or appends the section at the end of the file. The
// file and its folder must exist or be creatable. False when it cannot be written.
bool WriteProfileString(const std::string& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value);
// The bytes of a file that held `bytes` once WriteProfileString has set section/key to value:
// its mark and reading kept, UTF-8 with a mark where the legacy code page lacks a character.
std::string WithProfileString(std::string_view bytes, std::wstring_view section, std::wstring_view key,
                              std::wstring_view value);

}  // namespace plat
