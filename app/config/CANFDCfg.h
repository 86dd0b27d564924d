#pragma once
// The records that make up the configuration of a TERVIXFD device. The
// configuration class holds one of each (or a list where the device has
// several); the pages edit copies of them and hand them back. Texts are 8-bit
// text in the legacy code page; the two wide texts (video source, status-upload
// address) are converted through it when they travel in the document.
//
// A default-constructed record holds empty texts, empty lists and zero numbers
// unless a field names another starting value. The factory values (what a
// reset model holds) come from the SetDefaults operations.
#include "app/config/FileTransferCfg.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Device head.
struct CANFDDeviceCfg {
    // Device-type code of the model; below 1 the next document takes the code
    // from the model table.
    std::int32_t DevType = 0;
    std::string DevName;
    std::uint8_t Buzzer = 0;  // 1 on, 0 off
    bool operator==(const CANFDDeviceCfg&) const = default;
};

// CAN channels -------------------------------------------------------------------

struct CANFDBitTiming {
    std::uint8_t TSEG1 = 0;
    std::uint8_t TSEG2 = 0;
    std::uint8_t SJW = 0;
    std::uint16_t BRP = 0;
    bool operator==(const CANFDBitTiming&) const = default;
};

constexpr int kCanFdMaxData = 64;

struct CANFDPeriodSendMsg {
    std::int32_t Enable = 0;
    std::int32_t Period = 0;
    std::int32_t Cnt = 0;
    std::int32_t MsgID = 0;
    std::int32_t MsgFlag = 0;  // frame flags word of the message editors
    std::int32_t DataLen = 0;  // 0..64
    std::uint8_t Data[kCanFdMaxData] = {};
    bool operator==(const CANFDPeriodSendMsg&) const = default;
};

struct CANFDPeriodSendCfg {
    std::int32_t Enable = 0;
    std::vector<CANFDPeriodSendMsg> Table;
    bool operator==(const CANFDPeriodSendCfg&) const = default;
};

struct CANFDSndCfg {
    std::int32_t Interval = 0;
    std::int32_t BufSize = 0;
    std::int32_t BufMode = 0;
    bool operator==(const CANFDSndCfg&) const = default;
};

struct CANFDBusRatioCfg {
    std::int32_t Enable = 0;
    std::int32_t Period = 0;
    bool operator==(const CANFDBusRatioCfg&) const = default;
};

struct CANFDTxOptions {
    std::int32_t Echo = 0;
    std::int32_t TxAttempts = 0;
    std::int32_t TxTimeout = 0;
    bool operator==(const CANFDTxOptions&) const = default;
};

// The controller clock (MHz) that a model's CAN channels run at: 80 on the
// USB models, 40 on the network models.
int CanFdModelClockMHz(int typeIndex);

struct CANFDChannelCfg {
    // Head: what SetCanChn/GetCanChn exchange.
    std::int32_t Enable = 0;
    std::int32_t Type = 0;  // controller type code
    std::int32_t Mode = 0;  // working mode code
    std::int32_t Clk = 40;
    CANFDBitTiming NominalBaud;
    CANFDBitTiming DataBaud;
    std::int32_t UseRes = 0;
    // Parts exchanged on their own.
    CANFDPeriodSendCfg PSend;
    CANFDSndCfg SndCfg{10, 100, 0};
    CANFDBusRatioCfg BusRatio{0, 1000};
    CANFDTxOptions TxOptions;

    // Factory values; the timings give 1 Mbit/s and 5 Mbit/s at the clock (MHz).
    void SetDefaults(int clockMHz = 40);
    // Copies Enable..UseRes only.
    void CopyHeadFrom(const CANFDChannelCfg& other);
    bool operator==(const CANFDChannelCfg&) const = default;
};

// Frame rules ---------------------------------------------------------------------

// Bits of CANFDFilterRule::Criteria: a criterion applies only when its bit is set.
enum CANFDRuleCriterion : std::uint32_t {
    RuleChn = 1u << 0,
    RuleFd = 1u << 1,
    RuleExt = 1u << 2,
    RuleRtr = 1u << 3,
    RuleLen = 1u << 4,
    RuleIdRange = 1u << 5,
    RuleTimeRange = 1u << 6,
    RuleData = 1u << 7,
    RuleErr = 1u << 8,
};

struct CANFDFilterRule {
    std::uint32_t Criteria = 0;
    std::int32_t Err = 0;
    std::int32_t Chn = 0;
    std::int32_t Fd = 0;
    std::int32_t Ext = 0;  // 0 standard, 1 extended identifier
    std::int32_t Rtr = 0;
    std::int32_t Len = 0;
    std::int32_t BeginID = 0;
    std::int32_t EndID = 0;
    std::int32_t BeginTime = 0;
    std::int32_t EndTime = 0;
    std::int32_t FilterDataCount = 0;
    std::int32_t MaskDataCount = 0;
    std::uint8_t FilterData[kCanFdMaxData] = {};
    std::uint8_t MaskData[kCanFdMaxData] = {};
    bool operator==(const CANFDFilterRule&) const = default;
};

struct CANFDRuleSet {
    std::int32_t Whitelist = 0;  // 0 black list, 1 white list
    std::int32_t IsAnd = 0;      // 1 all rules must match, 0 any rule
    std::vector<CANFDFilterRule> Rules;

    // White list, any rule, no rules.
    void SetDefaults();
    bool operator==(const CANFDRuleSet&) const = default;
};

struct CANFDFilterCfg {
    std::int32_t Enable = 0;
    std::int32_t Whitelist = 0;
    std::vector<CANFDFilterRule> Rules;
    bool operator==(const CANFDFilterCfg&) const = default;
};

// Network ---------------------------------------------------------------------------

enum CANFDNicKind : std::int32_t {
    NicPlain = 1,
    NicBridge = 10,  // interface with bridge options
};

struct CANFDNicCfg {
    std::int32_t Kind = 0;
    std::string MAC;
    std::int32_t DHCP = 0;
    std::string IP;
    std::string Mask;
    std::string Gateway;
    std::int32_t IsMaster = 0;      // bridge master (kind 10)
    std::int32_t BridgeEnable = 0;  // bridge on (kind 10)

    void SetDefaults(bool withBridge);
    bool operator==(const CANFDNicCfg&) const = default;
};

struct CANFDDnsCfg {
    std::string DNS0;
    std::string DNS1;
    void SetDefaults();
    bool operator==(const CANFDDnsCfg&) const = default;
};

struct CANFDWifiModuleCfg {
    std::int32_t EnWlan = 0;
    std::string Ssid;
    std::string WpaPw;  // WPA key: part of the device format, never logged
    std::int32_t Freq = 0;  // 0 the 2.4 GHz band, non-zero the 5 GHz band
    std::int32_t Channel = 0;
    std::int32_t WlanMode = 0;
    std::int32_t WpaMode = 0;  // 1 WPA2, other values open
    std::int32_t ProMode = 0;
    void SetDefaults();
    bool operator==(const CANFDWifiModuleCfg&) const = default;
};

// Time server of the network-information exchange.
struct CANFDNtpCfg {
    std::int32_t Enable = 0;
    std::string ServerAddr;
    bool operator==(const CANFDNtpCfg&) const = default;
};

struct CANFDForwarderCfg {
    std::int32_t Enable = 0;
    std::int32_t Protocol = 0;
    std::int32_t Mode = 0;
    std::int32_t NICSel = 0;
    std::int32_t LocalPort = 0;
    std::string RemoteIP;
    std::int32_t RemotePort = 0;
    std::int32_t DCTimeout = 0;
    std::uint32_t ChnFlag = 0;  // forwarded channels
    std::uint32_t ErrFlag = 0;  // forwarded error frames
    std::int32_t RcvBufMode = 0;
    std::int32_t MutiEn = 0;
    std::string MutiAddr;
    std::int32_t CompressEn = 0;
    std::int32_t CompressSize = 0;
    std::int32_t CompressTimeout = 0;

    // The values of a new rule.
    void SetDefaults();
    bool operator==(const CANFDForwarderCfg&) const = default;
};

struct CANFDCloudCfg {
    std::int32_t Enable = 0;
    std::vector<std::string> EthName;  // interfaces of the cloud connection
    std::string CloudURL;
    std::int32_t CloudPort = 0;
    std::int32_t DownEnable = 0;  // channel mask, travels unsigned
    std::uint32_t UpEnable = 0;   // mask of uploaded channels
    std::int32_t UpMode = 0;
    std::int32_t CompressSize = 0;
    std::int32_t CompressTimeout = 0;
    std::int32_t GpsUpEnable = 0;
    void SetDefaults();
    bool operator==(const CANFDCloudCfg&) const = default;
};

struct CANFDMqttCfg {
    std::int32_t Enable = 0;
    std::string ServerAddr = "0.0.0.0";
    std::int32_t ServerPort = 1;  // the MQTT page takes ports 1..65535
    std::string UserName;
    std::string Password;  // part of the device format, never logged
    std::string ClientId;
    std::int32_t StatusUploadPeriod = 0;
    bool operator==(const CANFDMqttCfg&) const = default;
};

struct CANFDLowPowerCfg {
    std::int32_t Enable = 0;
    std::int32_t CanIdleTimeout = 0;
    std::uint32_t CanIdleChnsWatched = 0;  // channels whose idleness counts
    bool operator==(const CANFDLowPowerCfg&) const = default;
};

// Periodic status report to a host; read from documents, never written.
struct CANFDStatUploadCfg {
    std::int32_t Enable = 0;
    std::wstring IP;
    std::int32_t Port = 0;
    std::int32_t Period = 0;
    std::int32_t StatType = 0;
    std::string EthName;
    void SetDefaults();
    bool operator==(const CANFDStatUploadCfg&) const = default;
};

// Recording -------------------------------------------------------------------------

struct CANFDStorageBlock {
    std::int32_t Merge = 0;  // channels merged into one file
    std::string Format;      // file format name
    std::vector<std::int32_t> Space;  // storage share in percent per channel
    bool operator==(const CANFDStorageBlock&) const = default;
};

struct CANFDVideoCfg {
    std::int32_t Enable = 0;
    std::int32_t Space = 0;
    std::wstring Src;
    std::int32_t Period = 60;  // not part of the document
    bool operator==(const CANFDVideoCfg&) const = default;
};

struct CANFDEthStorageCfg {
    std::int32_t Enable = 0;
    std::int32_t Space = 0;
    std::string Filter;
    std::string Format;
    bool operator==(const CANFDEthStorageCfg&) const = default;
};

struct CANFDSignalStorageCfg {
    std::int32_t Enable = 0;
    std::int32_t Space = 0;
    bool operator==(const CANFDSignalStorageCfg&) const = default;
};

struct CANFDBusMirrorCfg {
    std::int32_t Space = 0;
    std::string Format;
    bool operator==(const CANFDBusMirrorCfg&) const = default;
};

constexpr int kCanFdVideoEntries = 24;
constexpr int kCanFdVideoWritten = 4;
constexpr int kCanFdEthEntries = 12;
constexpr const char* kCanFdDefaultFtpAccount = "vorpa";

struct CANFDRecorderCfg {
    std::int32_t StartupRecord = 0;
    std::int32_t FileSlipMode = 0;
    std::int32_t FileCycle = 0;
    std::int32_t FileSize = 0;  // bytes
    std::int32_t FtpEnable = 0;
    std::int32_t RecMode = 0;
    std::int32_t UseDevName = 0;
    std::int32_t UseVINCode = 0;
    std::int32_t UseDevSN = 0;
    std::int32_t UseCloudSN = 0;
    std::int32_t Compress = 0;
    FtpAccountCfg Ftp;  // the device's storage FTP account
    CANFDStorageBlock CAN;
    CANFDStorageBlock GPS;
    CANFDStorageBlock LIN;
    CANFDStorageBlock UART;
    std::vector<CANFDVideoCfg> Video;
    CANFDSignalStorageCfg Signal;
    std::vector<CANFDEthStorageCfg> Eth;
    CANFDBusMirrorCfg BusMirror;

    // Factory values for a model with canCount CAN channels; the UART block
    // and the signal storage stay as they are.
    void SetDefaults(int canCount);
    // Merge 0, the format, and count shares of total/count (the single share
    // 100 when count is below 1).
    static void ResetStorageBlock(CANFDStorageBlock& block, int count, const char* format, int total);
    bool operator==(const CANFDRecorderCfg& other) const;
};

struct CANFDRecordModeCfg {
    std::int32_t Mode = 0;
    CANFDRuleSet StartCond;
    CANFDRuleSet EndCond;
    std::int32_t PreTrgNum = 0;
    std::int32_t PreTrgTime = 0;
    std::uint32_t TrgTime = 0;
    std::int32_t KeyTrg = 0;
    std::uint32_t StartupDlyTrg = 0;
    CANFDRuleSet MsgTrg;
    CANFDRuleSet Flip;

    // Factory values; PreTrgTime stays as it is.
    void SetDefaults();
    bool operator==(const CANFDRecordModeCfg&) const = default;
};

struct CANFDGpsCfg {
    std::int32_t Enable = 0;
    std::int32_t Type = 0;  // "Mode" in the document
    std::uint32_t Period = 0;
    std::int32_t IsRtc = 0;
    void SetDefaults();
    bool operator==(const CANFDGpsCfg&) const = default;
};

// Triggers -------------------------------------------------------------------------

enum CANFDTriggerEventType : std::int32_t {
    TrgEventDi = 1,
    TrgEventCanMsg = 2,
    TrgEventKey = 3,
    TrgEventGpsArea = 4,
    TrgEventStorageCard = 5,
    TrgEventRecordFull = 6,
    TrgEventMsgTimeout = 7,
    TrgEventDbcSignal = 8,
    TrgEventPowerOnTimer = 9,
    TrgEventVinAcquired = 10,
};

enum CANFDTriggerActionType : std::int32_t {
    TrgActionDo = 1,
    TrgActionSendCan = 2,
    TrgActionBuzzer = 3,
    TrgActionRecord = 4,
    TrgActionRecordTrigger = 5,
    TrgActionCloudEvent = 6,
    TrgActionVinGet = 7,
};

struct CANFDMsgTimeoutCfg {
    std::uint32_t Chn = 0;
    std::uint32_t MsgID = 0;
    std::int32_t MsgFlag = 0;
    std::uint32_t Period = 0;
    bool operator==(const CANFDMsgTimeoutCfg&) const = default;
};

struct CANFDSignalCondition {
    std::uint32_t Chn = 0;
    std::uint32_t MsgID = 0;
    std::uint32_t Ext = 0;
    std::uint32_t StartBit = 0;
    std::string SignalName;
    std::uint32_t MultiType = 0;  // 0 plain, 1 multiplexed, 2 multiplexor
    std::uint32_t MultiValue = 0;
    std::int32_t Type = 0;  // 0 list of values, 1 value range
    std::int32_t IsOut = 0;
    std::vector<double> Value;
    double MinValue = 0;
    double MaxValue = 0;
    bool operator==(const CANFDSignalCondition&) const = default;
};

struct CANFDTriggerEventCfg {
    std::int32_t Type = 0;  // CANFDTriggerEventType
    std::int32_t DI = 0;
    std::int32_t Mode = 0;
    CANFDRuleSet Rules;
    std::uint32_t Latitude = 0;   // millionths of a degree
    std::uint32_t Longitude = 0;
    std::uint32_t Radius = 0;
    // Seconds inside the circle before the event fires. The editor keeps it
    // while it works; the document has no member for it, so it reads back as 0.
    std::uint32_t DwellTime = 0;
    std::uint32_t IsIn = 0;       // 1 fire inside the circle, 0 outside
    std::int32_t Insert = 0;
    std::vector<CANFDMsgTimeoutCfg> Msgs;
    std::vector<CANFDSignalCondition> Signals;
    std::uint32_t Timing = 0;     // ms after power-on
    bool operator==(const CANFDTriggerEventCfg&) const = default;
};

struct CANFDSendMsg {
    std::int32_t Chn = 0;
    std::uint32_t MsgID = 0;
    std::int32_t MsgFlag = 0;
    std::int32_t DataLen = 0;  // 0..64
    std::uint8_t Data[kCanFdMaxData] = {};
    bool operator==(const CANFDSendMsg&) const = default;
};

struct CANFDTriggerActionCfg {
    std::int32_t Type = 0;  // CANFDTriggerActionType
    std::int32_t DO = 0;
    std::int32_t Value = 0;
    std::vector<CANFDSendMsg> Msgs;
    std::int32_t Mode = 0;    // buzzer mode
    std::int32_t Record = 0;  // record on or off
    std::int32_t VinGet = 0;
    bool operator==(const CANFDTriggerActionCfg&) const = default;
};

// What the trigger editor lets a list hold.
constexpr int kCanFdMaxTriggers = 32;        // triggers of a device
constexpr int kCanFdMaxTriggerActions = 8;   // actions of one trigger
constexpr int kCanFdMaxTriggerRules = 32;    // frame rules of a CAN-message event
constexpr int kCanFdMaxTriggerItems = 16;    // watched frames, signal conditions, frames to send

struct CANFDTriggerCfg {
    std::int32_t Enable = 0;
    std::int32_t Repeat = 0;  // 1 repeated, 0 single shot
    CANFDTriggerEventCfg Event;
    std::vector<CANFDTriggerActionCfg> Actions;
    bool operator==(const CANFDTriggerCfg&) const = default;
};

// The trigger the editor starts a new one from: active, repeated, fired by
// the key, no actions yet.
CANFDTriggerCfg NewEditorTrigger();

// DBC, LIN ---------------------------------------------------------------------------

struct CANFDDbcChannelCfg {
    std::int32_t Enable = 0;  // the channel decodes DBC signals
    std::int32_t Type = 0;
    bool operator==(const CANFDDbcChannelCfg&) const = default;
};

struct CANFDLinChannelCfg {
    std::int32_t Enable = 0;
    std::int32_t IsMaster = 0;
    std::int32_t Baudrate = 0;
    std::int32_t Feature = 0;
    std::int32_t Mode = 0;
    std::int32_t UartBaudrate = 0;
    std::int32_t UartDataBit = 0;
    double UartStopBit = 0;  // index of the stop-bit choice: 0 = 1, 1 = 1.5, 2 = 2 stop bits
    std::int32_t UartParity = 0;
    std::int32_t UartPacketTimeout = 0;
    void SetDefaults();
    bool operator==(const CANFDLinChannelCfg&) const = default;
};

// Whether the channel records UART data: switched on, in UART mode, on a model
// whose LIN channels may also work as a UART (on the others they are LIN only).
bool RunsAsUart(const CANFDLinChannelCfg& lin, int type);

// Vehicle diagnostics, cascade, file transfer options ------------------------------------

// One diagnostic request target.
struct VinRequestTarget {
    std::int32_t Enable = 0;
    std::int32_t Chn = 0;
    std::int32_t FD = 0;
    std::uint32_t PhyAddr = 0;   // request address
    std::uint32_t RespAddr = 0;  // response address
    std::int32_t Ext = 0;
    std::uint16_t DID = 0;       // data identifier
    bool operator==(const VinRequestTarget&) const = default;
};

struct CANFDUdsCfg {
    std::string VINCode;
    std::int32_t Mode = 0;
    std::vector<VinRequestTarget> Targets;
    std::string Ip;  // DoIP target address
    std::uint32_t SourceAddr = 0;  // DoIP logical addresses, shown and written unsigned
    std::uint32_t TargetAddr = 0;
    bool operator==(const CANFDUdsCfg&) const = default;
};

struct CANFDCascadeSlaveCfg {
    std::int32_t Enable = 0;
    std::int32_t CanNum = 0;
    std::int32_t Forwarder = 0;
    bool operator==(const CANFDCascadeSlaveCfg&) const = default;
};

constexpr int kCanFdCascadeSlaves = 4;

struct CANFDCascadeCfg {
    std::int32_t Enable = 0;
    std::int32_t IsSlave = 0;
    std::array<CANFDCascadeSlaveCfg, kCanFdCascadeSlaves> Slaves{};
    std::int32_t SlaveCanChnStart = 0;
    bool operator==(const CANFDCascadeCfg&) const = default;
};

struct CANFDDirInfo {
    std::int32_t UseDevName = 0;
    std::int32_t UseDevSN = 0;
    std::int32_t UseCloudSN = 0;
    std::int32_t UseVINCode = 0;
    std::int32_t UseDate = 0;
    bool Any() const { return UseDevName || UseDevSN || UseCloudSN || UseVINCode || UseDate; }
    bool operator==(const CANFDDirInfo&) const = default;
};

// Folder naming on the upload server.
struct CANFDDirNamingCfg {
    std::int32_t AutoMkdir = 0;
    CANFDDirInfo DirInfo1;
    CANFDDirInfo DirInfo2;
    bool operator==(const CANFDDirNamingCfg&) const = default;
};

struct CANFDFtpOptions {
    std::int32_t FtpMode = 1;
    std::int32_t LogPutEnable = 0;
    std::int32_t LogPutPeriod = 0;
    std::int32_t ErrDetectEn = 0;
    std::int32_t ErrDetectSpeedMin = 0;
    std::int32_t ErrDetectTimeout = 0;
    bool operator==(const CANFDFtpOptions&) const = default;
};

// Factory values of the upload-server record as the CAN FD models use it.
void SetFileTransferDefaults(FileTransferCfg& cfg);
