#pragma once
// Bit cells of the acceptance editors: a code and mask pair shown bit by bit as
// "X" (not compared), "0" or "1". The cell layouts of the data-byte editor, the
// CAN ID editor and the filter calculator, the click cycle, and the mappings
// between a row of values and a pair. The report widgets draw what this holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One cell of a bit report; bit -1 marks the narrow separator after a group.
struct AccMaskCell {
    int bit = -1;
    bool editable = false;
    std::wstring header;
    std::wstring value = L"X";
    bool IsSeparator() const { return bit < 0; }
};
using AccMaskGroup = std::vector<AccMaskCell>;

// One row of a bit report: its name and one value per non-separator cell.
struct AccMaskRow {
    std::wstring name;
    std::vector<std::wstring> values;
};

// Bits of an acceptance word that every layout shares.
constexpr std::uint32_t kAccRemBit = 1u << 31;
constexpr std::uint32_t kAccExtBit = 1u << 30;

// The click cycle of an editable cell: "X" -> "1" -> "0" -> "X"; anything else becomes empty.
std::wstring NextAccMaskValue(std::wstring_view value);

// The groups as one list of cells, a separator after every group (the last one included).
std::vector<AccMaskCell> FlattenAccMaskGroups(const std::vector<AccMaskGroup>& groups);

// Layouts --------------------------------------------------------------------------------------
// Data byte: one group of bits 7..0, headers "7".."0", all editable.
std::vector<AccMaskGroup> ByteMaskGroups();
// CAN identifier: a group of REM (bit 31, editable) and EXT (bit 30, never editable,
// "1" extended, "0" standard), then the ID bits from the top (28 or 10) down to 0 in
// groups ending at a multiple of 8, headers "ID\n.\n%02d". An ID bit n sits at word
// bit n + idShift (0 in the ID editor; 1 or 19 in the classic acceptance word).
std::vector<AccMaskGroup> IdMaskGroups(bool ext, int idShift = 0);
// The filter calculator's report for a mode 0..4: extended IDs at word bits 29..1 in
// modes 0, 2 and 4, standard IDs at 29..19 in modes 1 and 3; EXT "X" in mode 0, "0"
// in modes 1 and 3, "1" in modes 2 and 4, editable only in modes 1 and 2.
std::vector<AccMaskGroup> CalcMaskGroups(int mode);

// Values of a layout's cells -----------------------------------------------------------------------
// Every non-separator cell of bit b shows "X" when mask bit b is 0, else code bit b.
void ShowPairInCells(std::vector<AccMaskCell>& cells, std::uint32_t code, std::uint32_t mask);
// Both start at 0; a cell not "X" sets its mask bit and its code bit to its value.
void ReadPairFromCells(const std::vector<AccMaskCell>& cells, std::uint32_t* code, std::uint32_t* mask);

// The value list of a row ------------------------------------------------------------------------
// Bits 7..0 of a byte pair; "X" where the mask bit is 0.
std::vector<std::wstring> ByteToMaskValues(std::uint8_t code, std::uint8_t mask);
// The first eight values for bits 7..0: "X" leaves both bits 0 (the code is normalised),
// "0" sets the mask bit, "1" the mask and code bits.
void MaskValuesToByte(const std::vector<std::wstring>& values, std::uint8_t* code, std::uint8_t* mask);
// REM from bit 31, EXT "1"/"0" by the frame format (always compared), then ID bits
// 28..0 (extended) or 10..0 (standard).
std::vector<std::wstring> IdToMaskValues(bool ext, std::uint32_t code, std::uint32_t mask);
// Values[0] to bit 31, values[1] to bit 30, the rest to bits (n - 3)..0; other bits 0.
// False, outputs untouched, with fewer than three values.
bool MaskValuesToId(const std::vector<std::wstring>& values, std::uint32_t* code, std::uint32_t* mask);

// The rows of a bit report, the data the editor dialogs hand to their callers.
class CAccMaskRows {
public:
    CAccMaskRows() { ResetRows(1); }

    // n rows, each with an empty name and eight "X" values.
    void ResetRows(int n);
    int Count() const { return static_cast<int>(m_rows.size()); }
    std::vector<AccMaskRow>& Rows() { return m_rows; }
    const std::vector<AccMaskRow>& Rows() const { return m_rows; }

    // Data-byte editor: false when i is not below the row count (outputs untouched).
    bool SetByteCodeMask(int i, std::uint8_t code, std::uint8_t mask);
    bool GetByteCodeMask(int i, std::uint8_t* code, std::uint8_t* mask) const;
    // CAN ID editor, first row: false without a row (or with fewer than three values).
    bool SetIdCodeMask(bool ext, std::uint32_t code, std::uint32_t mask);
    bool GetIdCodeMask(std::uint32_t* code, std::uint32_t* mask) const;

private:
    std::vector<AccMaskRow> m_rows;
};
