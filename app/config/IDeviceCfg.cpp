#include "app/config/IDeviceCfg.h"

// The answers of a configuration that has none of the items: setters 0,
// getters 0 or empty, file and device operations 0. The few items that answer
// 1 without storing anything are marked.

IDeviceCfg::~IDeviceCfg() = default;

int IDeviceCfg::SaveDefault() { return 0; }
int IDeviceCfg::LoadDefault() { return 0; }
bool IDeviceCfg::SaveToFile(const std::wstring&) { return false; }
bool IDeviceCfg::LoadFromFile(const std::wstring&) { return false; }
int IDeviceCfg::ResetToDefaults() { return 0; }
int IDeviceCfg::SetDeviceType(int) { return 0; }
int IDeviceCfg::DownloadToDevice(int) { return 0; }
int IDeviceCfg::UploadFromDevice(int) { return 0; }
bool IDeviceCfg::ExportDeviceFile(const std::wstring&) { return false; }
int IDeviceCfg::DownloadViaCloud(int) { return 0; }

int IDeviceCfg::SetRcMode(BYTE) { return 0; }
BYTE IDeviceCfg::GetRcMode() { return 1; }
void IDeviceCfg::SetRcErr(BYTE) {}
BYTE IDeviceCfg::GetRcErr() { return 0; }
int IDeviceCfg::SetFSize(WORD) { return 0; }
WORD IDeviceCfg::GetFSize() { return 20; }
int IDeviceCfg::SetDevName(const std::wstring&) { return 0; }
std::wstring IDeviceCfg::GetDevName() { return {}; }
int IDeviceCfg::SetEnCrypt(int) { return 0; }
int IDeviceCfg::GetEnCrypt() { return 0; }
int IDeviceCfg::SetIDSend(int) { return 0; }
int IDeviceCfg::GetIDSend() { return 0; }
int IDeviceCfg::SetLog(int) { return 0; }
int IDeviceCfg::GetLog() { return 0; }
int IDeviceCfg::SetRecCFname(int) { return 0; }
int IDeviceCfg::GetRecCFname() { return 0; }
int IDeviceCfg::SetFDuration(WORD) { return 0; }
WORD IDeviceCfg::GetFDuration() { return 0; }
int IDeviceCfg::SetBuzzer(int) { return 0; }
int IDeviceCfg::GetBuzzer() { return 0; }

int IDeviceCfg::SetCanEnable(unsigned, BYTE) { return 0; }
BYTE IDeviceCfg::GetCanEnable(unsigned) { return 0; }
int IDeviceCfg::SetCanUseRes(unsigned, BYTE) { return 0; }
BYTE IDeviceCfg::GetCanUseRes(unsigned) { return 0; }
int IDeviceCfg::SetCanMode(unsigned, unsigned) { return 0; }
int IDeviceCfg::GetCanMode(unsigned) { return 0; }
int IDeviceCfg::SetLpw(const LowPowerCfg*) { return 0; }
int IDeviceCfg::GetLpw(LowPowerCfg*) { return 0; }
int IDeviceCfg::SetStatRep(const StatFrameCfg*) { return 0; }
int IDeviceCfg::GetStatRep(StatFrameCfg*) { return 0; }
int IDeviceCfg::SetCanMer(int) { return 0; }
int IDeviceCfg::GetCanMer() { return 0; }
int IDeviceCfg::SetCanBaud(unsigned, int) { return 0; }
int IDeviceCfg::SetCanTiming(unsigned, const CanBitTiming*) { return 0; }
int IDeviceCfg::GetCanBaud(unsigned, int*) { return 0; }
int IDeviceCfg::GetCanTiming(unsigned, CanBitTiming*) { return 0; }
int IDeviceCfg::SetFltList(unsigned, const std::vector<CanIdRange>&, int, int) { return 0; }
int IDeviceCfg::SetAccFilter(unsigned, const AccFilterCfg*, int) { return 0; }
int IDeviceCfg::GetFltList(unsigned, std::vector<CanIdRange>&, int*, int*) { return 0; }
int IDeviceCfg::GetAccFilter(unsigned, AccFilterCfg*, int*) { return 0; }
int IDeviceCfg::SetNetFltTimer(const TimerDataCfg*) { return 0; }
int IDeviceCfg::GetNetFltTimer(TimerDataCfg*) { return 0; }
int IDeviceCfg::SetReserved(int, int) { return 0; }
int IDeviceCfg::GetReserved(int) { return 0; }

int IDeviceCfg::SetLinEnable(int, int) { return 0; }
int IDeviceCfg::GetLinEnable(int) { return 0; }
int IDeviceCfg::SetLinBaud(int, int) { return 0; }
int IDeviceCfg::GetLinBaud(int) { return 0; }
int IDeviceCfg::SetLinDataLen(int, int) { return 0; }
int IDeviceCfg::GetLinDataLen(int) { return 8; }

int IDeviceCfg::SetDiEnable(unsigned, int) { return 0; }
int IDeviceCfg::GetDiEnable(unsigned) { return 0; }
int IDeviceCfg::SetDiFun(unsigned, int) { return 0; }
int IDeviceCfg::GetDiFun(unsigned) { return 1; }
int IDeviceCfg::SetDiTmpd(unsigned, int) { return 0; }
int IDeviceCfg::GetDiTmpd(unsigned) { return 0; }
int IDeviceCfg::SetDoEnable(unsigned, int) { return 0; }
int IDeviceCfg::GetDoEnable(unsigned) { return 0; }
int IDeviceCfg::SetDoFun(unsigned, int) { return 0; }
int IDeviceCfg::GetDoFun(unsigned) { return 1; }
int IDeviceCfg::SetDoOutCls(unsigned, int) { return 0; }
int IDeviceCfg::GetDoOutCls(unsigned) { return 0; }

int IDeviceCfg::SetTrgMode(int) { return 0; }
int IDeviceCfg::GetTrgMode() { return 0; }
int IDeviceCfg::SetTrgOnOff(unsigned, const CanIdCondition*) { return 0; }
int IDeviceCfg::GetTrgOnOff(unsigned, CanIdCondition*) { return 0; }
int IDeviceCfg::SetTrgList(const std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::GetTrgList(std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::SetPreVal(int) { return 0; }
int IDeviceCfg::SetPostVal(int) { return 0; }
int IDeviceCfg::GetPreVal() { return 0; }
int IDeviceCfg::GetPostVal() { return 0; }
int IDeviceCfg::SetTimerTrgList(const std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::GetTimerTrgList(std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::SetTmPd(int) { return 0; }
int IDeviceCfg::GetTmPd() { return 0; }
int IDeviceCfg::SetTmNDA(int) { return 0; }
int IDeviceCfg::GetTmNDA() { return 0; }
int IDeviceCfg::SetTmNDAUD(const std::wstring&) { return 0; }
std::wstring IDeviceCfg::GetTmNDAUD() { return {}; }
std::wstring IDeviceCfg::GetFirmwarePath() { return {}; }
int IDeviceCfg::SetFirmwarePath(const std::wstring&) { return 0; }

int IDeviceCfg::GetNetEnable(unsigned) { return 0; }
int IDeviceCfg::SetNetEnable(unsigned, int) { return 0; }
int IDeviceCfg::GetNetType(unsigned) { return 1; }
int IDeviceCfg::SetNetType(unsigned, int) { return 0; }
int IDeviceCfg::GetNetLPort(unsigned) { return 0; }
int IDeviceCfg::SetNetLPort(unsigned, int) { return 0; }
std::wstring IDeviceCfg::GetNetRAddr(unsigned) { return {}; }
int IDeviceCfg::SetNetRAddr(unsigned, const std::wstring&) { return 0; }
int IDeviceCfg::GetNetRPort(unsigned) { return 0; }
int IDeviceCfg::SetNetRPort(unsigned, int) { return 0; }

int IDeviceCfg::GetGpsEnable() { return 0; }
int IDeviceCfg::SetGpsEnable(int) { return 0; }
int IDeviceCfg::GetGpsType() { return 0; }
int IDeviceCfg::SetGpsType(int) { return 0; }
int IDeviceCfg::SetGpsPeriod(int) { return 0; }
int IDeviceCfg::GetGpsPeriod() { return 0; }
int IDeviceCfg::SetSyncTime(int) { return 0; }
int IDeviceCfg::GetSyncTime() { return 0; }
int IDeviceCfg::SetGeoFence(int, const GpsAreaCfg*) { return 0; }
int IDeviceCfg::GetGeoFence(int, GpsAreaCfg*) { return 0; }
int IDeviceCfg::SetGpsDataVer(int) { return 1; }  // answers 1, stores nothing
int IDeviceCfg::GetGpsDataVer() { return 0; }
int IDeviceCfg::GetGpsExtra1() { return 0; }
int IDeviceCfg::SetGpsExtra1(int) { return 0; }
int IDeviceCfg::GetGpsExtra2() { return 0; }
int IDeviceCfg::SetGpsExtra2(int) { return 0; }

std::wstring IDeviceCfg::GetSmsNum(unsigned) { return {}; }
int IDeviceCfg::SetSmsNum(unsigned, const std::wstring&) { return 0; }
int IDeviceCfg::GetSmsEnable(unsigned) { return 0; }
int IDeviceCfg::SetSmsEnable(unsigned, int) { return 0; }
int IDeviceCfg::SetSmsFun(unsigned, const std::vector<int>&) { return 0; }
std::vector<int> IDeviceCfg::GetSmsFun(unsigned) { return {}; }

int IDeviceCfg::GetQuotaFlag() { return 0; }
int IDeviceCfg::SetQuotaFlag(int) { return 0; }
int IDeviceCfg::SetQuota(int, int, int) { return 0; }
int IDeviceCfg::GetQuota(int, int) { return 0; }
int IDeviceCfg::GetCtnEnable() { return 0; }
int IDeviceCfg::SetCtnEnable(int) { return 0; }
int IDeviceCfg::SetCtnTimes(int) { return 0; }
int IDeviceCfg::GetCtnTimes() { return 0; }
int IDeviceCfg::SetCtnSize(int) { return 0; }
int IDeviceCfg::GetCtnSize() { return 1; }
int IDeviceCfg::GetNetFlt() { return 0; }
int IDeviceCfg::SetNetFlt(int) { return 0; }
int IDeviceCfg::SetNetFltList(const std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::GetNetFltList(std::vector<CanIdCondition>&) { return 0; }
int IDeviceCfg::SetCmpEn(int) { return 0; }
int IDeviceCfg::GetCmpEn() { return 0; }
int IDeviceCfg::SetCmpTime(int) { return 0; }
int IDeviceCfg::GetCmpTime() { return 1000; }

int IDeviceCfg::SetIotEnable(int) { return 0; }
int IDeviceCfg::GetIotEnable() { return 0; }
int IDeviceCfg::SetIotAutoSyncTime(int) { return 0; }
int IDeviceCfg::GetIotAutoSyncTime() { return 0; }
int IDeviceCfg::SetIotAutoSyncParam(int, int) { return 0; }
int IDeviceCfg::GetIotAutoSyncParam(int*, int*) { return 0; }
int IDeviceCfg::SetIotSource(int, int, int) { return 0; }
int IDeviceCfg::GetIotSource(int, int) { return 0; }
int IDeviceCfg::SetIotServer(const std::wstring&, int) { return 0; }
int IDeviceCfg::GetIotServer(std::wstring*, int*) { return 0; }
int IDeviceCfg::SetIotIface(int) { return 0; }
int IDeviceCfg::GetIotIface() { return 0; }
int IDeviceCfg::SetIotUpload(const UploadCompressCfg*) { return 0; }
int IDeviceCfg::GetIotUpload(UploadCompressCfg*) { return 0; }

int IDeviceCfg::SetFlipOverEnable(int) { return 0; }
int IDeviceCfg::GetFlipOverEnable() { return 0; }
int IDeviceCfg::SetFlipOverList(const std::vector<CanIdRange>&) { return 0; }
int IDeviceCfg::GetFlipOverList(std::vector<CanIdRange>&) { return 0; }
int IDeviceCfg::SetPSend(const AutoSendCfg*) { return 0; }
int IDeviceCfg::GetPSend(AutoSendCfg*) { return 0; }
int IDeviceCfg::SetDataDetect(const DataDetectCfg*) { return 0; }
int IDeviceCfg::GetDataDetect(DataDetectCfg*) { return 0; }
int IDeviceCfg::SetTimeoutDetect(const TimeoutDetectCfg*) { return 0; }
int IDeviceCfg::GetTimeoutDetect(TimeoutDetectCfg*) { return 0; }

int IDeviceCfg::SetWifi(const WifiCfg*) { return 0; }
int IDeviceCfg::GetWifi(WifiCfg*) { return 0; }
int IDeviceCfg::SetP32960(const P32960Cfg*) { return 0; }
int IDeviceCfg::GetP32960(P32960Cfg*) { return 0; }
int IDeviceCfg::SetApn(const ApnCfg*) { return 0; }
int IDeviceCfg::GetApn(ApnCfg*) { return 0; }
int IDeviceCfg::SetStateReport(const StateReportCfg*) { return 0; }
int IDeviceCfg::SetStateReport(const CANFDStatUploadCfg*) { return 0; }
int IDeviceCfg::GetStateReport(StateReportCfg*) { return 0; }
int IDeviceCfg::GetStateReport(CANFDStatUploadCfg*) { return 0; }

int IDeviceCfg::SetDevInfo(const CANFDDeviceCfg*, BYTE) { return 0; }
int IDeviceCfg::GetDevInfo(CANFDDeviceCfg*, BYTE*) { return 0; }
int IDeviceCfg::SetCanChn(unsigned, const CANFDChannelCfg*) { return 0; }
int IDeviceCfg::GetCanChn(unsigned, CANFDChannelCfg*) { return 0; }
int IDeviceCfg::SetCanPSend(unsigned, const CANFDPeriodSendCfg*) { return 0; }
int IDeviceCfg::GetCanPSend(unsigned, CANFDPeriodSendCfg*) { return 0; }
int IDeviceCfg::SetCanSndCfg(unsigned, const CANFDSndCfg*) { return 0; }
int IDeviceCfg::GetCanSndCfg(unsigned, CANFDSndCfg*) { return 0; }
int IDeviceCfg::SetCanBusRatio(unsigned, const CANFDBusRatioCfg*) { return 0; }
int IDeviceCfg::GetCanBusRatio(unsigned, CANFDBusRatioCfg*) { return 0; }
int IDeviceCfg::SetCanTxCfg(unsigned, const CANFDTxOptions*) { return 0; }
int IDeviceCfg::GetCanTxCfg(unsigned, CANFDTxOptions*) { return 0; }
int IDeviceCfg::SetFilter(const CANFDFilterCfg*) { return 0; }
int IDeviceCfg::GetFilter(CANFDFilterCfg*) { return 0; }
int IDeviceCfg::SetNic(int, const CANFDNicCfg*) { return 0; }
int IDeviceCfg::GetNic(int, CANFDNicCfg*) { return 0; }
int IDeviceCfg::SetDns(const CANFDDnsCfg*) { return 0; }
int IDeviceCfg::GetDns(CANFDDnsCfg*) { return 0; }
int IDeviceCfg::SetForwarder(const std::vector<CANFDForwarderCfg>&) { return 0; }
int IDeviceCfg::GetForwarder(std::vector<CANFDForwarderCfg>&) { return 0; }
int IDeviceCfg::SetCloud(const CANFDCloudCfg*) { return 0; }
int IDeviceCfg::GetCloud(CANFDCloudCfg*) { return 0; }
int IDeviceCfg::SetMqtt(const CANFDMqttCfg*) { return 0; }
int IDeviceCfg::GetMqtt(CANFDMqttCfg*) { return 0; }
int IDeviceCfg::SetLowPower(const CANFDLowPowerCfg*) { return 0; }
int IDeviceCfg::GetLowPower(CANFDLowPowerCfg*) { return 0; }
int IDeviceCfg::SetFtpAccount(const FtpAccountCfg*) { return 1; }  // answers 1, stores nothing
int IDeviceCfg::GetFtpAccount(FtpAccountCfg*) { return 1; }        // answers 1, copies nothing
int IDeviceCfg::SetRecorder(const CANFDRecorderCfg*) { return 0; }
int IDeviceCfg::GetRecorder(CANFDRecorderCfg*) { return 0; }
int IDeviceCfg::SetRecordMode(const CANFDRecordModeCfg*) { return 0; }
int IDeviceCfg::GetRecordMode(CANFDRecordModeCfg*) { return 0; }
int IDeviceCfg::SetTrigger(const std::vector<CANFDTriggerCfg>&) { return 0; }
int IDeviceCfg::GetTrigger(std::vector<CANFDTriggerCfg>&) { return 0; }
int IDeviceCfg::SetParam(int, const void*, int) { return 0; }
int IDeviceCfg::GetParam(int, void*, int) { return 0; }
int IDeviceCfg::GetUds(CANFDUdsCfg*) { return 0; }
int IDeviceCfg::SetUds(const CANFDUdsCfg&) { return 0; }
int IDeviceCfg::GetCascade(CANFDCascadeCfg*) { return 0; }
int IDeviceCfg::SetCascade(const CANFDCascadeCfg&) { return 0; }

int IDeviceCfg::GetNetInfo(NetInfoRecord*) { return 1; }         // answers 1, copies nothing
int IDeviceCfg::SetNetInfo(const NetInfoRecord*) { return 1; }   // answers 1, stores nothing
