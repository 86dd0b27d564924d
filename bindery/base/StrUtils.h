#pragma once
// Text helpers of bindery. Numbers are read and written without the process
// locale; case conversion touches ASCII letters only.
#include <string>

#include "bindery/base/Export.h"

namespace base {

class BINDERY_API StrUtils {
public:
    static std::string FromInt(int v);
    static std::string FromFloat(float v);
    // "0x"/"0X" reads hexadecimal, anything else decimal; stops at the first
    // unfit character, 0 when none fits; saturates at the int range.
    static int ToInt(const std::string& text);
    static int ToInt(const char* text);
    static float ToFloat(const std::string& text);
    static bool StartWith(const std::string& text, const std::string& prefix);
    // Replaces left to right; inserted text is never searched again. An empty
    // `from` leaves the text as it is.
    static std::string& Replace(std::string& text, const std::string& from, const std::string& to);
    // malloc'ed copy of at most maxLength characters (0: no limit); freed with free.
    static char* Dup(const char* text, unsigned maxLength);
    static std::string ToLower(const std::string& text);
    static std::string ToUpper(const std::string& text);
};

// Splits text into words at separators (dropped; null means a space) and at
// singles (delivered as one-character tokens; null means none).
BINDERY_API bool StrToTokens(const std::string& text,
                             bool (*onToken)(void* user, const std::string& token), void* user,
                             const char* separators, const char* singles);

// Number reader behind base::Value: skips white space and '+', each leading '-'
// toggles the sign, digits of the base accumulate with 64-bit wrap-around.
long long _StringToInt64(const char* text, unsigned length, int base);

}  // namespace base
