#pragma once
// The configuration of one device model. The pages, the main frame and the
// transfer code read and change a configuration only through this interface.
// Every operation has a body here that answers "not supported" (0, an empty
// text or an empty list; a few getters give the item's base value, noted
// below); each family class overrides the items its devices have. No body here
// answers success, so a value handed to a model that does not keep its item is
// never reported as stored. Setters return 1 when they stored the value and 0 when the item, an index or a kind is not available on the model.
//
// The records the items exchange belong to the sections that read and write
// them; they are only named here, so this header stays light for every page.
#include "app/config/CanIdRange.h"
#include "platform/TextForm.h"
#include "platform/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// Records of the INI-family sections.
struct IniUnreadLine;
struct LowPowerCfg;
struct StatFrameCfg;
struct CanBitTiming;
struct AccFilterCfg;
struct TimerDataCfg;
struct CanIdCondition;
struct GpsAreaCfg;
struct UploadCompressCfg;
struct AutoSendCfg;
struct DataDetectCfg;
struct TimeoutDetectCfg;
struct WifiCfg;
struct P32960Cfg;
struct ApnCfg;
struct StateReportCfg;
// Records of the CAN FD configuration.
struct CANFDStatUploadCfg;
struct CANFDDeviceCfg;
struct CANFDChannelCfg;
struct CANFDPeriodSendCfg;
struct CANFDSndCfg;
struct CANFDBusRatioCfg;
struct CANFDTxOptions;
struct CANFDFilterCfg;
struct CANFDNicCfg;
struct CANFDDnsCfg;
struct CANFDForwarderCfg;
struct CANFDCloudCfg;
struct CANFDMqttCfg;
struct CANFDLowPowerCfg;
struct CANFDRecorderCfg;
struct CANFDRecordModeCfg;
struct CANFDTriggerCfg;
struct CANFDUdsCfg;
struct CANFDCascadeCfg;
// Shared records (FileTransferCfg.h, DevConnectInfo.h).
struct FtpAccountCfg;
struct NetInfoRecord;

// What a device holds, set beside the configuration written to it.
enum class ConfigHeld {
    Same,        // it reads back as the configuration sent
    Differs,     // it holds another configuration
    NotRead,     // no readable answer this time (the device may be restarting)
    CannotRead,  // there is no way to read it: sent, not confirmed
};

class IDeviceCfg {
public:
    // Ids of SetParam/GetParam; which ones a class answers is its own business.
    enum ParamId : int {
        ParamStatEthName = 1,   // zero-terminated 8-bit text
        ParamDbcRebuild = 2,    // no data (set only)
        ParamDbcList = 3,       // list of CANFDDbcChannelCfg (get only)
        ParamLinList = 4,       // list of CANFDLinChannelCfg
        ParamWiFiModule = 5,    // CANFDWifiModuleCfg
        ParamMobileEnable = 6,  // int
        ParamLinInUse = 7,      // int (get only)
        ParamGpsIsRtc = 8,      // int, stored as value above 0
        ParamFileTransfer = 9,  // FileTransferCfg
        ParamCanRcType = 10,    // int
        ParamRecCFname = 11,    // RecFileNameCfg
        ParamObs = 12,          // ObsStorageCfg
        ParamDirInfo = 13,      // CANFDDirNamingCfg
        ParamFtpMode = 14,      // CANFDFtpOptions
    };

    // Data kinds of the storage-share and cloud-source items.
    enum SourceKind : int {
        SrcCan = 0,  // with a channel index
        SrcLin = 1,
        SrcUnsupported = 2,  // always answered with 0
        SrcDi = 3,   // with an input index
        SrcGps = 4,
    };

    virtual ~IDeviceCfg();

    // Called with the item's name whenever a body of this interface answers,
    // that is when a model is asked for an item it does not keep. Checks and
    // diagnostics install one; nullptr removes it.
    using NotKeptObserver = void (*)(const IDeviceCfg* cfg, const char* item);
    static void SetNotKeptObserver(NotKeptObserver fn);

    // File and device operations ---------------------------------------------
    // The default file is the configuration folder plus the model's default
    // file name (GetDefaultConfigPath / GetDefaultConfigReadPath in DeviceCfgMgr.h).
    virtual int SaveDefault();
    virtual int LoadDefault();
    // File form (INI text or JSON document) in the legacy code page.
    virtual bool SaveToFile(const std::wstring& path);
    virtual bool LoadFromFile(const std::wstring& path);
    // The lines of the file the last load (LoadFromFile, LoadDefault) took
    // otherwise than as "key=value" lines of their section: what they held
    // was not read, so their items took the values of missing keys.
    virtual std::vector<IniUnreadLine> UnreadLines() const;
    // The form of the document the configuration was last read from: a UTF-8
    // byte-order mark the file had, which a save of the file writes again (the
    // device form never carries one), and the reading of the texts the
    // configuration holds: UTF-8 where the file had the mark or where UTF-8
    // reads them better, else the legacy code page (plat::TextFormOf), with
    // what is in doubt of it. A page shows the texts in that reading and
    // writes what is typed in it; the bytes held stay the file's either way.
    plat::TextForm DocumentForm() const { return m_documentForm; }
    // Whether a text value of the configuration holds the character as it is
    // typed: no line break or other control character (a tab aside), and one
    // the texts' reading writes; `encoded`: an INI value stored encoded.
    virtual bool HoldsTextChar(wchar_t c, bool encoded) const;
    // Every item to its factory value; 1.
    virtual int ResetToDefaults();
    // Stores the index (and the channel counts of its row); 1.
    virtual int SetDeviceType(int index);
    // Device form to the current device through the device manager.
    virtual int DownloadToDevice(int reserved);
    // Device form from the current device; 1 on success.
    virtual int UploadFromDevice(int reserved);
    // Device form (not the file form) into a file.
    virtual bool ExportDeviceFile(const std::wstring& path);
    // Device form to a device of the current cloud batch.
    virtual int DownloadViaCloud(int device);
    // Whether the current device holds this configuration: what it holds is
    // read as an upload reads it and compared with what this configuration
    // writes, as the program reads both (the order of keys, blanks, number
    // forms and what the program does not read do not count).
    virtual ConfigHeld CheckHeldByDevice();
    // The same for an image already read from a device (a batch device's).
    virtual ConfigHeld CompareHeldImage(const std::string& held);

    // General items -------------------------------------------------------------
    virtual int SetRcMode(BYTE mode);
    virtual BYTE GetRcMode();                    // base 1
    virtual void SetRcErr(BYTE v);
    virtual BYTE GetRcErr();
    virtual int SetFSize(WORD v);
    virtual WORD GetFSize();                     // base 20
    virtual int SetDevName(const std::wstring& name);
    virtual std::wstring GetDevName();
    virtual int SetEnCrypt(int v);
    virtual int GetEnCrypt();
    virtual int SetIDSend(int v);
    virtual int GetIDSend();
    virtual int SetLog(int v);
    virtual int GetLog();
    virtual int SetRecCFname(int v);
    virtual int GetRecCFname();
    virtual int SetFDuration(WORD v);
    virtual WORD GetFDuration();
    virtual int SetBuzzer(int on);
    virtual int GetBuzzer();

    // CAN channels and filters ----------------------------------------------------
    virtual int SetCanEnable(unsigned ch, BYTE v);
    virtual BYTE GetCanEnable(unsigned ch);
    virtual int SetCanUseRes(unsigned ch, BYTE v);
    virtual BYTE GetCanUseRes(unsigned ch);
    // op 0 sets bit 7 of the Mode byte, 1 clears it, 2 sets bit 6, 3 clears it.
    virtual int SetCanMode(unsigned ch, unsigned op);
    // 1 when bit 7 of the Mode byte is clear.
    virtual int GetCanMode(unsigned ch);
    virtual int SetLpw(const LowPowerCfg* cfg);
    virtual int GetLpw(LowPowerCfg* out);
    virtual int SetStatRep(const StatFrameCfg* cfg);
    virtual int GetStatRep(StatFrameCfg* out);
    virtual int SetCanMer(int v);
    virtual int GetCanMer();
    virtual int SetCanBaud(unsigned ch, int baud);
    virtual int SetCanTiming(unsigned ch, const CanBitTiming* timing);
    virtual int GetCanBaud(unsigned ch, int* out);
    virtual int GetCanTiming(unsigned ch, CanBitTiming* out);
    virtual int SetFltList(unsigned ch, const std::vector<CanIdRange>& list, int fltEn, int fltMode);
    virtual int SetAccFilter(unsigned ch, const AccFilterCfg* filter, int count);
    virtual int GetFltList(unsigned ch, std::vector<CanIdRange>& out, int* fltEn, int* fltMode);
    virtual int GetAccFilter(unsigned ch, AccFilterCfg* out, int* count);
    virtual int SetNetFltTimer(const TimerDataCfg* timer);
    virtual int GetNetFltTimer(TimerDataCfg* out);
    // Reserved slots: no class implements them.
    virtual int SetReserved(int a, int b);
    virtual int GetReserved(int a);

    // LIN -------------------------------------------------------------------------
    virtual int SetLinEnable(int ch, int v);
    virtual int GetLinEnable(int ch);
    virtual int SetLinBaud(int ch, int v);
    virtual int GetLinBaud(int ch);
    virtual int SetLinDataLen(int ch, int v);
    virtual int GetLinDataLen(int ch);           // base 8

    // Digital inputs and outputs ------------------------------------------------------
    virtual int SetDiEnable(unsigned di, int v);
    virtual int GetDiEnable(unsigned di);
    virtual int SetDiFun(unsigned di, int v);
    virtual int GetDiFun(unsigned di);           // base 1
    virtual int SetDiTmpd(unsigned di, int v);
    virtual int GetDiTmpd(unsigned di);
    virtual int SetDoEnable(unsigned out, int v);
    virtual int GetDoEnable(unsigned out);
    virtual int SetDoFun(unsigned out, int v);
    virtual int GetDoFun(unsigned out);          // base 1
    virtual int SetDoOutCls(unsigned out, int v);
    virtual int GetDoOutCls(unsigned out);

    // Triggers and timed recording ---------------------------------------------------
    virtual int SetTrgMode(int v);
    virtual int GetTrgMode();
    // which 0: start rule, 1: stop rule.
    virtual int SetTrgOnOff(unsigned which, const CanIdCondition* rule);
    virtual int GetTrgOnOff(unsigned which, CanIdCondition* out);
    virtual int SetTrgList(const std::vector<CanIdCondition>& list);
    virtual int GetTrgList(std::vector<CanIdCondition>& out);
    virtual int SetPreVal(int v);
    virtual int SetPostVal(int v);
    virtual int GetPreVal();
    virtual int GetPostVal();
    virtual int SetTimerTrgList(const std::vector<CanIdCondition>& list);
    virtual int GetTimerTrgList(std::vector<CanIdCondition>& out);
    virtual int SetTmPd(int v);
    virtual int GetTmPd();
    virtual int SetTmNDA(int v);
    virtual int GetTmNDA();
    virtual int SetTmNDAUD(const std::wstring& hex);
    virtual std::wstring GetTmNDAUD();
    virtual std::wstring GetFirmwarePath();
    virtual int SetFirmwarePath(const std::wstring& path);

    // Network transfer channels (i < 3) ---------------------------------------------------
    virtual int GetNetEnable(unsigned i);
    virtual int SetNetEnable(unsigned i, int v);
    virtual int GetNetType(unsigned i);          // base 1
    virtual int SetNetType(unsigned i, int v);
    virtual int GetNetLPort(unsigned i);
    virtual int SetNetLPort(unsigned i, int v);
    virtual std::wstring GetNetRAddr(unsigned i);
    virtual int SetNetRAddr(unsigned i, const std::wstring& addr);
    virtual int GetNetRPort(unsigned i);
    virtual int SetNetRPort(unsigned i, int v);

    // GPS ------------------------------------------------------------------------------
    virtual int GetGpsEnable();
    virtual int SetGpsEnable(int v);
    virtual int GetGpsType();
    virtual int SetGpsType(int v);
    virtual int SetGpsPeriod(int v);
    virtual int GetGpsPeriod();
    virtual int SetSyncTime(int v);
    virtual int GetSyncTime();
    // idx 0-1: relay outputs DO0/DO1; 2-7: SMS receiver idx-2.
    virtual int SetGeoFence(int idx, const GpsAreaCfg* area);
    virtual int GetGeoFence(int idx, GpsAreaCfg* out);
    virtual int SetGpsDataVer(int v);
    virtual int GetGpsDataVer();
    virtual int GetGpsExtra1();
    virtual int SetGpsExtra1(int v);
    virtual int GetGpsExtra2();
    virtual int SetGpsExtra2(int v);

    // SMS receivers (i < 6) ---------------------------------------------------------------
    virtual std::wstring GetSmsNum(unsigned i);
    virtual int SetSmsNum(unsigned i, const std::wstring& num);
    virtual int GetSmsEnable(unsigned i);
    virtual int SetSmsEnable(unsigned i, int v);
    virtual int SetSmsFun(unsigned i, const std::vector<int>& funs);
    virtual std::vector<int> GetSmsFun(unsigned i);

    // Storage shares, resume transfer, network filter, compression ---------------------------
    virtual int GetQuotaFlag();
    virtual int SetQuotaFlag(int v);
    virtual int SetQuota(int kind, int idx, int percent);
    virtual int GetQuota(int kind, int idx);
    virtual int GetCtnEnable();
    virtual int SetCtnEnable(int v);
    virtual int SetCtnTimes(int v);
    virtual int GetCtnTimes();
    virtual int SetCtnSize(int v);
    virtual int GetCtnSize();                    // base 1
    virtual int GetNetFlt();
    virtual int SetNetFlt(int v);
    virtual int SetNetFltList(const std::vector<CanIdCondition>& list);
    virtual int GetNetFltList(std::vector<CanIdCondition>& out);
    virtual int SetCmpEn(int v);
    virtual int GetCmpEn();
    virtual int SetCmpTime(int v);
    virtual int GetCmpTime();                    // base 1000

    // Cloud upload ----------------------------------------------------------------------
    virtual int SetIotEnable(int v);
    virtual int GetIotEnable();
    virtual int SetIotAutoSyncTime(int v);
    virtual int GetIotAutoSyncTime();
    virtual int SetIotAutoSyncParam(int interval, int tolerance);
    virtual int GetIotAutoSyncParam(int* interval, int* tolerance);
    virtual int SetIotSource(int kind, int idx, int v);
    virtual int GetIotSource(int kind, int idx);
    virtual int SetIotServer(const std::wstring& url, int port);
    virtual int GetIotServer(std::wstring* url, int* port);
    virtual int SetIotIface(int v);
    virtual int GetIotIface();
    virtual int SetIotUpload(const UploadCompressCfg* cfg);
    virtual int GetIotUpload(UploadCompressCfg* out);

    // Record on change, sending, detection ----------------------------------------------
    virtual int SetFlipOverEnable(int v);
    virtual int GetFlipOverEnable();
    virtual int SetFlipOverList(const std::vector<CanIdRange>& list);
    virtual int GetFlipOverList(std::vector<CanIdRange>& out);
    virtual int SetPSend(const AutoSendCfg* cfg);
    virtual int GetPSend(AutoSendCfg* out);
    virtual int SetDataDetect(const DataDetectCfg* cfg);
    virtual int GetDataDetect(DataDetectCfg* out);
    virtual int SetTimeoutDetect(const TimeoutDetectCfg* cfg);
    virtual int GetTimeoutDetect(TimeoutDetectCfg* out);

    // Network interfaces of the USB logger -------------------------------------------------
    virtual int SetWifi(const WifiCfg* cfg);
    virtual int GetWifi(WifiCfg* out);
    virtual int SetP32960(const P32960Cfg* cfg);
    virtual int GetP32960(P32960Cfg* out);
    virtual int SetApn(const ApnCfg* cfg);
    virtual int GetApn(ApnCfg* out);
    // The network class reports in a StateReportCfg, the CAN FD class in a
    // CANFDStatUploadCfg. A class that overrides one form should bring the
    // other into scope (using IDeviceCfg::SetStateReport;).
    virtual int SetStateReport(const StateReportCfg* cfg);
    virtual int SetStateReport(const CANFDStatUploadCfg* cfg);
    virtual int GetStateReport(StateReportCfg* out);
    virtual int GetStateReport(CANFDStatUploadCfg* out);

    // CAN FD items ----------------------------------------------------------------------------
    // The device head and the buzzer byte that follows it in the configuration.
    virtual int SetDevInfo(const CANFDDeviceCfg* head, BYTE buzzer);
    virtual int GetDevInfo(CANFDDeviceCfg* head, BYTE* buzzer);
    // Channel base settings (the head of the channel record); ch < channel count.
    virtual int SetCanChn(unsigned ch, const CANFDChannelCfg* cfg);
    virtual int GetCanChn(unsigned ch, CANFDChannelCfg* out);
    virtual int SetCanPSend(unsigned ch, const CANFDPeriodSendCfg* cfg);
    virtual int GetCanPSend(unsigned ch, CANFDPeriodSendCfg* out);
    virtual int SetCanSndCfg(unsigned ch, const CANFDSndCfg* cfg);
    virtual int GetCanSndCfg(unsigned ch, CANFDSndCfg* out);
    virtual int SetCanBusRatio(unsigned ch, const CANFDBusRatioCfg* cfg);
    virtual int GetCanBusRatio(unsigned ch, CANFDBusRatioCfg* out);
    virtual int SetCanTxCfg(unsigned ch, const CANFDTxOptions* cfg);
    virtual int GetCanTxCfg(unsigned ch, CANFDTxOptions* out);
    virtual int SetFilter(const CANFDFilterCfg* cfg);
    virtual int GetFilter(CANFDFilterCfg* out);
    // nic 1: general, 10: vehicle, 3: WiFi interface; others give 0.
    virtual int SetNic(int nic, const CANFDNicCfg* cfg);
    virtual int GetNic(int nic, CANFDNicCfg* out);
    virtual int SetDns(const CANFDDnsCfg* cfg);
    virtual int GetDns(CANFDDnsCfg* out);
    virtual int SetForwarder(const std::vector<CANFDForwarderCfg>& rules);
    virtual int GetForwarder(std::vector<CANFDForwarderCfg>& out);
    virtual int SetCloud(const CANFDCloudCfg* cfg);
    virtual int GetCloud(CANFDCloudCfg* out);
    virtual int SetMqtt(const CANFDMqttCfg* cfg);
    virtual int GetMqtt(CANFDMqttCfg* out);
    virtual int SetLowPower(const CANFDLowPowerCfg* cfg);
    virtual int GetLowPower(CANFDLowPowerCfg* out);
    virtual int SetFtpAccount(const FtpAccountCfg* cfg);
    virtual int GetFtpAccount(FtpAccountCfg* out);
    virtual int SetRecorder(const CANFDRecorderCfg* cfg);
    virtual int GetRecorder(CANFDRecorderCfg* out);
    virtual int SetRecordMode(const CANFDRecordModeCfg* cfg);
    virtual int GetRecordMode(CANFDRecordModeCfg* out);
    virtual int SetTrigger(const std::vector<CANFDTriggerCfg>& triggers);
    virtual int GetTrigger(std::vector<CANFDTriggerCfg>& out);
    // Keyed items (ParamId); 0 for null data, a size below 1 or an id the
    // model lacks.
    virtual int SetParam(int id, const void* data, int size);
    virtual int GetParam(int id, void* data, int size);
    virtual int GetUds(CANFDUdsCfg* out);
    virtual int SetUds(const CANFDUdsCfg& cfg);
    virtual int GetCascade(CANFDCascadeCfg* out);
    virtual int SetCascade(const CANFDCascadeCfg& cfg);

    // Network logger interface settings -----------------------------------------------------
    virtual int GetNetInfo(NetInfoRecord* out);
    virtual int SetNetInfo(const NetInfoRecord* cfg);

protected:
    void NoteNotKept(const char* item) const;
    // After a read: the mark of the document read (a device image has none) and
    // the reading of `image`, the configuration's own file form without a mark.
    void SetDocumentForm(bool mark, std::string_view image);

private:
    plat::TextForm m_documentForm;
};
