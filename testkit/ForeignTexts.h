#pragma once
// Texts as the files of other tools, editors and countries hold them: in the
// program's legacy code page, in UTF-8, in Latin-1, and bytes the legacy code
// page does not decode (a byte no character starts with, the first byte of a
// character cut off). None holds '=', a quote, a line end or blanks at its ends.
#include <string>
#include <vector>

namespace testkit {

struct ForeignText {
    const char* kind;
    std::string bytes;
};

inline const std::vector<ForeignText>& ForeignTexts() {
    static const std::vector<ForeignText> texts = {
        {"the legacy code page", "\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4"},  // 测试中文
        {"the legacy code page", "\xC9\xE8\xB1\xB8-01"},                 // 设备-01
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87"},                         // 中文
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e"},                             // Grüße
        {"Latin-1", "Caf\xE9"},
        {"Latin-1", "M\xFC" "ller"},
        {"bytes the code page does not decode", "ab\xFF\xFF" "cd"},
        {"bytes the code page does not decode", "x\xD6"},
    };
    return texts;
}

// Bytes as C escapes, for failure messages.
inline std::string EscapedBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else out += std::string("\\x") + "0123456789abcdef"[c >> 4] + "0123456789abcdef"[c & 15];
    }
    return out;
}

}  // namespace testkit
