#pragma once
// In-memory INI text: the configuration files and device form of the TERVIX
// family, the settings file and the TERVIX network payloads. Sections and keys
// are kept in ordinal UTF-16 order, so the text written never depends on the
// order in which values were set. The document sees only wide text; callers
// convert to and from the legacy code page.
#include "foundation/IniParse.h"
#include "platform/Utf16.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// The section of the general settings of the INI configurations ("[GEN]").
inline constexpr wchar_t kGenSection[] = L"GEN";

// A line of the text last parsed that was not read as a "key=value" line of
// a section, or a value a reader could not hold as written (see
// ini::LineProblem): where it stood and what it named. The configurations
// also tell the members of their JSON documents so (`member`).
struct IniUnreadLine {
    ini::LineProblem problem;
    std::size_t line = 0;   // from 1; 0 where the reader, not the parse, tells of it
    std::wstring section;   // the section it stood in; empty before the first. JSON: the path of the object
    std::wstring key;       // its key, the section's name for a repeated section, or the line itself before the first
    std::wstring found = {};                 // the value the text holds, where it could not be held as written
    std::optional<std::wstring> held = {};   // the value the configuration now holds for the key, as a save writes it
    bool member = false;                     // a member of a JSON document (the key is the section's path for an object)
    bool secret = false;                     // its values are a password or key: not shown
    bool operator==(const IniUnreadLine&) const = default;
};

class IniDocument {
public:
    using KeyMap = std::map<std::wstring, std::wstring, plat::Utf16Less>;
    using SectionMap = std::map<std::wstring, KeyMap, plat::Utf16Less>;

    IniDocument();

    // Creates the section and the key when missing and replaces the value.
    // Refused (false, nothing stored) when a name or the value holds CR or LF:
    // the text written is line-based, and a line break would inject a line.
    bool SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // The stored value (also when it is empty), or the default when the section
    // or the key is missing.
    std::wstring GetValue(const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue) const;

    // One "[name]" line per non-empty section, then "key=value" lines, every line
    // ended by CR LF.
    std::wstring Serialize() const;
    // Replaces the whole content by what the text holds; never fails. CR LF, CR
    // and LF each end a line. A settings file's values run to the end of their
    // line (ini::Dialect::Settings); a configuration's end at their next '='.
    void Parse(std::wstring text, ini::Dialect dialect = ini::Dialect::Document);
    // The lines of the last parse that were not read as meant, in text order.
    const std::vector<IniUnreadLine>& UnreadLines() const { return m_unread; }
    // True once a reader has asked for the key and found it (since the last
    // parse or change of the key): what a reader asked for was read.
    bool WasAsked(const std::wstring& section, const std::wstring& key) const;
    // The sections and keys readers asked for since the last parse and did not
    // find: what took its default.
    const std::set<std::pair<std::wstring, std::wstring>>& MissingAsks() const { return m_asked.missing; }
    // The values readers found since the last parse that their settings
    // cannot hold as written (not a number, out of the range asked for), in
    // the order asked: problem, section, key and the value found.
    const std::vector<IniUnreadLine>& ValueNotes() const { return m_asked.notes; }
    // A reader of a password or key names it so (RecordDesc::Secret): what a
    // load tells of its line does not show its values.
    void NoteSecret(const std::wstring& section, const std::wstring& key) const;
    bool IsSecret(const std::wstring& section, const std::wstring& key) const;
    // Drops the key (a value the reader must not take).
    void RemoveValue(const std::wstring& section, const std::wstring& key);

    const SectionMap& Sections() const { return m_sections; }

    // Typed values of the section readers and writers -------------------------
    // A number is held as written when the value is one number (blanks around
    // it aside) between least and most: the range of the setting it is read
    // for. Any other value is read by the rule of its kind and noted
    // (ValueNotes).
    // decimal: "%d"; read by the decimal-prefix rule (no digits gives 0).
    void SetDecimal(const std::wstring& section, const std::wstring& key, int value);
    int GetDecimal(const std::wstring& section, const std::wstring& key, int defaultValue,
                   std::int64_t least = std::numeric_limits<int>::min(),
                   std::int64_t most = std::numeric_limits<int>::max()) const;
    // unsigned: "%u"; a value that does not start with a number reads as 0.
    void SetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t value);
    std::uint32_t GetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t defaultValue,
                              std::uint64_t most = std::numeric_limits<std::uint32_t>::max()) const;
    // unsigned 64: decimal digits; a value that does not start with a number reads as 0.
    void SetUnsigned64(const std::wstring& section, const std::wstring& key, std::uint64_t value);
    std::uint64_t GetUnsigned64(const std::wstring& section, const std::wstring& key, std::uint64_t defaultValue,
                                std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) const;
    // encoded text: the settings form of Base64 ('=' written as '-'), for values
    // that may hold '='. The default is the plain text returned when the key is missing.
    void SetEncodedText(const std::wstring& section, const std::wstring& key, const std::wstring& text);
    std::wstring GetEncodedText(const std::wstring& section, const std::wstring& key,
                                const std::wstring& defaultText) const;

private:
    const std::wstring* Find(const std::wstring& section, const std::wstring& key) const;
    // Notes the value when it writes no number in [least, most] (most as an unsigned 64-bit bound).
    void CheckNumber(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                     std::int64_t least, std::uint64_t most) const;

    // The values readers found, by address; a copy of the document starts
    // with none asked (the addresses are the original's).
    struct AskedValues {
        std::unordered_set<const std::wstring*> values;
        std::set<std::pair<std::wstring, std::wstring>> missing;
        std::vector<IniUnreadLine> notes;
        std::set<std::pair<std::wstring, std::wstring>> secrets;
        AskedValues() = default;
        AskedValues(const AskedValues&) {}
        AskedValues& operator=(const AskedValues&) {
            values.clear();
            missing.clear();
            notes.clear();
            secrets.clear();
            return *this;
        }
        AskedValues(AskedValues&&) = default;
        AskedValues& operator=(AskedValues&&) = default;
    };

    SectionMap m_sections;
    std::vector<IniUnreadLine> m_unread;
    mutable AskedValues m_asked;
};

// prefix followed by the decimal digits of index ("TRG" and 0 give TRG0).
std::wstring MakeIndexedSection(const std::wstring& prefix, int index);

// Appends CR LF to line and returns a copy of the result.
std::wstring AppendCrLf(std::wstring& line);
// Without leading and trailing U+0020 (tabs stay); a text of spaces only, or the
// empty text, comes back unchanged.
std::wstring TrimSpaces(const std::wstring& text);
// Pieces cut at every separator; LFs at the very start of a piece are dropped; n
// separators give n + 1 pieces (the empty text gives one empty piece).
std::vector<std::wstring> SplitWString(const std::wstring& text, wchar_t separator);
// Plain substring; a position past the end gives the empty text.
std::wstring WStringSubstr(const std::wstring& text, size_t pos, size_t count);
