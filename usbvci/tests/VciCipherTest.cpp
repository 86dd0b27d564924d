// The handshake cipher against openssl's AES-128 (three single-block passes).
#include "testkit/TestUtil.h"
#include "usbvci/DeviceCipher.h"

#include "foundation/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// openssl enc run three times in a row on one block.
std::string OpensslTriple(const std::string& keyHex, const CipherBlock& block, bool decrypt) {
    // Each byte becomes a three-digit octal escape, 0x6B for example \153, because raw zero bytes,
    // quotes or percent signs would not survive the shell and printf.
    const std::string bin = "printf '" + [&] {
        std::string esc;
        for (BYTE b : block) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\%03o", b);
            esc += buf;
        }
        return esc;
    }() + "'";
    // Without -nopad each encryption pass would append a padding block, and the 16 bytes would not
    // stay 16 through the three passes.
    const std::string pass = " | openssl enc -aes-128-ecb -nopad" + std::string(decrypt ? " -d" : "") + " -K " + keyHex;
    const auto r = testkit::RunCommand(bin + pass + pass + pass + " | od -An -tx1 | tr -d ' \\n'");
    EXPECT_EQ(r.exitCode, 0);
    std::string out;
    for (char c : r.out) out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

struct Vector {
    const char* key;
    CipherBlock block;
};

TEST(VciCipherTest, TripleAesEqualsOpenssl) {
    const Vector vectors[] = {
        {"000102030405060708090A0B0C0D0E0F", {}},
        {"2B7E151628AED2A6ABF7158809CF4F3C",
         {0x6B, 0xC1, 0xBE, 0xE2, 0x2E, 0x40, 0x9F, 0x96, 0xE9, 0x3D, 0x7E, 0x11, 0x73, 0x93, 0x17, 0x2A}},
        {"FFEEDDCCBBAA99887766554433221100",
         {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x80}},
    };
    for (const Vector& v : vectors) {
        BYTE key[16];
        // Key byte i is the two hex digits at offset 2 * i: for the second key, i = 1 reads "7E".
        for (int i = 0; i < 16; ++i) key[i] = static_cast<BYTE>(std::stoi(std::string(v.key + 2 * i, 2), nullptr, 16));
        const CipherBlock enc = TripleEncrypt(key, v.block);
        // Md5DigestToHex serves only to print 16 bytes as upper-case hex; no MD5 is computed.
        EXPECT_EQ(Md5DigestToHex(enc.data(), true), OpensslTriple(v.key, v.block, false)) << v.key;
        // Decrypting the plain block checks decryption against openssl on its own. The round trip
        // below could also pass if both directions shared the same mistake.
        EXPECT_EQ(Md5DigestToHex(TripleDecrypt(key, v.block).data(), true), OpensslTriple(v.key, v.block, true)) << v.key;
        EXPECT_EQ(TripleDecrypt(key, enc), v.block);
    }
}

TEST(VciCipherTest, ChallengeHasNoZeroByteAndExpectedAnswerIsSymmetric) {
    // One round proves little about random bytes: 50 rounds check 800 of them, where an unfiltered
    // uniform source would give about three zeros.
    for (int round = 0; round < 50; ++round) {
        CipherBlock c{};
        ASSERT_TRUE(MakeChallenge(&c));
        for (BYTE b : c) EXPECT_NE(b, 0);
        const CipherBlock d = HandshakeExpected(c);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], d[15 - i]);
        // For example, c[0] = 0x12 and c[15] = 0x34 give 0x26 in d[0], and by the symmetry above
        // also in d[15].
        EXPECT_EQ(d[0], c[0] ^ c[15]);
    }
}

}  // namespace
