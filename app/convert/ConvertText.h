#pragma once
// Small text helpers of the conversion page and its panels: the legacy code-page
// form of a text, the folder the conversion settings live in, local date-and-time
// texts, output name checks and number texts from the string table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text in the legacy code page; a character it cannot represent becomes '?'.
std::string ToAnsiString(std::wstring_view text);

// The legacy form cut to at most maxBytes bytes without splitting a character.
std::string ToAnsiCut(std::wstring_view text, std::size_t maxBytes);

// The folder the conversion settings files are written to, with its trailing '/'.
std::wstring GetModuleFolder();

// Where output goes when the user left the target folder empty: ~/CANData.
std::wstring DefaultTargetFolder();

// Seconds since 1970 of a local "%d-%d-%d %d:%d:%d" text (year, month, day, hour,
// minute, second); nullopt when the text does not read or a field is out of range.
std::optional<std::int64_t> ParseDateTimeText(const std::wstring& text);

// Local time of seconds since 1970 as "%Y-%m-%d %H:%M:%S"; empty when it does not convert.
std::wstring LocalTimeText(std::int64_t seconds);
// The same as 14 digits YYYYMMDDhhmmss.
std::wstring LocalTimeDigits(std::int64_t seconds);

// Output names: none of \ / : * ? " < > | (checked on the text itself, so a
// character the code page lacks is not mistaken for '?').
bool IsValidFileName(std::wstring_view text);
std::wstring RemoveInvalidChars(std::wstring_view text);

// A string-table text with its first "%d" replaced by the number. The texts come
// from language files, so they are never used as a printf format.
std::wstring FormatCountText(std::wstring_view text, long long value);
