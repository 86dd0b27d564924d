#pragma once
// Locale-independent reading and printing of numbers. Qt sets the C locale from
// the environment, so nothing here goes through the process locale.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Decimal-prefix reading (the `_wtoi`/`atoi` rule): leading white space skipped,
// optional sign, decimal digits up to the first other character, 0 when there
// are none. Values beyond the type saturate at its limits.
int ParseIntPrefix(std::wstring_view text);
int ParseIntPrefix(std::string_view text);
std::int64_t ParseInt64Prefix(std::wstring_view text);
std::int64_t ParseInt64Prefix(std::string_view text);

// The "%u" / "%llu" scan: white space, optional sign (a minus wraps as in C),
// digits. False and `out` untouched when no digit follows.
bool ScanUnsigned(std::wstring_view text, std::uint32_t* out);
bool ScanUnsigned64(std::wstring_view text, std::uint64_t* out);

// Decimal floating-point prefix (the `_wtof`/`atof` rule), '.' as the decimal
// point whatever the environment says; 0.0 when no number starts the text.
double ParseDoublePrefix(std::wstring_view text);
double ParseDoublePrefix(std::string_view text);

// printf-style formatting in the C locale ("%d", "%.3f", "%ls" for wide text in
// Format, "%ls"/"%s" rules of swprintf in WFormat).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);
std::wstring WFormat(const wchar_t* fmt, ...);
std::wstring WFormatV(const wchar_t* fmt, va_list args);

}  // namespace plat
