/*
 * Encrypts single 16-byte blocks with AES-128 and uses that to turn a device password into hex
 * text. The S-box and round tables are worked out at compile time from field arithmetic, which
 * leaves lookups, shifts and XORs for run time. A key must first be expanded into a context, which
 * the block function then only reads. The password path takes the key from the device INI, expands
 * it, encrypts one block and returns its hex form.
 */
#include "app/Aes128.h"

#include "app/Md5.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <cstring>

namespace {

// GF(2^8) arithmetic modulo x^8 + x^4 + x^3 + x + 1, only used to build the tables.
constexpr BYTE XTime(BYTE x) { return static_cast<BYTE>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication: a doubles at each step and is added in for each set bit of b. For
// 0x57 times 0x13, bits 0, 1 and 4 pick 0x57, 0xAE and 0x07, whose XOR is 0xFE.
constexpr BYTE GfMul(BYTE a, BYTE b) {
    BYTE r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr BYTE GfInverse(BYTE x) {
    if (x == 0) return 0;
    // x^254 = x^-1 in a field of 256 elements.
    BYTE result = 1, base = x;
    // Square and multiply: 254 is 11111110 in binary, so base runs through x^1, x^2, x^4 up to
    // x^128, and all but the first go into the result.
    for (int e = 254; e; e >>= 1) {
        if (e & 1) result = GfMul(result, base);
        base = GfMul(base, base);
    }
    return result;
}

constexpr BYTE Rotl8(BYTE x, int n) { return static_cast<BYTE>((x << n) | (x >> (8 - n))); }

struct AesTables {
    BYTE sbox[256]{};
    // Te0[x] = (2s, s, s, 3s) with s = S(x), first byte in the top bits; Te1..Te3
    // are the same word rotated right by 8, 16 and 24 bits.
    DWORD te[4][256]{};
};

constexpr AesTables MakeTables() {
    AesTables t;
    for (int i = 0; i < 256; ++i) {
        const BYTE b = GfInverse(static_cast<BYTE>(i));
        // Affine step of the S-box: 0x53 has the inverse 0xCA, and 0xCA ^ 0x95 ^ 0x2B ^ 0x56 ^
        // 0xAC ^ 0x63 gives 0xED.
        const BYTE s = b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63;
        t.sbox[i] = s;
        const DWORD w = (DWORD(XTime(s)) << 24) | (DWORD(s) << 16) | (DWORD(s) << 8) | DWORD(GfMul(s, 3));
        // k = 0 is kept apart because shifting a 32-bit word by 32 is undefined. For i = 0, te[0]
        // gets 0xC66363A5 and te[1] gets 0xA5C66363.
        for (int k = 0; k < 4; ++k) t.te[k][i] = k ? (w >> (8 * k)) | (w << (32 - 8 * k)) : w;
    }
    return t;
}

constexpr AesTables kAes = MakeTables();
static_assert(kAes.sbox[0x00] == 0x63 && kAes.sbox[0x53] == 0xED && kAes.sbox[0xFF] == 0x16);

constexpr BYTE kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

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

DWORD SubWord(DWORD w) {
    return (DWORD(kAes.sbox[w >> 24]) << 24) | (DWORD(kAes.sbox[(w >> 16) & 0xFF]) << 16) |
           (DWORD(kAes.sbox[(w >> 8) & 0xFF]) << 8) | DWORD(kAes.sbox[w & 0xFF]);
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

void Aes128Init(Aes128Context* ctx, const BYTE key[16]) {
    DWORD* w = ctx->roundKeys.data();
    for (int i = 0; i < 4; ++i) w[i] = GetBe32(key + 4 * i);
    for (int i = 4; i < 44; ++i) {
        DWORD t = w[i - 1];
        // Every fourth word is rotated by one byte, substituted and mixed with a round constant; i
        // is 4, 8 and so on to 40 here, so the index covers exactly 0 to 9.
        if (i % 4 == 0) t = SubWord((t << 8) | (t >> 24)) ^ (DWORD(kRcon[i / 4 - 1]) << 24);
        w[i] = w[i - 4] ^ t;
    }
    ctx->rounds = kRounds;
}

bool GetDeviceCipherKey(BYTE key[16]) {
    const auto value = plat::ReadProfileString(plat::LocateProgramFile("config/device.ini"), L"Device", L"CipherKey");
    if (!value || value->size() != 32) return false;
    // Parsed into a local array first, so key stays untouched when a digit is bad.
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

// On false the context is back at its default state, so no earlier key schedule stays in it.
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
    const DWORD* rk = ctx->roundKeys.data();
    const auto& te = kAes.te;
    const BYTE* sbox = kAes.sbox;

    // The block fills the state column by column; each column is one word.
    DWORD s0 = GetBe32(in) ^ rk[0];
    DWORD s1 = GetBe32(in + 4) ^ rk[1];
    DWORD s2 = GetBe32(in + 8) ^ rk[2];
    DWORD s3 = GetBe32(in + 12) ^ rk[3];

    // SubBytes, ShiftRows, MixColumns and AddRoundKey of the nine full rounds.
    for (int round = 1; round < kRounds; ++round) {
        rk += 4;
        // ShiftRows lies in the choice of words: each byte position comes from the next column
        // along. All four new words need the old s0 to s3, hence the temporaries.
        const DWORD t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
        const DWORD t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
        const DWORD t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
        const DWORD t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }

    // The last round has no MixColumns: S-box bytes only.
    rk += 4;
    // rk has advanced ten times by now and points at words 40 to 43, the last round key.
    auto last = [&](DWORD a, DWORD b, DWORD c, DWORD d, DWORD k) {
        return ((DWORD(sbox[a >> 24]) << 24) | (DWORD(sbox[(b >> 16) & 0xFF]) << 16) |
                (DWORD(sbox[(c >> 8) & 0xFF]) << 8) | DWORD(sbox[d & 0xFF])) ^
               k;
    };
    const DWORD r0 = last(s0, s1, s2, s3, rk[0]);
    const DWORD r1 = last(s1, s2, s3, s0, rk[1]);
    const DWORD r2 = last(s2, s3, s0, s1, rk[2]);
    const DWORD r3 = last(s3, s0, s1, s2, rk[3]);
    // Output starts only after the whole input has been read, so in and out may be the same
    // buffer, as in EncryptDevicePassword.
    PutBe32(out, r0);
    PutBe32(out + 4, r1);
    PutBe32(out + 8, r2);
    PutBe32(out + 12, r3);
}

std::string EncryptDevicePassword(const std::wstring& password) {
    Aes128Context ctx;
    if (!Aes128InitFixedKey(&ctx)) return {};
    BYTE block[16] = {};
    // One block is filled with the low byte of each of the first 16 characters; a shorter password
    // leaves zeros at the end.
    for (std::size_t i = 0; i < password.size() && i < 16; ++i) block[i] = static_cast<BYTE>(password[i] & 0xFF);
    Aes128EncryptBlock(&ctx, block, block);
    // A cipher block has the same 16-byte hex form as a digest.
    return Md5DigestToHex(block, true);
}
