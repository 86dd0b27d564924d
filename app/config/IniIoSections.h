#pragma once
// Digital inputs and outputs (relay outputs and SMS alarm receivers, each with
// an optional GPS area), the GPS receiver, storage shares, the resume buffer
// of network transfers, the firmware path of the file form and the key groups
// that live in [GEN] (compression, low power, status frame) in INI form.
#include "app/config/IniDocument.h"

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

void IniWriteDiCfg(IniDocument& doc, const DiInputCfg& cfg, const std::wstring& section);
void IniReadDiCfg(const IniDocument& doc, DiInputCfg& cfg, const std::wstring& section);

// The writer adds Type=Relay and Chn=channel; the reader ignores both.
void IniWriteDoCfg(IniDocument& doc, const RelayOutputCfg& cfg, const std::wstring& section, int channel);
void IniReadDoCfg(const IniDocument& doc, RelayOutputCfg& cfg, const std::wstring& section);

// The writer adds Type=SMS and Chn=channel; the area is a pair of its own.
void IniWriteSmsAlarm(IniDocument& doc, const SmsAlarmCfg& cfg, const std::wstring& section, int channel);
void IniReadSmsAlarm(const IniDocument& doc, SmsAlarmCfg& cfg, const std::wstring& section);

void IniWriteGpsArea(IniDocument& doc, const GpsAreaCfg& area, const std::wstring& section);
void IniReadGpsArea(const IniDocument& doc, GpsAreaCfg& area, const std::wstring& section);

// DataVer takes part only with withDataVer; without it the reader keeps it.
void IniWriteGpsCfg(IniDocument& doc, const GpsCfg& cfg, const std::wstring& section, bool withDataVer);
void IniReadGpsCfg(const IniDocument& doc, GpsCfg& cfg, const std::wstring& section, bool withDataVer);
void IniWriteSyncTime(IniDocument& doc, const GpsCfg& cfg, const std::wstring& section);
void IniReadSyncTime(const IniDocument& doc, GpsCfg& cfg, const std::wstring& section);

void IniWriteQuotaDtu(IniDocument& doc, const StorageQuotaCfg& cfg, const std::wstring& section);
void IniReadQuotaDtu(const IniDocument& doc, StorageQuotaCfg& cfg, const std::wstring& section);
void IniWriteQuotaNet(IniDocument& doc, const StorageQuotaCfg& cfg, const std::wstring& section);
void IniReadQuotaNet(const IniDocument& doc, StorageQuotaCfg& cfg, const std::wstring& section);

void IniWriteResumeCfg(IniDocument& doc, const ResumeCfg& cfg, const std::wstring& section);
void IniReadResumeCfg(const IniDocument& doc, ResumeCfg& cfg, const std::wstring& section);

// "Path"; a missing key reads as the text "0".
void IniWritePath(IniDocument& doc, const std::wstring& path, const std::wstring& section);
void IniReadPath(const IniDocument& doc, std::wstring& path, const std::wstring& section);

// [GEN] key groups.
void IniWriteCompress(IniDocument& doc, const CompressCfg& cfg);
void IniReadCompress(const IniDocument& doc, CompressCfg& cfg);
void IniWriteLowPower(IniDocument& doc, const LowPowerCfg& cfg);
void IniReadLowPower(const IniDocument& doc, LowPowerCfg& cfg);
void IniWriteStatReport(IniDocument& doc, const StatFrameCfg& cfg);
void IniReadStatReport(const IniDocument& doc, StatFrameCfg& cfg);

// "3,12" <-> {3, 12}; an empty entry before a ',' reads 0, an empty last entry
// is dropped, the empty text is the empty list.
std::wstring JoinIntList(const std::vector<int>& list);
void SplitIntList(const std::wstring& text, std::vector<int>& list);
