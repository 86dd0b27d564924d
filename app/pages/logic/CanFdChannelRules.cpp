/*
 * Chooses timings, controller types and clocks for a CAN FD channel by model, and converts timings
 * to text and back. CanFdBitRate feeds CanFdRateText, which writes the rates for display and is
 * also what a typed text's rates are compared with, so a change to its format changes which texts
 * are recognised. ReadCanFdCustomTiming splits the text, checks the numbers against the record's
 * ranges, and then looks for the clock at which they give the stated rates. Its CustomTiming
 * result goes to CustomTimingMessage for the wording. No state is kept here; the text shown last
 * is passed in by the caller.
 */
#include "app/pages/logic/CanFdChannelRules.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <vector>

namespace {

// Each timing lists TSEG1, TSEG2, SJW and BRP and holds only for this table's clock: {31, 8, 8, 2}
// is 40 quanta times 2, and 40 MHz / 80 gives 500 kbit/s.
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
// The single entry has list value 0 although the stored type for ISO is 1, so list values and
// stored types must be converted through CanFdStoredType and CanFdShownType.
constexpr FixedTextItem kIsoOnlyController[] = {{0, L"CANFD ISO"}};
constexpr int kTypeCan = 0;
constexpr int kTypeCanFdIso = 1;

constexpr ComboItem kQueuePolicies[] = {{0, 953}, {1, 954}};

constexpr UINT kStrBufferHint = 955;
constexpr UINT kStrTimingOutOfRange = 3990;
constexpr UINT kStrTimingOtherClock = 3991;
constexpr UINT kStrTimingRatesDiffer = 3992;
constexpr UINT kStrTimingConverted = 3993;
constexpr UINT kStrClock = 3994;
constexpr UINT kStrTimingPartCount = 4770;
constexpr UINT kStrTimingNotNumbers = 4771;
constexpr size_t kTimingNumbers = 8;
// A stored clock of 0 or less means the 40 MHz controller clock.
constexpr int kClockWhenUnset = 40;
// Clocks a text's rates are tried at to find the one it was made for.
constexpr int kMaxTextClockMHz = 1000;

std::int64_t MHz(int mhz) { return static_cast<std::int64_t>(mhz) * 1000000; }

// Rates compare without blanks and case: the calculator writes "kbps", the page "Kbps".
std::wstring FoldRates(std::wstring_view text) {
    // Trailing commas are dropped too, since the part of a timing text before its last parenthesis
    // ends in the comma that separates rates from numbers.
    std::wstring folded;
    for (wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c))) folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    while (!folded.empty() && folded.back() == L',') folded.pop_back();
    return folded;
}

// A decimal integer with an optional sign and blanks around it; nothing else.
bool ReadDecimal(std::wstring_view text, std::int64_t* out) {
    size_t i = 0, end = text.size();
    while (i < end && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    while (end > i && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
    const bool negative = i < end && text[i] == L'-';
    if (i < end && (text[i] == L'-' || text[i] == L'+')) ++i;
    // Refuses an empty text or a lone sign, and caps the digits at 12, leading zeros included, so
    // that the sum below cannot overflow 64 bits.
    if (i == end || end - i > 12) return false;
    std::int64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        value = value * 10 + (text[i] - L'0');
    }
    *out = negative ? -value : value;
    // The output is written only on this path; a failed read leaves the caller's value as it was.
    return true;
}

}  // namespace

bool HasOnlyIsoController(int type) { return GetModelTraits(type).IsoOnlyController; }

std::span<const FixedTextItem> CanFdControllerTypes(int type) {
    if (HasOnlyIsoController(type)) return kIsoOnlyController;
    return kAllControllerTypes;
}

int CanFdStoredType(int type, int selected) { return HasOnlyIsoController(type) ? kTypeCanFdIso : selected; }

int CanFdShownType(int type, int stored) { return HasOnlyIsoController(type) ? 0 : stored; }

// The model is tested first because the list value on ISO-only models is 0, which would otherwise
// read as plain CAN.
bool IsCanFdChannel(int type, int selected) { return HasOnlyIsoController(type) || selected != kTypeCan; }

std::span<const CanFdBaudPreset> CanFdNominalPresets(int type) {
    if (CanFdModelClockMHz(type) == 80) return kNominal80;
    return kNominal40;
}

std::span<const CanFdBaudPreset> CanFdDataPresets(int type) {
    if (CanFdModelClockMHz(type) == 80) return kData80;
    return kData40;
}

// Compares numbers only, not clocks: {31, 8, 8, 1} is 1 Mbit/s at 40 MHz but 2 Mbit/s at 80 MHz. A
// match therefore means the row's rate only when RunsAtModelClock holds for the channel.
int FindCanFdPreset(std::span<const CanFdBaudPreset> table, const CANFDBitTiming& timing) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].timing == timing) return static_cast<int>(i);
    return -1;
}

// The result points into the caller's table and is valid only as long as that table is.
const CanFdBaudPreset* FindCanFdPresetByValue(std::span<const CanFdBaudPreset> table, int value) {
    for (const CanFdBaudPreset& row : table)
        if (row.value == value) return &row;
    return nullptr;
}

std::int64_t CanFdModelClockHz(int type) { return MHz(CanFdModelClockMHz(type)); }

int CanFdChannelClockMHz(int clk) { return clk > 0 ? clk : kClockWhenUnset; }

bool RunsAtModelClock(int type, int clk) { return CanFdChannelClockMHz(clk) == CanFdModelClockMHz(type); }

std::wstring CanFdCalculatorArgument(int type) { return CanFdModelClockMHz(type) == 80 ? L"77" : L"909"; }

std::int64_t CanFdBitRate(const CANFDBitTiming& t, std::int64_t clockHz) {
    // The extra 1 is the synchronisation quantum that starts each bit: TSEG1 31 and TSEG2 8 make
    // 40 quanta.
    const std::int64_t quanta = t.TSEG1 + t.TSEG2 + 1;
    return t.BRP ? clockHz / (quanta * t.BRP) : 0;
}

std::wstring CanFdRateText(const CANFDBitTiming& t, std::int64_t clockHz) {
    const std::int64_t rate = CanFdBitRate(t, clockHz);
    // The sample point lies after the synchronisation quantum and TSEG1, rounded down to whole
    // percent: 31 and 8 give 3200 / 40 = 80, while 69 and 10 give 87 for 87.5.
    const int samplePoint = (t.TSEG1 + 1) * 100 / (t.TSEG1 + t.TSEG2 + 1);
    const auto r = static_cast<long long>(rate);
    // The unit follows the size of the rate. Kbps are truncated and Mbps rounded to one decimal,
    // so nearby clocks can produce the same text.
    if (rate < 1000) return plat::WFormat(L"%lldbps(%d%%)", r, samplePoint);
    if (rate < 1000000) return plat::WFormat(L"%lldKbps(%d%%)", r / 1000, samplePoint);
    return plat::WFormat(L"%.1fMbps(%d%%)", static_cast<double>(rate) / 1000000.0, samplePoint);
}

std::wstring CanFdTimingText(const CANFDBitTiming& nominal, const CANFDBitTiming& data, std::int64_t clockHz) {
    return CanFdRateText(nominal, clockHz) + L"," + CanFdRateText(data, clockHz) +
           plat::WFormat(L",(%d,%d,%d,%d,%d,%d,%d,%d)", nominal.TSEG1, nominal.TSEG2, nominal.SJW, nominal.BRP,
                         data.TSEG1, data.TSEG2, data.SJW, data.BRP);
}

namespace {

// The two parts of a custom timing text: the rates it states and its numbers.
struct TimingTextParts {
    bool readable = false;
    int parts = -1;  // parts of the last parentheses; -1 without them
    std::wstring rates;  // before the last '(', folded; empty when none
    // The arbitration phase's TSEG1, TSEG2, SJW and BRP, then the same four for the data phase;
    // complete only when readable is true.
    std::int64_t numbers[kTimingNumbers] = {};
};

TimingTextParts SplitTimingText(const std::wstring& text) {
    TimingTextParts parts;
    // The rates carry parentheses of their own, as in "500Kbps(80%)", so the numbers are looked
    // for in the last pair.
    const size_t open = text.rfind(L'(');
    const size_t close = text.rfind(L')');
    if (open == std::wstring::npos || close == std::wstring::npos || open > close) return parts;
    const std::wstring inner = text.substr(open + 1, close - open - 1);
    std::vector<std::wstring> fields;
    // Blank parentheses skip the split and count as 0 parts.
    if (inner.find_first_not_of(L" \t") != std::wstring::npos) SplitByChar(inner, ',', fields);
    // Stored before the count is checked, so that the message for an unreadable text can say how
    // many parts were found.
    parts.parts = static_cast<int>(fields.size());
    if (fields.size() != kTimingNumbers) return parts;
    for (size_t i = 0; i < kTimingNumbers; ++i)
        if (!ReadDecimal(fields[i], &parts.numbers[i])) return parts;
    parts.readable = true;
    // Only a text that writes rates states them.
    parts.rates = FoldRates(text.substr(0, open));
    // Folding has already lowered the case, so "Kbps" and "Mbps" both match; any other words
    // before the numbers count as no rates.
    if (parts.rates.find(L"bps") == std::wstring::npos) parts.rates.clear();
    return parts;
}

// The first number the record cannot hold, as "TSEG1 = 256"; empty when all fit.
std::wstring FirstOutOfRange(const std::int64_t (&numbers)[kTimingNumbers]) {
    static const wchar_t* const names[] = {L"TSEG1", L"TSEG2", L"SJW", L"BRP"};
    for (size_t i = 0; i < kTimingNumbers; ++i) {
        // Both phases have the same layout of four, so the prescalers are at indexes 3 and 7, and
        // the name returned does not tell the phase.
        const bool prescaler = i % 4 == 3;
        const std::int64_t lo = prescaler ? 1 : 0, hi = prescaler ? kCanFdPrescalerMax : kCanFdSegmentMax;
        if (numbers[i] < lo || numbers[i] > hi)
            return std::wstring(names[i % 4]) + L" = " + std::to_wstring(numbers[i]);
    }
    return {};
}

// Reads four numbers from n, which must have passed FirstOutOfRange: the casts would otherwise
// turn 256 into 0.
CANFDBitTiming TimingOf(const std::int64_t* n) {
    return {static_cast<std::uint8_t>(n[0]), static_cast<std::uint8_t>(n[1]), static_cast<std::uint8_t>(n[2]),
            static_cast<std::uint16_t>(n[3])};
}

// A match of the whole text, sample points included, not of the numeric rates.
bool RatesFit(const std::wstring& rates, const CANFDBitTiming& nominal, const CANFDBitTiming& data, int mhz) {
    return rates == FoldRates(CanFdRateText(nominal, MHz(mhz)) + L"," + CanFdRateText(data, MHz(mhz)));
}

// The prescaler that gives the same quantum at toMHz as brp at fromMHz; 0 when none does.
int ScaledPrescaler(int brp, int fromMHz, int toMHz) {
    // A quantum lasts brp / clock, so the new prescaler is brp x toMHz / fromMHz and must come out
    // whole: 2 at 80 MHz becomes 1 at 40 MHz, but 1 at 80 MHz has no equal there. fromMHz must not
    // be 0.
    const std::int64_t scaled = static_cast<std::int64_t>(brp) * toMHz;
    if (scaled % fromMHz) return 0;
    const std::int64_t result = scaled / fromMHz;
    return result >= 1 && result <= kCanFdPrescalerMax ? static_cast<int>(result) : 0;
}

}  // namespace

CustomTiming ReadCanFdCustomTiming(const std::wstring& text, int channelMHz, int modelMHz,
                                   const std::wstring& shownText) {
    CustomTiming read;
    const TimingTextParts parts = SplitTimingText(text);
    read.parts = parts.parts;
    if (!parts.readable) return read;
    // Has to come before TimingOf, which narrows the numbers to the record's field sizes.
    read.offending = FirstOutOfRange(parts.numbers);
    if (!read.offending.empty()) {
        read.result = CustomTimingResult::OutOfRange;
        return read;
    }
    read.nominal = TimingOf(parts.numbers);
    read.data = TimingOf(parts.numbers + 4);
    read.clockMHz = channelMHz;
    // Provisional: the branches below replace it only when the stated rates contradict the numbers
    // or need a clock the channel cannot express.
    read.result = CustomTimingResult::Taken;
    // Numbers typed without rates run at the channel's clock.
    if (parts.rates.empty()) return read;
    read.textClockMHz = channelMHz;
    // The channel's clock is tried first because rounding can let several clocks fit:
    // (31,8,8,1,15,4,4,2) reads 1.0Mbps for both phases at 40 and at 41 MHz.
    if (RatesFit(parts.rates, read.nominal, read.data, channelMHz)) return read;
    // Here the numbers stay as typed and the clock changes, so the caller has to take over
    // clockMHz together with the timings.
    if (RatesFit(parts.rates, read.nominal, read.data, modelMHz)) {
        read.clockMHz = read.textClockMHz = modelMHz;
        return read;
    }
    read.textClockMHz = 0;
    // For a channel and model at 40 MHz, "500Kbps(75%),2.0Mbps(75%),(59,20,20,2,14,5,5,2)" first
    // fits at 80 MHz; both prescalers scale from 2 to 1 and the timing is taken as converted.
    for (int mhz = 1; mhz <= kMaxTextClockMHz; ++mhz) {
        if (!RatesFit(parts.rates, read.nominal, read.data, mhz)) continue;
        // Remembers the lowest fitting clock for the refusal message, while the scan goes on in
        // case a higher one also fits and converts exactly.
        if (!read.textClockMHz) read.textClockMHz = mhz;
        const int nominalBrp = ScaledPrescaler(read.nominal.BRP, mhz, channelMHz);
        const int dataBrp = ScaledPrescaler(read.data.BRP, mhz, channelMHz);
        // Both phases share one clock, so both prescalers are known to convert before either is
        // written; a half-scaled pair would change one rate.
        if (!nominalBrp || !dataBrp) continue;
        read.nominal.BRP = static_cast<std::uint16_t>(nominalBrp);
        read.data.BRP = static_cast<std::uint16_t>(dataBrp);
        read.textClockMHz = mhz;
        read.converted = true;
        return read;
    }
    // Some clock fits but none converts exactly; nominal and data still hold the text's own
    // numbers, which are not valid at the channel's clock.
    if (read.textClockMHz) {
        read.result = CustomTimingResult::OtherClock;
        return read;
    }
    // Numbers edited under the rates the page showed: the rates are the old ones.
    const TimingTextParts shown = SplitTimingText(shownText);
    // Changing the 2 to 3 in "500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)" fits no clock, but if
    // the page showed those rates, the result stays Taken at the channel's clock with textClockMHz
    // 0.
    if (shown.readable && shown.rates == parts.rates) return read;
    read.result = CustomTimingResult::RatesDiffer;
    return read;
}

std::wstring CustomTimingMessage(const CustomTiming& read, int channelMHz) {
    const std::wstring channel = std::to_wstring(channelMHz), text = std::to_wstring(read.textClockMHz);
    switch (read.result) {
    case CustomTimingResult::Taken:
        return read.converted ? LangTextFilled(kStrTimingConverted, {text, std::to_wstring(read.clockMHz)}) : L"";
    case CustomTimingResult::Unreadable:
        // Eight numbers are what the text is for: say how many it holds where it can be told.
        if (read.parts >= 0 && read.parts != static_cast<int>(kTimingNumbers))
            return LangTextFilled(kStrTimingPartCount, {std::to_wstring(read.parts)});
        return LoadLangString(kStrTimingNotNumbers);
    case CustomTimingResult::OutOfRange: return LangTextFilled(kStrTimingOutOfRange, {read.offending});
    case CustomTimingResult::RatesDiffer: return LangTextFilled(kStrTimingRatesDiffer, {channel});
    case CustomTimingResult::OtherClock: return LangTextFilled(kStrTimingOtherClock, {text, channel});
    }
    return {};
}

std::wstring CanFdClockText(int clockMHz) { return LangTextFilled(kStrClock, {std::to_wstring(clockMHz)}); }

// Exactly 1/8 gives no warning: 500 kbit/s with 4 Mbit/s passes, with 5 Mbit/s it warns. A data
// rate of 0, as a zero prescaler yields, is ignored.
bool CanFdRatioWarning(bool fd, std::int64_t nominal, std::int64_t data) { return fd && data > 0 && nominal * 8 < data; }

std::wstring SendBufferHint(int value) { return LangTextWith(kStrBufferHint, L"%d", std::to_wstring(value * 10)); }

std::span<const ComboItem> CanFdQueuePolicies() { return kQueuePolicies; }
