// The hand-made number texts print what printf prints.
#include "recfiles/framexport/TextOut.h"

#include "recfiles/framexport/ExportFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using framexport::TextOut;

namespace {

// The area gets no terminating zero that the test relies on, so the text is cut out by Size().
// Sixty-four bytes hold the longest result with ease, as 16 significant digits with sign, point
// and exponent take at most 23 characters.
std::string General(double value) {
    char area[64];
    TextOut out(area, sizeof(area));
    out.General(value, 16);
    return std::string(area, out.Size());
}

std::string Printf(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.16g", value);
    return text;
}

TEST(TextOut, GeneralMatchesPrintf) {
    // At 16 significant digits %g leaves plain notation once the exponent reaches 16 or falls
    // below -4: 1e15 prints in full, 1e16 as 1e+16 and 1e-5 as 1e-05. 9007199254740993.0 is 2^53 +
    // 1, which a double cannot hold, so both sides print 9007199254740992.
    const double values[] = {0.0,      -0.0,          1.0,       -1.0,        0.5,          -0.5,
                             0.125,    -0.375,        12.25,     32767.5,     -32768.875,   1234.1,
                             0.1,      1e-5,          -7.3e-9,   999999999999.875, 1e12,    1e12 + 0.5,
                             1e15,     9007199254740993.0,     1e16,        1.5e17,       123456789.123,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             std::nan(""), -std::numeric_limits<double>::infinity()};
    // Comparing texts rather than numbers lets NaN be checked, which equals nothing, and tells -0
    // from 0.
    for (double v : values) EXPECT_EQ(General(v), Printf(v)) << Printf(v);
    // Every eighth from -500 to 500 is exact in binary, so the expected text has at most three
    // decimals and no rounding noise. ASSERT ends the run at the first mismatch instead of
    // reporting thousands.
    for (int i = -4000; i <= 4000; ++i) ASSERT_EQ(General(i / 8.0), Printf(i / 8.0)) << i;
}

TEST(TextOut, GeneralNeverWritesPastItsArea) {
    // The area is two bytes longer than the capacity given to TextOut, so a write past the end
    // shows up in the last two x's instead of damaging the stack.
    char area[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    TextOut out(area, 4);
    out.General(-123456.5, 16);
    EXPECT_EQ(out.Size(), 4u);
    EXPECT_EQ(std::string(area, 6), "-123xx");
}

}  // namespace

namespace {

TEST(TextOut, RelativeMillisMatchPrintf) {
    // Ties follow the double quotient, not the integer: 50 gives 0.05, stored slightly above, and
    // prints 0.1, while 150 gives 0.15, stored slightly below, and also prints 0.1. Rounding the
    // integer half up would give 0.2 for the second.
    std::vector<std::uint64_t> micros = {0, 1, 49, 50, 51, 99, 100, 149, 150, 151, 950, 999, 1000, 1050, 123456789,
                                         (1ull << 50) - 1, 1ull << 50, (1ull << 50) + 50, ~0ull};
    // A step of 7 shares no factor with 100, so the values pass through every remainder of the
    // digits that are rounded away.
    for (std::uint64_t m = 0; m < 20000; m += 7) micros.push_back(m);
    for (std::uint64_t m = 1000000050; m < 1000100000; m += 100) micros.push_back(m);  // every tie
    for (std::uint64_t m : micros) {
        char area[64];
        TextOut out(area, sizeof(area));
        framexport::PutRelativeMillis(out, m);
        char expected[64];
        // The cast rounds as well: ~0ull becomes 2^64, and the expected text is
        // 18446744073709552.0.
        std::snprintf(expected, sizeof(expected), "%.1f", static_cast<double>(m) / 1000.0);
        ASSERT_EQ(std::string(area, out.Size()), expected) << m;
    }
}

}  // namespace

namespace {

TEST(TextOut, HexBytesFillWhatRoomThereIs) {
    const std::uint8_t data[] = {0x00, 0x0F, 0xA5, 0xFF};
    // Each byte takes three characters, its separator included, even after the last byte. So 12 is
    // an exact fit, 11 loses only the final comma, 5 ends right after the second pair and 0 leaves
    // nothing.
    for (std::size_t room : {64u, 12u, 11u, 5u, 0u}) {
        char area[64];
        TextOut out(area, room);
        out.HexBytes(data, 4, ',', false);
        EXPECT_EQ(std::string(area, out.Size()), std::string("00,0f,a5,ff,").substr(0, room)) << room;
    }
    char area[16];
    TextOut out(area, sizeof(area));
    out.HexBytes(data, 4, ' ', true);
    // A count of zero adds nothing, not even a separator, and leaves the text already written as
    // it was.
    out.HexBytes(data, 0, ' ', true);
    EXPECT_EQ(std::string(area, out.Size()), "00 0F A5 FF ");
}

// Identifiers and codes: every width asked for, over every magnitude, in
// both cases and in room for all or part of it, as printf prints them.
TEST(TextOut, HexMatchesPrintf) {
    std::vector<std::uint64_t> values = {0, 1, 0xF, 0x10, 0x7FF, 0x1FFFFFFF, 0xFFFFFFFF, ~0ull};
    // The xorshift state must not start at zero, or it would stay zero. A fixed start makes a
    // failure repeatable.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift ranges from 0 to 63, below the width of the type as C++ demands, and spreads
        // the values over short and long digit counts.
        values.push_back(state >> (state % 64));
    }
    for (std::uint64_t value : values)
        for (int minDigits = 1; minDigits <= 16; ++minDigits)
            for (bool upper : {false, true}) {
                char expected[32];
                // The digit count is a minimum, padded with zeros and never a limit: 0x7FF with 2
                // digits still prints 7ff, and with 4 prints 07ff.
                std::snprintf(expected, sizeof(expected), upper ? "%0*llX" : "%0*llx", minDigits,
                              static_cast<unsigned long long>(value));
                const std::size_t full = std::strlen(expected);
                // At least one digit is printed, so full - 1 cannot wrap below zero. For a single
                // digit it is a room of 0.
                for (std::size_t room : {full, full - 1}) {
                    char area[32];
                    std::memset(area, '#', sizeof(area));
                    TextOut out(area, room);
                    out.Hex(value, minDigits, upper);
                    ASSERT_EQ(std::string(area, out.Size()), std::string(expected).substr(0, room)) << value;
                    // This is the first byte beyond the room, and it must keep its filler even
                    // when the text was cut.
                    ASSERT_EQ(area[room], '#');
                }
            }
}

// Every data length a frame has, at every offset of a seeded spread of bytes,
// in both cases and with room for all of it, for all but a part, or for none:
// what printf prints, cut where the room ends, and nothing past it.
TEST(TextOut, HexBytesMatchPrintfAtEveryLength) {
    // The seven extra bytes let the largest offset, 7, still read 64 bytes within the array.
    std::uint8_t data[64 + 7];
    std::uint32_t state = 12345;
    // The upper half of the state is used because the low bits of such a generator repeat after
    // very few steps.
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    for (int count = 0; count <= 64; ++count)
        for (int offset = 0; offset < 8; ++offset)
            for (bool upper : {false, true})
                for (char separator : {' ', ',', '\t'}) {
                    std::string expected;
                    for (int i = 0; i < count; ++i) {
                        char pair[4];
                        std::snprintf(pair, sizeof(pair), upper ? "%02X%c" : "%02x%c", data[offset + i], separator);
                        expected += pair;
                    }
                    const std::size_t full = expected.size();
                    // Subtracting the comparison keeps an empty text at room 0, where a plain full
                    // - 1 would wrap. Half the length can end inside a pair: one byte makes 3
                    // characters, and 3 / 2 leaves a single digit.
                    for (std::size_t room : {full + 1, full, full - (full != 0), full / 2, std::size_t{0}}) {
                        // The longest text is 64 * 3 = 192 characters and the largest room 193, so
                        // area[room] stays inside the array.
                        char area[200];
                        std::memset(area, '#', sizeof(area));
                        TextOut out(area, room);
                        out.HexBytes(data + offset, count, separator, upper);
                        ASSERT_EQ(std::string(area, out.Size()), expected.substr(0, room)) << count << " " << room;
                        ASSERT_EQ(area[room], '#') << count << " " << room;
                    }
                }
}

}  // namespace

namespace {

// Times printed from integer units must read as printf prints the double
// they stand for: every decimal count, with and without a width, over a
// seeded spread of units from 0 to the largest, denser where digits roll over
// and around the bound below which the digits come from the integer.
TEST(TextOut, FixedUnitsMatchPrintf) {
    // Around 2^53 a double stops holding every integer: 2^53 + 1 becomes 2^53 in the cast below,
    // and the printed text has to follow the double.
    std::vector<std::uint64_t> units = {0, 1, 9, 10, 99, 100, 999, 1000, 999999, 1000000, 1000001,
                                        framexport::TextOut::kExactUnits - 1, framexport::TextOut::kExactUnits,
                                        framexport::TextOut::kExactUnits + 1, (1ull << 53) - 1, 1ull << 53,
                                        (1ull << 53) + 1, ~0ull};
    std::uint64_t state = 0x2545F4914F6CDD1Dull;  // xorshift64, fixed seed
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 60000; ++i) {
        const std::uint64_t r = next();
        units.push_back(r >> (r % 64));  // every magnitude
    }
    // The text gains a digit at each power of ten. For p = 100 the inner loop adds 99, 98, 97,
    // then 100, 101, 102, then 50, 51, 52.
    for (std::uint64_t p = 10; p <= framexport::TextOut::kExactUnits * 100; p *= 10)
        for (std::uint64_t d = 0; d < 3; ++d) {
            units.push_back(p - 1 - d);
            units.push_back(p + d);
            units.push_back(p / 2 + d);  // the halves of every place
        }
    for (std::uint64_t d = 0; d < 2000; ++d) {
        units.push_back(framexport::TextOut::kExactUnits - d);
        units.push_back(framexport::TextOut::kExactUnits + d);
    }
    // The index is the decimal count. These powers are all exact as doubles, so the scale adds no
    // error of its own to the quotient.
    static const double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    for (int decimals = 1; decimals <= 9; ++decimals)
        for (int width : {0, 14}) {
            for (std::uint64_t u : units) {
                char area[400];
                TextOut out(area, sizeof(area));
                out.FixedUnits(u, decimals, width);
                char expected[400];
                const double value = static_cast<double>(u) / kScale[decimals];
                // Width 0 means no leading blank at all. With a width, the blank flag keeps one in
                // front even if the number fills the field, so 4321 at 3 decimals and width 14 is
                // nine blanks and 4.321.
                if (width == 0) std::snprintf(expected, sizeof(expected), "%.*f", decimals, value);
                else std::snprintf(expected, sizeof(expected), "% *.*f", width, decimals, value);
                ASSERT_EQ(std::string(area, out.Size()), expected) << u << " / 10^" << decimals << " width " << width;
            }
        }
}

}  // namespace

namespace {

// Near the end of an area a number is cut where the area ends, as any text is.
TEST(TextOut, NumbersFillWhatRoomThereIs) {
    struct Case {
        std::function<void(TextOut&)> put;
        std::string whole;
    };
    const Case cases[] = {
        {[](TextOut& o) { o.Dec(18446744073709551615ull); }, "18446744073709551615"},
        {[](TextOut& o) { o.Dec(0); }, "0"},
        {[](TextOut& o) { o.Hex(0x1ABCDEF0, 8, true); }, "1ABCDEF0"},
        {[](TextOut& o) { o.Hex(0x5, 4, false); }, "0005"},
        {[](TextOut& o) { o.FixedUnits(123456789, 6); }, "123.456789"},
        {[](TextOut& o) { o.FixedUnits(4321, 3, 14); }, "         4.321"},
    };
    // Rooms run from nothing to two more than needed, so both a cut at every position and a text
    // that must not grow into spare room are covered. Padding is cut like digits: 0005 in a room
    // of 2 leaves 00.
    for (const Case& c : cases)
        for (std::size_t room = 0; room <= c.whole.size() + 2; ++room) {
            char area[64];
            std::memset(area, 'x', sizeof(area));
            TextOut out(area, room);
            c.put(out);
            EXPECT_EQ(std::string(area, out.Size()), c.whole.substr(0, room)) << c.whole << " in " << room;
            EXPECT_EQ(area[room], 'x') << c.whole << " in " << room;
        }
}

}  // namespace

namespace {

// What a line writer wrote at the start of a marked area, after checking
// that it wrote nothing beyond its slack past that text.
template <class Write>
std::string Written(Write write) {
    char area[512];
    std::memset(area, '#', sizeof(area));
    const char* end = write(area);
    const std::size_t n = static_cast<std::size_t>(end - area);
    // Bytes from n up to the slack are not checked, because a line writer may scribble there. Its
    // caller must therefore keep kLineSlack bytes free behind the text.
    for (std::size_t i = n + framexport::linetext::kLineSlack; i < sizeof(area); ++i)
        if (area[i] != '#') {
            ADD_FAILURE() << "written at " << i << " past a text of " << n;
            break;
        }
    return std::string(area, n);
}

// The fields of a frame line as printf prints them: identifiers of every
// width and the widest, every small number and the fallback above it, every
// data length a frame has, and the frame types the flags name.
TEST(LineText, FieldsMatchPrintfAndStayWithinTheirSlack) {
    std::vector<std::uint32_t> idents = {0, 1, 0xF, 0x10, 0xFF, 0x100, 0x7FF, 0x800, 0x1ABCDEF, 0x1FFFFFFF, 0xFFFFFFFF};
    std::uint32_t state = 2463534242u;  // xorshift32, fixed seed
    for (int i = 0; i < 3000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Shifts of 0 to 31 give identifiers of every bit length, not mostly eight-digit ones.
        idents.push_back(state >> (state % 32));
    }
    for (std::uint32_t v : idents)
        for (int minDigits = 1; minDigits <= 8; ++minDigits) {
            char expected[16];
            std::snprintf(expected, sizeof(expected), "%0*X", minDigits, v);
            ASSERT_EQ(Written([&](char* p) { return framexport::linetext::HexUpper(p, v, minDigits); }), expected) << v;
        }
    for (unsigned v = 0; v < 256; ++v)
        for (char separator : {',', '\t'}) {
            char expected[8];
            std::snprintf(expected, sizeof(expected), "%u%c", v, separator);
            ASSERT_EQ(Written([&](char* p) { return framexport::linetext::SmallDec(p, v, separator); }), expected) << v;
        }
    // The values sit on both sides of the steps from one to two digits, two to three and four to
    // five, then at the 32-bit and 64-bit maximum.
    for (std::uint64_t v : {0ull, 9ull, 10ull, 99ull, 100ull, 9999ull, 10000ull, 4294967295ull, ~0ull}) {
        char expected[24];
        std::snprintf(expected, sizeof(expected), "%llu", static_cast<unsigned long long>(v));
        EXPECT_EQ(Written([&](char* p) { return framexport::linetext::Dec(p, v); }), expected);
    }
    std::uint8_t data[64];
    // The state goes on from where the identifier loop left it, so changing that loop also changes
    // these bytes.
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    for (int count = 0; count <= 64; ++count)
        for (bool upper : {false, true}) {
            std::string expected;
            for (int i = 0; i < count; ++i) {
                char pair[4];
                std::snprintf(pair, sizeof(pair), upper ? "%02X," : "%02x,", data[i]);
                expected += pair;
            }
            ASSERT_EQ(Written([&](char* p) { return framexport::linetext::HexBytes(p, data, count, ',', upper); }), expected) << count;
        }
    // The error flag wins over remote and extended, which otherwise combine to RxrX. The FD and
    // BRS flags and the low four bits leave the name at Rxd.
    const struct {
        std::uint16_t flags;
        const char* type;
    } types[] = {{0, "Rxd"},
                 {framexport::kFrmExtended, "RxdX"},
                 {framexport::kFrmRemote, "Rxr"},
                 {framexport::kFrmRemote | framexport::kFrmExtended, "RxrX"},
                 {framexport::kFrmError, "Err"},
                 {framexport::kFrmError | framexport::kFrmExtended | framexport::kFrmRemote, "Err"},
                 {framexport::kFrmFd | framexport::kFrmBrs | 15, "Rxd"}};
    for (const auto& t : types)
        EXPECT_EQ(Written([&](char* p) { return framexport::linetext::FrameType(p, t.flags, '\t'); }), std::string(t.type) + "\t");
    const std::int64_t lineNumbers[] = {0, 1, 9, 99999, 100000, 999999, 2147483647, -1, -99999, -2147483648LL,
                                        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    // The width is a minimum that counts the sign place: at width 6, 99999 becomes a blank and
    // five digits, while 100000 grows to seven characters. Unlike FixedUnits, width 0 still puts a
    // blank before a non-negative number. The int64 minimum is included because its negation does
    // not fit the type.
    for (std::int64_t v : lineNumbers)
        for (int width : {0, 6, 12}) {
            char expected[32];
            std::snprintf(expected, sizeof(expected), "% *lld", width, static_cast<long long>(v));
            EXPECT_EQ(Written([&](char* p) { return framexport::linetext::BlankSignedWidth(p, v, width); }), expected);
        }
    for (std::uint64_t micros : {0ull, 50ull, 150ull, 1ull << 50, ~0ull}) {
        char expected[32];
        std::snprintf(expected, sizeof(expected), "%.1f", static_cast<double>(micros) / 1000.0);
        EXPECT_EQ(Written([&](char* p) { return framexport::linetext::RelativeMillis(p, micros); }), expected);
    }
}

}  // namespace
