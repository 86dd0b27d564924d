/*
 * Translates between code and mask words and the values X, 0 and 1 shown per bit, where X means
 * not compared. One form is a list of cells that carry their bit number: the group builders lay it
 * out, FlattenAccMaskGroups joins it, and ShowPairInCells and ReadPairFromCells move a pair in and
 * out. The other is a plain list of values whose position gives the bit, which CAccMaskRows keeps
 * per row. In both forms a code bit under a zero mask bit is lost on the way back.
 */
#include "app/pages/logic/AccMaskCells.h"

#include "platform/NumText.h"

namespace {

const wchar_t* BitValue(std::uint32_t code, std::uint32_t mask, int bit) {
    const std::uint32_t b = 1u << bit;
    if (!(mask & b)) return L"X";
    return (code & b) ? L"1" : L"0";
}

// A value as a compared bit: "0" or "1" set the mask bit, "1" also the code bit.
void ApplyValue(std::wstring_view value, int bit, std::uint32_t* code, std::uint32_t* mask) {
    // Bits are only ever set, so callers start from zeroed words. Any other text, X included,
    // leaves the bit uncompared.
    if (value == L"0" || value == L"1") {
        *mask |= 1u << bit;
        if (value == L"1") *code |= 1u << bit;
    }
}

AccMaskGroup RemExtGroup(const wchar_t* extValue, bool extEditable) {
    return {{31, true, L"R\nE\nM", L"X"}, {30, extEditable, L"E\nX\nT", extValue}};
}

}  // namespace

std::wstring NextAccMaskValue(std::wstring_view value) {
    if (value == L"X") return L"1";
    if (value == L"1") return L"0";
    if (value == L"0") return L"X";
    // A value outside the cycle gives an empty string, which ApplyValue reads as not compared.
    return {};
}

std::vector<AccMaskCell> FlattenAccMaskGroups(const std::vector<AccMaskGroup>& groups) {
    std::vector<AccMaskCell> cells;
    for (const AccMaskGroup& g : groups) {
        cells.insert(cells.end(), g.begin(), g.end());
        // The last group gets a separator too. Its bit is -1, so loops over the cells must skip it
        // before shifting, and cell indexes count it.
        cells.push_back(AccMaskCell{-1, false, {}, L"X"});
    }
    return cells;
}

std::vector<AccMaskGroup> ByteMaskGroups() {
    AccMaskGroup g;
    for (int bit = 7; bit >= 0; --bit) g.push_back({bit, true, std::to_wstring(bit), L"X"});
    return {g};
}

std::vector<AccMaskGroup> IdMaskGroups(bool ext, int idShift) {
    std::vector<AccMaskGroup> groups{RemExtGroup(ext ? L"1" : L"0", false)};
    const int top = ext ? 28 : 10;
    AccMaskGroup g;
    for (int id = top; id >= 0; --id) {
        g.push_back({id + idShift, true, plat::WFormat(L"ID\n.\n%02d", id), L"X"});
        // Groups break at multiples of 8: a standard ID gives 10-8 and 7-0, an extended one 28-24,
        // 23-16, 15-8 and 7-0. ID 0 closes the last group, so nothing is left over after the loop.
        if (id % 8 == 0) groups.push_back(std::move(g)), g.clear();
    }
    return groups;
}

std::vector<AccMaskGroup> CalcMaskGroups(int mode) {
    // Mode 0 takes the extended layout as well, with EXT as X. Shift 19 puts ID 10 on bit 29, and
    // shift 1 puts ID 28 there.
    const bool ext = mode != 1 && mode != 3;
    std::vector<AccMaskGroup> groups = IdMaskGroups(ext, ext ? 1 : 19);
    const wchar_t* extValue = mode == 0 ? L"X" : (ext ? L"1" : L"0");
    groups[0] = RemExtGroup(extValue, mode == 1 || mode == 2);
    return groups;
}

void ShowPairInCells(std::vector<AccMaskCell>& cells, std::uint32_t code, std::uint32_t mask) {
    for (AccMaskCell& c : cells)
        if (!c.IsSeparator()) c.value = BitValue(code, mask, c.bit);
}

void ReadPairFromCells(const std::vector<AccMaskCell>& cells, std::uint32_t* code, std::uint32_t* mask) {
    *code = *mask = 0;
    for (const AccMaskCell& c : cells)
        if (!c.IsSeparator()) ApplyValue(c.value, c.bit, code, mask);
}

std::vector<std::wstring> ByteToMaskValues(std::uint8_t code, std::uint8_t mask) {
    std::vector<std::wstring> values;
    // Code 0xF0 with mask 0x3C gives X X 1 1 0 0 X X; read back, the mask is the same but the code
    // is 0x30.
    for (int bit = 7; bit >= 0; --bit) values.emplace_back(BitValue(code, mask, bit));
    return values;
}

void MaskValuesToByte(const std::vector<std::wstring>& values, std::uint8_t* code, std::uint8_t* mask) {
    std::uint32_t c = 0, m = 0;
    for (size_t i = 0; i < values.size() && i < 8; ++i) ApplyValue(values[i], 7 - static_cast<int>(i), &c, &m);
    *code = static_cast<std::uint8_t>(c);
    *mask = static_cast<std::uint8_t>(m);
}

std::vector<std::wstring> IdToMaskValues(bool ext, std::uint32_t code, std::uint32_t mask) {
    // EXT comes from the argument, not from bit 30 of the pair. The identifier is taken from the
    // low bits here, unlike in the calculator's words.
    std::vector<std::wstring> values{BitValue(code, mask, 31), ext ? L"1" : L"0"};
    for (int bit = ext ? 28 : 10; bit >= 0; --bit) values.emplace_back(BitValue(code, mask, bit));
    return values;
}

bool MaskValuesToId(const std::vector<std::wstring>& values, std::uint32_t* code, std::uint32_t* mask) {
    if (values.size() < 3) return false;
    std::uint32_t c = 0, m = 0;
    ApplyValue(values[0], 31, &c, &m);
    ApplyValue(values[1], 30, &c, &m);
    // At most 30 identifier values fit below the EXT bit; a longer row keeps its top ones out.
    const int top = static_cast<int>(values.size()) - 3;
    for (int k = 2; k < static_cast<int>(values.size()); ++k) {
        const int bit = top - (k - 2);
        if (bit < 30) ApplyValue(values[static_cast<size_t>(k)], bit, &c, &m);
    }
    *code = c;
    *mask = m;
    return true;
}

void CAccMaskRows::ResetRows(int n) {
    // Rows start with eight uncompared values, the size of a byte; a count of zero or less empties
    // the list.
    m_rows.assign(static_cast<size_t>(n > 0 ? n : 0), AccMaskRow{{}, std::vector<std::wstring>(8, L"X")});
}

bool CAccMaskRows::SetByteCodeMask(int i, std::uint8_t code, std::uint8_t mask) {
    if (i < 0 || i >= Count()) return false;
    m_rows[static_cast<size_t>(i)].values = ByteToMaskValues(code, mask);
    return true;
}

bool CAccMaskRows::GetByteCodeMask(int i, std::uint8_t* code, std::uint8_t* mask) const {
    if (i < 0 || i >= Count()) return false;
    MaskValuesToByte(m_rows[static_cast<size_t>(i)].values, code, mask);
    return true;
}

bool CAccMaskRows::SetIdCodeMask(bool ext, std::uint32_t code, std::uint32_t mask) {
    if (m_rows.empty()) return false;
    // The identifier takes the place of the first row, whose length becomes 13 or 31, so byte
    // values set at index 0 would overwrite it.
    m_rows.front().values = IdToMaskValues(ext, code, mask);
    return true;
}

bool CAccMaskRows::GetIdCodeMask(std::uint32_t* code, std::uint32_t* mask) const {
    return !m_rows.empty() && MaskValuesToId(m_rows.front().values, code, mask);
}
