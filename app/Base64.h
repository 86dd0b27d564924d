#pragma once
// Base64 in two families: a buffer codec with the standard alphabet (and its
// settings form for INI values, '=' written as '-'), and a string codec with the
// standard and the URL-safe alphabet.
#include "platform/WinTypes.h"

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

void Base64EncodeBuf(Base64OutBuf* out, const Base64InBuf* in);
int Base64DecodeBuf(Base64OutBuf* out, const Base64InBuf* in);

// Settings form: legacy-code-page bytes, standard Base64, every '=' as '-'.
std::wstring EncodeBase64Text(const std::wstring& text);
std::wstring DecodeBase64Text(const std::wstring& text);

std::string Base64EncodeBytes(const BYTE* data, unsigned length, bool url);
std::string Base64EncodeEx(const std::string& bytes, bool url);
std::string Base64Encode(const std::string& bytes);
// Throw std::runtime_error("Input is not valid base64-encoded data.") on bad input.
std::string Base64DecodeEx(const std::string& text, bool removeLinebreaks);
std::string Base64Decode(const std::string& text);
int Base64CharValue(char c);
