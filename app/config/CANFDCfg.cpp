#include "app/config/CANFDCfg.h"

#include "app/config/CANFDJson.h"
#include "app/config/CloudSettings.h"
#include "foundation/Utility.h"
#include "app/config/DeviceModelInfo.h"

#include <tuple>

int CanFdModelClockMHz(int typeIndex) { return GetModelFamily(typeIndex) == FamilyFdUsbJson ? 80 : 40; }

void CANFDChannelCfg::SetDefaults(int clockMHz) {
    CanChannelDesc().SetFactory(*this);
    Clk = clockMHz;
    const bool fast = clockMHz == 80;
    NominalBaud = fast ? CANFDBitTiming{59, 20, 20, 1} : CANFDBitTiming{31, 8, 8, 1};
    DataBaud = fast ? CANFDBitTiming{11, 4, 4, 1} : CANFDBitTiming{5, 2, 2, 1};
}

void CANFDChannelCfg::CopyHeadFrom(const CANFDChannelCfg& other) {
    Enable = other.Enable;
    Type = other.Type;
    Mode = other.Mode;
    Clk = other.Clk;
    NominalBaud = other.NominalBaud;
    DataBaud = other.DataBaud;
    UseRes = other.UseRes;
}

void CANFDRuleSet::SetDefaults() {
    Whitelist = 1;
    IsAnd = 0;
    Rules.clear();
}

void CANFDNicCfg::SetDefaults(bool withBridge) {
    Kind = withBridge ? NicBridge : NicPlain;
    MAC.clear();
    DHCP = 1;
    IP = "192.168.0.178";
    Mask = "255.255.255.0";
    Gateway = "192.168.0.1";
    IsMaster = 0;
    BridgeEnable = 0;
}

void CANFDDnsCfg::SetDefaults() {
    DNS0 = "192.168.0.1";
    DNS1 = "192.168.1.1";
}

void CANFDWifiModuleCfg::SetDefaults() {
    EnWlan = 0;
    Ssid = "TERVIXFD-PB2";
    WpaPw = "90731546";  // the devices' own default key
    Freq = 0;
    Channel = 7;
    WlanMode = 1;
    WpaMode = 1;
    ProMode = 0;
}

void CANFDForwarderCfg::SetDefaults() {
    Enable = 1;
    Protocol = 0;
    Mode = 1;
    NICSel = 1;
    LocalPort = 4001;
    RemoteIP.clear();
    RemotePort = 8001;
    DCTimeout = 0;
    ChnFlag = 0xF;
    ErrFlag = 0;
    RcvBufMode = 0;
    MutiEn = 0;
    MutiAddr = "224.0.0.3";
    CompressEn = 0;
    CompressSize = 500;
    CompressTimeout = 500;
}

void CANFDCloudCfg::SetDefaults() {
    Enable = 0;
    EthName.assign(1, "eth0");
    CloudURL = WideToAnsi(kCloudHost);
    CloudPort = 8143;
    DownEnable = 0;
    UpEnable = 0xFFFFFFFFu;
    UpMode = 1;
    CompressSize = 8192;
    CompressTimeout = 1000;
    GpsUpEnable = 0;
}

void CANFDStatUploadCfg::SetDefaults() {
    Enable = 0;
    IP.clear();
    Port = 8000;
    Period = 30;
    StatType = 0;
    EthName = "eth0";
}

void CANFDRecorderCfg::ResetStorageBlock(CANFDStorageBlock& block, int count, const char* format, int total) {
    block.Merge = 0;
    block.Format = format ? format : "";
    block.Space.clear();
    if (count < 1) {
        block.Space.push_back(100);
        return;
    }
    block.Space.assign(static_cast<size_t>(count), total / count);
}

void CANFDRecorderCfg::SetDefaults(int canCount) {
    StartupRecord = 1;
    FileSlipMode = 0;
    FileCycle = 360;
    FileSize = 20971520;
    FtpEnable = 1;
    RecMode = 1;
    UseDevName = UseVINCode = UseDevSN = UseCloudSN = 0;
    Compress = 1;
    Ftp.UserSet = 0;
    Ftp.User = kCanFdDefaultFtpAccount;
    Ftp.PwSet = 0;
    Ftp.Pw = kCanFdDefaultFtpAccount;
    ResetStorageBlock(CAN, canCount, "BLF", 80);
    ResetStorageBlock(GPS, 1, "GPX", 10);
    ResetStorageBlock(LIN, 1, "BLF", 10);
    Video.assign(kCanFdVideoEntries, CANFDVideoCfg{});
    Eth.assign(kCanFdEthEntries, CANFDEthStorageCfg{});
    BusMirror = {};
}

bool CANFDRecorderCfg::operator==(const CANFDRecorderCfg& o) const {
    const auto head = [](const CANFDRecorderCfg& r) {
        return std::tie(r.StartupRecord, r.FileSlipMode, r.FileCycle, r.FileSize, r.FtpEnable, r.RecMode,
                        r.UseDevName, r.UseVINCode, r.UseDevSN, r.UseCloudSN, r.Compress, r.Ftp.UserSet, r.Ftp.User,
                        r.Ftp.PwSet, r.Ftp.Pw);
    };
    const auto rest = [](const CANFDRecorderCfg& r) {
        return std::tie(r.CAN, r.GPS, r.LIN, r.UART, r.Video, r.Signal, r.Eth, r.BusMirror);
    };
    return head(*this) == head(o) && rest(*this) == rest(o);
}

void CANFDRecordModeCfg::SetDefaults() {
    Mode = 1;
    StartCond.SetDefaults();
    EndCond.SetDefaults();
    PreTrgNum = 1;  // the fewest frames the record-mode page keeps
    TrgTime = 1000;
    KeyTrg = 0;
    StartupDlyTrg = 0;
    MsgTrg.SetDefaults();
    Flip.SetDefaults();
}

void CANFDGpsCfg::SetDefaults() {
    Enable = 0;
    Type = 0;
    Period = 200;  // ms: one step of the GPS page's interval
    IsRtc = 0;
}

void CANFDLinChannelCfg::SetDefaults() { LinChannelDesc().SetFactory(*this); }

bool RunsAsUart(const CANFDLinChannelCfg& lin, int type) {
    return GetModelTraits(type).LinUart && lin.Enable != 0 && lin.Mode == 1;
}

void SetFileTransferDefaults(FileTransferCfg& cfg) {
    cfg.Enable = 0;
    cfg.Protocol = 0;
    cfg.NicSel = 1;
    cfg.Host.clear();
    cfg.Port = 23;
    cfg.Path.clear();
    cfg.User.clear();
    cfg.Pwd.clear();
}

CANFDTriggerCfg NewEditorTrigger() {
    CANFDTriggerCfg trigger;
    trigger.Enable = 1;
    trigger.Repeat = 1;
    trigger.Event.Type = TrgEventKey;
    return trigger;
}
