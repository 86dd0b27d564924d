/*
 * Finds the register settings that bring a CAN controller close to a wanted bit rate, encodes
 * them, and prepares the result rows for display. SearchBitTimings works on plain segment lengths
 * and prescalers; the offsets of the stored forms appear only in the encoders and in the two
 * functions that compute a rate from a stored setting, so these must change together.
 * CBitTimerCalc ties this together: its public fields are the inputs, Calculate fills the rows,
 * and ChooseRow turns one row into the result. Until a row is chosen, the result remains the start
 * value.
 */
#include "app/pages/logic/BitTimingSearch.h"

#include "platform/NumText.h"

#include <cmath>

namespace {

struct KindSpace {
    std::int64_t clockHz;
    int prescalerMax;
    int tseg2Start;      // without the rule
    int tseg1FromTseg2;  // TSEG1 starts at TSEG2 + this
};

// Lpc takes the values after the switch, which also give the function a return on every path.
KindSpace SpaceOf(BitTimerKind kind) {
    switch (kind) {
    case BitTimerKind::Tervix: return {kTervixClockHz, 256, 2, 1};
    case BitTimerKind::TervixNet: return {kTervixNetClockHz, 64, 1, 1};
    case BitTimerKind::Lpc: break;
    }
    return {kLpcClockHz, 1024, 1, 0};
}

constexpr int kTseg2Last = 8;
constexpr int kTseg1Last = 16;
constexpr int kSjwMax = 4;

int Quanta(const BitTimingSetting& s) { return 1 + s.tseg1 + s.tseg2; }

std::int64_t ActualRate(const BitTimingSetting& s, std::int64_t clockHz) {
    return clockHz / (static_cast<std::int64_t>(s.prescaler) * Quanta(s));
}

// A selection outside 0..3, such as -1 for no selection, counts as item 0 and gives SJW 1.
int SjwFromSelection(int sel) { return (sel >= 0 && sel < kSjwMax ? sel : 0) + 1; }

}  // namespace

std::int64_t DefaultClockHz(BitTimerKind kind) { return SpaceOf(kind).clockHz; }

bool TervixSegmentsAllowed(int tseg1, int tseg2, int sjw) {
    struct Row {
        int tseg2, tseg1Min, tseg1Max, sjwMin, sjwMax;
    };
    static constexpr Row kRows[] = {
        {2, 5, 10, 1, 2}, {3, 4, 11, 1, 3}, {4, 5, 12, 1, 4}, {5, 6, 13, 1, 4},
        {6, 7, 14, 1, 4}, {7, 8, 15, 1, 4}, {8, 9, 16, 1, 4},
    };
    for (const Row& r : kRows)
        if (r.tseg2 == tseg2) return tseg1 >= r.tseg1Min && tseg1 <= r.tseg1Max && sjw >= r.sjwMin && sjw <= r.sjwMax;
    // A TSEG2 without a table row, such as 1, is refused.
    return false;
}

std::vector<BitTimingSetting> SearchBitTimings(BitTimerKind kind, const BitTimingQuery& query) {
    std::vector<BitTimingSetting> rows;
    const KindSpace space = SpaceOf(kind);
    const int sjw = SjwFromSelection(query.sjwSel);
    // The products need 64 bits once the desired rate passes about 4.3 million.
    const std::int64_t lo = query.desired * 995 / 1000;
    const std::int64_t hi = query.desired * 1005 / 1000;
    // The bounds are exclusive, so a gap below 2 holds no whole rate. A desired rate of 199 gives
    // 198 and 199 and ends here, 200 gives 199 and 201 and can still match 200; zero and negative
    // rates end here too.
    if (query.clockHz <= 0 || hi - lo < 2) return rows;
    // With the rule on, SJW replaces the kind's own start, which for Tervix may be TSEG2 1; the
    // segment table then drops those candidates.
    const int tseg2First = query.rule ? sjw : space.tseg2Start;
    for (int tseg2 = tseg2First; tseg2 <= kTseg2Last; ++tseg2) {
        for (int tseg1 = tseg2 + space.tseg1FromTseg2; tseg1 <= kTseg1Last; ++tseg1) {
            if (kind == BitTimerKind::Tervix && !TervixSegmentsAllowed(tseg1, tseg2, sjw)) continue;
            const std::int64_t quanta = 1 + tseg1 + tseg2;
            for (int prescaler = 1; prescaler <= space.prescalerMax; ++prescaler) {
                // The rate is truncated before it is compared. At 24 MHz, TSEG1 11, TSEG2 4 and
                // prescaler 3 give 24000000 / (3 x 16) = 500000, inside 497500..502500.
                const std::int64_t actual = query.clockHz / (prescaler * quanta);
                if (lo < actual && actual < hi) rows.push_back({prescaler, tseg1, tseg2, sjw, query.triple});
            }
        }
    }
    return rows;
}

CanBitTiming ToCanBitTiming(const BitTimingSetting& s) {
    CanBitTiming t;
    // TSEG1 must be at least 2 or the cast wraps; the search ensures it by starting TSEG1 one
    // above TSEG2 for the kinds that use this form.
    t.BpsSeg1 = static_cast<std::uint8_t>(s.tseg1 - 2);
    t.BpsSeg2 = static_cast<std::uint8_t>(s.tseg2 - 1);
    t.BpsSWJ = static_cast<std::uint8_t>(s.sjw - 1);
    t.BpsSmp = s.triple ? 1 : 0;
    t.BpsBRP = static_cast<std::uint16_t>(s.prescaler - 1);
    return t;
}

std::uint32_t ToLpcWord(const BitTimingSetting& s) {
    // The masks are as wide as the search limits, for example 1024 - 1 = 0x3FF. Prescaler 6, TSEG1
    // 11, TSEG2 4, SJW 1 without triple give 0x003A0005.
    return (static_cast<std::uint32_t>(s.prescaler - 1) & 0x3FFu) | (static_cast<std::uint32_t>(s.sjw - 1) & 0x3u) << 14 |
           (static_cast<std::uint32_t>(s.tseg1 - 1) & 0xFu) << 16 | (static_cast<std::uint32_t>(s.tseg2 - 1) & 0x7u) << 20 |
           (s.triple ? 1u << 23 : 0u);
}

std::int64_t ClassicBitRate(const CanBitTiming& t, std::int64_t clockHz) {
    // The 4 undoes the offsets of ToCanBitTiming, 2 for TSEG1 and 1 for TSEG2, and adds the one
    // fixed quantum. Stored 9 and 3 give 16 quanta.
    return clockHz / ((static_cast<std::int64_t>(t.BpsSeg1) + t.BpsSeg2 + 4) * (static_cast<std::int64_t>(t.BpsBRP) + 1));
}

std::int64_t LpcBitRate(std::uint32_t word, std::int64_t clockHz) {
    // Here both segments are stored less 1, so with the fixed quantum the sum is 3: fields 10 and
    // 3 give 16 quanta.
    const std::int64_t quanta = ((word >> 16) & 0xF) + ((word >> 20) & 0x7) + 3;
    return clockHz / (quanta * ((word & 0x3FF) + 1));
}

std::array<std::wstring, 5> BitTimingRowTexts(BitTimerKind kind, const BitTimingSetting& s, std::int64_t clockHz,
                                              std::int64_t desired) {
    const std::int64_t actual = ActualRate(s, clockHz);
    const double samplePoint = (1.0 + s.tseg1) * 100.0 / Quanta(s);
    const double deviation = desired ? static_cast<double>(actual - desired) * 100.0 / static_cast<double>(desired) : 0.0;
    std::array<std::wstring, 5> cells;
    if (kind == BitTimerKind::Lpc) {
        cells[0] = plat::WFormat(L"0x%8.8X", ToLpcWord(s));
        // Lpc rows show the segments as the register stores them, the other kinds show the real
        // lengths.
        cells[1] = plat::WFormat(L"%d, %d", s.tseg1 - 1, s.tseg2 - 1);
    } else {
        cells[0] = plat::WFormat(L"0x%4.4X", s.prescaler);
        cells[1] = plat::WFormat(L"%d, %d", s.tseg1, s.tseg2);
    }
    cells[2] = plat::WFormat(L"%3.1f%%", samplePoint);
    cells[3] = plat::WFormat(L"%lld", static_cast<long long>(actual));
    cells[4] = plat::WFormat(L"%0.2f%%", deviation);
    return cells;
}

RowShade BitTimingRowShade(BitTimerKind kind, const BitTimingSetting& s, std::int64_t clockHz, std::int64_t desired) {
    if (desired == 0) return RowShade::None;
    const std::int64_t actual = ActualRate(s, clockHz);
    const bool lpc = kind == BitTimerKind::Lpc;
    // For Lpc an exact rate is not enough: TSEG1 8 and TSEG2 3 with prescaler 8 hit 500000 at 48
    // MHz and sample at 75 %, yet get Yellow below. The rate is truncated, so 24 MHz / 72 counts
    // as an exact 333333.
    if (actual == desired && (!lpc || (s.tseg1 == 11 && s.tseg2 == 4))) return RowShade::Green;
    const int permille = (1 + s.tseg1) * 1000 / Quanta(s);
    // Integer division truncates toward zero: a deviation under 0.01 % either way.
    const bool close = (actual - desired) * 10000 / desired == 0;
    if (permille == (lpc ? 750 : 875) && close) return RowShade::Yellow;
    return RowShade::None;
}

std::int64_t ClockMHzToHz(double mhz) {
    if (!(mhz > 0)) return 0;
    // The field holds a decimal text; a millionth of a hertz absorbs the binary rounding of it.
    return static_cast<std::int64_t>(std::floor(mhz * 1000000.0 + 1e-6));
}

CBitTimerCalc::CBitTimerCalc(BitTimerKind kind)
    : clockMHz(static_cast<double>(DefaultClockHz(kind)) / 1000000.0), desired(500000), m_kind(kind) {}

CBitTimerCalc::CBitTimerCalc(BitTimerKind kind, const CanBitTiming& start) : CBitTimerCalc(kind) {
    desired = ClassicBitRate(start, DefaultClockHz(kind));
    sjwSel = start.BpsSWJ <= 3 ? start.BpsSWJ : 0;  // the list shows item 0 for a value it lacks
    m_timing = start;
}

CBitTimerCalc::CBitTimerCalc(BitTimerKind kind, std::uint32_t startWord) : CBitTimerCalc(kind) {
    desired = LpcBitRate(startWord, DefaultClockHz(kind));
    sjwSel = static_cast<int>((startWord >> 14) & 0x3);
    triple = (startWord >> 23) & 1;
    m_word = startWord;
}

void CBitTimerCalc::Calculate() {
    BitTimingQuery query;
    query.clockHz = ClockMHzToHz(clockMHz);
    query.desired = desired;
    query.sjwSel = sjwSel;
    query.rule = rule;
    query.triple = triple;
    m_rows = SearchBitTimings(m_kind, query);
    // Kept apart from the input fields, so that editing those after a search does not alter the
    // texts and shades of the rows already listed.
    m_rowsClockHz = query.clockHz;
    m_rowsDesired = query.desired;
}

std::array<std::wstring, 5> CBitTimerCalc::RowTexts(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return BitTimingRowTexts(m_kind, m_rows[static_cast<size_t>(row)], m_rowsClockHz, m_rowsDesired);
}

RowShade CBitTimerCalc::Shade(int row) const {
    if (row < 0 || row >= RowCount()) return RowShade::None;
    return BitTimingRowShade(m_kind, m_rows[static_cast<size_t>(row)], m_rowsClockHz, m_rowsDesired);
}

bool CBitTimerCalc::ChooseRow(int row) {
    if (row < 0 || row >= RowCount()) return false;
    BitTimingSetting s = m_rows[static_cast<size_t>(row)];
    if (m_kind == BitTimerKind::Lpc) {
        m_word = ToLpcWord(s);
    } else {
        // Changes a copy, so the listed row keeps the triple value of its search. An Lpc word uses
        // that searched value instead, so a later change of the box needs a new Calculate to reach
        // it.
        s.triple = triple;
        m_timing = ToCanBitTiming(s);
    }
    return true;
}
