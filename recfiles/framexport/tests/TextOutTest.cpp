// The hand-made number texts print what printf prints.
#include "recfiles/framexport/TextOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using framexport::TextOut;

namespace {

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
    const double values[] = {0.0,      -0.0,          1.0,       -1.0,        0.5,          -0.5,
                             0.125,    -0.375,        12.25,     32767.5,     -32768.875,   1234.1,
                             0.1,      1e-5,          -7.3e-9,   999999999999.875, 1e12,    1e12 + 0.5,
                             1e15,     9007199254740993.0,     1e16,        1.5e17,       123456789.123,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             std::nan(""), -std::numeric_limits<double>::infinity()};
    for (double v : values) EXPECT_EQ(General(v), Printf(v)) << Printf(v);
    for (int i = -4000; i <= 4000; ++i) ASSERT_EQ(General(i / 8.0), Printf(i / 8.0)) << i;
}

TEST(TextOut, GeneralNeverWritesPastItsArea) {
    char area[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    TextOut out(area, 4);
    out.General(-123456.5, 16);
    EXPECT_EQ(out.Size(), 4u);
    EXPECT_EQ(std::string(area, 6), "-123xx");
}

}  // namespace

namespace {

TEST(TextOut, RelativeMillisMatchPrintf) {
    std::vector<std::uint64_t> micros = {0, 1, 49, 50, 51, 99, 100, 149, 150, 151, 950, 999, 1000, 1050, 123456789,
                                         (1ull << 50) - 1, 1ull << 50, (1ull << 50) + 50, ~0ull};
    for (std::uint64_t m = 0; m < 20000; m += 7) micros.push_back(m);
    for (std::uint64_t m = 1000000050; m < 1000100000; m += 100) micros.push_back(m);  // every tie
    for (std::uint64_t m : micros) {
        char area[64];
        TextOut out(area, sizeof(area));
        framexport::PutRelativeMillis(out, m);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%.1f", static_cast<double>(m) / 1000.0);
        ASSERT_EQ(std::string(area, out.Size()), expected) << m;
    }
}

}  // namespace

namespace {

TEST(TextOut, HexBytesFillWhatRoomThereIs) {
    const std::uint8_t data[] = {0x00, 0x0F, 0xA5, 0xFF};
    for (std::size_t room : {64u, 12u, 11u, 5u, 0u}) {
        char area[64];
        TextOut out(area, room);
        out.HexBytes(data, 4, ',', false);
        EXPECT_EQ(std::string(area, out.Size()), std::string("00,0f,a5,ff,").substr(0, room)) << room;
    }
    char area[16];
    TextOut out(area, sizeof(area));
    out.HexBytes(data, 4, ' ', true);
    out.HexBytes(data, 0, ' ', true);
    EXPECT_EQ(std::string(area, out.Size()), "00 0F A5 FF ");
}

}  // namespace
