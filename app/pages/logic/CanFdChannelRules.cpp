#include "app/pages/logic/CanFdChannelRules.h"

#include "foundation/Utility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

#include <algorithm>
#include <vector>

namespace {

constexpr CanFdBaudPreset kNominal40[] = {
    {1000, L"1.0 Mbps", {31, 8, 8, 1}}, {800, L"800 kbps", {19, 5, 5, 2}}, {500, L"500 kbps", {31, 8, 8, 2}},
    {250, L"250 kbps", {31, 8, 8, 4}},  {125, L"125 kbps", {31, 8, 8, 8}}, {100, L"100 kbps", {31, 8, 8, 10}},
    {50, L"50 kbps", {31, 8, 8, 20}},
};
constexpr CanFdBaudPreset kNominal80[] = {
    {1000, L"1.0 Mbps", {59, 20, 20, 1}}, {800, L"800 kbps", {74, 25, 25, 1}}, {500, L"500 kbps", {127, 32, 32, 1}},
    {250, L"250 kbps", {69, 10, 10, 4}},  {125, L"125 kbps", {69, 10, 10, 8}}, {100, L"100 kbps", {174, 25, 25, 4}},
    {50, L"50 kbps", {174, 25, 25, 8}},
};
constexpr CanFdBaudPreset kData40[] = {
    {5000, L"5 Mbps", {5, 2, 2, 1}},    {4000, L"4 Mbps", {7, 2, 2, 1}},    {2000, L"2 Mbps", {15, 4, 4, 1}},
    {1000, L"1 Mbps", {15, 4, 4, 2}},   {800, L"800 kbps", {7, 2, 2, 5}},   {500, L"500 kbps", {7, 2, 2, 8}},
    {250, L"250 kbps", {7, 2, 2, 16}},  {125, L"125 kbps", {7, 2, 2, 32}},  {100, L"100 kbps", {7, 2, 2, 40}},
};
constexpr CanFdBaudPreset kData80[] = {
    {5000, L"5 Mbps", {11, 4, 4, 1}},   {4000, L"4 Mbps", {14, 5, 5, 1}},   {2000, L"2 Mbps", {14, 5, 5, 2}},
    {1000, L"1 Mbps", {14, 5, 5, 4}},   {800, L"800 kbps", {14, 5, 5, 5}},  {500, L"500 kbps", {15, 4, 4, 8}},
    {250, L"250 kbps", {15, 4, 4, 16}}, {125, L"125 kbps", {15, 4, 4, 32}}, {100, L"100 kbps", {15, 4, 4, 40}},
};

constexpr FixedTextItem kAllControllerTypes[] = {{0, L"CAN"}, {1, L"CANFD ISO"}, {2, L"CANFD NonISO"}};
constexpr FixedTextItem kIsoOnlyController[] = {{0, L"CANFD ISO"}};
constexpr int kTypeCan = 0;
constexpr int kTypeCanFdIso = 1;

constexpr ComboItem kQueuePolicies[] = {{0, 953}, {1, 954}};

constexpr UINT kStrBufferHint = 955;
constexpr size_t kTimingNumbers = 8;

}  // namespace

bool IsCanFdUsbModel(int type) { return type >= 22 && type <= 24; }

bool HasOnlyIsoController(int type) { return (type >= 15 && type <= 17) || (type >= 19 && type <= 21); }

std::span<const FixedTextItem> CanFdControllerTypes(int type) {
    if (HasOnlyIsoController(type)) return kIsoOnlyController;
    return kAllControllerTypes;
}

int CanFdStoredType(int type, int selected) { return HasOnlyIsoController(type) ? kTypeCanFdIso : selected; }

int CanFdShownType(int type, int stored) { return HasOnlyIsoController(type) ? 0 : stored; }

bool IsCanFdChannel(int type, int selected) { return HasOnlyIsoController(type) || selected != kTypeCan; }

std::span<const CanFdBaudPreset> CanFdNominalPresets(int type) {
    if (CanFdModelClockMHz(type) == 80) return kNominal80;
    return kNominal40;
}

std::span<const CanFdBaudPreset> CanFdDataPresets(int type) {
    if (CanFdModelClockMHz(type) == 80) return kData80;
    return kData40;
}

int FindCanFdPreset(std::span<const CanFdBaudPreset> table, const CANFDBitTiming& timing) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].timing == timing) return static_cast<int>(i);
    return -1;
}

const CanFdBaudPreset* FindCanFdPresetByValue(std::span<const CanFdBaudPreset> table, int value) {
    for (const CanFdBaudPreset& row : table)
        if (row.value == value) return &row;
    return nullptr;
}

std::int64_t CanFdModelClockHz(int type) { return static_cast<std::int64_t>(CanFdModelClockMHz(type)) * 1000000; }

std::int64_t CanFdTextClockHz(int type, int clk) {
    return clk > 0 ? static_cast<std::int64_t>(clk) * 1000000 : CanFdModelClockHz(type);
}

bool RunsAtModelClock(int type, int clk) { return CanFdTextClockHz(type, clk) == CanFdModelClockHz(type); }

std::wstring CanFdCalculatorArgument(int type) { return CanFdModelClockMHz(type) == 80 ? L"77" : L"909"; }

std::wstring CanFdRateText(const CANFDBitTiming& t, std::int64_t clockHz) {
    const int quanta = t.TSEG1 + t.TSEG2 + 1;
    const std::int64_t rate = t.BRP ? clockHz / (static_cast<std::int64_t>(quanta) * t.BRP) : 0;
    const int samplePoint = (t.TSEG1 + 1) * 100 / quanta;
    const auto r = static_cast<long long>(rate);
    if (rate < 1000) return plat::WFormat(L"%lldbps(%d%%)", r, samplePoint);
    if (rate < 1000000) return plat::WFormat(L"%lldKbps(%d%%)", r / 1000, samplePoint);
    return plat::WFormat(L"%.1fMbps(%d%%)", static_cast<double>(rate) / 1000000.0, samplePoint);
}

std::wstring CanFdTimingText(const CANFDBitTiming& nominal, const CANFDBitTiming& data, std::int64_t clockHz) {
    return CanFdRateText(nominal, clockHz) + L"," + CanFdRateText(data, clockHz) +
           plat::WFormat(L",(%d,%d,%d,%d,%d,%d,%d,%d)", nominal.TSEG1, nominal.TSEG2, nominal.SJW, nominal.BRP,
                         data.TSEG1, data.TSEG2, data.SJW, data.BRP);
}

bool ParseCanFdTimingText(const std::wstring& text, CANFDBitTiming* nominal, CANFDBitTiming* data) {
    const size_t open = text.rfind(L'(');
    const size_t close = text.rfind(L')');
    if (open == std::wstring::npos || close == std::wstring::npos || open > close) return false;
    std::vector<std::wstring> parts;
    SplitByChar(text.substr(open + 1, close - open - 1), ',', parts);
    if (parts.size() != kTimingNumbers) return false;
    auto timing = [&](size_t first) {
        CANFDBitTiming t;
        t.TSEG1 = static_cast<std::uint8_t>(CStrToInt(parts[first]));
        t.TSEG2 = static_cast<std::uint8_t>(CStrToInt(parts[first + 1]));
        t.SJW = static_cast<std::uint8_t>(CStrToInt(parts[first + 2]));
        t.BRP = static_cast<std::uint16_t>(CStrToInt(parts[first + 3]));
        return t;
    };
    const CANFDBitTiming n = timing(0), d = timing(4);
    // A prescaler of 0 would divide by zero in every rate derived from the timing.
    if (n.BRP == 0 || d.BRP == 0) return false;
    *nominal = n;
    *data = d;
    return true;
}

bool CanFdRatioWarning(bool fd, int nominalKbps, int dataKbps) {
    return fd && dataKbps > 0 && static_cast<std::int64_t>(nominalKbps) * 8 < dataKbps;
}

std::wstring SendBufferHint(int value) { return LangTextWith(kStrBufferHint, L"%d", std::to_wstring(value * 10)); }

std::span<const ComboItem> CanFdQueuePolicies() { return kQueuePolicies; }
