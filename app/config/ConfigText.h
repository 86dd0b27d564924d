#pragma once
// Text as configuration files and devices hold it, the same for both
// families: a UTF-8 byte-order mark that an editor put before the text is the
// mark, not text; every other byte belongs to the text, and a value is held as
// its bytes (what the legacy code page does not decode stays the byte it is,
// see plat::LegacyToWideKeepingBytes), so that it is written again unchanged
// unless the user edits it. A value read is compared with the value held as
// bytes, by one rule for both families.
#include "platform/TextForm.h"

#include <string>
#include <string_view>

// The bytes without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// The text of configuration bytes (a file, a device's image or payload) as
// wide text that writes back byte for byte: without a leading byte-order mark,
// every byte kept.
std::wstring ConfigTextToWide(std::string_view bytes);

// A value's legacy code-page bytes as wide text and back, every byte kept: a
// text goes back as it came.
std::wstring AnsiToWideText(std::string_view bytes);
std::string WideToAnsiText(const std::wstring& text);

// The texts of a configuration on a screen: a value's bytes as its own
// document's reading reads them (IDeviceCfg::DocumentForm: UTF-8 or the legacy
// code page), and what is typed as the bytes that reading writes; a byte the
// reading does not decode stays the byte it is (plat::IsKeptByte), so that the
// bytes go back unchanged.
std::wstring ShownConfigValue(std::string_view bytes, plat::TextReading reading);
std::string TypedConfigValue(const std::wstring& text, plat::TextReading reading);

// Whether a value a document holds is the value held, as written (legacy
// code-page bytes, or a JSON value as the document writes it): the same bytes,
// or the same whole number written otherwise ("05" and "5", blanks around it
// aside, within the 32-bit range).
bool SameWrittenValue(std::string_view written, std::string_view held);
