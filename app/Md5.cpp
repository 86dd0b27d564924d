/*
 * Computes MD5 digests and their hex form. A context is initialised, fed any number of pieces and
 * finished; between calls its buffer holds the bytes that do not yet fill a 64-byte block, and its
 * bit count tells how many there are. The one-shot helpers run that sequence on a local context
 * and differ in the case of their hex digits.
 */
#include "app/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD Rotl(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// F and G choose bit by bit: F takes y where x is 1 and z elsewhere, while G lets z choose between
// x and y.
constexpr DWORD F(DWORD x, DWORD y, DWORD z) { return (x & y) | (~x & z); }
constexpr DWORD G(DWORD x, DWORD y, DWORD z) { return (x & z) | (y & ~z); }
constexpr DWORD H(DWORD x, DWORD y, DWORD z) { return x ^ y ^ z; }
constexpr DWORD I(DWORD x, DWORD y, DWORD z) { return y ^ (x | ~z); }

// Shift amounts of the four rounds and the sine-derived constants T[1..64].
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr DWORD kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

void PutLe32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

DWORD GetLe32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

void Transform(DWORD state[4], const BYTE block[64]) {
    DWORD x[16];
    for (int i = 0; i < 16; ++i) x[i] = GetLe32(block + 4 * i);

    DWORD a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        DWORD f;
        int k;
        switch (round) {
        // k is the message word for the step; each round visits all 16 in its own order. Round 1
        // starts with words 1, 6, 11, round 2 with 5, 8, 11 and round 3 with 0, 7, 14.
        case 0: f = F(b, c, d); k = i; break;
        case 1: f = G(b, c, d); k = (5 * i + 1) % 16; break;
        case 2: f = H(b, c, d); k = (3 * i + 5) % 16; break;
        default: f = I(b, c, d); k = (7 * i) % 16; break;
        }
        const DWORD next = b + Rotl(a + f + x[k] + kT[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
    std::memset(ctx->digest, 0, sizeof(ctx->digest));
}

void Md5Update(Md5Context* ctx, const BYTE* data, std::size_t length) {
    if (!data || length == 0) return;
    // The count is in bits, so shifting by 3 gives bytes and the mask leaves the fill of the
    // buffer. It must be read before the count is advanced below.
    std::size_t used = (ctx->count[0] >> 3) & 0x3F;

    // Joined to 64 bits so that a carry out of the low half reaches count[1].
    const std::uint64_t bits = (std::uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + (std::uint64_t(length) << 3);
    ctx->count[0] = static_cast<DWORD>(bits);
    ctx->count[1] = static_cast<DWORD>(bits >> 32);

    // Fill a started block first; whole blocks are then taken straight from the input.
    if (used) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 end up at
        // the start of the buffer.
        const std::size_t take = std::min<std::size_t>(64 - used, length);
        std::memcpy(ctx->buffer + used, data, take);
        used += take;
        data += take;
        length -= take;
        if (used < 64) return;
        Transform(ctx->state, ctx->buffer);
    }
    for (; length >= 64; data += 64, length -= 64) Transform(ctx->state, data);
    // The buffer is empty at this point, either from the start or because its block was just
    // transformed, so the rest goes to offset 0.
    if (length) std::memcpy(ctx->buffer, data, length);
}

void Md5Final(Md5Context* ctx) {
    // The bit count is saved before padding, because Md5Update counts the padding bytes too.
    BYTE lengthBytes[8];
    PutLe32(lengthBytes, ctx->count[0]);
    PutLe32(lengthBytes + 4, ctx->count[1]);

    // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
    static const BYTE kPadding[64] = {0x80};
    const std::size_t used = (ctx->count[0] >> 3) & 0x3F;
    // The length needs the last 8 bytes of a block. With 3 bytes used the padding is 53; with 60
    // used it is 60 and runs into a further block. The range is 1 to 64, which kPadding covers.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    Md5Update(ctx, kPadding, padLength);
    // These 8 bytes complete a block, so the final Transform has run when the state is read. The
    // context needs Md5Init before another message.
    Md5Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 4; ++i) PutLe32(ctx->digest + 4 * i, ctx->state[i]);
}

Md5Digest Md5OfBuffer(const void* data, std::size_t length) {
    Md5Context ctx;
    Md5Init(&ctx);
    Md5Update(&ctx, static_cast<const BYTE*>(data), length);
    Md5Final(&ctx);
    Md5Digest out;
    std::memcpy(out.data(), ctx.digest, out.size());
    return out;
}

// A null text gives the digest of empty input, since Md5Update ignores a zero length.
std::string Md5StringHex(const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    return Md5DigestToHex(Md5OfBuffer(text, length).data(), true);
}

// A zero or negative length counts as empty input; the digits are lower case here, unlike in
// Md5StringHex.
std::string Md5BufferHex(const char* data, int length) {
    return Md5DigestToHex(Md5OfBuffer(data, length > 0 ? static_cast<std::size_t>(length) : 0).data(), false);
}

std::string Md5DigestToHex(const BYTE digest[16], bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return out;
}
