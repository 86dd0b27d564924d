/*
 * Converts between text and numbers, and searches, copies and splits text. Two integer readers
 * with different rules live here: ToInt saturates at the int range, while _StringToInt64 wraps
 * around and accepts repeated signs. Both stop quietly at the first character that does not fit,
 * so the caller cannot tell "0" from text without a number. The functions keep no state;
 * StrToTokens hands its results to a callback as it goes.
 */
#include "bindery/base/StrUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "bindery/base/Log.h"
#include "platform/NumText.h"

namespace base {
namespace {

// 99 lies above every digit value, so the one comparison with the base rejects both foreign
// characters and digits too large for it.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// strtol's hexadecimal rule after the "0x": white space, a sign, hex digits.
int ParseHexPrefix(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long long v = 0;
    for (int d; (d = DigitValue(*s)) < 16; ++s) {
        v = v * 16 + d;
        // Capping after each digit keeps v from overflowing on long input. The cap is one above
        // INT_MAX so that a negative number can still reach INT_MIN: "0x-80000000" gives
        // -2147483648, while "0xFFFFFFFF" gives 2147483647.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

long long _StringToInt64(const char* text, unsigned length, int base) {
    if (!text) return 0;
    unsigned i = 0;
    bool neg = false;
    for (; i < length && text[i]; ++i) {
        char c = text[i];
        // Signs and white space may be mixed in any number here: "--5" reads 5 and "- +5" reads
        // -5.
        if (c == '-') neg = !neg;
        else if (c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '+') break;
    }
    unsigned long long v = 0;
    for (; i < length && text[i]; ++i) {
        int d = DigitValue(text[i]);
        // There is no "0x" prefix in this reader: "0x1F" in base 16 stops at the x and gives 0.
        if (d >= base) break;
        v = v * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
    }
    // Negates in unsigned arithmetic, where the wrap is defined even for 2^63.
    if (neg) v = ~v + 1;
    return static_cast<long long>(v);
}

std::string StrUtils::FromInt(int v) { return plat::Format("%d", v); }
std::string StrUtils::FromFloat(float v) { return plat::Format("%f", static_cast<double>(v)); }

int StrUtils::ToInt(const std::string& text) {
    // The prefix has to be the very first two characters; with a blank or a sign before it the
    // text goes to the decimal reader. "0x1F" gives 31.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHexPrefix(text.c_str() + 2);
    return plat::ParseIntPrefix(std::string_view(text.c_str()));
}

int StrUtils::ToInt(const char* text) { return text ? ToInt(std::string(text)) : 0; }

float StrUtils::ToFloat(const std::string& text) {
    return static_cast<float>(plat::ParseDoublePrefix(std::string_view(text.c_str())));
}

bool StrUtils::StartWith(const std::string& text, const std::string& prefix) {
    // compare shortens the range to the text's length, so a prefix longer than the text is simply
    // unequal. An empty prefix matches everything.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string& StrUtils::Replace(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Steps over the inserted text; otherwise replacing "a" with "aa" would find its own
        // result again and not end.
        pos += to.size();
    }
    return text;
}

char* StrUtils::Dup(const char* text, unsigned maxLength) {
    BINDERY_CHECK_TEXT(text != NULL, "str != NULL", nullptr);
    // With a limit, no more than maxLength characters are read, so the text needs no terminator
    // within them.
    size_t n = maxLength ? strnlen(text, maxLength) : strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

std::string StrUtils::ToLower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string StrUtils::ToUpper(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

bool StrToTokens(const std::string& text, bool (*onToken)(void* user, const std::string& token), void* user,
                 const char* separators, const char* singles) {
    BINDERY_CHECK_TEXT(onToken != NULL, "p != NULL && on_token != NULL", false);
    if (text.empty()) return true;
    if (!separators) separators = " ";
    // A NUL inside the text counts as a single, as a search that also finds the
    // terminator would treat it; without singles it separates.
    auto isSingle = [&](char c) { return singles && (c == '\0' || strchr(singles, c)); };
    auto isSeparator = [&](char c) { return c == '\0' || strchr(separators, c); };
    // inWord tells whether a word is open and start where it began. Split at blanks with "=," as
    // singles, "a = b,c" gives a, =, b, the comma and c.
    bool inWord = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Singles are tested first, so a character in both lists is delivered and not dropped. The
        // callback's own result is not looked at, so it cannot end the split early.
        if (isSingle(c)) {
            if (inWord) onToken(user, text.substr(start, i - start));
            onToken(user, std::string(1, c));
            inWord = false;
        } else if (!isSeparator(c)) {
            if (!inWord) start = i;
            inWord = true;
        } else {
            if (inWord) onToken(user, text.substr(start, i - start));
            inWord = false;
        }
    }
    // The last word has no separator after it to close it.
    if (inWord) onToken(user, text.substr(start));
    return true;
}

}  // namespace base
