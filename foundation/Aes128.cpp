#include "foundation/Aes128.h"

#include "foundation/Md5.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <mbedtls/aes.h>

#include <cstring>

namespace {

constexpr int kRounds = 10;

DWORD GetBe32(const BYTE* p) {
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

void PutBe32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

void Aes128Init(Aes128Context* ctx, const BYTE key[16]) {
    // mbedTLS expands the key; the round keys are kept as the standard's words,
    // in a context that holds no pointer into itself.
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, key, 128);
    BYTE schedule[sizeof(ctx->roundKeys)];
    std::memcpy(schedule, aes.rk, sizeof(schedule));  // the round keys' bytes in the standard's order
    mbedtls_aes_free(&aes);
    for (std::size_t i = 0; i < ctx->roundKeys.size(); ++i) ctx->roundKeys[i] = GetBe32(schedule + 4 * i);
    std::memset(schedule, 0, sizeof(schedule));
    ctx->rounds = kRounds;
}

bool GetDeviceCipherKey(BYTE key[16]) {
    const auto value = plat::ReadProfileString(plat::LocateProgramFile("config/device.ini"), L"Device", L"CipherKey");
    if (!value || value->size() != 32) return false;
    BYTE parsed[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexDigit((*value)[2 * i]);
        const int lo = HexDigit((*value)[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        parsed[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    std::memcpy(key, parsed, sizeof(parsed));
    return true;
}

bool Aes128InitFixedKey(Aes128Context* ctx) {
    BYTE key[16];
    if (!GetDeviceCipherKey(key)) {
        *ctx = Aes128Context{};
        return false;
    }
    Aes128Init(ctx, key);
    std::memset(key, 0, sizeof(key));
    return true;
}

void Aes128EncryptBlock(const Aes128Context* ctx, const BYTE in[16], BYTE out[16]) {
    // The first four round-key words are the key itself.
    BYTE key[16];
    for (int i = 0; i < 4; ++i) PutBe32(key + 4 * i, ctx->roundKeys[i]);
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, key, 128);
    BYTE block[16];
    std::memcpy(block, in, sizeof(block));
    mbedtls_aes_crypt_ecb(&aes, MBEDTLS_AES_ENCRYPT, block, out);
    mbedtls_aes_free(&aes);  // wipes the key schedule
    std::memset(key, 0, sizeof(key));
}

std::string EncryptDevicePassword(const std::wstring& password) {
    Aes128Context ctx;
    if (!Aes128InitFixedKey(&ctx)) return {};
    BYTE block[16] = {};
    for (std::size_t i = 0; i < password.size() && i < 16; ++i) block[i] = static_cast<BYTE>(password[i] & 0xFF);
    Aes128EncryptBlock(&ctx, block, block);
    // A cipher block has the same 16-byte hex form as a digest.
    return Md5DigestToHex(block, true);
}
