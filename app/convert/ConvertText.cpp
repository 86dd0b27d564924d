/*
 * Turns texts into the forms the conversion page needs: legacy code-page bytes, local times to and
 * from seconds, usable file names and filled-in number texts. The functions keep no state, but the
 * time ones follow the process's time zone and the default folder follows HOME. Both time writers
 * share LocalTm, and both name functions share one set of forbidden characters.
 */
#include "app/convert/ConvertText.h"

#include "foundation/Utility.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::string ToAnsiString(std::wstring_view text) {
    std::string out = plat::WideToLegacy(text);
    // A converted text ends at its first zero byte.
    if (const std::size_t zero = out.find('\0'); zero != std::string::npos) out.erase(zero);
    return out;
}

// Converts one character at a time and stops at the first that does not fit, so the result is an
// unbroken start of the text: with maxBytes 5, three characters of two bytes each give 4 bytes. A
// character that converts to a zero byte ends it too.
std::string ToAnsiCut(std::wstring_view text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string one = plat::WideToLegacy(text.substr(i, 1));
        if (one.find('\0') != std::string::npos || out.size() + one.size() > maxBytes) break;
        out += one;
    }
    return out;
}

std::wstring GetModuleFolder() { return GetExeDirectory(); }

std::wstring DefaultTargetFolder() {
    // The home folder as the file system names it (UTF-8), whatever the locale
    // would decode its bytes into.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    while (!home.empty() && home.back() == '/') home.pop_back();
    // Trailing slashes are gone by now, so "/home/u/" gives "/home/u/CANData"; an unset HOME or
    // "/" gives "/CANData".
    return PathFromNative(home) + L"/CANData";
}

std::optional<std::int64_t> ParseDateTimeText(const std::wstring& text) {
    const std::string ansi = ToAnsiString(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six numbers must read; text after the seconds is ignored.
    if (std::sscanf(ansi.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime decide whether daylight saving time applies; 0 would shift
    // summer times by the saving.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime returns -1 on failure, but -1 is also the last second before 1970 in UTC. It is
    // therefore accepted when the fields say 31 December 1969 (year 69 since 1900, month 11
    // counted from 0).
    if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

namespace {

// localtime_r fills the caller's own structure, so threads do not share a result; it gives null
// when the year does not fit.
std::optional<std::tm> LocalTm(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return tm;
}

}  // namespace

// Zero padding keeps four-digit years at one width, so two such texts compare as strings in clock
// order, and ParseDateTimeText can read them back.
std::wstring LocalTimeText(std::int64_t seconds) {
    const auto tm = LocalTm(seconds);
    if (!tm) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                  tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
    return plat::Utf8ToWide(text);
}

// 2015-11-02 17:17:30 becomes 20151102171730.
std::wstring LocalTimeDigits(std::int64_t seconds) {
    const auto tm = LocalTm(seconds);
    if (!tm) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                  tm->tm_hour, tm->tm_min, tm->tm_sec);
    return plat::Utf8ToWide(text);
}

namespace {
// Check and removal use the same set, so what RemoveInvalidChars returns passes IsValidFileName.
constexpr std::wstring_view kInvalidNameChars = L"\\/:*?\"<>|";
}

// An empty text passes.
bool IsValidFileName(std::wstring_view text) { return text.find_first_of(kInvalidNameChars) == std::wstring_view::npos; }

std::wstring RemoveInvalidChars(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text)
        if (kInvalidNameChars.find(c) == std::wstring_view::npos) out.push_back(c);
    return out;
}

// With 3, "%d of %d" becomes "3 of %d"; a text without "%d" comes back unchanged.
std::wstring FormatCountText(std::wstring_view text, long long value) {
    std::wstring out(text);
    if (const std::size_t at = out.find(L"%d"); at != std::wstring::npos)
        out.replace(at, 2, std::to_wstring(value));
    return out;
}
