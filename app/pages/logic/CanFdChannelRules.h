#pragma once
// The CAN channels of the TERVIXFD loggers: preset timings of the arbitration
// and data phases (40 MHz on the network models, 80 MHz on the USB models),
// the controller types a model offers, the custom timing text that bittimer
// produces and the channel dialog reads back, the bit-rate ratio warning and
// the ranges of the send-queue and bus-load fields.
#include "app/kit/ComboTable.h"
#include "app/config/CANFDCfg.h"
#include "app/kit/NumberRule.h"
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
// USB models (22..24): an 80 MHz clock, no bus-load reporting.
bool IsCanFdUsbModel(int type);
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
// The clock a stored timing runs at: Clk MHz, the model's clock when Clk is 0 or less.
std::int64_t CanFdTextClockHz(int type, int clk);
// Whether a stored channel's timings can be one of the model's presets: only at the model's clock.
bool RunsAtModelClock(int type, int clk);
// The device-type id bittimer preselects: "77" (80 MHz) on the USB models, "909" (40 MHz) else.
std::wstring CanFdCalculatorArgument(int type);

// Timing texts ------------------------------------------------------------------------------------
// "%dbps(%d%%)", "%dKbps(%d%%)" or "%.1fMbps(%d%%)"; a prescaler of 0 gives rate 0.
std::wstring CanFdRateText(const CANFDBitTiming& t, std::int64_t clockHz);
// "500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)".
std::wstring CanFdTimingText(const CANFDBitTiming& nominal, const CANFDBitTiming& data, std::int64_t clockHz);
// Reads the eight numbers between the last '(' and the last ')'; false (both
// untouched) unless the '(' comes first, there are exactly eight parts and
// neither prescaler is 0. Bytes keep the low 8 bits, prescalers the low 16.
bool ParseCanFdTimingText(const std::wstring& text, CANFDBitTiming* nominal, CANFDBitTiming* data);

// Whether the arbitration rate is below 1/8 of the data rate (kbit/s) on a CAN FD channel.
bool CanFdRatioWarning(bool fd, int nominalKbps, int dataKbps);

// Fields ----------------------------------------------------------------------------------------
// The number fields of the channel dialog; 0 left in the first three stays 0.
constexpr NumberRule kSendIntervalRule{.min = 0, .max = 255};      // ms
constexpr NumberRule kSendBufferRule{.min = 10, .max = 4096};      // units of 10 frames
constexpr NumberRule kBusLoadPeriodRule{.min = 200, .max = 2000};  // ms
constexpr NumberRule kTxTimeoutRule{.min = 1, .max = 1000};                          // ms

// The buffer label: string 955 "*10 = %d 帧,输入范围10-4096" with value x 10.
std::wstring SendBufferHint(int value);
// Full-buffer policy: 0 "满丢新数据" (953), 1 "满丢旧数据" (954).
std::span<const ComboItem> CanFdQueuePolicies();
