#pragma once
// Small helpers the page logic shares: the model-table row of a device type,
// hexadecimal reading as the edits' "%X" scan does it, and texts of string ids
// with one number put in.
#include "app/config/DeviceModelInfo.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The model-table row of a device type; null for a type outside 0..24 or without a row.
const DeviceModelRow* ModelRowOf(int type);

// Hexadecimal prefix: leading blanks, an optional "0x", digits up to the first
// other character; saturates at the maximum. False (out untouched) without a digit.
bool ScanHex64(std::wstring_view text, std::uint64_t* out);
// The same into 32 bits (saturating at 0xFFFFFFFF); 0 when no digit starts the text.
std::uint32_t ReadHex32(std::wstring_view text);

// The text of string id with its first occurrence of spec (a printf conversion
// such as "%d" or "%x") replaced by value; the text itself is never used as a format.
std::wstring LangTextWith(UINT id, std::wstring_view spec, const std::wstring& value);
// The text of string id with each "%d" or "%s" in turn replaced by the next value.
std::wstring LangTextFilled(UINT id, std::initializer_list<std::wstring> values);

// The "%u" reading of a 32-bit reader: blanks, an optional sign (a minus
// negates in 32 bits), decimal digits; a magnitude above 4294967295
// saturates there. 0 when no digit follows.
std::uint32_t ReadUnsigned32Sat(std::wstring_view text);
