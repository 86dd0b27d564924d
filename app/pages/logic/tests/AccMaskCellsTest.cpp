/*
 * Checks how code/mask pairs turn into cells of X, 0 and 1 and back again. A pair is set on a row,
 * its texts are compared, and the pair is read back; a bit whose mask is clear shows X and loses
 * its code bit on the way. Byte rows, ID rows and the grouped cells of the ID editor and the
 * calculator are covered, as are calls that must fail without touching their outputs.
 */
#include "app/pages/logic/AccMaskCells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::wstring>;

// An empty value becomes "?", so a blank cell keeps its place in the string and shows up as a
// mismatch instead of just shortening the text.
std::wstring Joined(const Values& values) {
    std::wstring out;
    for (const std::wstring& v : values) out += v.empty() ? L"?" : v;
    return out;
}

TEST(AccMaskCellsTest, ByteRowsShowAndReadBack) {
    CAccMaskRows rows;
    rows.ResetRows(2);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(Joined(rows.Rows()[1].values), L"XXXXXXXX");

    struct Case {
        std::uint8_t code, mask;
        const wchar_t* shown;
        std::uint8_t readCode;
    };
    const Case cases[] = {
        {0x05, 0x0F, L"XXXX0101", 0x05},
        {0x01, 0x00, L"XXXXXXXX", 0x00},  // a don't-care bit normalises its code bit
        {0xA5, 0xFF, L"10100101", 0xA5},
        {0xFF, 0x81, L"1XXXXXX1", 0x81},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rows.SetByteCodeMask(1, c.code, c.mask));
        EXPECT_EQ(Joined(rows.Rows()[1].values), c.shown);
        // 0xEE is no expected result in the table, so a getter that returned true without writing
        // its outputs would fail here.
        std::uint8_t code = 0xEE, mask = 0xEE;
        ASSERT_TRUE(rows.GetByteCodeMask(1, &code, &mask));
        EXPECT_EQ(code, c.readCode);
        EXPECT_EQ(mask, c.mask);
    }
    // A row past the end: false, outputs untouched.
    std::uint8_t code = 0x11, mask = 0x22;
    EXPECT_FALSE(rows.SetByteCodeMask(2, 1, 1));
    EXPECT_FALSE(rows.GetByteCodeMask(2, &code, &mask));
    EXPECT_FALSE(rows.GetByteCodeMask(-1, &code, &mask));
    EXPECT_EQ(code, 0x11);
    EXPECT_EQ(mask, 0x22);
}

TEST(AccMaskCellsTest, IdRowsShowAndReadBack) {
    CAccMaskRows rows;
    rows.ResetRows(1);
    const std::uint32_t code = (1u << 30) | 0x123;
    const std::uint32_t mask = (1u << 30) | 0xFFF;
    // Bit 31 is in neither word, so REM shows X; bit 30 is in both, so EXT shows 1. The mask 0xFFF
    // leaves the upper 17 ID bits as X and shows 0x123 as 000100100011.
    ASSERT_TRUE(rows.SetIdCodeMask(true, code | (1u << 29), mask | (1u << 29)));
    const Values& v = rows.Rows()[0].values;
    ASSERT_EQ(v.size(), 2u + 29u);
    EXPECT_EQ(Joined(v), L"X1" + std::wstring(17, L'X') + L"000100100011");
    std::uint32_t c = 0, m = 0;
    ASSERT_TRUE(rows.GetIdCodeMask(&c, &m));
    EXPECT_EQ(c, code);  // bit 29 has no cell and reads back as 0
    EXPECT_EQ(m, mask);

    // Standard: 2 + 11 values; REM compared.
    ASSERT_TRUE(rows.SetIdCodeMask(false, (1u << 31) | 0x7FF, (1u << 31) | 0x700));
    EXPECT_EQ(Joined(rows.Rows()[0].values), L"10111XXXXXXXX");
    ASSERT_TRUE(rows.GetIdCodeMask(&c, &m));
    EXPECT_EQ(c, (1u << 31) | 0x700u);
    // The pair went in without bit 30 in its mask, yet it comes back with it: the standard form
    // fixes the EXT cell at 0, which reads as compared.
    EXPECT_EQ(m, (1u << 31) | (1u << 30) | 0x700u);

    // No row, or fewer than three values: false, outputs untouched.
    c = m = 7;
    rows.Rows()[0].values = {L"1", L"0"};
    EXPECT_FALSE(rows.GetIdCodeMask(&c, &m));
    rows.ResetRows(0);
    EXPECT_FALSE(rows.SetIdCodeMask(true, 1, 1));
    EXPECT_FALSE(rows.GetIdCodeMask(&c, &m));
    EXPECT_EQ(c, 7u);
    EXPECT_EQ(m, 7u);
}

TEST(AccMaskCellsTest, LayoutsAndClickCycle) {
    EXPECT_EQ(NextAccMaskValue(L"X"), L"1");
    EXPECT_EQ(NextAccMaskValue(L"1"), L"0");
    EXPECT_EQ(NextAccMaskValue(L"0"), L"X");
    // Text outside the X, 1, 0 cycle gives an empty string, not a restart of the cycle.
    EXPECT_EQ(NextAccMaskValue(L"?"), L"");

    // Extended ID editor: REM/EXT, then 28-24, 23-16, 15-8, 7-0, a separator after each group.
    const std::vector<AccMaskCell> ext = FlattenAccMaskGroups(IdMaskGroups(true));
    ASSERT_EQ(ext.size(), 2u + 29u + 5u);
    EXPECT_EQ(ext[0].header, L"R\nE\nM");
    EXPECT_TRUE(ext[0].editable);
    EXPECT_FALSE(ext[1].editable);
    EXPECT_EQ(ext[1].value, L"1");
    EXPECT_TRUE(ext[2].IsSeparator());
    EXPECT_EQ(ext[3].bit, 28);
    EXPECT_EQ(ext[3].header, L"ID\n.\n28");
    EXPECT_TRUE(ext[8].IsSeparator());  // after ID bit 24
    EXPECT_TRUE(ext.back().IsSeparator());
    const auto standard = IdMaskGroups(false);
    ASSERT_EQ(standard.size(), 3u);
    EXPECT_EQ(standard[1].size(), 3u);  // 10-8
    EXPECT_EQ(standard[1][0].header, L"ID\n.\n10");
    EXPECT_EQ(standard[0][1].value, L"0");

    // The calculator places ID bits in the acceptance word and sets EXT by mode.
    struct Case {
        int mode;
        const wchar_t* extValue;
        bool extEditable;
        int topBit, lowBit;
    };
    const Case cases[] = {
        {0, L"X", false, 29, 1}, {1, L"0", true, 29, 19}, {2, L"1", true, 29, 1},
        {3, L"0", false, 29, 19}, {4, L"1", false, 29, 1},
    };
    // Cell 3 is the first ID bit, after REM, EXT and their separator, and size() - 2 is the last
    // one before the closing separator. Bits 29 to 1 make a 29-bit ID, bits 29 to 19 an 11-bit
    // one.
    for (const Case& c : cases) {
        const auto cells = FlattenAccMaskGroups(CalcMaskGroups(c.mode));
        EXPECT_EQ(cells[1].value, c.extValue);
        EXPECT_EQ(cells[1].editable, c.extEditable);
        EXPECT_EQ(cells[3].bit, c.topBit);
        EXPECT_EQ(cells[cells.size() - 2].bit, c.lowBit);
    }

    auto cells = FlattenAccMaskGroups(CalcMaskGroups(3));
    // Mode 3 has ID cells for bits 29 to 19 only. The mask 0xC0180001 compares bits 31, 30, 20, 19
    // and 0; the code sets 31 and 19, so REM shows 1 and EXT 0.
    ShowPairInCells(cells, 0x80080000, 0xC0180001);
    EXPECT_EQ(cells[0].value, L"1");
    EXPECT_EQ(cells[1].value, L"0");
    std::uint32_t code = 0, mask = 0;
    ReadPairFromCells(cells, &code, &mask);
    EXPECT_EQ(code, 0x80080000u);
    EXPECT_EQ(mask, 0xC0180000u);  // bit 0 has no cell
}

}  // namespace
