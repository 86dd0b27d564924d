#include "foundation/Base64.h"

#include "platform/CodePage.h"

#include <mbedtls/base64.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsStandardChar(BYTE c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard alphabet, '=' padding, no line breaks.
std::string EncodeStandard(const BYTE* data, std::size_t length) {
    // mbedTLS ends the text with a zero byte.
    std::string out(Base64EncodedSize(length) + 1, '\0');
    std::size_t written = 0;
    mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &written, data, length);
    out.resize(written);
    return out;
}

// mbedTLS skips blanks and line breaks (our readers refuse them), drops an
// unpadded last group (ours decode it) and refuses padding before the end (the
// string reader decodes on after it): the readers check the text themselves and
// hand over standard characters in whole, padded groups. Returns the number of
// bytes written; out holds Base64DecodedMaxSize(groups.size()).
std::size_t DecodeGroups(std::string_view groups, BYTE* out) {
    std::size_t written = 0;
    if (mbedtls_base64_decode(out, Base64DecodedMaxSize(groups.size()), &written,
                              reinterpret_cast<const unsigned char*>(groups.data()), groups.size()) != 0)
        return 0;
    return written;
}

// Pads a text of standard characters to whole groups.
void PadGroups(std::string& text) { text.append((4 - text.size() % 4) % 4, '='); }

[[noreturn]] void ThrowInvalid() { throw std::runtime_error("Input is not valid base64-encoded data."); }

bool IsPad(char c) { return c == '=' || c == '.'; }

}  // namespace

// Buffer family -----------------------------------------------------------------

void Base64EncodeBuf(Base64OutBuf* out, const Base64InBuf* in) {
    if (!out || !in) return;
    const std::size_t length = in->data ? in->length : 0;
    if (length && !out->data) return;
    const std::string text = EncodeStandard(in->data, length);
    std::copy(text.begin(), text.end(), out->data);
    out->length = static_cast<std::int32_t>(text.size());
}

int Base64DecodeBuf(Base64OutBuf* out, const Base64InBuf* in) {
    if (!out || !in || (in->length && (!in->data || !out->data))) return -1;
    const BYTE* src = in->data;
    const std::size_t count = std::find(src, src + in->length, BYTE('=')) - src;
    if (!std::all_of(src, src + count, IsStandardChar)) return -1;
    if (count % 4 == 1) return -1;
    std::string groups(src, src + count);
    PadGroups(groups);
    out->length = static_cast<std::int32_t>(DecodeGroups(groups, out->data));
    return 0;
}

std::wstring EncodeBase64Text(const std::wstring& text) {
    const std::string bytes = plat::WideToLegacy(text);
    std::string encoded = EncodeStandard(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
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
    // Every byte kept: the text is encoded again as it came.
    return plat::LegacyToWideKeepingBytes(std::string(decoded.begin(), end));
}

// String family -----------------------------------------------------------------

std::string Base64EncodeBytes(const BYTE* data, unsigned length, bool url) {
    std::string out = EncodeStandard(data, data ? length : 0);
    if (url)
        for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c == '=' ? '.' : c;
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
    auto at = [&](std::size_t pos) -> char {
        if (pos >= n) ThrowInvalid();
        return kStandardAlphabet[Base64CharValue(text[pos])];
    };

    // Groups in the standard form since the last short one: a padded group may
    // stand in the middle, where mbedTLS takes none.
    std::string groups;
    std::string out;
    auto flush = [&] {
        const std::size_t old = out.size();
        out.resize(old + Base64DecodedMaxSize(groups.size()));
        out.resize(old + DecodeGroups(groups, reinterpret_cast<BYTE*>(out.data() + old)));
        groups.clear();
    };
    for (std::size_t pos = 0; pos < n; pos += 4) {
        groups += at(pos);
        groups += at(pos + 1);
        if (pos + 2 < n && !IsPad(text[pos + 2])) {
            groups += at(pos + 2);
            if (pos + 3 < n && !IsPad(text[pos + 3])) groups += at(pos + 3);
        }
        if (groups.size() % 4) {
            PadGroups(groups);
            flush();
        }
    }
    flush();
    return out;
}

std::string Base64Decode(const std::string& text) { return Base64DecodeEx(text, false); }
