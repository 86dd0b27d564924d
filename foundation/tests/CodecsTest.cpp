/*
 * Checks the CRC-16, MD5, AES-128 and Base64 code against published vectors, hand-written tables
 * and outside tools. The tool-based tests share one path: random bytes go to a scratch file,
 * md5sum, openssl or Python's crcmod computes the expected value, and the printed or written
 * result is compared with the library's. The device key tests also redirect the program folder, so
 * the key lookup reads a config/device.ini that the test controls. Random generators have fixed
 * seeds, so a failing case can be repeated.
 */
#include "foundation/Aes128.h"
#include "foundation/Base64.h"
#include "foundation/Crc16.h"
#include "foundation/Md5.h"

#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using testkit::ShellQuote;

// `noZero` raises the lower bound to 1, for functions that treat the data as a terminated string.
std::string RandomBytes(std::mt19937& rng, std::size_t n, bool noZero = false) {
    std::uniform_int_distribution<int> byte(noZero ? 1 : 0, 255);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(byte(rng));
    return out;
}

const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

std::string ToHex(const BYTE* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, so a char that may be signed must
    // pass through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Output words of an outside command, one per line or blank-separated.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// AES-128 of one block by openssl, as lower-case hex; empty when openssl failed.
std::string OpensslEncryptBlock(const testkit::TempDir& dir, const std::string& keyHex, const std::string& block) {
    const std::string in = dir.file("block.bin"), out = dir.file("block.enc");
    // Callers reuse one folder for several blocks. Without the removal, a run that wrote nothing
    // could leave the previous block's output to be read as the new result.
    std::filesystem::remove(out);
    if (!testkit::WriteFile(in, block)) return {};
    // ECB takes no IV, and with padding off one 16-byte block in gives one block out, so the
    // result is the bare block cipher.
    const auto r = testkit::RunCommand("openssl enc -aes-128-ecb -nopad -K " + keyHex + " -in " + ShellQuote(in) +
                                       " -out " + ShellQuote(out));
    if (r.exitCode != 0) return {};
    const std::string enc = testkit::ReadFile(out);
    return ToHex(Bytes(enc), enc.size());
}

// CRC-16/MODBUS -----------------------------------------------------------------

TEST(Crc16Modbus, CheckValueAndEmptyInput) {
    const BYTE digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x4B37 is the published check value of CRC-16/MODBUS for the text "123456789".
    EXPECT_EQ(Crc16Modbus(digits, 9), 0x4B37);
    // No bytes give 0, not the start value 0xFFFF.
    EXPECT_EQ(Crc16Modbus(digits, 0), 0);
    // A null pointer and a negative length both count as no input, even when the other argument
    // looks valid.
    EXPECT_EQ(Crc16Modbus(nullptr, 9), 0);
    EXPECT_EQ(Crc16Modbus(digits, -1), 0);
}

TEST(Crc16Modbus, OnlyLow16BitsOfLengthCount) {
    std::mt19937 rng(7);
    const std::string data = RandomBytes(rng, 65536 + 10);
    // 65546 is 0x1000A, whose low 16 bits are 10, so both calls cover the same first ten bytes.
    EXPECT_EQ(Crc16Modbus(Bytes(data), 65536 + 10), Crc16Modbus(Bytes(data), 10));
}

TEST(Crc16Modbus, EqualsCrcmodOnRandomBuffers) {
    testkit::TempDir dir;
    std::mt19937 rng(1113);
    std::vector<std::string> buffers;
    std::vector<std::string> files;
    for (std::size_t size : {1, 7, 256, 4000}) {
        buffers.push_back(RandomBytes(rng, size));
        const std::string path = dir.file("crc" + std::to_string(size) + ".bin");
        ASSERT_TRUE(testkit::WriteFile(path, buffers.back()));
        files.push_back(path);
    }
    // The script prints one decimal checksum per file in argument order, so word i belongs to
    // buffer i.
    const auto r = testkit::RunPython(
        "import sys, crcmod.predefined\nf = crcmod.predefined.mkCrcFun(\"modbus\")\n"
        "for p in sys.argv[1:]: print(f(open(p, \"rb\").read()))",
        files);
    ASSERT_EQ(r.exitCode, 0);
    const auto expected = Words(r.out);
    // This must stop the test on a mismatch, since the loop below indexes `expected` by buffer
    // number.
    ASSERT_EQ(expected.size(), buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(std::to_string(Crc16Modbus(Bytes(buffers[i]), static_cast<int>(buffers[i].size()))), expected[i])
            << "size " << buffers[i].size();
}

// MD5 ---------------------------------------------------------------------------

TEST(Md5, HexFormsEqualMd5sum) {
    testkit::TempDir dir;
    std::mt19937 rng(5);
    // Empty, short, the padding boundaries around 56 and 64 bytes, several blocks.
    const std::vector<std::size_t> sizes = {0, 3, 55, 56, 63, 64, 65, 200};
    std::vector<std::string> inputs;
    std::string files;
    for (std::size_t size : sizes) {
        inputs.push_back(RandomBytes(rng, size, /*noZero=*/true));  // Md5StringHex stops at a zero byte
        const std::string path = dir.file("md5_" + std::to_string(size) + ".bin");
        ASSERT_TRUE(testkit::WriteFile(path, inputs.back()));
        files += " " + ShellQuote(path);
    }
    const auto r = testkit::RunCommand("md5sum" + files);
    ASSERT_EQ(r.exitCode, 0);
    const auto words = Words(r.out);
    // md5sum prints a digest and a file name for each file, so digest i is word 2 * i. This holds
    // only while the paths contain no blanks.
    ASSERT_EQ(words.size(), 2 * inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& lower = words[2 * i];
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        // The three forms differ: the buffer form gives lower-case hex, the string form upper-case
        // hex, and the digest form raw bytes.
        EXPECT_EQ(Md5BufferHex(inputs[i].data(), static_cast<int>(inputs[i].size())), lower);
        EXPECT_EQ(Md5StringHex(inputs[i].c_str()), Upper(lower));
        const Md5Digest raw = Md5OfBuffer(inputs[i].data(), inputs[i].size());
        EXPECT_EQ(ToHex(raw.data(), raw.size()), lower);
    }
}

TEST(Md5, StringHexStopsAtTerminator) {
    // The array goes on after the zero byte, but as a C string it has length 2.
    const char text[] = "ab\0cd";
    EXPECT_EQ(Md5StringHex(text), Upper(Md5BufferHex(text, 2)));
    // A null pointer is expected to hash like the empty string.
    EXPECT_EQ(Md5StringHex(nullptr), Md5StringHex(""));
    EXPECT_EQ(Md5StringHex(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5, PiecewiseUpdatesEqualOneCall) {
    std::mt19937 rng(9);
    const std::string data = RandomBytes(rng, 1000);
    Md5Context ctx;
    Md5Init(&ctx);
    std::size_t pos = 0;
    // The pieces cross the 64-byte block in different ways: 1 + 62 leaves it one byte short, the
    // next 1 fills it, 64 passes a whole block, and 65 leaves one byte over. They add up to 524.
    for (std::size_t piece : {1, 62, 1, 64, 65, 128, 3, 200}) {
        Md5Update(&ctx, Bytes(data) + pos, piece);
        pos += piece;
    }
    // The remaining 476 bytes go in as one piece that spans several blocks.
    Md5Update(&ctx, Bytes(data) + pos, data.size() - pos);
    Md5Final(&ctx);
    const Md5Digest whole = Md5OfBuffer(data.data(), data.size());
    EXPECT_EQ(0, std::memcmp(ctx.digest, whole.data(), 16));
}

// AES-128 -----------------------------------------------------------------------

TEST(Aes128, Fips197AppendixC1) {
    BYTE key[16], plain[16];
    for (int i = 0; i < 16; ++i) {
        // The standard's example uses the key 00 01 .. 0f and the plaintext 00 11 .. ff; 15 * 0x11
        // is 0xFF, so no value is cut off.
        key[i] = static_cast<BYTE>(i);
        plain[i] = static_cast<BYTE>(i * 0x11);
    }
    Aes128Context ctx;
    Aes128Init(&ctx, key);
    // A 128-bit key has ten rounds; MissingKeyLeavesNoUsableContext expects 0 here instead.
    EXPECT_EQ(ctx.rounds, 10);
    BYTE out[16];
    Aes128EncryptBlock(&ctx, plain, out);
    EXPECT_EQ(ToHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // In place, as the password callers run it.
    Aes128EncryptBlock(&ctx, plain, plain);
    EXPECT_EQ(ToHex(plain, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(Aes128, EqualsOpensslOnRandomBlocks) {
    testkit::TempDir dir;
    std::mt19937 rng(128);
    for (int n = 0; n < 4; ++n) {
        const std::string key = RandomBytes(rng, 16), block = RandomBytes(rng, 16);
        Aes128Context ctx;
        Aes128Init(&ctx, Bytes(key));
        BYTE out[16];
        Aes128EncryptBlock(&ctx, Bytes(block), out);
        const std::string expected = OpensslEncryptBlock(dir, ToHex(Bytes(key), 16), block);
        // An empty text means openssl did not deliver, which should stop the test here and not
        // show up as a cipher mismatch.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ToHex(out, 16), expected) << "case " << n;
    }
}

// The program folder points at a scratch folder that may carry config/device.ini.
class DeviceKeyTest : public ::testing::Test {
protected:
    // The override is program-wide, so TearDown has to replace it or later tests would keep
    // looking in this scratch folder.
    void SetUp() override { plat::SetProgramDirForTesting(dir.path()); }
    void TearDown() override { plat::SetProgramDirForTesting(""); }

    void WriteDeviceIni(const std::string& content) {
        // Existing folders are no error here, so a test may call this again to replace the file.
        std::filesystem::create_directories(dir.file("config"));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(testkit::WriteFile(dir.file("config/device.ini"), content));
    }

    testkit::TempDir dir;
};

TEST_F(DeviceKeyTest, ShippedKeyEncryptsPasswordsAsOpensslDoes) {
    // The key is read from the source tree and not repeated here, so the test follows the file
    // when its key changes.
    const std::string shipped = testkit::SourceDir() + "/app/files/config/device.ini";
    const auto keyText = plat::ReadProfileString(shipped, L"Device", L"CipherKey");
    ASSERT_TRUE(keyText.has_value());
    const std::string keyHex(keyText->begin(), keyText->end());
    WriteDeviceIni(testkit::ReadFile(shipped));

    BYTE key[16];
    ASSERT_TRUE(GetDeviceCipherKey(key));
    // Both sides are upper-cased, so the file may write its hex digits in either case.
    EXPECT_EQ(Upper(ToHex(key, 16)), Upper(keyHex));

    struct Case {
        std::wstring password;
        std::string block;  // the zero-padded block the device expects
    };
    // Each password becomes one 16-byte block: five characters get eleven zero bytes, twenty are
    // cut to sixteen, and each wide character keeps its low byte, so U+4E2D gives 2D. The explicit
    // length 3 belongs to the literal's bytes 2D E9 78.
    const Case cases[] = {
        {L"64029", std::string("64029") + std::string(11, '\0')},
        {L"", std::string(16, '\0')},
        {L"abcdefghijklmnopqrst", "abcdefghijklmnop"},                                  // first 16 characters
        {L"\u4E2D\u00E9x", std::string("\x2D\xE9x", 3) + std::string(13, '\0')},  // low 8 bits of each
    };
    for (const Case& c : cases) {
        const std::string expected = OpensslEncryptBlock(dir, keyHex, c.block);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(EncryptDevicePassword(c.password), Upper(expected)) << c.block;
    }
}

TEST_F(DeviceKeyTest, MissingKeyLeavesNoUsableContext) {
    Aes128Context ctx;
    // No device.ini has been written in this test, so the lookup finds no key. The context must
    // then report 0 rounds, and the password result is empty, not encrypted with some default.
    EXPECT_FALSE(Aes128InitFixedKey(&ctx));
    EXPECT_EQ(ctx.rounds, 0);
    EXPECT_EQ(EncryptDevicePassword(L"64029"), "");
}

TEST_F(DeviceKeyTest, MalformedKeyIsRejected) {
    // Each value breaks the rule of exactly 32 hex digits in one way: nothing at all, too short,
    // too long, or a character that is no digit.
    const std::string values[] = {
        "",
        "F9F0905EAD8889F6",                    // 16 digits
        "F9F0905EAD8889F688363D3A4254948",     // 31 digits
        "F9F0905EAD8889F688363D3A425494890",   // 33 digits
        "G9F0905EAD8889F688363D3A42549489",    // not hex
        "F9F0905EAD8889F6 8363D3A42549489",    // blank inside
    };
    for (const std::string& v : values) {
        WriteDeviceIni("[Device]\r\nCipherKey=" + v + "\r\n");
        BYTE key[16];
        EXPECT_FALSE(GetDeviceCipherKey(key)) << v;
        Aes128Context ctx;
        EXPECT_FALSE(Aes128InitFixedKey(&ctx)) << v;
    }
    // A well-formed key under another section name must not be found either.
    WriteDeviceIni("[Other]\r\nCipherKey=F9F0905EAD8889F688363D3A42549489\r\n");
    BYTE key[16];
    EXPECT_FALSE(GetDeviceCipherKey(key));
}

TEST_F(DeviceKeyTest, LowerCaseKeyReads) {
    // Covers lower-case digits, bare '\n' line ends and blanks around '='. The key is the one from
    // the FIPS example, so that example's ciphertext is expected again.
    WriteDeviceIni("[Device]\nCipherKey = 000102030405060708090a0b0c0d0e0f\n");
    Aes128Context ctx;
    ASSERT_TRUE(Aes128InitFixedKey(&ctx));
    BYTE block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<BYTE>(i * 0x11);
    Aes128EncryptBlock(&ctx, block, block);
    EXPECT_EQ(ToHex(block, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

// Base64, buffer family and settings form ----------------------------------------

std::string DecodeBuf(const std::string& text, int* rc, std::int32_t untouched = 1234) {
    std::vector<BYTE> room(Base64DecodedMaxSize(text.size()));
    // The length field is preset to a marker value. When decoding fails, the helper reports
    // whether the marker survived, so the tables can demand that a failed call leaves the length
    // alone.
    Base64InBuf in{static_cast<std::uint32_t>(text.size()), Bytes(text)};
    Base64OutBuf out{untouched, room.data()};
    *rc = Base64DecodeBuf(&out, &in);
    if (*rc != 0) return out.length == untouched ? "<untouched>" : "<changed>";
    return std::string(room.begin(), room.begin() + out.length);
}

std::string EncodeBuf(const std::string& bytes) {
    std::string room(Base64EncodedSize(bytes.size()), '\0');
    Base64InBuf in{static_cast<std::uint32_t>(bytes.size()), Bytes(bytes)};
    // Starting at -1 makes a length that was never written fail the check below, which also
    // demands that Base64EncodedSize is exact and not just an upper bound.
    Base64OutBuf out{-1, reinterpret_cast<BYTE*>(room.data())};
    Base64EncodeBuf(&out, &in);
    EXPECT_EQ(static_cast<std::size_t>(out.length), room.size());
    return room.substr(0, static_cast<std::size_t>(out.length));
}

TEST(Base64Text, SettingsFormBothWays) {
    struct Case {
        std::wstring text, encoded;
    };
    // This form pads with '-' where standard Base64 has '='. The bytes D6 D0 split into the 6-bit
    // values 53, 45 and 0, giving "1tA" plus one pad.
    const Case cases[] = {
        {L"", L""},
        {L"a", L"YQ--"},
        {L"ab", L"YWI-"},
        {L"abc", L"YWJj"},
        {L"a=b", L"YT1i"},
        {L"\u4E2D", L"1tA-"},  // the legacy code page's bytes D6 D0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeBase64Text(c.text), c.encoded);
        EXPECT_EQ(DecodeBase64Text(c.encoded), c.text);
    }
}

TEST(Base64Text, InvalidOrZeroByteInput) {
    struct Case {
        std::wstring encoded, text;
    };
    // Invalid text gives an empty result with no other error sign. Valid text whose bytes contain
    // a zero is cut there, so "YQBi" gives only "a".
    const Case cases[] = {
        {L"Y", L""},             // a single character
        {L"*", L""},
        {L"YQ*-", L""},          // a character outside the alphabet
        {L"YWJjZ", L""},         // a dangling character after whole groups
        {L"YQ_-", L""},          // the URL-safe letters are not part of this form
        {L"\u4E2DYQ--", L""},    // not ASCII
        {L"YQBi", L"a"},         // bytes 61 00 62: stops at the zero byte
        {L"AGE-", L""},          // bytes 00 61
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBase64Text(c.encoded), c.text) << c.encoded.size();
}

TEST(Base64Buf, DecodeResultsAndInvalidInput) {
    struct Case {
        std::string text;
        int rc;
        std::string bytes;
    };
    // The buffer decoder takes only the standard alphabet, makes padding optional and stops at the
    // first '='. Blanks and line ends are errors, and each error must leave the output length as
    // it was.
    const Case cases[] = {
        {"", 0, ""},
        {"YQ==", 0, "a"},
        {"YQ", 0, "a"},
        {"YWI=", 0, "ab"},
        {"Zm9vYmFy", 0, "foobar"},
        {"YQ==YQ==", 0, "a"},  // everything from the first '=' on is ignored
        {"Y", -1, "<untouched>"},
        {"YWJjZ", -1, "<untouched>"},
        {"YQ*=", -1, "<untouched>"},
        {"-_8=", -1, "<untouched>"},
        {"YW\nJj", -1, "<untouched>"},
        {"YWI", 0, "ab"},          // a last group of three characters
        {"YWJjZA", 0, "abcd"},     // and of two after whole groups
        {"YR==", 0, "a"},          // bits past the last byte are dropped
        {"YQ=*", 0, "a"},          // a bad character after the first '=' counts for nothing
        {"YWJj ", -1, "<untouched>"},  // blanks and line ends are no part of the text
        {" YWJj", -1, "<untouched>"},
        {"YWJj\r\n", -1, "<untouched>"},
    };
    for (const Case& c : cases) {
        int rc = 0;
        EXPECT_EQ(DecodeBuf(c.text, &rc), c.bytes) << c.text;
        EXPECT_EQ(rc, c.rc) << c.text;
    }
}

// Base64, string family ---------------------------------------------------------

TEST(Base64String, EncodeStandardAndUrlSafe) {
    struct Case {
        std::string bytes, standard, url;
    };
    // The URL form replaces '+' and '/' with '-' and '_' and pads with '.'. FB FF splits into 62,
    // 63 and 60, so it shows both replaced letters at once.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg.."},
        {"fo", "Zm8=", "Zm8."},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg.."},
        {"fooba", "Zm9vYmE=", "Zm9vYmE."},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8=", "-_8."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64EncodeBytes(Bytes(c.bytes), static_cast<unsigned>(c.bytes.size()), false), c.standard);
        EXPECT_EQ(Base64EncodeBytes(Bytes(c.bytes), static_cast<unsigned>(c.bytes.size()), true), c.url);
        EXPECT_EQ(Base64Encode(c.bytes), c.standard);
        EXPECT_EQ(Base64EncodeEx(c.bytes, true), c.url);
        // The buffer encoder has to agree with the standard form of the string family.
        EXPECT_EQ(EncodeBuf(c.bytes), c.standard);
    }
}

TEST(Base64String, Decode) {
    struct Case {
        std::string text, bytes;
    };
    // This decoder is looser than the buffer one: it takes both alphabets, even mixed, and both
    // pad characters, and it goes on after a padded group. In "YR==", R is 17 (010001), whose low
    // four bits lie past the byte 'a' and are dropped.
    const Case cases[] = {
        {"", ""},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"YWI", "ab"},
        {"YQ=x", "a"},  // padding at the third place ends the group
        {"+/8=", "\xFB\xFF"},
        {"-_8.", "\xFB\xFF"},
        {"-/8=", "\xFB\xFF"},      // alphabets mixed
        {"YQ==YQ..YWJj", "aaabc"},  // padded groups in the middle
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYmE", "fooba"},      // last groups without padding after whole groups
        {"Zm9vYg", "foob"},
        {"YR==", "a"},             // bits past the last byte are dropped
        {"YQ=*", "a"},             // nothing after padding at the third place is looked at
        {"YQ..Zg", "af"},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64String, InvalidInputThrows) {
    // These cover a lone character in the last group, padding in the first or second place, and
    // characters outside both alphabets, including blanks and line ends.
    const char* cases[] = {"Y", "YWJjZ", "YW\nJj", "YQ*=", "====", "Y===", "YQ==\r\n", "YW Jj", "YWJj ", "YQ==Y"};
    for (const char* text : cases) EXPECT_THROW(Base64Decode(text), std::runtime_error) << text;
    // Line break removal takes out '\n' but not '\r', so text with "\r\n" line ends still throws.
    EXPECT_THROW(Base64DecodeEx("YW\r\nJj", true), std::runtime_error);
    // Pins the message text. If nothing were thrown, this block would pass silently; the loop
    // above already demands the throw for "Y".
    try {
        Base64Decode("Y");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Input is not valid base64-encoded data.");
    }
}

TEST(Base64String, LinebreaksRemovedOnRequest) {
    EXPECT_EQ(Base64DecodeEx("YW\nJj", true), "abc");
    EXPECT_EQ(Base64DecodeEx("Zm9v\nYmFy\n", true), "foobar");
}

TEST(Base64String, CharValues) {
    struct Case {
        char c;
        int value;
    };
    // Holds the ends of each letter and digit range, where an offset mistake would show, and both
    // spellings of 62 and 63.
    const Case cases[] = {{'A', 0}, {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52},
                          {'9', 61}, {'+', 62}, {'-', 62}, {'/', 63}, {'_', 63}};
    for (const Case& c : cases) EXPECT_EQ(Base64CharValue(c.c), c.value) << c.c;
    // Pad characters have no value of their own. '\x80' and '\xFF' are negative where char is
    // signed, so they also test that the lookup handles such values.
    for (char c : {'=', '.', ' ', '*', '\n', '\0', '\x80', '\xFF'})
        EXPECT_THROW(Base64CharValue(c), std::runtime_error) << int(c);
}

TEST(Base64, RandomRoundTrips) {
    std::mt19937 rng(64);
    // The lengths 0 to 70 cover each remainder of 3 many times, so whole groups and both kinds of
    // padded group occur.
    for (std::size_t n = 0; n <= 70; ++n) {
        const std::string bytes = RandomBytes(rng, n);
        const unsigned len = static_cast<unsigned>(n);
        EXPECT_EQ(Base64Decode(Base64EncodeBytes(Bytes(bytes), len, false)), bytes) << n;
        EXPECT_EQ(Base64Decode(Base64EncodeBytes(Bytes(bytes), len, true)), bytes) << n;
        const std::string encoded = EncodeBuf(bytes);
        EXPECT_EQ(encoded, Base64EncodeBytes(Bytes(bytes), len, false)) << n;
        // Starts at -1 so that the 0 expected below must come from the decoder.
        int rc = -1;
        EXPECT_EQ(DecodeBuf(encoded, &rc), bytes) << n;
        EXPECT_EQ(rc, 0);
    }
}

}  // namespace
