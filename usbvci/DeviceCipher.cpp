/*
 * Runs the AES rounds and random bytes behind a challenge handshake. A challenge from
 * MakeChallenge can go through the triple cipher in either direction, and HandshakeExpected gives
 * the block an answer is compared with. No state survives a call; the key comes in from the caller
 * each time.
 */
#include "usbvci/DeviceCipher.h"

#include <mbedtls/aes.h>
#include <sys/random.h>

#include <cerrno>

namespace {

CipherBlock TripleCrypt(const BYTE key[16], const CipherBlock& block, int mode) {
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    // AES decryption needs its own key schedule, so the setup has to match the mode passed to each
    // round below.
    if (mode == MBEDTLS_AES_ENCRYPT) mbedtls_aes_setkey_enc(&ctx, key, 128);
    else mbedtls_aes_setkey_dec(&ctx, key, 128);
    CipherBlock a = block, b{};
    for (int i = 0; i < 3; ++i) {
        mbedtls_aes_crypt_ecb(&ctx, mode, a.data(), b.data());
        a = b;
    }
    mbedtls_aes_free(&ctx);  // wipes the key schedule
    return a;
}

}  // namespace

CipherBlock TripleEncrypt(const BYTE key[16], const CipherBlock& block) {
    return TripleCrypt(key, block, MBEDTLS_AES_ENCRYPT);
}

CipherBlock TripleDecrypt(const BYTE key[16], const CipherBlock& block) {
    return TripleCrypt(key, block, MBEDTLS_AES_DECRYPT);
}

CipherBlock HandshakeExpected(const CipherBlock& c) {
    CipherBlock d{};
    // The result is a palindrome, since d[i] and d[15 - i] XOR the same two bytes.
    for (int i = 0; i < 16; ++i) d[i] = c[i] ^ c[15 - i];
    return d;
}

bool MakeChallenge(CipherBlock* challenge) {
    DWORD r[16];
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(r);
    while (got < sizeof(r)) {
        const ssize_t n = getrandom(bytes + got, sizeof(r) - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // getrandom may return fewer bytes than asked, so the loop goes on behind those already
        // stored.
        got += static_cast<std::size_t>(n);
    }
    // floor(r / 2^32 * 255) + 1: never a zero byte.
    for (int i = 0; i < 16; ++i) (*challenge)[i] = static_cast<BYTE>(((UINT64(r[i]) * 255) >> 32) + 1);
    return true;
}
