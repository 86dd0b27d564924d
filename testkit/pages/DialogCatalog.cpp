/*
 * Keeps one table that pairs each dialog with a group, a name, a model number and a factory
 * lambda. No dialog exists until a caller runs an entry's factory with a parent, or null for none;
 * the factory then hands fixed sample arguments to the helper template, which puts the parent
 * behind them and returns the dialog as its base class. The factories do not make the entry's
 * model current: the caller does that first, as a dialog may depend on it when it is built. The
 * one dialog that follows a running job gets a shared future that never becomes ready.
 */
#include "testkit/pages/DialogCatalog.h"

#include "app/shell/start/AboutDlg.h"
#include "app/shell/update/DialogCheckUpdate.h"
#include "app/pages/device/DialogDataSetGetProgress.h"
#include "app/config/CANFDCfg.h"
#include "app/config/DataVariable.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/IniChannelSections.h"
#include "app/config/IniTriggerSections.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/MatFileSettingDialog.h"
#include "app/comm/SigCodecModule.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/channel/DialogCANFDPeriodSend.h"
#include "app/pages/channel/DialogCANFDSendItem.h"
#include "app/pages/channel/DialogPeriodSendItem.h"
#include "app/device/DeviceWaitDlg.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogForgetPasswd.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdMgr.h"
#include "app/pages/device/DialogPasswdModify.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogShowQR.h"
#include "app/pages/device/DialogTervixInfo.h"
#include "app/pages/filter/DiallgCANFilterCalc.h"
#include "app/pages/filter/DialogByteAccMask.h"
#include "app/pages/filter/DialogCANFDFilterItem.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/filter/DialogCANIDAccMask.h"
#include "app/pages/io/DialogGPXFileSelection.h"
#include "app/pages/io/DialogGpsAeraConfig.h"
#include "app/pages/logic/AccFilterRules.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/logic/TimePeriodFilter.h"
#include "app/pages/network/DialogCANFDForwarder.h"
#include "app/pages/network/DialogCANFDVinConfigItem.h"
#include "app/pages/network/DialogChnlSelect.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogSearchNetDevices.h"
#include "app/pages/network/TimePeriondConfigDlg.h"
#include "app/pages/record/DialogTriggerID.h"
#include "app/pages/send/DialogAutoSendItem.h"
#include "app/pages/send/DialogCANDataWithVar.h"
#include "app/pages/send/DialogDataVarEdit.h"
#include "app/pages/trigger/DialogCANFDTimeoutDetectItem.h"
#include "app/pages/trigger/DialogCANFDTriggerEventDBCSignal.h"
#include "app/pages/trigger/DialogCANFDTriggerItem.h"
#include "app/pages/trigger/DialogDataDetectItem.h"
#include "app/pages/trigger/DialogTimeoutDetectItem.h"
#include "app/signals/ui/A2lRecoSettingStatus.h"
#include "app/signals/ui/DialogDbcFileMgr.h"

#include <future>
#include <ostream>

namespace testkit {

namespace {

// Models the dialogs open for: the first of each family with the most channels to show.
constexpr int kUsb = 0;       // classic USB logger
constexpr int kNet = 8;       // classic network logger
constexpr int kFdNet = 15;    // CAN FD network logger
constexpr int kFdUsb = 22;    // CAN FD USB logger
// Goes to the constructors as a plain argument and is not derived from the entry's model, so
// giving an entry another model leaves its channel count at 4.
constexpr int kChannels = 4;  // channel lists of the CAN FD dialogs

// Takes the parent first, so that the catalog's lambdas read alike, and passes it last, where the
// dialogs' constructors expect it: Make<CDialogChnlSelect>(p, kChannels, 0x3u) builds
// CDialogChnlSelect(4, 3u, p). T is named by the caller and the other types are deduced. The
// result converts to the base pointer, so T must derive publicly from CBaseDlg. If the dialog
// becomes a child of a real parent, the returned pointer has to go before that parent, because Qt
// deletes the children along with it.
template <class T, class... Args>
std::unique_ptr<CBaseDlg> Make(QWidget* parent, Args&&... args) {
    // Forwarding keeps each argument's own type and lets temporaries be moved. A null pointer must
    // therefore be written nullptr in the catalog: a plain 0 arrives here as an int, which no
    // longer converts to a pointer.
    return std::make_unique<T>(std::forward<Args>(args)..., parent);
}

// A wait that never ends while the dialog is looked at.
std::shared_future<int> PendingResult() {
    // Static, because destroying a promise without a value makes its future ready with a
    // broken_promise error, and the wait would be over as soon as this function returned.
    static std::promise<int> never;
    // A promise gives out its future just once and throws on a second request, so the shared
    // future is made a single time and kept.
    static const std::shared_future<int> result = never.get_future().share();
    // Each caller gets a copy that refers to the same pending state. Polling it with a time limit
    // works; a plain get() or wait() on it would block forever.
    return result;
}

}  // namespace

// The table is built at the first call and lives until the program ends. Being local to the
// function, it is also filled for a caller that runs during the static initialisation of another
// source file, as test parameter lists may do.
const std::vector<DialogEntry>& DialogCatalog() {
    // Each row fills DialogEntry by position: group, name, model, factory. The name is typed by
    // hand next to the class it stands for, so both have to be changed together. The lambdas
    // capture nothing and create their arguments inside, so a factory can be run repeatedly and
    // gives a new dialog with fresh sample data each time.
    static const std::vector<DialogEntry> catalog = {
        // The shell's own.
        {"shell", "CAboutDlg", kUsb, [](QWidget* p) { return Make<CAboutDlg>(p); }},
        {"shell", "CDialogCheckUpdate", kUsb, [](QWidget* p) { return Make<CDialogCheckUpdate>(p, false, true); }},
        {"device", "CDialogDataSetGetProgress", kUsb, [](QWidget* p) { return Make<CDialogDataSetGetProgress>(p); }},
        // Channels and sending.
        {"channel", "CDialogBitTimer", kUsb, [](QWidget* p) { return Make<CDialogBitTimer>(p, CanBitTiming{}); }},
        {"channel", "CDialogBitTimerTervixNet", kNet,
         [](QWidget* p) { return Make<CDialogBitTimerTervixNet>(p, CanBitTiming{}); }},
        {"channel", "CDialogBitTimerLpc", kUsb, [](QWidget* p) { return Make<CDialogBitTimerLpc>(p, 0x001C0009u); }},
        {"channel", "CDialogCANFDPeriodSend", kFdNet,
         [](QWidget* p) { return Make<CDialogCANFDPeriodSend>(p, CANFDPeriodSendCfg{}); }},
        {"channel", "CDialogCANFDSendItem", kFdNet, [](QWidget* p) { return Make<CDialogCANFDSendItem>(p); }},
        {"channel", "CDialogPeriodSendItem", kFdNet, [](QWidget* p) { return Make<CDialogPeriodSendItem>(p); }},
        // Filters.
        {"filter", "CDiallgCANFilterCalc", kUsb,
         [](QWidget* p) { return Make<CDiallgCANFilterCalc>(p, AccFilterCalcState{}); }},
        {"filter", "CDialogByteAccMask", kUsb, [](QWidget* p) { return Make<CDialogByteAccMask>(p); }},
        {"filter", "CDialogCANIDAccMask", kUsb, [](QWidget* p) { return Make<CDialogCANIDAccMask>(p); }},
        {"filter", "CDialogCANFDFilterItem", kFdNet, [](QWidget* p) { return Make<CDialogCANFDFilterItem>(p, kChannels); }},
        {"filter", "CDialogCANFDTiggerRule", kFdNet, [](QWidget* p) { return Make<CDialogCANFDTiggerRule>(p, kChannels); }},
        // Sending with variables.
        {"send", "CDialogAutoSendItem", kUsb, [](QWidget* p) { return Make<CDialogAutoSendItem>(p, AutoSendMsg{}); }},
        {"send", "CDialogCANDataWithVar", kUsb,
         [](QWidget* p) { return Make<CDialogCANDataWithVar>(p, std::wstring(L"00 11 22 33 44 55 66 77")); }},
        {"send", "CDialogDataVarEdit", kUsb, [](QWidget* p) { return Make<CDialogDataVarEdit>(p, DataVariableField{}); }},
        // Triggers and detection.
        {"trigger", "CDialogCANFDTriggerItem", kFdNet, [](QWidget* p) { return Make<CDialogCANFDTriggerItem>(p, kChannels); }},
        {"trigger", "CDialogCANFDTriggerEventDBCSignal", kFdNet,
         [](QWidget* p) { return Make<CDialogCANFDTriggerEventDBCSignal>(p); }},
        {"trigger", "CDialogCANFDTimeoutDetectItem", kFdNet,
         [](QWidget* p) { return Make<CDialogCANFDTimeoutDetectItem>(p, CANFDMsgTimeoutCfg{}); }},
        {"trigger", "CDialogDataDetectItem", kUsb, [](QWidget* p) { return Make<CDialogDataDetectItem>(p, DataDetectRule{}); }},
        {"trigger", "CDialogTimeoutDetectItem", kUsb,
         [](QWidget* p) { return Make<CDialogTimeoutDetectItem>(p, TimeoutDetectRule{}); }},
        // Recording conditions.
        {"record", "CDialogTriggerID", kUsb,
         [](QWidget* p) { return Make<CDialogTriggerID>(p, std::wstring(L"ID"), 2); }},
        {"record", "CDialogTriggerDI", kUsb, [](QWidget* p) { return Make<CDialogTriggerDI>(p, std::wstring(L"DI"), 2); }},
        // Positions and tracks (the LIN, SMS and storage share dialogs are parts of their pages).
        {"io", "CDialogGpsAeraConfig", kUsb, [](QWidget* p) { return Make<CDialogGpsAeraConfig>(p); }},
        {"io", "CDialogGPXFileSelection", kFdNet,
         [](QWidget* p) {
             // The vector type has to be spelled out: a bare braced list cannot be deduced through
             // the argument pack of Make. Two paths give the selection more than one entry.
             return Make<CDialogGPXFileSelection>(p, std::vector<std::wstring>{L"/sd/track/20240102_120000.gpx",
                                                                               L"/sd/track/20240103_080000.gpx"});
         }},
        // Network.
        {"network", "CDialogChnlSelect", kFdNet, [](QWidget* p) { return Make<CDialogChnlSelect>(p, kChannels, 0x3u); }},
        {"network", "CDialogCANFDVinConfigItem", kFdNet,
         [](QWidget* p) { return Make<CDialogCANFDVinConfigItem>(p, VinRequestTarget{}); }},
        {"network", "CDialogNetDeviceNetConfig", kNet,
         [](QWidget* p) { return Make<CDialogNetDeviceNetConfig>(p, NetInfoRecord{}); }},
        {"network", "CDialogCANFDForwarder", kFdNet,
         [](QWidget* p) {
             // The model appears three times in this row: as the entry's model, as a constructor
             // argument and in the query for the interfaces. Change them together, or the dialog
             // is offered the interfaces of another model than the one it is told. The new rule is
             // fetched at each call, so no two dialogs start from an edited one.
             return Make<CDialogCANFDForwarder>(p, kChannels, kFdNet, CDialogCANFDForwarder::NewRule(),
                                                ForwarderInterfaces(kFdNet, false));
         }},
        {"network", "CDialogSearchNetDevices", kNet, [](QWidget* p) { return Make<CDialogSearchNetDevices>(p); }},
        {"network", "CTimePeriondConfigDlg", kFdNet,
         [](QWidget* p) { return Make<CTimePeriondConfigDlg>(p, std::wstring(L"CAN"), kChannels); }},
        // Device jobs, passwords and the cloud.
        {"device", "CDeviceWaitDlg", kFdNet, [](QWidget* p) { return Make<CDeviceWaitDlg>(p); }},
        {"device", "CDialogBatchConfig", 12, [](QWidget* p) { return Make<CDialogBatchConfig>(p, nullptr); }},
        {"device", "CDialogClearStorage", kUsb, [](QWidget* p) { return Make<CDialogClearStorage>(p); }},
        {"device", "CDialogCloudDeviceData", 12, [](QWidget* p) { return Make<CDialogCloudDeviceData>(p, nullptr); }},
        {"device", "CDialogCloudDevices", 12, [](QWidget* p) { return Make<CDialogCloudDevices>(p, nullptr); }},
        {"device", "CDialogDeviceLog", kFdNet, [](QWidget* p) { return Make<CDialogDeviceLog>(p); }},
        {"device", "CDialogForgetPasswd", kFdNet, [](QWidget* p) { return Make<CDialogForgetPasswd>(p); }},
        {"device", "CDialogPasswdInput", kFdNet, [](QWidget* p) { return Make<CDialogPasswdInput>(p, 0); }},
        {"device", "CDialogPasswdMgr", kFdNet, [](QWidget* p) { return Make<CDialogPasswdMgr>(p); }},
        {"device", "CDialogPasswdModify", kFdNet, [](QWidget* p) { return Make<CDialogPasswdModify>(p); }},
        {"device", "CDialogSetRealTime", kUsb, [](QWidget* p) { return Make<CDialogSetRealTime>(p); }},
        {"device", "CDialogShowQR", kFdNet,
         [](QWidget* p) { return Make<CDialogShowQR>(p, std::wstring(L"TERVIXFD-0123456789")); }},
        {"device", "CDialogTervixInfo", kUsb,
         [](QWidget* p) {
             // Three arguments of one type: a swapped pair would still compile, so keep them in
             // the constructor's order.
             return Make<CDialogTervixInfo>(p, std::wstring(L"V1.02.03"), std::wstring(L"V2.00"),
                                            std::wstring(L"ABCDEF0123456789"));
         }},
        // Conversion.
        {"convert", "CDialogTimerIDSelect", kUsb, [](QWidget* p) { return Make<CDialogTimerIDSelect>(p); }},
        {"convert", "CMatFileSettingDialog", kUsb,
         [](QWidget* p) { return Make<CMatFileSettingDialog>(p, CSigCodecModule::LoadDefault()); }},
        // Signal databases.
        {"signals", "CDialogDbcFileMgr", kFdNet, [](QWidget* p) { return Make<CDialogDbcFileMgr>(p, 0); }},
        {"signals", "A2lRecoSettingStatus", kFdNet,
         [](QWidget* p) { return Make<A2lRecoSettingStatus>(p, PendingResult(), 1); }},
    };
    // Handed out by reference, so entries keep their addresses and a caller may hold on to one
    // between calls.
    return catalog;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialogEntry. A failing case then reads "channel/CDialogBitTimer" where it would otherwise show
// the raw bytes of the entry.
void PrintTo(const DialogEntry& entry, std::ostream* os) { *os << entry.group << "/" << entry.name; }

}  // namespace testkit
