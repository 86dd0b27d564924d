#pragma once
// The classic bit-timing calculators of the channel pages. One search walks a
// controller's register space (TSEG2 outer, TSEG1, prescaler inner, each
// ascending) and keeps every setting whose bit rate lies strictly inside
// desired x 995/1000 .. desired x 1005/1000; the state class holds what the
// calculator dialog shows and hands back.
//
// Lengths are in time quanta: a bit has N = 1 + TSEG1 + TSEG2 quanta, the rate
// is clock / (prescaler x N) and the sample point (1 + TSEG1) / N.
#include "app/config/IniChannelSections.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class BitTimerKind {
    Tervix,     // USB loggers: 24 MHz, CanBitTiming, prescaler 1..256, TSEG2 from 2, segment table
    TervixNet,  // network loggers: 8 MHz, CanBitTiming, prescaler 1..64, TSEG2 from 1
    Lpc,        // mini devices: 48 MHz, 32-bit register word, prescaler 1..1024, TSEG2 from 1
};

constexpr std::int64_t kTervixClockHz = 24000000;
constexpr std::int64_t kTervixNetClockHz = 8000000;
constexpr std::int64_t kLpcClockHz = 48000000;

// The controller clock a calculator starts with.
std::int64_t DefaultClockHz(BitTimerKind kind);

// One setting of the search.
struct BitTimingSetting {
    int prescaler = 1;
    int tseg1 = 0;
    int tseg2 = 0;
    int sjw = 1;  // 1..4
    bool triple = false;
    bool operator==(const BitTimingSetting&) const = default;
};

struct BitTimingQuery {
    std::int64_t clockHz = 0;
    std::int64_t desired = 0;  // bit/s
    int sjwSel = 0;            // SJW - 1, 0..3
    bool rule = true;          // TSEG2 >= SJW
    bool triple = false;
};

// Every candidate of the kind's space for the query, in search order.
std::vector<BitTimingSetting> SearchBitTimings(BitTimerKind kind, const BitTimingQuery& query);

// The segment table of the USB loggers' controller: TSEG2 picks a row, TSEG1 and SJW must lie in it.
bool TervixSegmentsAllowed(int tseg1, int tseg2, int sjw);

// Encodings ---------------------------------------------------------------------------------
// BpsSeg1 = TSEG1 - 2, BpsSeg2 = TSEG2 - 1, BpsSWJ = SJW - 1, BpsSmp = triple, BpsBRP = prescaler - 1.
CanBitTiming ToCanBitTiming(const BitTimingSetting& s);
// Bits 0-9 prescaler - 1, 14-15 SJW - 1, 16-19 TSEG1 - 1, 20-22 TSEG2 - 1, 23 triple.
std::uint32_t ToLpcWord(const BitTimingSetting& s);

// Bit rate of a stored setting (integer division); the quanta count is never 0.
std::int64_t ClassicBitRate(const CanBitTiming& t, std::int64_t clockHz);
std::int64_t LpcBitRate(std::uint32_t word, std::int64_t clockHz);

// Rows ----------------------------------------------------------------------------------------
enum class RowShade { None, Green, Yellow };

// The five cells of a row: register, segments, sample point, actual rate, deviation.
std::array<std::wstring, 5> BitTimingRowTexts(BitTimerKind kind, const BitTimingSetting& s, std::int64_t clockHz,
                                              std::int64_t desired);
RowShade BitTimingRowShade(BitTimerKind kind, const BitTimingSetting& s, std::int64_t clockHz, std::int64_t desired);

// The clock field's MHz as Hz: 16.384 gives 16384000 (not one cycle less from binary rounding).
std::int64_t ClockMHzToHz(double mhz);

// What a calculator dialog holds between its controls and its caller.
class CBitTimerCalc {
public:
    // Default start: the kind's clock, 500000 bit/s, SJW 1, result zero.
    explicit CBitTimerCalc(BitTimerKind kind);
    // Start from a stored timing (Tervix, TervixNet): SJW from BpsSWJ, desired = its rate; triple stays clear.
    CBitTimerCalc(BitTimerKind kind, const CanBitTiming& start);
    // Start from a register word (Lpc): SJW from bits 14-15, triple from bit 23.
    CBitTimerCalc(BitTimerKind kind, std::uint32_t startWord);

    BitTimerKind Kind() const { return m_kind; }

    // Inputs as the fields hold them.
    double clockMHz = 0;
    std::int64_t desired = 0;
    int sjwSel = 0;
    bool rule = true;
    bool triple = false;

    // Runs the search on the inputs; the rows keep the clock and rate they were found with.
    void Calculate();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<BitTimingSetting>& Rows() const { return m_rows; }
    std::array<std::wstring, 5> RowTexts(int row) const;
    RowShade Shade(int row) const;

    // Tervix, TervixNet: the row's timing with BpsSmp from the current triple box
    // becomes the result; false (nothing changes) for a row that does not exist.
    // Lpc: the row's word becomes the result.
    bool ChooseRow(int row);

    const CanBitTiming& TimingResult() const { return m_timing; }
    std::uint32_t WordResult() const { return m_word; }

private:
    BitTimerKind m_kind;
    std::vector<BitTimingSetting> m_rows;
    std::int64_t m_rowsClockHz = 0;
    std::int64_t m_rowsDesired = 0;
    CanBitTiming m_timing{};
    std::uint32_t m_word = 0;
};
