/*
 * Supplies the fallback answers for configuration items that a model does not keep. Apart from a
 * few methods, a call takes one path: its own name goes to NoteNotKept, which passes it with the
 * object to a process-wide observer, and then a constant is returned whatever the arguments were.
 * A getter's answer therefore does not depend on an earlier setter call. The document form is real
 * state: SetDocumentForm stores it and HoldsTextChar judges characters by the form stored last.
 * UnreadLines and the two held-by-device checks answer without telling the observer.
 */
#include "app/config/IDeviceCfg.h"

#include "app/config/IniDocument.h"

// The answers of a configuration that has none of the items: setters 0,
// getters 0, empty or the item's base value, file and device operations 0.
// No body here answers success, so a value handed to a model that does not
// keep it is never reported as stored.

#include <atomic>
#include <cstdint>

namespace {
// One slot for the whole process, not one per configuration. It is constant-initialised to null,
// so a configuration used while other static objects are still being constructed can already go
// through NoteNotKept. It is atomic because the observer may be set on one thread while another
// thread is inside a getter.
std::atomic<IDeviceCfg::NotKeptObserver> g_notKept{nullptr};
}

// The new observer replaces the former one, as there is no list of them, and null switches the
// notes off. A call that has already loaded the old pointer may still run it after this returns,
// so a replaced function has to stay callable.
void IDeviceCfg::SetNotKeptObserver(NotKeptObserver fn) { g_notKept.store(fn); }

// Runs the observer on the caller's thread, before the calling method returns its answer. No lock
// is held, so the observer may call back into the configuration, but asking there for an item that
// is not kept leads straight back here and recurses unless the observer guards against it. The
// item text is a __func__ array with static storage, so the pointer stays valid after the call.
void IDeviceCfg::NoteNotKept(const char* item) const {
    // The pointer is loaded once into fn. Testing and calling g_notKept separately would let
    // another thread set it to null between the two steps.
    if (NotKeptObserver fn = g_notKept.load()) fn(this, item);
}

// Defaulted here and not inside the class, so the code that destroys the members is generated in
// this source file.
IDeviceCfg::~IDeviceCfg() = default;

// __func__ has to be written in each body: inside NoteNotKept it would yield "NoteNotKept" for any
// item. It gives the bare method name, here "SaveDefault", without class or parameters, so
// renaming a method also changes the text the observer receives.
int IDeviceCfg::SaveDefault() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::LoadDefault() { NoteNotKept(__func__); return 0; }
// The path is ignored: no file is created, opened or emptied, and false is the only sign the
// caller gets.
bool IDeviceCfg::SaveToFile(const std::wstring&) { NoteNotKept(__func__); return false; }
bool IDeviceCfg::LoadFromFile(const std::wstring&) { NoteNotKept(__func__); return false; }
// Not noted, because an empty list is a true answer here: LoadFromFile above reads no lines, so
// none can be left unread.
std::vector<IniUnreadLine> IDeviceCfg::UnreadLines() const { return {}; }
int IDeviceCfg::ResetToDefaults() { NoteNotKept(__func__); return 0; }

// Tells whether one character can stand in a text of the current document. Control characters are
// sorted out first, then the document's encoding decides. The second argument makes no difference
// in this body.
bool IDeviceCfg::HoldsTextChar(wchar_t c, bool) const {
    const auto u = static_cast<std::uint32_t>(c);
    // These are refused whatever the encoding is. Line feed (0x0A) and carriage return (0x0D) lie
    // below 0x20 and fail, so accepted characters cannot bring either into a value; tab (0x09) is
    // the one exception, space (0x20) passes, and 0x7F needs its own test because it lies above
    // the range.
    if ((u < 0x20 && c != L'\t') || u == 0x7F) return false;
    // The reading comes from the last SetDocumentForm call, so the same character may be accepted
    // for one document and refused for another.
    return plat::CanWrite(c, m_documentForm.reading);
}

// Settles which encoding HoldsTextChar tests against, from the document's bytes and from whether
// the document carries a mark. Call it again when another document takes the place of the current
// one, or characters are still judged by the former encoding.
void IDeviceCfg::SetDocumentForm(bool mark, std::string_view image) {
    m_documentForm = plat::TextFormOf(image);
    // This assigns the whole form, its mark included, so the caller's mark has to be written
    // afterwards; set earlier, it would be overwritten.
    m_documentForm.mark = mark;
    // A mark outranks whatever the bytes suggested. With mark true the form ends as {true, Utf8}
    // for any image; with mark false the reading found in the image stays and only the mark is
    // cleared.
    if (mark) m_documentForm = {true, plat::TextReading::Utf8};
}
int IDeviceCfg::SetDeviceType(int) { NoteNotKept(__func__); return 0; }
// No transfer is started here, nor in the upload, export and cloud bodies below, so 0 or false
// means that the device was not contacted at all.
int IDeviceCfg::DownloadToDevice(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::UploadFromDevice(int) { NoteNotKept(__func__); return 0; }
bool IDeviceCfg::ExportDeviceFile(const std::wstring&) { NoteNotKept(__func__); return false; }
int IDeviceCfg::DownloadViaCloud(int) { NoteNotKept(__func__); return 0; }
// CannotRead says that no comparison took place. It is neither a match nor a difference, and a
// caller must not treat it as either. The image handed to CompareHeldImage is not looked at.
ConfigHeld IDeviceCfg::CheckHeldByDevice() { return ConfigHeld::CannotRead; }
ConfigHeld IDeviceCfg::CompareHeldImage(const std::string&) { return ConfigHeld::CannotRead; }

int IDeviceCfg::SetRcMode(BYTE) { NoteNotKept(__func__); return 0; }
// The base value is 1, not 0. The answer alone does not show that the item is missing; only the
// observer learns that.
BYTE IDeviceCfg::GetRcMode() { NoteNotKept(__func__); return 1; }
// With no return value, the note is the only trace that the value was dropped.
void IDeviceCfg::SetRcErr(BYTE) { NoteNotKept(__func__); }
BYTE IDeviceCfg::GetRcErr() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetFSize(WORD) { NoteNotKept(__func__); return 0; }
// The answer stays 20 whatever was set before: SetFSize(100) returns 0, and GetFSize still returns
// 20. A page that writes and reads back must go by the setter's 0, not by the value it reads.
WORD IDeviceCfg::GetFSize() { NoteNotKept(__func__); return 20; }
int IDeviceCfg::SetDevName(const std::wstring&) { NoteNotKept(__func__); return 0; }
std::wstring IDeviceCfg::GetDevName() { NoteNotKept(__func__); return {}; }
int IDeviceCfg::SetEnCrypt(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetEnCrypt() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIDSend(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIDSend() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetLog(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetLog() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetRecCFname(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetRecCFname() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetFDuration(WORD) { NoteNotKept(__func__); return 0; }
WORD IDeviceCfg::GetFDuration() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetBuzzer(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetBuzzer() { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetCanEnable(unsigned, BYTE) { NoteNotKept(__func__); return 0; }
// The channel number is not checked against the model's channel count, so a loop over channels
// reads 0 for each of them, including numbers the model does not have.
BYTE IDeviceCfg::GetCanEnable(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanUseRes(unsigned, BYTE) { NoteNotKept(__func__); return 0; }
BYTE IDeviceCfg::GetCanUseRes(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanMode(unsigned, unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanMode(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetLpw(const LowPowerCfg*) { NoteNotKept(__func__); return 0; }
// The record behind the pointer is left as it was, and the pointer is never dereferenced. This
// holds for the other getters here that fill a caller's record: 0 means "nothing filled in", so
// look at the return value before using the record, or give it its defaults beforehand.
int IDeviceCfg::GetLpw(LowPowerCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetStatRep(const StatFrameCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetStatRep(StatFrameCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanMer(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanMer() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanBaud(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanTiming(unsigned, const CanBitTiming*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanBaud(unsigned, int*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanTiming(unsigned, CanBitTiming*) { NoteNotKept(__func__); return 0; }
// The ranges are neither checked nor copied, so the caller still owns the only copy of the list
// after the 0.
int IDeviceCfg::SetFltList(unsigned, const std::vector<CanIdRange>&, int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetAccFilter(unsigned, const AccFilterCfg*, int) { NoteNotKept(__func__); return 0; }
// The vector is not cleared. A caller that reuses one vector for several channels still finds the
// former channel's ranges in it, unless it tests the 0 or clears the vector itself.
int IDeviceCfg::GetFltList(unsigned, std::vector<CanIdRange>&, int*, int*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetAccFilter(unsigned, AccFilterCfg*, int*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetFltTimer(const TimerDataCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetNetFltTimer(TimerDataCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetReserved(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetReserved(int) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetLinEnable(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetLinEnable(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetLinBaud(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetLinBaud(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetLinDataLen(int, int) { NoteNotKept(__func__); return 0; }
// 8 is the largest number of data bytes in a LIN frame, so a caller that sizes a frame by this
// answer gets a usable length where 0 would give none.
int IDeviceCfg::GetLinDataLen(int) { NoteNotKept(__func__); return 8; }

int IDeviceCfg::SetDiEnable(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDiEnable(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetDiFun(unsigned, int) { NoteNotKept(__func__); return 0; }
// Goes with GetDiEnable's 0: an input that is not kept reads as disabled with function 1. The
// outputs below follow the same pattern.
int IDeviceCfg::GetDiFun(unsigned) { NoteNotKept(__func__); return 1; }
int IDeviceCfg::SetDiTmpd(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDiTmpd(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetDoEnable(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDoEnable(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetDoFun(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDoFun(unsigned) { NoteNotKept(__func__); return 1; }
int IDeviceCfg::SetDoOutCls(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDoOutCls(unsigned) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetTrgMode(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTrgMode() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTrgOnOff(unsigned, const CanIdCondition*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTrgOnOff(unsigned, CanIdCondition*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTrgList(const std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTrgList(std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetPreVal(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetPostVal(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetPreVal() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetPostVal() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTimerTrgList(const std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTimerTrgList(std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTmPd(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTmPd() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTmNDA(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTmNDA() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTmNDAUD(const std::wstring&) { NoteNotKept(__func__); return 0; }
// An empty text may also be what a model keeps, so emptiness does not prove that the item is
// missing. The same goes for the other text getters here.
std::wstring IDeviceCfg::GetTmNDAUD() { NoteNotKept(__func__); return {}; }
std::wstring IDeviceCfg::GetFirmwarePath() { NoteNotKept(__func__); return {}; }
int IDeviceCfg::SetFirmwarePath(const std::wstring&) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::GetNetEnable(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetEnable(unsigned, int) { NoteNotKept(__func__); return 0; }
// The type is 1 although GetNetEnable answers 0, so test the enable value first; the type alone
// does not show that a connection is configured.
int IDeviceCfg::GetNetType(unsigned) { NoteNotKept(__func__); return 1; }
int IDeviceCfg::SetNetType(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetNetLPort(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetLPort(unsigned, int) { NoteNotKept(__func__); return 0; }
std::wstring IDeviceCfg::GetNetRAddr(unsigned) { NoteNotKept(__func__); return {}; }
int IDeviceCfg::SetNetRAddr(unsigned, const std::wstring&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetNetRPort(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetRPort(unsigned, int) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::GetGpsEnable() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsEnable(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGpsType() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsType(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsPeriod(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGpsPeriod() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetSyncTime(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetSyncTime() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGeoFence(int, const GpsAreaCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGeoFence(int, GpsAreaCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsDataVer(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGpsDataVer() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGpsExtra1() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsExtra1(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetGpsExtra2() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetGpsExtra2(int) { NoteNotKept(__func__); return 0; }

std::wstring IDeviceCfg::GetSmsNum(unsigned) { NoteNotKept(__func__); return {}; }
int IDeviceCfg::SetSmsNum(unsigned, const std::wstring&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetSmsEnable(unsigned) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetSmsEnable(unsigned, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetSmsFun(unsigned, const std::vector<int>&) { NoteNotKept(__func__); return 0; }
// Returns the list by value, so the caller gets a fresh empty one, unlike GetTrgList and its kind,
// which leave the caller's old entries in place.
std::vector<int> IDeviceCfg::GetSmsFun(unsigned) { NoteNotKept(__func__); return {}; }

int IDeviceCfg::GetQuotaFlag() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetQuotaFlag(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetQuota(int, int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetQuota(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCtnEnable() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCtnEnable(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCtnTimes(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCtnTimes() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCtnSize(int) { NoteNotKept(__func__); return 0; }
// The size reads 1 while GetCtnEnable and GetCtnTimes read 0, so a size above zero does not mean
// that the function is on.
int IDeviceCfg::GetCtnSize() { NoteNotKept(__func__); return 1; }
int IDeviceCfg::GetNetFlt() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetFlt(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNetFltList(const std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetNetFltList(std::vector<CanIdCondition>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCmpEn(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCmpEn() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCmpTime(int) { NoteNotKept(__func__); return 0; }
// A fixed 1000, independent of SetCmpTime: after SetCmpTime(250), which returns 0, this still
// returns 1000.
int IDeviceCfg::GetCmpTime() { NoteNotKept(__func__); return 1000; }

int IDeviceCfg::SetIotEnable(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotEnable() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotAutoSyncTime(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotAutoSyncTime() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotAutoSyncParam(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotAutoSyncParam(int*, int*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotSource(int, int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotSource(int, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotServer(const std::wstring&, int) { NoteNotKept(__func__); return 0; }
// Neither the address nor the port is written. A port variable the caller left uninitialised is
// still uninitialised after the 0.
int IDeviceCfg::GetIotServer(std::wstring*, int*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotIface(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotIface() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetIotUpload(const UploadCompressCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetIotUpload(UploadCompressCfg*) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetFlipOverEnable(int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetFlipOverEnable() { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetFlipOverList(const std::vector<CanIdRange>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetFlipOverList(std::vector<CanIdRange>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetPSend(const AutoSendCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetPSend(AutoSendCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetDataDetect(const DataDetectCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDataDetect(DataDetectCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTimeoutDetect(const TimeoutDetectCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTimeoutDetect(TimeoutDetectCfg*) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetWifi(const WifiCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetWifi(WifiCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetP32960(const P32960Cfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetP32960(P32960Cfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetApn(const ApnCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetApn(ApnCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetStateReport(const StateReportCfg*) { NoteNotKept(__func__); return 0; }
// Both overloads report the same text, "SetStateReport", so the observer cannot tell from the name
// which record type was passed. A bare nullptr argument fits both pointer types equally well and
// does not compile without a cast; the two getters below behave alike.
int IDeviceCfg::SetStateReport(const CANFDStatUploadCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetStateReport(StateReportCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetStateReport(CANFDStatUploadCfg*) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::SetDevInfo(const CANFDDeviceCfg*, BYTE) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDevInfo(CANFDDeviceCfg*, BYTE*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanChn(unsigned, const CANFDChannelCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanChn(unsigned, CANFDChannelCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanPSend(unsigned, const CANFDPeriodSendCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanPSend(unsigned, CANFDPeriodSendCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanSndCfg(unsigned, const CANFDSndCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanSndCfg(unsigned, CANFDSndCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanBusRatio(unsigned, const CANFDBusRatioCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanBusRatio(unsigned, CANFDBusRatioCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCanTxCfg(unsigned, const CANFDTxOptions*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCanTxCfg(unsigned, CANFDTxOptions*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetFilter(const CANFDFilterCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetFilter(CANFDFilterCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetNic(int, const CANFDNicCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetNic(int, CANFDNicCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetDns(const CANFDDnsCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetDns(CANFDDnsCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetForwarder(const std::vector<CANFDForwarderCfg>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetForwarder(std::vector<CANFDForwarderCfg>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCloud(const CANFDCloudCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCloud(CANFDCloudCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetMqtt(const CANFDMqttCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetMqtt(CANFDMqttCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetLowPower(const CANFDLowPowerCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetLowPower(CANFDLowPowerCfg*) { NoteNotKept(__func__); return 0; }
// Copies neither the account nor its UserSet and PwSet flags, so a user or password passed in here
// is not there for a later write.
int IDeviceCfg::SetFtpAccount(const FtpAccountCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetFtpAccount(FtpAccountCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetRecorder(const CANFDRecorderCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetRecorder(CANFDRecorderCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetRecordMode(const CANFDRecordModeCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetRecordMode(CANFDRecordModeCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetTrigger(const std::vector<CANFDTriggerCfg>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetTrigger(std::vector<CANFDTriggerCfg>&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetParam(int, const void*, int) { NoteNotKept(__func__); return 0; }
// No byte of the buffer is written, whatever length is given. The 0 reports that, and is not a
// parameter value.
int IDeviceCfg::GetParam(int, void*, int) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetUds(CANFDUdsCfg*) { NoteNotKept(__func__); return 0; }
// Takes a reference where most setters here take a pointer, so the caller needs an actual record
// and cannot pass null; SetCascade does the same.
int IDeviceCfg::SetUds(const CANFDUdsCfg&) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::GetCascade(CANFDCascadeCfg*) { NoteNotKept(__func__); return 0; }
int IDeviceCfg::SetCascade(const CANFDCascadeCfg&) { NoteNotKept(__func__); return 0; }

int IDeviceCfg::GetNetInfo(NetInfoRecord*) { NoteNotKept(__func__); return 0; }
// The record is not read, so settings handed over here are lost unless the caller acts on the 0.
int IDeviceCfg::SetNetInfo(const NetInfoRecord*) { NoteNotKept(__func__); return 0; }
