#pragma once
// The part the USB and the network configurations of the TERVIX family have
// in common: the general record settings, CAN channels, LIN, digital I/O with
// GPS areas, triggers and timed recording, network-transfer channels, GPS, SMS
// receivers, storage shares, resume buffer, network filter, compression and
// the cloud upload, with the item operations on them. The classes differ in
// how many CAN channels (and storage shares) they hold.
#include "app/config/DeviceCfgIni.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniChannelSections.h"
#include "app/config/IniIoSections.h"
#include "app/config/IniNetSections.h"
#include "app/config/IniTriggerSections.h"
#include "app/config/IniUploadSections.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned kClassicMaxCanChannels = 4;
// The kind number the USB loggers' pages once used for the GPS upload source.
constexpr int kIotGpsOldKind = 5;
// The network filter's timed block; its rules are [NetFlt0], [NetFlt1], ...
constexpr wchar_t kNetFltSection[] = L"NetFlt";

// The GEN keys both classic families write alike, in their order; the form
// (CfgType) and the model (DevType) come from the document's context.
struct ClassicGenCfg {
    std::uint8_t RcMode = 0;
    std::uint8_t RcErr = 0;
    std::int32_t CanMer = 0;
    std::uint16_t FSize = 0;
    std::int32_t PreVal = 0;
    std::int32_t PostVal = 0;
    TimerDataCfg Timed;  // TmPd, TmNDA, TmNDAUD
    std::wstring DevName;
    std::int32_t RecCFname = 0;
    std::int32_t EnCrypt = 0;
    std::int32_t IDSend = 0;
    std::int32_t Log = 0;
    std::int32_t NetFlt = 0;
};
const RecordDesc<ClassicGenCfg>& ClassicGenDesc();
// GEN FDuration, the record file duration in s: only the network loggers'
// forms carry it; the USB loggers hold it in memory.
const RecordDesc<std::uint16_t>& FileDurationDesc();

class CDeviceCfgClassic : public CDeviceCfgIni {
public:
    // canSlots: CAN channels (and CAN storage shares) the class holds, at most
    // kClassicMaxCanChannels; gpsOldKind: the upload source setter also takes
    // kind 5 for GPS.
    CDeviceCfgClassic(int typeIndex, unsigned canSlots, bool gpsOldKind);

    // Stores the index and copies the channel counts of its row; 1.
    int SetDeviceType(int index) override;

    // General items.
    int SetRcMode(BYTE mode) override;
    BYTE GetRcMode() override;
    void SetRcErr(BYTE v) override;
    BYTE GetRcErr() override;
    int SetFSize(WORD v) override;
    WORD GetFSize() override;
    int SetDevName(const std::wstring& name) override;
    std::wstring GetDevName() override;
    int SetEnCrypt(int v) override;
    int GetEnCrypt() override;
    int SetIDSend(int v) override;
    int GetIDSend() override;
    int SetLog(int v) override;
    int GetLog() override;
    int SetRecCFname(int v) override;
    int GetRecCFname() override;
    int SetFDuration(WORD v) override;
    WORD GetFDuration() override;

    // CAN channels and filters.
    int SetCanEnable(unsigned ch, BYTE v) override;
    BYTE GetCanEnable(unsigned ch) override;
    int SetCanUseRes(unsigned ch, BYTE v) override;
    BYTE GetCanUseRes(unsigned ch) override;
    int SetCanMode(unsigned ch, unsigned op) override;
    int GetCanMode(unsigned ch) override;
    int SetCanMer(int v) override;
    int GetCanMer() override;
    int SetCanTiming(unsigned ch, const CanBitTiming* timing) override;
    int GetCanTiming(unsigned ch, CanBitTiming* out) override;
    int SetNetFltTimer(const TimerDataCfg* timer) override;
    int GetNetFltTimer(TimerDataCfg* out) override;

    // LIN.
    int SetLinEnable(int ch, int v) override;
    int GetLinEnable(int ch) override;
    int SetLinBaud(int ch, int v) override;
    int GetLinBaud(int ch) override;
    int SetLinDataLen(int ch, int v) override;
    int GetLinDataLen(int ch) override;

    // Digital inputs and outputs.
    int SetDiEnable(unsigned di, int v) override;
    int GetDiEnable(unsigned di) override;
    int SetDiFun(unsigned di, int v) override;
    int GetDiFun(unsigned di) override;
    int SetDiTmpd(unsigned di, int v) override;
    int GetDiTmpd(unsigned di) override;
    int SetDoEnable(unsigned out, int v) override;
    int GetDoEnable(unsigned out) override;
    int SetDoFun(unsigned out, int v) override;
    int GetDoFun(unsigned out) override;
    int SetDoOutCls(unsigned out, int v) override;
    int GetDoOutCls(unsigned out) override;

    // Triggers and timed recording.
    int SetTrgMode(int v) override;
    int GetTrgMode() override;
    int SetTrgOnOff(unsigned which, const CanIdCondition* rule) override;
    int GetTrgOnOff(unsigned which, CanIdCondition* out) override;
    int SetTrgList(const std::vector<CanIdCondition>& list) override;
    int GetTrgList(std::vector<CanIdCondition>& out) override;
    int SetPreVal(int v) override;
    int SetPostVal(int v) override;
    int GetPreVal() override;
    int GetPostVal() override;
    int SetTimerTrgList(const std::vector<CanIdCondition>& list) override;
    int GetTimerTrgList(std::vector<CanIdCondition>& out) override;
    int SetTmPd(int v) override;
    int GetTmPd() override;
    int SetTmNDA(int v) override;
    int GetTmNDA() override;
    int SetTmNDAUD(const std::wstring& hex) override;
    std::wstring GetTmNDAUD() override;
    std::wstring GetFirmwarePath() override;
    int SetFirmwarePath(const std::wstring& path) override;

    // Network transfer channels.
    int GetNetEnable(unsigned i) override;
    int SetNetEnable(unsigned i, int v) override;
    int GetNetType(unsigned i) override;
    int SetNetType(unsigned i, int v) override;
    int GetNetLPort(unsigned i) override;
    int SetNetLPort(unsigned i, int v) override;
    std::wstring GetNetRAddr(unsigned i) override;
    int SetNetRAddr(unsigned i, const std::wstring& addr) override;
    int GetNetRPort(unsigned i) override;
    int SetNetRPort(unsigned i, int v) override;

    // GPS.
    int GetGpsEnable() override;
    int SetGpsEnable(int v) override;
    int GetGpsType() override;
    int SetGpsType(int v) override;
    int SetGpsPeriod(int v) override;
    int GetGpsPeriod() override;
    int SetGeoFence(int idx, const GpsAreaCfg* area) override;
    int GetGeoFence(int idx, GpsAreaCfg* out) override;

    // SMS receivers.
    std::wstring GetSmsNum(unsigned i) override;
    int SetSmsNum(unsigned i, const std::wstring& num) override;
    int GetSmsEnable(unsigned i) override;
    int SetSmsEnable(unsigned i, int v) override;
    int SetSmsFun(unsigned i, const std::vector<int>& funs) override;
    std::vector<int> GetSmsFun(unsigned i) override;

    // Storage shares, resume transfer, network filter, compression.
    int GetQuotaFlag() override;
    int SetQuotaFlag(int v) override;
    int SetQuota(int kind, int idx, int percent) override;
    int GetQuota(int kind, int idx) override;
    int GetCtnEnable() override;
    int SetCtnEnable(int v) override;
    int SetCtnTimes(int v) override;
    int GetCtnTimes() override;
    int SetCtnSize(int v) override;
    int GetCtnSize() override;
    int GetNetFlt() override;
    int SetNetFlt(int v) override;
    int SetNetFltList(const std::vector<CanIdCondition>& list) override;
    int GetNetFltList(std::vector<CanIdCondition>& out) override;
    int SetCmpEn(int v) override;
    int GetCmpEn() override;
    int SetCmpTime(int v) override;
    int GetCmpTime() override;

    // Cloud upload.
    int SetIotEnable(int v) override;
    int GetIotEnable() override;
    int SetIotSource(int kind, int idx, int v) override;
    int GetIotSource(int kind, int idx) override;
    int SetIotServer(const std::wstring& url, int port) override;
    int GetIotServer(std::wstring* url, int* port) override;
    int SetIotIface(int v) override;
    int GetIotIface() override;

protected:
    // Factory values of everything held here.
    void ResetClassic();
    // Last step of a reset: the storage shares as the storage-use page saves
    // them, only the sources that are on counting and adding up to 100 (not
    // the fixed 30/30/10 shares, which that page would rescale on the first
    // save, so a fresh configuration saves through its pages unchanged).
    void SettleQuota();
    // The [GEN] keys both classes share (CfgType 0 in the file form, 1 in the
    // device form; DevType is written, never read). flagsAsBool stores
    // RecCFname and NetFlt as 0/1.
    void WriteGenCommon(IniDocument& doc, bool fileForm);
    void ReadGenCommon(const IniDocument& doc, bool flagsAsBool);
    // [DI0], [DI1], [DO0], [DO1] with their areas, [LIN0], [NET], [NET1], [NET2].
    void WriteIoSections(IniDocument& doc);
    void ReadIoSections(const IniDocument& doc);
    // [DO2]..[DO7]: receivers 0..5 with their areas.
    void WriteSmsSections(IniDocument& doc);
    void ReadSmsSections(const IniDocument& doc);
    // GEN NetFltCnt, [NetFlt<i>] and the timed block in [NetFlt].
    void WriteNetFilter(IniDocument& doc);
    void ReadNetFilter(const IniDocument& doc);

    const unsigned m_canSlots;
    const bool m_gpsOldKind;
    ModelChannelCounts m_counts;
    ClassicGenCfg m_gen;
    std::uint16_t m_fDuration = 0;
    CanChannelCfg m_can[kClassicMaxCanChannels];
    DiInputCfg m_di[2];
    RelayOutputCfg m_relay[2];
    GpsAreaCfg m_relayArea[2];
    LinChannelCfg m_lin;
    TriggerSetCfg m_trg;
    NetTransChannelCfg m_net[3];
    GpsCfg m_gps;
    SmsAlarmCfg m_sms[6];
    StorageQuotaCfg m_quota;
    std::wstring m_firmwarePath;
    ResumeCfg m_resume;
    std::vector<CanIdCondition> m_netFltList;
    TimerDataCfg m_netFltTimed;
    CompressCfg m_compress;
    IotCfg m_iot;
};
