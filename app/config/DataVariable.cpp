#include "app/config/DataVariable.h"

#include "platform/NumText.h"

#include <cwctype>

namespace {

struct OfferedVariable {
    const wchar_t* name;
    UINT textId;
};

constexpr OfferedVariable kOffered[] = {
    {L"$year", 1162},   {L"$month", 1163},  {L"$day", 1164},          {L"$hour", 1165},
    {L"$minute", 1166}, {L"$second", 1167}, {L"$millisecond", 1168},
};
constexpr int kTimeVariableBits = 16;

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// The "%d" conversion of a scan: blanks, an optional sign and at least one
// digit from pos on; pos moves past them. False (value untouched) otherwise.
bool ScanInt(std::wstring_view text, size_t& pos, int& value) {
    size_t at = pos;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    const size_t start = at;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
    if (at == digits) return false;
    value = plat::ParseIntPrefix(text.substr(start, at - start));
    pos = at;
    return true;
}

bool ScanLiteral(std::wstring_view text, size_t& pos, wchar_t c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

bool GetDataVariables(std::vector<DataVariableDef>& list) {
    list.clear();
    for (const OfferedVariable& v : kOffered) list.push_back({v.name, v.textId, kTimeVariableBits});
    return !list.empty();
}

int FindDataVariable(const std::wstring& name, const std::vector<DataVariableDef>& list, DataVariableDef& out) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (SameNoCase(list[i].Name, name)) {
            out = list[i];
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::wstring FormatDataVariable(const DataVariableField& f) {
    return plat::WFormat(L"%ls(%d|%d@%d%lc[%.3f|%.3f])", f.Name.c_str(), f.StartBit, f.Length, f.ByteOrder,
                         static_cast<wint_t>(f.Sign == 1 ? L'-' : L'+'), f.Factor, f.Offset);
}

bool ParseDataVariable(const std::wstring& text, DataVariableField& field) {
    const size_t open = text.find(L'(');
    if (open == std::wstring::npos || text.find(L')') == std::wstring::npos) return false;
    field.Name = text.substr(0, open);
    const std::wstring_view rest = std::wstring_view(text).substr(open);
    const size_t bracket = rest.find(L'[');
    if (bracket == std::wstring_view::npos) return false;

    // "(%d|%d" over the part before '[': each field read stays, the first mismatch
    // ends the scan. Variables are placed Intel and signed whatever the text says after
    // the '@': the editors offer nothing else.
    const std::wstring_view head = rest.substr(0, bracket);
    size_t pos = 0;
    if (ScanLiteral(head, pos, L'(') && ScanInt(head, pos, field.StartBit) && ScanLiteral(head, pos, L'|'))
        ScanInt(head, pos, field.Length);
    field.ByteOrder = 1;
    field.Sign = 1;

    const size_t close = rest.find(L']');
    const size_t bar = rest.find(L'|', bracket);
    // A '|' past the ']' leaves no offset between them: not a placed variable.
    if (close == std::wstring_view::npos || bar == std::wstring_view::npos || bar > close) return false;
    field.Factor = plat::ParseDoublePrefix(rest.substr(bracket + 1, bar - bracket - 1));
    field.Offset = plat::ParseDoublePrefix(rest.substr(bar + 1, close - bar - 1));
    return true;
}
