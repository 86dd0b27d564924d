#pragma once
// Legacy 8-bit text: one process-wide code page (CP936 by default) used for every
// 8-bit text in files and device payloads. Conversions go through iconv, never
// through the C locale, so they are safe on any thread.
#include <string>
#include <string_view>

namespace plat {

// Selects the process-wide legacy code page by its iconv name. Returns false
// (and keeps the old one) when iconv does not know the name.
bool SetLegacyCodePage(const std::string& name);
std::string GetLegacyCodePage();

// Legacy bytes to wide text. A byte sequence the code page cannot decode becomes
// U+FFFD for each undecodable byte; the rest of the text is kept. `lossless`, when
// given, tells whether every byte decoded.
std::wstring LegacyToWide(std::string_view bytes, bool* lossless = nullptr);

// Legacy bytes to wide text that keeps every byte, for texts that are written
// again (configuration values): what the code page decodes into a character
// it encodes back the same is that character; any other byte is a kept byte,
// U+DC00 + the byte, which no code page encodes and WideToLegacy writes back
// as that byte. WideToLegacy of the result gives the bytes back unchanged.
std::wstring LegacyToWideKeepingBytes(std::string_view bytes);
// A kept byte of LegacyToWideKeepingBytes: U+DC00 + the byte.
constexpr wchar_t kKeptByteBase = 0xDC00;
bool IsKeptByte(wchar_t c);
// A text as a screen shows it: a kept byte is the replacement mark U+FFFD.
std::wstring ShownText(std::wstring_view text);

// Wide text to legacy bytes. A kept byte is that byte; any other character the
// code page cannot represent becomes `substitute` (the code page's default
// character '?'); the rest is kept.
// `lossless`, when given, tells whether every character was representable.
std::string WideToLegacy(std::wstring_view text, bool* lossless = nullptr, char substitute = '?');

// UTF-8 <-> wide. Invalid UTF-8 sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view text);

}  // namespace plat
