/*
 * Holds the preset bit timings and converts between stored channel settings and the texts the
 * pages show. A stored timing or register word is looked up in a preset table, and a null result
 * means it is a custom value that needs its own text. The typed-text functions filter characters
 * first and apply trimming or limits to what is left. The tables are constant and nothing else is
 * kept between calls.
 */
#include "app/pages/logic/ClassicChannelRules.h"

#include "foundation/Utility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

// The last number of a timing is BpsBRP, stored one below the divider: 24000000 / ((3 + 1 + 4) *
// (2 + 1)) gives the 1000000 bps of the first row.
constexpr CanBaudPreset kCanBaudPresets[] = {
    {9, L"1000 kbps", {3, 1, 0, 0, 2}},   {8, L"800 kbps", {8, 3, 0, 0, 1}},
    {7, L"500 kbps", {3, 1, 0, 0, 5}},    {6, L"250 kbps", {3, 1, 0, 0, 11}},
    {5, L"125 kbps", {3, 1, 0, 0, 23}},   {4, L"100 kbps", {3, 1, 0, 0, 29}},
    {3, L"50 kbps", {3, 1, 0, 0, 59}},    {2, L"20 kbps", {3, 1, 0, 0, 149}},
    {1, L"10 kbps", {6, 2, 0, 0, 199}},   {0, L"5 kbps", {11, 5, 0, 0, 239}},
};

// The values sit one higher than for the same rate in the USB table (500 kbps is 8 here, 7 there),
// so a list value must be looked up in the table that filled the list.
constexpr CanBaudPreset kNetBaudPresets[] = {
    {10, L"1000 kbps", {3, 1, 0, 0, 0}},  {9, L"800 kbps", {5, 1, 0, 0, 0}},
    {8, L"500 kbps", {9, 3, 0, 0, 0}},    {7, L"250 kbps", {9, 3, 0, 0, 1}},
    {6, L"125 kbps", {9, 3, 0, 0, 3}},    {5, L"100 kbps", {12, 4, 0, 0, 3}},
    {4, L"50 kbps", {12, 4, 0, 0, 7}},    {3, L"20 kbps", {12, 4, 0, 0, 19}},
    {2, L"10 kbps", {12, 4, 0, 0, 39}},   {1, L"5 kbps", {14, 7, 0, 0, 63}},
};

constexpr MiniBaudPreset kMiniBaudPresets[] = {
    {L"1000K", 0x3AC002}, {L"800K", 0x39C003}, {L"500K", 0x3AC005}, {L"250K", 0x3AC00B},
    {L"125K", 0x3AC017},  {L"100K", 0x3AC01D}, {L"50K", 0x3AC03B},  {L"40K", 0x3AC04A},
};

constexpr ComboItem kWorkModes[] = {{0, 317}, {1, 318}};
// The item data is the flag pattern itself, so normal mode is 0x80 here but 0 in kWorkModes; the
// two sets of values are not interchangeable.
constexpr ComboItem kWorkModeBits[] = {{kCanModeNormalBit, 317}, {0, 318}};

bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7F; }

bool IsNameTrimmed(wchar_t c) { return c == L'=' || c == L';' || c == L'\\'; }

}  // namespace

std::span<const CanBaudPreset> CanBaudPresetTable() { return kCanBaudPresets; }
std::span<const CanBaudPreset> NetBaudPresetTable() { return kNetBaudPresets; }

bool SameCanTiming(const CanBitTiming& a, const CanBitTiming& b) {
    return a.BpsSeg1 == b.BpsSeg1 && a.BpsSeg2 == b.BpsSeg2 && a.BpsSWJ == b.BpsSWJ && a.BpsSmp == b.BpsSmp &&
           a.BpsBRP == b.BpsBRP;
}

// The result points into the caller's table and is usable only as long as that table lives.
const CanBaudPreset* FindBaudPresetByTiming(std::span<const CanBaudPreset> table, const CanBitTiming& timing) {
    for (const CanBaudPreset& row : table)
        if (SameCanTiming(row.timing, timing)) return &row;
    return nullptr;
}

const CanBaudPreset* FindBaudPresetByValue(std::span<const CanBaudPreset> table, int value) {
    for (const CanBaudPreset& row : table)
        if (row.value == value) return &row;
    return nullptr;
}

std::wstring ClassicTimingText(const CanBitTiming& timing, std::int64_t clockHz) {
    // The 4 is made of fixed offsets, BpsSeg1 + 3 quanta up to the sample point and BpsSeg2 + 1
    // after it. With {9, 3, 0, 0, 1} at 8 MHz that is 16 quanta, 8000000 / (16 * 2) = 250000 bps,
    // sampled at 12 / 16 = 75.0%.
    const int quanta = timing.BpsSeg1 + timing.BpsSeg2 + 4;
    // Integer division drops the fraction, so a timing that does not divide the clock evenly shows
    // a rate rounded down.
    const std::int64_t rate = clockHz / (static_cast<std::int64_t>(quanta) * (timing.BpsBRP + 1));
    const double samplePoint = (timing.BpsSeg1 + 3) * 100.0 / quanta;
    return plat::WFormat(L"%lld bps %3.1f%%", static_cast<long long>(rate), samplePoint);
}

std::span<const ComboItem> CanWorkModeTable() { return kWorkModes; }

std::span<const ComboItem> CanWorkModeBitTable() { return kWorkModeBits; }

std::span<const MiniBaudPreset> MiniBaudPresetTable() { return kMiniBaudPresets; }

const MiniBaudPreset* FindMiniBaudPreset(std::uint32_t word) {
    for (const MiniBaudPreset& row : kMiniBaudPresets)
        if (row.word == word) return &row;
    return nullptr;
}

std::wstring MiniWordText(std::uint32_t word) { return plat::WFormat(L"%08X", word); }

bool ReadMiniWord(const std::wstring& text, std::uint32_t* word) {
    std::uint64_t value = 0;
    if (!ScanHex64(text, &value)) return false;
    *word = static_cast<std::uint32_t>(value);  // "%x" keeps the low 32 bits
    return true;
}

std::wstring CleanDeviceName(const std::wstring& text) {
    std::wstring name;
    for (wchar_t c : text)
        if (!IsControl(c) && static_cast<std::uint32_t>(c) <= 127) name += c;
    // Trimming follows the filter, so a '=' that stood behind a dropped control character is still
    // removed from the start.
    size_t first = 0, last = name.size();
    while (first < last && IsNameTrimmed(name[first])) ++first;
    while (last > first && IsNameTrimmed(name[last - 1])) --last;
    // first cannot pass last, so a name made only of trimmed characters gives an empty text here.
    name = name.substr(first, std::min(last - first, kMaxDeviceName));
    return name;
}

// Unlike CleanDeviceName this keeps characters above 127 and trims nothing.
std::wstring CleanFileNameText(const std::wstring& text) {
    std::wstring kept;
    for (wchar_t c : text)
        if (!IsControl(c)) kept += c;
    return kept;
}

LowPowerCfg DefaultPageLowPower() {
    LowPowerCfg cfg;
    cfg.LPWTime = 10;
    cfg.LPWID = 1;
    return cfg;
}

StatFrameCfg DefaultPageStatFrame() {
    StatFrameCfg cfg;
    cfg.StatRepPeriod = 1;
    return cfg;
}

std::wstring LowPowerIdText(const LowPowerCfg& cfg) {
    const auto id = static_cast<std::uint32_t>(cfg.LPWID);
    return plat::WFormat(L"%ls,ID %u(0x%X)", cfg.LPWExt ? L"Ext" : L"Std", id, id);
}

std::wstring StatusIdTyped(const std::wstring& text, bool ext) {
    std::wstring kept;
    for (wchar_t c : text) {
        if (c >= L'a' && c <= L'f') c = static_cast<wchar_t>(c - L'a' + L'A');  // the edit shows upper case
        if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) kept += c;
    }
    // The number is read from the filtered text, not the typed one: "0x1G2" has become "012" and
    // counts as 0x12. Within the limit the text is returned with its leading zeros.
    std::uint64_t id = 0;
    if (ScanHex64(kept, &id)) {
        if (ext && id > 0x1FFFFFFF) return L"1FFFFFFF";
        if (!ext && id > 0x7FF) return L"7FF";
    }
    return kept;
}
