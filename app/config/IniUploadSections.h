#pragma once
// What a TERVIX logger sends on its own, in INI form: the upload of recorded
// data to the cloud platform ([Iot] with sources, time synchronisation and
// compression), GB/T 32960 vehicle reporting ([P32960]) and the periodic
// status report of the network model ([STATE]).
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"

#include <cstdint>
#include <string>

constexpr int kIotMaxCanSources = 24;

struct IotCfg {
    std::int32_t Enable = 0;
    std::wstring Url;  // server
    std::int32_t Port = 0;
    std::int32_t CAN[kIotMaxCanSources] = {};  // per channel: its data goes to the cloud
    std::int32_t LIN = 0;
    std::int32_t DI[2] = {};
    std::int32_t GPS = 0;
    std::int32_t Iface = 0;  // network interface used
    std::int32_t AutoSyncTime = 0;
    std::int32_t AutoSyncInterval = 0;
    std::int32_t AutoSyncTolerance = 0;
};

struct UploadCompressCfg {
    std::int32_t UpMode = 0;
    std::int32_t CompressSize = 0;
    std::int32_t CompressTimeout = 0;
};

struct P32960ServerCfg {
    std::int32_t REn = 0;
    std::wstring RAddr;
    std::int32_t RPort = 0;
    std::int32_t Encrypt = 0;  // not part of the INI form
};

struct P32960Cfg {
    P32960ServerCfg Server[2];
    std::int32_t ICCID_Mode = 0;
    std::wstring ICCID;
    std::wstring VIN;
    std::int32_t StoragePeriod = 0;
    std::int32_t UploadPeriod = 0;
    std::int32_t AlarmPeriod = 0;
    std::int32_t HeartPeriod = 0;
    std::int32_t ReLoginInterval = 0;
    std::wstring ToDev;
    std::wstring FromDev;

    void SetDefaults();
};

struct StateReportCfg {
    std::int32_t Enable = 0;
    std::wstring RAddr;
    std::int32_t RPort = 0;
    std::int32_t Period = 0;
    std::int32_t Type = 0;
};

// The cloud server and port of the program settings (the settings' own
// defaults while no settings object exists): factory value and reader
// default of the upload server.
std::wstring DefaultIotServer();
int DefaultIotPort();

// [Iot]: the channel keys follow the model's counts in the context.
const RecordDesc<IotCfg>& IotDesc();
// Its factory values: the description's, and for the keys with rules of their
// own the server and port of the program settings and no source on.
void SetIotFactory(IotCfg& r);
// One CAN channel's upload switch in [Iot], for a row repeated per channel
// ("Iot/CAN%d", the channel in place of %d).
struct IotCanSourceCfg {
    std::int32_t Upload = 0;
};
const RecordDesc<IotCanSourceCfg>& IotCanSourceDesc();

// Upload mode and compression, also in [Iot].
const RecordDesc<UploadCompressCfg>& UploadCompressDesc();

// [P32960], of the models with a mobile network only; ToDev and FromDev only in the file form.
const RecordDesc<P32960Cfg>& P32960Desc();

// [STATE] of the network model.
const RecordDesc<StateReportCfg>& StateReportDesc();
