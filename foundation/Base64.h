#pragma once
// Base64 in two families: a buffer codec with the standard alphabet (and its
// settings form for INI values, '=' written as '-'), and a string codec with the
// standard and the URL-safe alphabet.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct Base64InBuf {
    std::uint32_t length = 0;
    const BYTE* data = nullptr;
};
struct Base64OutBuf {
    std::int32_t length = 0;
    BYTE* data = nullptr;
};

// Room the caller gives the buffer codec: 4 x ceil(n / 3) for encoding n bytes,
// 3 x ceil(n / 4) for decoding n characters.
constexpr std::size_t Base64EncodedSize(std::size_t n) { return (n + 2) / 3 * 4; }
constexpr std::size_t Base64DecodedMaxSize(std::size_t n) { return (n + 3) / 4 * 3; }

// Standard alphabet, '=' padding, no line breaks; sets out->length.
void Base64EncodeBuf(Base64OutBuf* out, const Base64InBuf* in);
// Characters from the first '=' on are ignored. 0 with out->length set, or -1
// (out->length untouched) for a character outside the standard alphabet or a
// dangling single character.
int Base64DecodeBuf(Base64OutBuf* out, const Base64InBuf* in);

// Settings form: legacy-code-page bytes, standard Base64, every '=' as '-'.
std::wstring EncodeBase64Text(const std::wstring& text);
// Inverse of the settings form; invalid input gives the empty text, and the
// decoded bytes count up to the first zero byte.
std::wstring DecodeBase64Text(const std::wstring& text);

// String family. The URL-safe form pads with '.', the standard form with '='.
std::string Base64EncodeBytes(const BYTE* data, unsigned length, bool url);
std::string Base64EncodeEx(const std::string& bytes, bool url);
std::string Base64Encode(const std::string& bytes);
// Both alphabets and both padding characters in any mix; a last group needs no
// padding. removeLinebreaks drops every LF first (CR stays, and is invalid).
// Throw std::runtime_error("Input is not valid base64-encoded data.") on bad input.
std::string Base64DecodeEx(const std::string& text, bool removeLinebreaks);
std::string Base64Decode(const std::string& text);
// 6-bit value of one character of either alphabet; throws for any other.
int Base64CharValue(char c);
