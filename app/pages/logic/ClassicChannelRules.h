#pragma once
// The classic CAN channels of the TERVIX loggers: preset bit timings of the USB
// (24 MHz), network (8 MHz) and mini (48 MHz register word) models, their
// texts, the work modes, the device-name and file-name texts that end up in
// INI lines, and the low-power and status-frame fields of the mini devices.
#include "app/config/IniChannelSections.h"
#include "app/config/IniIoSections.h"
#include "foundation/ComboItem.h"

#include <cstdint>
#include <span>
#include <string>

// Presets of the USB and network models ------------------------------------------------------
struct CanBaudPreset {
    int value;  // item data of the bit-rate list
    const wchar_t* text;
    CanBitTiming timing;
};

// USB models, 24 MHz: ten rows from "1000 kbps" (value 9) down to "5 kbps" (value 0).
std::span<const CanBaudPreset> CanBaudPresetTable();
// Network models, 8 MHz: ten rows from "1000 kbps" (value 10) down to "5 kbps" (value 1).
std::span<const CanBaudPreset> NetBaudPresetTable();

// All five fields equal.
bool SameCanTiming(const CanBitTiming& a, const CanBitTiming& b);
// The first row with the same timing; null when none has it.
const CanBaudPreset* FindBaudPresetByTiming(std::span<const CanBaudPreset> table, const CanBitTiming& timing);
// The row of a list value; null when none has it.
const CanBaudPreset* FindBaudPresetByValue(std::span<const CanBaudPreset> table, int value);

// "%d bps %3.1f%%": the bit rate at the clock and the sample point, e.g. "800000 bps 73.3%".
std::wstring ClassicTimingText(const CanBitTiming& timing, std::int64_t clockHz);

// Work modes: 0 "正常模式" (317), 1 "只听模式" (318).
std::span<const ComboItem> CanWorkModeTable();
// The same as patterns of bit 7 of a classic channel's Mode flags (set: normal).
constexpr std::uint8_t kCanModeNormalBit = 0x80;
std::span<const ComboItem> CanWorkModeBitTable();

// Presets of the mini devices -----------------------------------------------------------------
struct MiniBaudPreset {
    const wchar_t* text;
    std::uint32_t word;  // item data of the bit-rate list
};
// Eight rows at 48 MHz, "1000K" (0x3AC002) to "40K" (0x3AC04A).
std::span<const MiniBaudPreset> MiniBaudPresetTable();
// The row of a register word; null when none has it.
const MiniBaudPreset* FindMiniBaudPreset(std::uint32_t word);
// The word as the hex edit shows it: "%08X".
std::wstring MiniWordText(std::uint32_t word);
// A hex edit's text read as the word ("%x" scan); false (word untouched) when no digit starts it.
bool ReadMiniWord(const std::wstring& text, std::uint32_t* word);

// Texts that go into INI lines ----------------------------------------------------------------
constexpr size_t kMaxDeviceName = 31;
// The device name as the field keeps it: control characters and characters above
// 127 dropped (a paste passes the edit's own filter), '=', ';' and '\' trimmed at
// both ends, at most 31 characters.
std::wstring CleanDeviceName(const std::wstring& text);
// The custom part of a record-file name: control characters dropped, the rest as typed.
std::wstring CleanFileNameText(const std::wstring& text);

// Low power and status frame of the mini devices -------------------------------------------------
constexpr int kLowPowerModeId = 1 << 0;    // enter on a CAN ID
constexpr int kLowPowerModeIdle = 1 << 1;  // enter after bus idle

// Values the page starts with before its first load.
LowPowerCfg DefaultPageLowPower();
StatFrameCfg DefaultPageStatFrame();

// "Std,ID 291(0x123)" or "Ext,..." by LPWExt.
std::wstring LowPowerIdText(const LowPowerCfg& cfg);
// The status-frame ID field after a change: only 0-9 and A-F kept; "1FFFFFFF" (extended)
// or "7FF" (standard) when the number is above the format's limit.
std::wstring StatusIdTyped(const std::wstring& text, bool ext);
