#pragma once
// A small reader of the update server's version text: [Section] heads and
// key=value lines of 8-bit text. Names and values are kept byte for byte and
// compared case-sensitively.
#include <map>
#include <string>

class CIniText {
public:
    CIniText() = default;

    // Replaces the content with what the text holds. Lines end at CR (or CR LF);
    // an LF alone does not end a line. A UTF-8 byte-order mark before the text is no text.
    void Parse(const std::string& text);

    // True when the section exists and holds the key.
    bool HasKey(const std::string& section, const std::string& key) const;

    // The stored value, or the default when the section or the key is missing.
    std::string Get(const std::string& section, const std::string& key, const std::string& def) const;

private:
    using KeyMap = std::map<std::string, std::string>;
    std::map<std::string, KeyMap> sections_;
};
