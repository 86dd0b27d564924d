#include "foundation/Base64.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Decode table of the buffer codec: 6-bit value, or kNotBase64 outside the standard alphabet.
constexpr BYTE kNotBase64 = 77;

constexpr std::array<BYTE, 256> MakeDecodeTable() {
    std::array<BYTE, 256> t{};
    t.fill(kNotBase64);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kStandardAlphabet[i])] = static_cast<BYTE>(i);
    return t;
}

constexpr std::array<BYTE, 256> kDecodeTable = MakeDecodeTable();

// One encoder for both families; returns the number of characters written.
std::size_t EncodeInto(char* out, const BYTE* data, std::size_t length, const char* alphabet, char pad) {
    char* p = out;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[(v >> 12) & 0x3F];
        *p++ = alphabet[(v >> 6) & 0x3F];
        *p++ = alphabet[v & 0x3F];
    }
    if (const std::size_t rest = length - i; rest) {
        const unsigned v = unsigned(data[i]) << 16 | (rest == 2 ? unsigned(data[i + 1]) << 8 : 0);
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[(v >> 12) & 0x3F];
        *p++ = rest == 2 ? alphabet[(v >> 6) & 0x3F] : pad;
        *p++ = pad;
    }
    return static_cast<std::size_t>(p - out);
}

[[noreturn]] void ThrowInvalid() { throw std::runtime_error("Input is not valid base64-encoded data."); }

bool IsPad(char c) { return c == '=' || c == '.'; }

}  // namespace

// Buffer family -----------------------------------------------------------------

void Base64EncodeBuf(Base64OutBuf* out, const Base64InBuf* in) {
    if (!out || !in) return;
    const std::size_t length = in->data ? in->length : 0;
    if (length && !out->data) return;
    out->length = static_cast<std::int32_t>(EncodeInto(reinterpret_cast<char*>(out->data), in->data, length,
                                                       kStandardAlphabet, '='));
}

int Base64DecodeBuf(Base64OutBuf* out, const Base64InBuf* in) {
    if (!out || !in || (in->length && (!in->data || !out->data))) return -1;
    const BYTE* src = in->data;
    const std::size_t count = std::find(src, src + in->length, BYTE('=')) - src;
    for (std::size_t i = 0; i < count; ++i)
        if (kDecodeTable[src[i]] == kNotBase64) return -1;
    if (count % 4 == 1) return -1;

    BYTE* p = out->data;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const unsigned v = unsigned(kDecodeTable[src[i]]) << 18 | unsigned(kDecodeTable[src[i + 1]]) << 12 |
                           unsigned(kDecodeTable[src[i + 2]]) << 6 | kDecodeTable[src[i + 3]];
        *p++ = static_cast<BYTE>(v >> 16);
        *p++ = static_cast<BYTE>(v >> 8);
        *p++ = static_cast<BYTE>(v);
    }
    if (const std::size_t rest = count - i; rest >= 2) {
        const unsigned v = unsigned(kDecodeTable[src[i]]) << 18 | unsigned(kDecodeTable[src[i + 1]]) << 12 |
                           (rest == 3 ? unsigned(kDecodeTable[src[i + 2]]) << 6 : 0);
        *p++ = static_cast<BYTE>(v >> 16);
        if (rest == 3) *p++ = static_cast<BYTE>(v >> 8);
    }
    out->length = static_cast<std::int32_t>(p - out->data);
    return 0;
}

std::wstring EncodeBase64Text(const std::wstring& text) {
    const std::string bytes = plat::WideToLegacy(text);
    std::string encoded(Base64EncodedSize(bytes.size()), '\0');
    Base64InBuf in{static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data())};
    Base64OutBuf out{0, reinterpret_cast<BYTE*>(encoded.data())};
    Base64EncodeBuf(&out, &in);
    encoded.resize(static_cast<std::size_t>(out.length));
    // '=' would end the key's value part of an INI line.
    std::replace(encoded.begin(), encoded.end(), '=', '-');
    return std::wstring(encoded.begin(), encoded.end());
}

std::wstring DecodeBase64Text(const std::wstring& text) {
    std::string encoded = plat::WideToLegacy(text);
    std::replace(encoded.begin(), encoded.end(), '-', '=');
    std::vector<BYTE> decoded(Base64DecodedMaxSize(encoded.size()) + 1);
    Base64InBuf in{static_cast<std::uint32_t>(encoded.size()), reinterpret_cast<const BYTE*>(encoded.data())};
    Base64OutBuf out{0, decoded.data()};
    if (Base64DecodeBuf(&out, &in) != 0) return {};
    const auto end = std::find(decoded.begin(), decoded.begin() + out.length, BYTE(0));
    return plat::LegacyToWide(std::string(decoded.begin(), end));
}

// String family -----------------------------------------------------------------

std::string Base64EncodeBytes(const BYTE* data, unsigned length, bool url) {
    if (!data) length = 0;
    std::string out(Base64EncodedSize(length), '\0');
    out.resize(EncodeInto(out.data(), data, length, url ? kUrlAlphabet : kStandardAlphabet, url ? '.' : '='));
    return out;
}

std::string Base64EncodeEx(const std::string& bytes, bool url) {
    return Base64EncodeBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), url);
}

std::string Base64Encode(const std::string& bytes) { return Base64EncodeEx(bytes, false); }

int Base64CharValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    ThrowInvalid();
}

std::string Base64DecodeEx(const std::string& text, bool removeLinebreaks) {
    if (removeLinebreaks) {
        std::string joined = text;
        std::erase(joined, '\n');
        return Base64DecodeEx(joined, false);
    }
    const std::size_t n = text.size();
    auto at = [&](std::size_t pos) -> int {
        if (pos >= n) ThrowInvalid();
        return Base64CharValue(text[pos]);
    };

    std::string out;
    out.reserve(Base64DecodedMaxSize(n));
    for (std::size_t pos = 0; pos < n; pos += 4) {
        const int a = at(pos);
        const int b = at(pos + 1);
        out += static_cast<char>((a << 2) | (b >> 4));
        if (pos + 2 < n && !IsPad(text[pos + 2])) {
            const int c = at(pos + 2);
            out += static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
            if (pos + 3 < n && !IsPad(text[pos + 3])) {
                const int d = at(pos + 3);
                out += static_cast<char>(((c & 0x03) << 6) | d);
            }
        }
    }
    return out;
}

std::string Base64Decode(const std::string& text) { return Base64DecodeEx(text, false); }
