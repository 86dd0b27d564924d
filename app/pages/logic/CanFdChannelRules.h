#pragma once
// The CAN channels of the TERVIXFD loggers: preset timings of the arbitration
// and data phases (40 MHz on the network models, 80 MHz on the USB models),
// the controller types a model offers, the custom timing text that bittimer
// produces and the channel dialog reads back, the bit-rate ratio warning and
// the ranges of the send-queue and bus-load fields.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <span>
#include <string>

// A list entry whose text is the same in every language.
struct FixedTextItem {
    DWORD value;
    const wchar_t* text;
};

struct CanFdBaudPreset {
    int value;  // kbit/s, item data of the list
    const wchar_t* text;
    CANFDBitTiming timing;
};

// Models --------------------------------------------------------------------------------------
// The USB models (IsCanFdUsbModel of the model table): an 80 MHz clock, no bus-load reporting.
// Models whose controller is always "CANFD ISO" (15..17, 19..21).
bool HasOnlyIsoController(int type);
// Controller types offered: only {0 "CANFD ISO"} on those models, else 0 "CAN",
// 1 "CANFD ISO", 2 "CANFD NonISO".
std::span<const FixedTextItem> CanFdControllerTypes(int type);
// The Type a channel stores: 1 on the ISO-only models, else the list's value.
int CanFdStoredType(int type, int selected);
// The list value that shows a stored Type.
int CanFdShownType(int type, int stored);
// Whether the channel runs CAN FD: always on the ISO-only models, else when the type is not "CAN".
bool IsCanFdChannel(int type, int selected);

// Presets ---------------------------------------------------------------------------------------
// Arbitration phase, 7 rows "1.0 Mbps" .. "50 kbps"; data phase, 9 rows "5 Mbps" .. "100 kbps".
std::span<const CanFdBaudPreset> CanFdNominalPresets(int type);
std::span<const CanFdBaudPreset> CanFdDataPresets(int type);
constexpr int kCanFdDefaultNominal = 500;  // kbit/s
constexpr int kCanFdDefaultData = 2000;
// Index of the first row with the same timing; -1 when none has it.
int FindCanFdPreset(std::span<const CanFdBaudPreset> table, const CANFDBitTiming& timing);
// Row of a list value; null when none has it.
const CanFdBaudPreset* FindCanFdPresetByValue(std::span<const CanFdBaudPreset> table, int value);

// Clock ------------------------------------------------------------------------------------------
// One clock per model: the presets are laid out for it, a channel set from them
// or from the calculator stores it as Clk, and the calculator is started for it.
std::int64_t CanFdModelClockHz(int type);
// The clock a stored Clk runs its timings at, in MHz: 0 or less counts as 40.
int CanFdChannelClockMHz(int clk);
// Whether a stored channel's timings can be one of the model's presets: only at the model's clock.
bool RunsAtModelClock(int type, int clk);
// The device-type id bittimer preselects: "77" (80 MHz) on the USB models, "909" (40 MHz) else.
std::wstring CanFdCalculatorArgument(int type);

// Timing texts ------------------------------------------------------------------------------------
// clock / ((TSEG1 + TSEG2 + 1) x BRP), truncated; 0 for a prescaler of 0.
std::int64_t CanFdBitRate(const CANFDBitTiming& t, std::int64_t clockHz);
// "%dbps(%d%%)", "%dKbps(%d%%)" or "%.1fMbps(%d%%)"; a prescaler of 0 gives rate 0.
std::wstring CanFdRateText(const CANFDBitTiming& t, std::int64_t clockHz);
// "500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)".
std::wstring CanFdTimingText(const CANFDBitTiming& nominal, const CANFDBitTiming& data, std::int64_t clockHz);

// What a timing of the channel record holds: TSEG1, TSEG2 and SJW one byte
// each, the prescaler 16 bits and never 0.
constexpr int kCanFdSegmentMax = 255;
constexpr int kCanFdPrescalerMax = 65535;

enum class CustomTimingResult {
    Taken,        // the timings and the clock below run the channel
    Unreadable,   // no eight decimal numbers in the last parentheses: nothing changes
    OutOfRange,   // a number the record cannot hold (`offending` names it)
    RatesDiffer,  // the rates the text states are not what its numbers give at any clock
    OtherClock,   // made for `textClockMHz`, which the channel's clock cannot express exactly
};

struct CustomTiming {
    CustomTimingResult result = CustomTimingResult::Unreadable;
    CANFDBitTiming nominal, data;
    int clockMHz = 0;      // Taken: the clock the timings run at
    int textClockMHz = 0;  // the clock the text's rates were made for; 0 when it states none
    bool converted = false;  // Taken: the prescalers were scaled from textClockMHz to clockMHz
    std::wstring offending;  // OutOfRange: "TSEG1 = 256"
    // Unreadable: how many comma-separated parts the last parentheses hold; -1 without them.
    int parts = -1;
};

// Reads a custom timing text for a channel whose timings run at channelMHz on
// a model whose presets and calculator run at modelMHz. The rates a text
// states tell the clock it was made for: the channel's clock takes the numbers
// as they are; the model's puts the channel on it, as the presets do; another
// clock is converted to the channel's by scaling both prescalers where that is
// exact, else the text is refused. Numbers without rates run at the channel's
// clock, and so do numbers edited under the rates of shownText (the text the
// page last showed) when those fit no clock any more.
CustomTiming ReadCanFdCustomTiming(const std::wstring& text, int channelMHz, int modelMHz,
                                   const std::wstring& shownText);
// The message that tells why a text was not taken, or that it was converted;
// empty when there is nothing to say.
std::wstring CustomTimingMessage(const CustomTiming& read, int channelMHz);

// The clock label: string 3994 "时钟：%d MHz".
std::wstring CanFdClockText(int clockMHz);

// Whether the arbitration rate is below 1/8 of the data rate (bit/s) on a CAN FD channel.
bool CanFdRatioWarning(bool fd, std::int64_t nominal, std::int64_t data);

// Fields ----------------------------------------------------------------------------------------
// The buffer label: string 955 "*10 = %d 帧,输入范围10-4096" with value x 10.
std::wstring SendBufferHint(int value);
// Full-buffer policy: 0 "满丢新数据" (953), 1 "满丢旧数据" (954).
std::span<const ComboItem> CanFdQueuePolicies();
