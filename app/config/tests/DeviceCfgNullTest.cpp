/*
 * Pins down what a configuration without any items answers, so that callers can use it through the
 * interface like a real one. A table pairs operations with their expected answer as text; one loop
 * calls them on a single null configuration, compares the text and checks that an observer was
 * told the operation's name. The observer is shared by all configurations, so it is set before the
 * loop and removed after it. Further tests check that output arguments keep the caller's values
 * and that indexes without a model produce this kind of configuration.
 */
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceCfgNull.h"
#include "app/config/CANFDCfg.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/config/FileTransferCfg.h"
#include "app/config/IniChannelSections.h"
#include "app/config/IniIoSections.h"
#include "app/config/IniNetSections.h"
#include "app/config/IniTriggerSections.h"
#include "app/config/IniUploadSections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The Show overloads turn results of different types into text, so that one table column can hold
// all expected answers. Integer results of any width are widened to long long here, and a BYTE
// therefore prints as a number rather than a character.
std::wstring Show(long long v) { return std::to_wstring(v); }
// The quotes keep an empty text visible: it becomes '' in the table and in a failure message, and
// cannot be mistaken for a number or for a call without a result.
std::wstring Show(const std::wstring& text) { return L"'" + text + L"'"; }
// Lists are written in brackets without spaces, so {1, 2} becomes [1,2] and an empty list becomes
// [], which is what the GetSmsFun row expects.
std::wstring Show(const std::vector<int>& list) {
    std::wstring out = L"[";
    // The comma goes in front of an element and is skipped for index 0, so there is no trailing
    // separator to remove and an empty list needs no special case.
    for (size_t i = 0; i < list.size(); ++i) out += (i ? L"," : L"") + std::to_wstring(list[i]);
    return out + L"]";
}
// Stands in for the result of an operation that returns nothing. SetRcErr is the one row that
// needs it; its lambda makes the call first and then returns this text, so the row still has
// something to compare.
std::wstring Void() { return L"void"; }

// Empty lists and records of every kind the operations take.
template <class T>
std::vector<T>& NoList() {
    // Being static, the list outlives the call, so a reference to it can be returned and bound to
    // the non-const list parameters of the getters. There is one list for each element type,
    // shared by the setter and getter rows that use that type.
    static std::vector<T> list;
    return list;
}
template <class T>
const T& NoRecord() {
    // The empty braces value-initialise the record, so no field is left indeterminate. It is const
    // because the setters that take it, SetUds and SetCascade, need an input they can read but not
    // change.
    static const T record{};
    return record;
}

// One row of the table. Adding an operation to the interface means adding a row here with the
// answer of a configuration that lacks the item; the loop below needs no change.
struct BaseAnswer {
    // Doubles as the failure label and as the source of the expected report. The part before the
    // first space has to match the name given to the observer exactly, including case.
    const char* operation;
    const wchar_t* answer;  // number, 'text', [list] or void
    // Takes the interface rather than the null class, so the call goes through the virtual
    // functions as it does for other callers. The lambdas capture the test's locals by reference,
    // which is sound because the table lives no longer than those locals.
    std::function<std::wstring(IDeviceCfg&)> call;
};

// Every operation in interface order with the answer of a configuration that
// has none of the items.
TEST(DeviceCfgNullTest, EveryOperationGivesTheBaseAnswer) {
    // Shared output argument for the getters that return a number through a pointer. Some rows
    // pass it twice, which is enough here because those rows compare the return value; untouched
    // outputs are checked with separate variables in the next test.
    int n = 0;
    BYTE b = 0;
    std::wstring s;
    // Input for SetSmsFun. It holds two different values so that a changed, reordered or emptied
    // list shows up in the comparison after the loop.
    std::vector<int> ints{1, 2};
    // One range is passed to both the setters and the getters of the filter and flip-over lists.
    // Starting with exactly one entry makes a getter that clears the list or appends to it
    // visible, since the size would become 0 or 2.
    std::vector<CanIdRange> ranges{{0, 0, 1, 2}};
    // Buffer handed to SetParam as input and to GetParam as output. It starts with a non-zero byte
    // so that a getter that cleared the buffer would be noticed at the end.
    char data[4] = {1, 2, 3, 4};
    // Most answers are 0, for setters as well as getters. The numeric exceptions are 1 for
    // GetRcMode, GetDiFun, GetDoFun, GetNetType and GetCtnSize, 8 for GetLinDataLen, 20 for
    // GetFSize and 1000 for GetCmpTime. Rows with null pointers also require that the base answers
    // without reading through them. The state report rows cast their null pointer because a bare
    // nullptr would fit both overloads and the call would not compile.
    const BaseAnswer table[] = {
        {"SaveDefault", L"0", [&](IDeviceCfg& c) { return Show(c.SaveDefault()); }},
        {"LoadDefault", L"0", [&](IDeviceCfg& c) { return Show(c.LoadDefault()); }},
        {"SaveToFile", L"0", [&](IDeviceCfg& c) { return Show(c.SaveToFile(L"x")); }},
        {"LoadFromFile", L"0", [&](IDeviceCfg& c) { return Show(c.LoadFromFile(L"x")); }},
        {"ResetToDefaults", L"0", [&](IDeviceCfg& c) { return Show(c.ResetToDefaults()); }},
        {"SetDeviceType", L"0", [&](IDeviceCfg& c) { return Show(c.SetDeviceType(1)); }},
        {"DownloadToDevice", L"0", [&](IDeviceCfg& c) { return Show(c.DownloadToDevice(1)); }},
        {"UploadFromDevice", L"0", [&](IDeviceCfg& c) { return Show(c.UploadFromDevice(1)); }},
        {"ExportDeviceFile", L"0", [&](IDeviceCfg& c) { return Show(c.ExportDeviceFile(L"x")); }},
        {"DownloadViaCloud", L"0", [&](IDeviceCfg& c) { return Show(c.DownloadViaCloud(1)); }},
        {"SetRcMode", L"0", [&](IDeviceCfg& c) { return Show(c.SetRcMode(5)); }},
        {"GetRcMode", L"1", [&](IDeviceCfg& c) { return Show(c.GetRcMode()); }},
        {"SetRcErr", L"void", [&](IDeviceCfg& c) { c.SetRcErr(5); return Void(); }},
        {"GetRcErr", L"0", [&](IDeviceCfg& c) { return Show(c.GetRcErr()); }},
        {"SetFSize", L"0", [&](IDeviceCfg& c) { return Show(c.SetFSize(7)); }},
        {"GetFSize", L"20", [&](IDeviceCfg& c) { return Show(c.GetFSize()); }},
        {"SetDevName", L"0", [&](IDeviceCfg& c) { return Show(c.SetDevName(L"x")); }},
        {"GetDevName", L"''", [&](IDeviceCfg& c) { return Show(c.GetDevName()); }},
        {"SetEnCrypt", L"0", [&](IDeviceCfg& c) { return Show(c.SetEnCrypt(1)); }},
        {"GetEnCrypt", L"0", [&](IDeviceCfg& c) { return Show(c.GetEnCrypt()); }},
        {"SetIDSend", L"0", [&](IDeviceCfg& c) { return Show(c.SetIDSend(1)); }},
        {"GetIDSend", L"0", [&](IDeviceCfg& c) { return Show(c.GetIDSend()); }},
        {"SetLog", L"0", [&](IDeviceCfg& c) { return Show(c.SetLog(1)); }},
        {"GetLog", L"0", [&](IDeviceCfg& c) { return Show(c.GetLog()); }},
        {"SetRecCFname", L"0", [&](IDeviceCfg& c) { return Show(c.SetRecCFname(1)); }},
        {"GetRecCFname", L"0", [&](IDeviceCfg& c) { return Show(c.GetRecCFname()); }},
        {"SetFDuration", L"0", [&](IDeviceCfg& c) { return Show(c.SetFDuration(7)); }},
        {"GetFDuration", L"0", [&](IDeviceCfg& c) { return Show(c.GetFDuration()); }},
        {"SetBuzzer", L"0", [&](IDeviceCfg& c) { return Show(c.SetBuzzer(1)); }},
        {"GetBuzzer", L"0", [&](IDeviceCfg& c) { return Show(c.GetBuzzer()); }},
        {"SetCanEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanEnable(0, 5)); }},
        {"GetCanEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanEnable(0)); }},
        {"SetCanUseRes", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanUseRes(0, 5)); }},
        {"GetCanUseRes", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanUseRes(0)); }},
        {"SetCanMode", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanMode(0, 0)); }},
        {"GetCanMode", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanMode(0)); }},
        {"SetLpw", L"0", [&](IDeviceCfg& c) { return Show(c.SetLpw(nullptr)); }},
        {"GetLpw", L"0", [&](IDeviceCfg& c) { return Show(c.GetLpw(nullptr)); }},
        {"SetStatRep", L"0", [&](IDeviceCfg& c) { return Show(c.SetStatRep(nullptr)); }},
        {"GetStatRep", L"0", [&](IDeviceCfg& c) { return Show(c.GetStatRep(nullptr)); }},
        {"SetCanMer", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanMer(1)); }},
        {"GetCanMer", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanMer()); }},
        {"SetCanBaud", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanBaud(0, 1)); }},
        {"SetCanTiming", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanTiming(0, nullptr)); }},
        {"GetCanBaud", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanBaud(0, &n)); }},
        {"GetCanTiming", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanTiming(0, nullptr)); }},
        {"SetFltList", L"0", [&](IDeviceCfg& c) { return Show(c.SetFltList(0, ranges, 1, 1)); }},
        {"SetAccFilter", L"0", [&](IDeviceCfg& c) { return Show(c.SetAccFilter(0, nullptr, 1)); }},
        {"GetFltList", L"0", [&](IDeviceCfg& c) { return Show(c.GetFltList(0, ranges, &n, &n)); }},
        {"GetAccFilter", L"0", [&](IDeviceCfg& c) { return Show(c.GetAccFilter(0, nullptr, &n)); }},
        {"SetNetFltTimer", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetFltTimer(nullptr)); }},
        {"GetNetFltTimer", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetFltTimer(nullptr)); }},
        {"SetReserved", L"0", [&](IDeviceCfg& c) { return Show(c.SetReserved(1, 1)); }},
        {"GetReserved", L"0", [&](IDeviceCfg& c) { return Show(c.GetReserved(1)); }},
        {"SetLinEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetLinEnable(1, 1)); }},
        {"GetLinEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetLinEnable(1)); }},
        {"SetLinBaud", L"0", [&](IDeviceCfg& c) { return Show(c.SetLinBaud(1, 1)); }},
        {"GetLinBaud", L"0", [&](IDeviceCfg& c) { return Show(c.GetLinBaud(1)); }},
        {"SetLinDataLen", L"0", [&](IDeviceCfg& c) { return Show(c.SetLinDataLen(1, 1)); }},
        {"GetLinDataLen", L"8", [&](IDeviceCfg& c) { return Show(c.GetLinDataLen(1)); }},
        {"SetDiEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetDiEnable(0, 1)); }},
        {"GetDiEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetDiEnable(0)); }},
        {"SetDiFun", L"0", [&](IDeviceCfg& c) { return Show(c.SetDiFun(0, 1)); }},
        {"GetDiFun", L"1", [&](IDeviceCfg& c) { return Show(c.GetDiFun(0)); }},
        {"SetDiTmpd", L"0", [&](IDeviceCfg& c) { return Show(c.SetDiTmpd(0, 1)); }},
        {"GetDiTmpd", L"0", [&](IDeviceCfg& c) { return Show(c.GetDiTmpd(0)); }},
        {"SetDoEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetDoEnable(0, 1)); }},
        {"GetDoEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetDoEnable(0)); }},
        {"SetDoFun", L"0", [&](IDeviceCfg& c) { return Show(c.SetDoFun(0, 1)); }},
        {"GetDoFun", L"1", [&](IDeviceCfg& c) { return Show(c.GetDoFun(0)); }},
        {"SetDoOutCls", L"0", [&](IDeviceCfg& c) { return Show(c.SetDoOutCls(0, 1)); }},
        {"GetDoOutCls", L"0", [&](IDeviceCfg& c) { return Show(c.GetDoOutCls(0)); }},
        {"SetTrgMode", L"0", [&](IDeviceCfg& c) { return Show(c.SetTrgMode(1)); }},
        {"GetTrgMode", L"0", [&](IDeviceCfg& c) { return Show(c.GetTrgMode()); }},
        {"SetTrgOnOff", L"0", [&](IDeviceCfg& c) { return Show(c.SetTrgOnOff(0, nullptr)); }},
        {"GetTrgOnOff", L"0", [&](IDeviceCfg& c) { return Show(c.GetTrgOnOff(0, nullptr)); }},
        {"SetTrgList", L"0", [&](IDeviceCfg& c) { return Show(c.SetTrgList(NoList<CanIdCondition>())); }},
        {"GetTrgList", L"0", [&](IDeviceCfg& c) { return Show(c.GetTrgList(NoList<CanIdCondition>())); }},
        {"SetPreVal", L"0", [&](IDeviceCfg& c) { return Show(c.SetPreVal(1)); }},
        {"SetPostVal", L"0", [&](IDeviceCfg& c) { return Show(c.SetPostVal(1)); }},
        {"GetPreVal", L"0", [&](IDeviceCfg& c) { return Show(c.GetPreVal()); }},
        {"GetPostVal", L"0", [&](IDeviceCfg& c) { return Show(c.GetPostVal()); }},
        {"SetTimerTrgList", L"0", [&](IDeviceCfg& c) { return Show(c.SetTimerTrgList(NoList<CanIdCondition>())); }},
        {"GetTimerTrgList", L"0", [&](IDeviceCfg& c) { return Show(c.GetTimerTrgList(NoList<CanIdCondition>())); }},
        {"SetTmPd", L"0", [&](IDeviceCfg& c) { return Show(c.SetTmPd(1)); }},
        {"GetTmPd", L"0", [&](IDeviceCfg& c) { return Show(c.GetTmPd()); }},
        {"SetTmNDA", L"0", [&](IDeviceCfg& c) { return Show(c.SetTmNDA(1)); }},
        {"GetTmNDA", L"0", [&](IDeviceCfg& c) { return Show(c.GetTmNDA()); }},
        {"SetTmNDAUD", L"0", [&](IDeviceCfg& c) { return Show(c.SetTmNDAUD(L"x")); }},
        {"GetTmNDAUD", L"''", [&](IDeviceCfg& c) { return Show(c.GetTmNDAUD()); }},
        {"GetFirmwarePath", L"''", [&](IDeviceCfg& c) { return Show(c.GetFirmwarePath()); }},
        {"SetFirmwarePath", L"0", [&](IDeviceCfg& c) { return Show(c.SetFirmwarePath(L"x")); }},
        {"GetNetEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetEnable(0)); }},
        {"SetNetEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetEnable(0, 1)); }},
        {"GetNetType", L"1", [&](IDeviceCfg& c) { return Show(c.GetNetType(0)); }},
        {"SetNetType", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetType(0, 1)); }},
        {"GetNetLPort", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetLPort(0)); }},
        {"SetNetLPort", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetLPort(0, 1)); }},
        {"GetNetRAddr", L"''", [&](IDeviceCfg& c) { return Show(c.GetNetRAddr(0)); }},
        {"SetNetRAddr", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetRAddr(0, L"x")); }},
        {"GetNetRPort", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetRPort(0)); }},
        {"SetNetRPort", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetRPort(0, 1)); }},
        {"GetGpsEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsEnable()); }},
        {"SetGpsEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsEnable(1)); }},
        {"GetGpsType", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsType()); }},
        {"SetGpsType", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsType(1)); }},
        {"SetGpsPeriod", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsPeriod(1)); }},
        {"GetGpsPeriod", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsPeriod()); }},
        {"SetSyncTime", L"0", [&](IDeviceCfg& c) { return Show(c.SetSyncTime(1)); }},
        {"GetSyncTime", L"0", [&](IDeviceCfg& c) { return Show(c.GetSyncTime()); }},
        {"SetGeoFence", L"0", [&](IDeviceCfg& c) { return Show(c.SetGeoFence(1, nullptr)); }},
        {"GetGeoFence", L"0", [&](IDeviceCfg& c) { return Show(c.GetGeoFence(1, nullptr)); }},
        {"SetGpsDataVer", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsDataVer(1)); }},
        {"GetGpsDataVer", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsDataVer()); }},
        {"GetGpsExtra1", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsExtra1()); }},
        {"SetGpsExtra1", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsExtra1(1)); }},
        {"GetGpsExtra2", L"0", [&](IDeviceCfg& c) { return Show(c.GetGpsExtra2()); }},
        {"SetGpsExtra2", L"0", [&](IDeviceCfg& c) { return Show(c.SetGpsExtra2(1)); }},
        {"GetSmsNum", L"''", [&](IDeviceCfg& c) { return Show(c.GetSmsNum(0)); }},
        {"SetSmsNum", L"0", [&](IDeviceCfg& c) { return Show(c.SetSmsNum(0, L"x")); }},
        {"GetSmsEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetSmsEnable(0)); }},
        {"SetSmsEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetSmsEnable(0, 1)); }},
        {"SetSmsFun", L"0", [&](IDeviceCfg& c) { return Show(c.SetSmsFun(0, ints)); }},
        {"GetSmsFun", L"[]", [&](IDeviceCfg& c) { return Show(c.GetSmsFun(0)); }},
        {"GetQuotaFlag", L"0", [&](IDeviceCfg& c) { return Show(c.GetQuotaFlag()); }},
        {"SetQuotaFlag", L"0", [&](IDeviceCfg& c) { return Show(c.SetQuotaFlag(1)); }},
        {"SetQuota", L"0", [&](IDeviceCfg& c) { return Show(c.SetQuota(1, 1, 1)); }},
        {"GetQuota", L"0", [&](IDeviceCfg& c) { return Show(c.GetQuota(1, 1)); }},
        {"GetCtnEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetCtnEnable()); }},
        {"SetCtnEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetCtnEnable(1)); }},
        {"SetCtnTimes", L"0", [&](IDeviceCfg& c) { return Show(c.SetCtnTimes(1)); }},
        {"GetCtnTimes", L"0", [&](IDeviceCfg& c) { return Show(c.GetCtnTimes()); }},
        {"SetCtnSize", L"0", [&](IDeviceCfg& c) { return Show(c.SetCtnSize(1)); }},
        {"GetCtnSize", L"1", [&](IDeviceCfg& c) { return Show(c.GetCtnSize()); }},
        {"GetNetFlt", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetFlt()); }},
        {"SetNetFlt", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetFlt(1)); }},
        {"SetNetFltList", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetFltList(NoList<CanIdCondition>())); }},
        {"GetNetFltList", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetFltList(NoList<CanIdCondition>())); }},
        {"SetCmpEn", L"0", [&](IDeviceCfg& c) { return Show(c.SetCmpEn(1)); }},
        {"GetCmpEn", L"0", [&](IDeviceCfg& c) { return Show(c.GetCmpEn()); }},
        {"SetCmpTime", L"0", [&](IDeviceCfg& c) { return Show(c.SetCmpTime(1)); }},
        {"GetCmpTime", L"1000", [&](IDeviceCfg& c) { return Show(c.GetCmpTime()); }},
        {"SetIotEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotEnable(1)); }},
        {"GetIotEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotEnable()); }},
        {"SetIotAutoSyncTime", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotAutoSyncTime(1)); }},
        {"GetIotAutoSyncTime", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotAutoSyncTime()); }},
        {"SetIotAutoSyncParam", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotAutoSyncParam(1, 1)); }},
        {"GetIotAutoSyncParam", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotAutoSyncParam(&n, &n)); }},
        {"SetIotSource", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotSource(1, 1, 1)); }},
        {"GetIotSource", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotSource(1, 1)); }},
        {"SetIotServer", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotServer(L"x", 1)); }},
        {"GetIotServer", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotServer(&s, &n)); }},
        {"SetIotIface", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotIface(1)); }},
        {"GetIotIface", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotIface()); }},
        {"SetIotUpload", L"0", [&](IDeviceCfg& c) { return Show(c.SetIotUpload(nullptr)); }},
        {"GetIotUpload", L"0", [&](IDeviceCfg& c) { return Show(c.GetIotUpload(nullptr)); }},
        {"SetFlipOverEnable", L"0", [&](IDeviceCfg& c) { return Show(c.SetFlipOverEnable(1)); }},
        {"GetFlipOverEnable", L"0", [&](IDeviceCfg& c) { return Show(c.GetFlipOverEnable()); }},
        {"SetFlipOverList", L"0", [&](IDeviceCfg& c) { return Show(c.SetFlipOverList(ranges)); }},
        {"GetFlipOverList", L"0", [&](IDeviceCfg& c) { return Show(c.GetFlipOverList(ranges)); }},
        {"SetPSend", L"0", [&](IDeviceCfg& c) { return Show(c.SetPSend(nullptr)); }},
        {"GetPSend", L"0", [&](IDeviceCfg& c) { return Show(c.GetPSend(nullptr)); }},
        {"SetDataDetect", L"0", [&](IDeviceCfg& c) { return Show(c.SetDataDetect(nullptr)); }},
        {"GetDataDetect", L"0", [&](IDeviceCfg& c) { return Show(c.GetDataDetect(nullptr)); }},
        {"SetTimeoutDetect", L"0", [&](IDeviceCfg& c) { return Show(c.SetTimeoutDetect(nullptr)); }},
        {"GetTimeoutDetect", L"0", [&](IDeviceCfg& c) { return Show(c.GetTimeoutDetect(nullptr)); }},
        {"SetWifi", L"0", [&](IDeviceCfg& c) { return Show(c.SetWifi(nullptr)); }},
        {"GetWifi", L"0", [&](IDeviceCfg& c) { return Show(c.GetWifi(nullptr)); }},
        {"SetP32960", L"0", [&](IDeviceCfg& c) { return Show(c.SetP32960(nullptr)); }},
        {"GetP32960", L"0", [&](IDeviceCfg& c) { return Show(c.GetP32960(nullptr)); }},
        {"SetApn", L"0", [&](IDeviceCfg& c) { return Show(c.SetApn(nullptr)); }},
        {"GetApn", L"0", [&](IDeviceCfg& c) { return Show(c.GetApn(nullptr)); }},
        {"SetStateReport (const StateReportCfg*)", L"0", [&](IDeviceCfg& c) { return Show(c.SetStateReport(static_cast<const StateReportCfg*>(nullptr))); }},
        {"SetStateReport (const CANFDStatUploadCfg*)", L"0", [&](IDeviceCfg& c) { return Show(c.SetStateReport(static_cast<const CANFDStatUploadCfg*>(nullptr))); }},
        {"GetStateReport (StateReportCfg*)", L"0", [&](IDeviceCfg& c) { return Show(c.GetStateReport(static_cast<StateReportCfg*>(nullptr))); }},
        {"GetStateReport (CANFDStatUploadCfg*)", L"0", [&](IDeviceCfg& c) { return Show(c.GetStateReport(static_cast<CANFDStatUploadCfg*>(nullptr))); }},
        {"SetDevInfo", L"0", [&](IDeviceCfg& c) { return Show(c.SetDevInfo(nullptr, 5)); }},
        {"GetDevInfo", L"0", [&](IDeviceCfg& c) { return Show(c.GetDevInfo(nullptr, &b)); }},
        {"SetCanChn", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanChn(0, nullptr)); }},
        {"GetCanChn", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanChn(0, nullptr)); }},
        {"SetCanPSend", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanPSend(0, nullptr)); }},
        {"GetCanPSend", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanPSend(0, nullptr)); }},
        {"SetCanSndCfg", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanSndCfg(0, nullptr)); }},
        {"GetCanSndCfg", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanSndCfg(0, nullptr)); }},
        {"SetCanBusRatio", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanBusRatio(0, nullptr)); }},
        {"GetCanBusRatio", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanBusRatio(0, nullptr)); }},
        {"SetCanTxCfg", L"0", [&](IDeviceCfg& c) { return Show(c.SetCanTxCfg(0, nullptr)); }},
        {"GetCanTxCfg", L"0", [&](IDeviceCfg& c) { return Show(c.GetCanTxCfg(0, nullptr)); }},
        {"SetFilter", L"0", [&](IDeviceCfg& c) { return Show(c.SetFilter(nullptr)); }},
        {"GetFilter", L"0", [&](IDeviceCfg& c) { return Show(c.GetFilter(nullptr)); }},
        {"SetNic", L"0", [&](IDeviceCfg& c) { return Show(c.SetNic(1, nullptr)); }},
        {"GetNic", L"0", [&](IDeviceCfg& c) { return Show(c.GetNic(1, nullptr)); }},
        {"SetDns", L"0", [&](IDeviceCfg& c) { return Show(c.SetDns(nullptr)); }},
        {"GetDns", L"0", [&](IDeviceCfg& c) { return Show(c.GetDns(nullptr)); }},
        {"SetForwarder", L"0", [&](IDeviceCfg& c) { return Show(c.SetForwarder(NoList<CANFDForwarderCfg>())); }},
        {"GetForwarder", L"0", [&](IDeviceCfg& c) { return Show(c.GetForwarder(NoList<CANFDForwarderCfg>())); }},
        {"SetCloud", L"0", [&](IDeviceCfg& c) { return Show(c.SetCloud(nullptr)); }},
        {"GetCloud", L"0", [&](IDeviceCfg& c) { return Show(c.GetCloud(nullptr)); }},
        {"SetMqtt", L"0", [&](IDeviceCfg& c) { return Show(c.SetMqtt(nullptr)); }},
        {"GetMqtt", L"0", [&](IDeviceCfg& c) { return Show(c.GetMqtt(nullptr)); }},
        {"SetLowPower", L"0", [&](IDeviceCfg& c) { return Show(c.SetLowPower(nullptr)); }},
        {"GetLowPower", L"0", [&](IDeviceCfg& c) { return Show(c.GetLowPower(nullptr)); }},
        {"SetFtpAccount", L"0", [&](IDeviceCfg& c) { return Show(c.SetFtpAccount(nullptr)); }},
        {"GetFtpAccount", L"0", [&](IDeviceCfg& c) { return Show(c.GetFtpAccount(nullptr)); }},
        {"SetRecorder", L"0", [&](IDeviceCfg& c) { return Show(c.SetRecorder(nullptr)); }},
        {"GetRecorder", L"0", [&](IDeviceCfg& c) { return Show(c.GetRecorder(nullptr)); }},
        {"SetRecordMode", L"0", [&](IDeviceCfg& c) { return Show(c.SetRecordMode(nullptr)); }},
        {"GetRecordMode", L"0", [&](IDeviceCfg& c) { return Show(c.GetRecordMode(nullptr)); }},
        {"SetTrigger", L"0", [&](IDeviceCfg& c) { return Show(c.SetTrigger(NoList<CANFDTriggerCfg>())); }},
        {"GetTrigger", L"0", [&](IDeviceCfg& c) { return Show(c.GetTrigger(NoList<CANFDTriggerCfg>())); }},
        {"SetParam", L"0", [&](IDeviceCfg& c) { return Show(c.SetParam(1, data, 1)); }},
        {"GetParam", L"0", [&](IDeviceCfg& c) { return Show(c.GetParam(1, data, 1)); }},
        {"GetUds", L"0", [&](IDeviceCfg& c) { return Show(c.GetUds(nullptr)); }},
        {"SetUds", L"0", [&](IDeviceCfg& c) { return Show(c.SetUds(NoRecord<CANFDUdsCfg>())); }},
        {"GetCascade", L"0", [&](IDeviceCfg& c) { return Show(c.GetCascade(nullptr)); }},
        {"SetCascade", L"0", [&](IDeviceCfg& c) { return Show(c.SetCascade(NoRecord<CANFDCascadeCfg>())); }},
        {"GetNetInfo", L"0", [&](IDeviceCfg& c) { return Show(c.GetNetInfo(nullptr)); }},
        {"SetNetInfo", L"0", [&](IDeviceCfg& c) { return Show(c.SetNetInfo(nullptr)); }},
    };
    // One object serves all rows, so a value kept by a setter would show in a getter that follows
    // it. SetFSize(7), for example, comes just before GetFSize, which must still answer 20, and
    // SetRcMode(5) comes before GetRcMode, which must still answer 1.
    CDeviceCfgNull cfg;
    // Each answer is also reported by name as an item the model does not keep.
    static std::vector<std::string> reported;
    // The lambda needs no capture because the list it fills is static. The object pointer is
    // ignored, as cfg is the one configuration called while the observer is set. Storing the item
    // as a std::string copies the text, so the check does not depend on how long the caller's
    // pointer stays valid.
    IDeviceCfg::SetNotKeptObserver([](const IDeviceCfg*, const char* item) { reported.push_back(item); });
    for (const BaseAnswer& row : table) {
        // The shared outputs are put back before the call, so what one row might have written
        // cannot carry over into the next.
        n = 0;
        s.clear();
        // Has to come before the call: the list must hold the reports of this row alone, or the
        // comparison below would also see names from earlier rows.
        reported.clear();
        // The wstring comparison looks at the characters, not at the pointer in the row. An EXPECT
        // rather than an ASSERT lets the loop go on, so one run lists all operations whose answer
        // has changed, and the observer is still removed afterwards.
        EXPECT_EQ(row.call(cfg), row.answer) << row.operation;
        // For "SetStateReport (const StateReportCfg*)" the first space is at position 14, so the
        // first 14 characters, "SetStateReport", are expected. A label without a space makes find
        // return npos, and substr then keeps the whole name.
        const std::string name(row.operation);  // overloads are labelled "Name (argument)"
        // Comparing the whole list demands exactly one report for each call: no report, a second
        // one, or one under another name all fail. Both overloads of an operation are expected to
        // report the same plain name.
        EXPECT_EQ(reported, std::vector<std::string>{name.substr(0, name.find(' '))});
    }
    // The observer belongs to the class and not to cfg, so it would stay set after this test and
    // go on adding to the static list when later tests call a configuration.
    IDeviceCfg::SetNotKeptObserver(nullptr);
    // Nothing was stored or copied out along the way.
    EXPECT_EQ(ranges.size(), 1u);
    // The setter was given this very vector, so comparing the contents and not just the size also
    // catches a value changed in place.
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));
    EXPECT_EQ(data[0], 1);
}

// A getter that answers 0 must leave the caller's variables as they were. Callers can therefore
// fill in their own defaults first and keep them when the configuration lacks the item.
TEST(DeviceCfgNullTest, OutArgumentsStayUntouched) {
    CDeviceCfgNull cfg;
    std::wstring url = L"keep";
    // The values differ from one another and none is 0, so a getter that cleared an output, or
    // wrote one variable's value into another, would be caught.
    int port = 77, interval = 5, tolerance = 6, baud = 9, fltEn = 3, fltMode = 4;
    BYTE buzzer = 0xAB;
    // The entry's last value, 0x20, goes into IdL and is read back at the end to show that the
    // entry itself survived, not just the count.
    std::vector<CanIdRange> list{{1, 1, 0x10, 0x20}};
    EXPECT_EQ(cfg.GetIotServer(&url, &port), 0);
    EXPECT_EQ(cfg.GetIotAutoSyncParam(&interval, &tolerance), 0);
    EXPECT_EQ(cfg.GetCanBaud(0, &baud), 0);
    EXPECT_EQ(cfg.GetFltList(0, list, &fltEn, &fltMode), 0);
    // The same list goes through GetFltList and then through this call, so the check at the end
    // covers both getters.
    EXPECT_EQ(cfg.GetFlipOverList(list), 0);
    // The record pointer may be null here while the second output is real, so the two arguments
    // are independent for the base answer.
    EXPECT_EQ(cfg.GetDevInfo(nullptr, &buzzer), 0);
    EXPECT_EQ(url, L"keep");
    EXPECT_EQ(port, 77);
    EXPECT_EQ(interval, 5);
    EXPECT_EQ(tolerance, 6);
    EXPECT_EQ(baud, 9);
    EXPECT_EQ(fltEn, 3);
    EXPECT_EQ(fltMode, 4);
    EXPECT_EQ(buzzer, 0xAB);
    // An ASSERT, because the next line reads the first element and would go out of bounds if a
    // getter had emptied the list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].IdL, 0x20u);
}

// CreateDeviceCfg hands out a usable object for an index that has no model, so its callers get
// base answers instead of a null pointer.
TEST(DeviceCfgNullTest, IndexesWithoutModelGetNullConfigurations) {
    // 13 and 14 lie inside the model table but have no model; 25 is the first index past it, and
    // -1 and 1000 cover a negative index and one far outside.
    for (int index : {13, 14, 25, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(GetDeviceCfgClass(index), DeviceCfgClass::Null);
        // The caller owns the new object. It is a fresh one for each index and is destroyed at the
        // end of the pass.
        std::unique_ptr<IDeviceCfg> cfg = CreateDeviceCfg(index);
        // Stops the test on a null result, because the calls below go through the pointer.
        ASSERT_NE(cfg, nullptr);
        EXPECT_NE(dynamic_cast<CDeviceCfgNull*>(cfg.get()), nullptr);
        // Even the index the object was created for is refused: the null configuration cannot be
        // turned into a model by setting its type.
        EXPECT_EQ(cfg->SetDeviceType(index), 0);
        // Kinds 0 to 5 are tried on all five indexes, 30 calls in total, and each must answer 0
        // whatever the kind.
        for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(cfg->SetQuota(kind, 0, 50), 0);
    }
}

}  // namespace
