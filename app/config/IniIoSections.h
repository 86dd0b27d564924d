#pragma once
// Digital inputs and outputs (relay outputs and SMS alarm receivers, each with
// an optional GPS area), the GPS receiver, storage shares, the resume buffer
// of network transfers, the firmware path of the file form and the key groups
// that live in [GEN] (compression, low power, status frame) in INI form.
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"

#include <cstdint>
#include <string>
#include <vector>

struct DiInputCfg {
    std::int32_t Enable = 0;
    std::int32_t Fun = 0;   // input function
    std::int32_t Tmpd = 0;  // time value
};

struct RelayOutputCfg {
    std::int32_t Enable = 0;
    std::int32_t OutCls = 0;  // output class
    std::int32_t Fun = 0;     // alarm cause
};

// A circle on the map; the coordinates and radius stay decimal texts.
struct GpsAreaCfg {
    std::int32_t InnerOutter = 0;  // inside or outside the circle
    std::wstring CircleCLat;
    std::wstring CircleCLong;
    std::wstring CircleRadius;  // metres

    // The factory area: centre 0/0, radius 500 m, alarm inside.
    void SetDefaults();
};

// The 11-digit receiver number SMS alarms start with.
inline constexpr const wchar_t* kFactorySmsNumber = L"13800000000";

struct SmsAlarmCfg {
    std::int32_t Enable = 0;
    std::wstring Num;          // receiver phone number
    std::vector<int> Fun;      // alarm-cause codes
    GpsAreaCfg Area;
};

struct GpsCfg {
    std::int32_t Enable = 0;
    std::int32_t Type = 0;
    std::int32_t Period = 0;
    std::int32_t DataVer = 0;
    std::int32_t IsRtc = 0;
    std::int32_t SyncTime = 0;  // network loggers only
};

// Shares of the storage per data kind; the USB layout uses Can[0..1], the
// network layout Can[0..3].
struct StorageQuotaCfg {
    std::int32_t Flag = 0;  // not stored in INI
    std::int32_t Can[4] = {};
    std::int32_t Lin = 0;
    std::int32_t Di[2] = {};
    std::int32_t GPS = 0;
};

struct ResumeCfg {
    std::int32_t Enable = 0;
    std::int32_t Times = 0;
    std::int32_t Size = 0;
};

struct CompressCfg {
    std::int32_t CmpEn = 0;
    std::int32_t CmpTime = 0;
};

struct LowPowerCfg {
    std::int32_t EnLPW = 0;
    std::int32_t LPWMode = 0;
    std::int32_t LPWTime = 0;
    std::int32_t LPWExt = 0;  // wake-up identifier is extended
    std::int32_t LPWID = 0;   // wake-up CAN identifier
};

struct StatFrameCfg {
    std::int32_t StatRepEn = 0;
    std::int32_t StatRepChn = 0;
    std::int32_t StatRepCanExt = 0;
    std::int32_t StatRepCanID = 0;
    std::int32_t StatRepPeriod = 0;
};

// Each record in the section its caller names ([DI0], [DO1], ...) unless it has a home.
const RecordDesc<DiInputCfg>& DiInputDesc();
// Type=Relay goes with the record; the channel key (Chn) is the caller's.
const RecordDesc<RelayOutputCfg>& RelayOutputDesc();
// The factory values of a relay output of the model (device-type index).
void SetRelayFactory(RelayOutputCfg& r, int typeIndex);
// Type=SMS goes with the record; the channel key (Chn) and the area are the caller's.
const RecordDesc<SmsAlarmCfg>& SmsAlarmDesc();
// Written after the output or receiver in the same section.
const RecordDesc<GpsAreaCfg>& GpsAreaDesc();

// [GPS]: with DataVer (USB loggers) or with SyncTime (network loggers).
const RecordDesc<GpsCfg>& GpsIniDesc();
const RecordDesc<GpsCfg>& GpsSyncTimeDesc();

// [Quota] of the USB layout (Can0, Can1) and of the network layout (Can0..Can3).
const RecordDesc<StorageQuotaCfg>& QuotaDtuDesc();
const RecordDesc<StorageQuotaCfg>& QuotaNetDesc();

// [CTN]
const RecordDesc<ResumeCfg>& ResumeDesc();

// [Firmware] Path; a missing key reads as the text "0".
const RecordDesc<std::wstring>& FirmwarePathDesc();

// [GEN] key groups.
const RecordDesc<CompressCfg>& CompressDesc();
const RecordDesc<LowPowerCfg>& LowPowerIniDesc();
const RecordDesc<StatFrameCfg>& StatFrameDesc();

// "3,12" <-> {3, 12}; an empty entry before a ',' reads 0, an empty last entry
// is dropped, the empty text is the empty list.
std::wstring JoinIntList(const std::vector<int>& list);
void SplitIntList(const std::wstring& text, std::vector<int>& list);
