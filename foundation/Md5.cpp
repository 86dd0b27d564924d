/*
 * Computes MD5 digests through mbedTLS, in one call or piece by piece. A running digest goes
 * through Md5Init, then Md5Update as often as needed, then Md5Final, and between these calls it
 * lives wholly in the caller's Md5Context. Md5StringHex and Md5BufferHex digest in one call and
 * share one hex writer.
 */
#include "foundation/Md5.h"

#include <mbedtls/md5.h>

#include <cstdint>
#include <cstring>

namespace {

// The running digest keeps its own layout (bit count, not byte count); mbedTLS
// works on its context, loaded from ours and stored back around each step.
mbedtls_md5_context Load(const Md5Context& ctx) {
    mbedtls_md5_context md5;
    mbedtls_md5_init(&md5);
    // 800 bits make 100 bytes; mbedTLS takes the low six bits of that count, here 36, as the bytes
    // waiting in buffer.
    const std::uint64_t bytes = (std::uint64_t(ctx.count[1]) << 32 | ctx.count[0]) >> 3;
    md5.total[0] = static_cast<std::uint32_t>(bytes);
    md5.total[1] = static_cast<std::uint32_t>(bytes >> 32);
    std::memcpy(md5.state, ctx.state, sizeof(md5.state));
    std::memcpy(md5.buffer, ctx.buffer, sizeof(md5.buffer));
    return md5;
}

void Store(mbedtls_md5_context* md5, Md5Context* ctx) {
    // 512 MiB are 2^32 bits, so count[0] becomes 0 and count[1] becomes 1.
    const std::uint64_t bits = (std::uint64_t(md5->total[1]) << 32 | md5->total[0]) << 3;
    ctx->count[0] = static_cast<DWORD>(bits);
    ctx->count[1] = static_cast<DWORD>(bits >> 32);
    std::memcpy(ctx->state, md5->state, sizeof(ctx->state));
    std::memcpy(ctx->buffer, md5->buffer, sizeof(ctx->buffer));
    mbedtls_md5_free(md5);
}

}  // namespace

void Md5Init(Md5Context* ctx) {
    mbedtls_md5_context md5;
    mbedtls_md5_init(&md5);
    mbedtls_md5_starts_ret(&md5);
    // Must come before Store, which fills in everything but the digest.
    std::memset(ctx, 0, sizeof(*ctx));
    Store(&md5, ctx);
}

void Md5Update(Md5Context* ctx, const BYTE* data, std::size_t length) {
    if (!data || length == 0) return;
    mbedtls_md5_context md5 = Load(*ctx);
    mbedtls_md5_update_ret(&md5, data, length);
    Store(&md5, ctx);
}

void Md5Final(Md5Context* ctx) {
    mbedtls_md5_context md5 = Load(*ctx);
    // The state stored next has taken in the padding, so ctx needs Md5Init before another message.
    mbedtls_md5_finish_ret(&md5, ctx->digest);
    Store(&md5, ctx);
}

Md5Digest Md5OfBuffer(const void* data, std::size_t length) {
    Md5Digest out;
    mbedtls_md5_ret(data ? static_cast<const unsigned char*>(data) : nullptr, data ? length : 0, out.data());
    return out;
}

std::string Md5StringHex(const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    return Md5DigestToHex(Md5OfBuffer(text, length).data(), true);
}

std::string Md5BufferHex(const char* data, int length) {
    // A negative length would turn into a huge size_t.
    return Md5DigestToHex(Md5OfBuffer(data, length > 0 ? static_cast<std::size_t>(length) : 0).data(), false);
}

std::string Md5DigestToHex(const BYTE digest[16], bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // With upper set, byte 0x3A at index 2 puts '3' at 4 and 'A' at 5.
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return out;
}
