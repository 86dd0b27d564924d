/*
 * Converts a frame's variables between stored text, records and the strings the editor shows,
 * checks them against the 64 data bits, and works out the visible range of the track.
 * ParseDataVarText and FormatDataVarText stand at the two ends. Between them, DataVarToFields and
 * DataVarFromFields carry one record through the dialog as text. Constants pass through the 64-bit
 * readers at the top, so the base change and the stored name read the same text alike. Apart from
 * CTrackZoom the functions keep no state; there, SetView is the single place that writes the
 * range.
 */
#include "app/pages/logic/DataVarRules.h"

#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace {

constexpr UINT kIdsIndex = 516;
constexpr UINT kIdsStartBit = 1155;
constexpr UINT kIdsLength = 1156;
constexpr UINT kIdsOutside = 1157;
constexpr UINT kIdsSystemVar = 1158;
constexpr UINT kIdsConstant = 1159;
constexpr UINT kIdsFactorZero = 1160;

// A factor below this is written as 0.000 and would reach the device as 0.
constexpr double kSmallestFactor = 0.0005;

// Leading blanks are skipped, so "  -5" counts as negative; empty or all-blank text does not.
bool StartsNegative(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    return i < text.size() && text[i] == L'-';
}

// A decimal constant as its 64-bit pattern: negative numbers in two's complement.
std::uint64_t ReadDecimal64(std::wstring_view text) {
    // The signed value is cast bit for bit, so "-1" becomes 0xFFFFFFFFFFFFFFFF.
    if (StartsNegative(text)) return static_cast<std::uint64_t>(plat::ParseInt64Prefix(text));
    std::uint64_t value = 0;
    return plat::ScanUnsigned64(text, &value) ? value : 0;
}

std::uint64_t ReadHex64(std::wstring_view text) {
    std::uint64_t value = 0;
    // Text that ScanHex64 refuses reads as 0, whatever it may have left in value.
    return ScanHex64(text, &value) ? value : 0;
}

}  // namespace

std::vector<DataVariableField> ParseDataVarText(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    SplitByChar(text, ',', pieces);
    std::vector<DataVariableField> vars;
    for (const std::wstring& piece : pieces) {
        DataVariableField var;
        // A refused piece leaves no gap: later variables move up, so an index here need not match
        // the piece's position in the text.
        if (ParseDataVariable(piece, var)) vars.push_back(var);
    }
    return vars;
}

std::wstring FormatDataVarText(const std::vector<DataVariableField>& vars) {
    std::wstring text;
    for (const DataVariableField& var : vars) {
        if (!text.empty()) text += L',';
        text += FormatDataVariable(var);
    }
    return text;
}

DataVariableField NewDataVariable(const std::vector<DataVariableField>& vars) {
    DataVariableField var;
    // The new start is not limited here. After a variable at bit 56 of length 8 it is 64, which
    // FirstDataVarOutside then reports.
    if (!vars.empty()) var.StartBit = vars.back().StartBit + vars.back().Length;
    return var;
}

bool IsSystemVariableName(const std::wstring& name) { return !name.empty() && name[0] == L'$'; }

std::wstring DataVarKindText(const std::wstring& name) {
    return LoadLangString(IsSystemVariableName(name) ? kIdsSystemVar : kIdsConstant) + L":" + name;
}

std::array<std::wstring, 4> DataVarRowTexts(const DataVariableField& var) {
    return {
        DataVarKindText(var.Name),
        plat::WFormat(L"%d", var.StartBit),
        plat::WFormat(L"%d", var.Length),
        plat::WFormat(L"[%.3f|%.3f]", var.Factor, var.Offset),
    };
}

std::wstring DataVarTooltip(const DataVariableField& var) {
    return DataVarKindText(var.Name) + L" " + LoadLangString(kIdsStartBit) + plat::WFormat(L":%d ", var.StartBit) +
           LoadLangString(kIdsLength) + plat::WFormat(L":%d", var.Length);
}

std::uint32_t DataVarBlockColour(int startBit) {
    static constexpr std::uint32_t kColours[8] = {0x8AA8E4, 0xFFDB75, 0xBDCD9F, 0xF09E9F,
                                                  0xBAA6E1, 0x9ABFB4, 0xF7B683, 0xD8ABC0};
    const int byte = startBit / 8;
    // The remainder is taken twice because C++ keeps the sign: start bit -8 gives byte -1, then -1
    // + 8 = 7, a valid index. Bytes from 8 on wrap round, so bit 64 has the colour of bit 0.
    return kColours[((byte % 8) + 8) % 8];
}

int FirstDataVarOutside(const std::vector<DataVariableField>& vars) {
    // The end is summed as long long so that large ints cannot overflow. Ending exactly at 64
    // still fits: 56 + 8 passes, 57 + 8 does not.
    for (size_t i = 0; i < vars.size(); ++i)
        if (static_cast<long long>(vars[i].StartBit) + vars[i].Length > kDataBits) return static_cast<int>(i);
    return -1;
}

std::wstring DataVarOutsideText(int index) {
    return LoadLangString(kIdsIndex) + plat::WFormat(L"%d", index) + LoadLangString(kIdsOutside);
}

std::wstring SystemVariableItemText(const DataVariableDef& def) {
    return LoadLangString(def.TextId) + L" (" + def.Name + plat::WFormat(L"-%dBit)", def.BitWidth);
}

std::wstring ConvertConstantText(const std::wstring& text, bool toHex) {
    // A round trip does not bring back a minus sign: "-1" becomes "FFFFFFFFFFFFFFFF", and the way
    // back reads that unsigned as "18446744073709551615".
    if (toHex) return plat::WFormat(L"%llX", static_cast<unsigned long long>(ReadDecimal64(text)));
    return plat::WFormat(L"%llu", static_cast<unsigned long long>(ReadHex64(text)));
}

std::wstring ConstantNameFromText(const std::wstring& text, bool hex) {
    if (hex) return plat::WFormat(L"%llu", static_cast<unsigned long long>(ReadHex64(text)));
    // The sign is kept in the name: "-5" stays "-5", where the unsigned path below would store
    // 18446744073709551611.
    if (StartsNegative(text)) return plat::WFormat(L"%lld", static_cast<long long>(plat::ParseInt64Prefix(text)));
    return plat::WFormat(L"%llu", static_cast<unsigned long long>(ReadDecimal64(text)));
}

DataVarEditFields DataVarToFields(const DataVariableField& var) {
    DataVarEditFields f;
    f.system = var.Name.find(L'$') != std::wstring::npos;
    f.hex = var.Name.size() >= 2 && var.Name[0] == L'0' && (var.Name[1] == L'x' || var.Name[1] == L'X');
    f.constantText = f.system ? L"0" : (var.Name.empty() ? L"0" : var.Name);
    std::vector<DataVariableDef> defs;
    GetDataVariables(defs);
    DataVariableDef found;
    // A negative result, as for a name without an entry, is raised to 0 so that the list has a
    // valid selection.
    f.systemIndex = std::max(0, FindDataVariable(var.Name, defs, found));
    f.startText = plat::WFormat(L"%d", var.StartBit);
    f.lengthText = plat::WFormat(L"%d", var.Length);
    // Three decimals are all the dialog carries: a factor of 0.0004 shows as "0.000", and
    // DataVarFromFields then refuses it.
    f.factorText = plat::WFormat(L"%.3f", var.Factor);
    f.offsetText = plat::WFormat(L"%.3f", var.Offset);
    return f;
}

// The checks stop at the first refusal, range before factor. The record is then only partly
// filled, so errorId must be looked at before var is used.
DataVarEditResult DataVarFromFields(const DataVarEditFields& f) {
    DataVarEditResult result;
    DataVariableField& var = result.var;
    if (f.system) {
        std::vector<DataVariableDef> defs;
        GetDataVariables(defs);
        // An index outside the list picks the nearest entry. This relies on at least one
        // definition, since with none the upper bound would be -1, below the lower one.
        var.Name = defs[static_cast<size_t>(std::clamp<int>(f.systemIndex, 0, static_cast<int>(defs.size()) - 1))].Name;
    } else {
        var.Name = ConstantNameFromText(f.constantText, f.hex);
    }
    var.Length = CStrToInt(f.lengthText);
    var.StartBit = CStrToInt(f.startText);
    var.ByteOrder = 1;
    var.Sign = 1;
    if (static_cast<long long>(var.StartBit) + var.Length > kDataBits) {
        result.errorId = kIdsOutside;
        return result;
    }
    var.Factor = plat::ParseDoublePrefix(f.factorText);
    // Written as a negated >= so that NaN is refused too. The absolute value lets negative factors
    // through: -0.5 passes, 0.0004 does not.
    if (!(std::fabs(var.Factor) >= kSmallestFactor)) {
        result.errorId = kIdsFactorZero;
        return result;
    }
    var.Offset = plat::ParseDoublePrefix(f.offsetText);
    return result;
}

// The width is clamped first because the limit of the start depends on it: start 60 with width 16
// becomes 48. This keeps start + width within 64, which the other methods count on.
void CTrackZoom::SetView(int start, int width) {
    m_width = std::clamp(width, 1, kDataBits);
    m_start = std::clamp(start, 0, kDataBits - m_width);
}

// Integer division rounds the share down: width 16 gives 100 - 25 = 75. The smallest width, 1,
// gives 99, so 100 is never returned even after SetSlider(100).
int CTrackZoom::SliderPos() const { return 100 - m_width * 100 / kDataBits; }

void CTrackZoom::SetSlider(int pos) {
    // Position 75 gives 64 * 25 / 100 = 16 bits. Positions 99 and 100 both come out as 0 and are
    // raised to 1.
    const int width = std::max(1, kDataBits * (100 - std::clamp(pos, 0, 100)) / 100);
    // Twice the centre, so that odd widths keep it.
    const int centre2 = 2 * m_start + m_width;
    // From the full view, position 75 gives (64 - 16) / 2 = 24, so bits 24 to 39 show. Near an end
    // SetView shifts the range inward and the centre moves.
    SetView((centre2 - width) / 2, width);
}

// The cases may produce a start outside the track, such as -1 for LineLeft at 0; the closing
// SetView brings it back and leaves the width unchanged.
void CTrackZoom::ScrollBy(Scroll action, int thumb) {
    int start = m_start;
    switch (action) {
    case LineLeft: start = m_start - 1; break;
    case LineRight: start = m_start + 1; break;
    case PageLeft: start = m_start - m_width; break;
    case PageRight: start = End(); break;
    case FarLeft: start = 0; break;
    case FarRight: start = ScrollLimit(); break;
    case Thumb: start = thumb; break;
    }
    SetView(start, m_width);
}
