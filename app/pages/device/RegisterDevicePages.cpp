/*
 * Gives the rest of the program its ways into the device pages and dialogs: page factories filed
 * under page ids, and callbacks put into the slots of GetShellDialogs() and GetPageDialogs(). A
 * caller needs only the id or the slot, not the dialog's class. The callbacks build their dialog
 * on the stack and run it modally, so each returns after the dialog has closed and is destroyed.
 * RegisterDevicePages() has to run before a caller relies on these ids and slots.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdMgr.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogTervixInfo.h"
#include "app/pages/device/FirmwareUpdate.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/pages/device/UsbDataTransfer.h"
#include "app/pages/device/UsbDataTransferIds.h"

void RegisterDevicePages() {
    RegisterPageFactory(IDD_FIRMWARE_PAGE, [](QWidget* parent) { return new CFirmwareUpdate(parent); });
    RegisterPageFactory(IDD_USB_TRANSFER_PAGE, [](QWidget* parent) { return new CUsbDataTransfer(parent); });

    // The device dialogs the main frame opens, and the password prompt of guarded commands.
    InstallDevicePasswordPrompt();
    GetShellDialogs().passwordManager = [](QWidget* parent) {
        CDialogPasswdMgr dlg(parent);
        dlg.DoModal();
    };
    GetShellDialogs().setRealTimeClock = [](QWidget* parent) {
        CDialogSetRealTime dlg(parent);
        dlg.DoModal();
    };
    GetShellDialogs().deviceInfo = [](QWidget* parent, const std::wstring& fw, const std::wstring& hw,
                                      const std::wstring& sn) {
        CDialogTervixInfo dlg(fw, hw, sn, parent);
        dlg.DoModal();
    };
    GetShellDialogs().clearStorage = [](QWidget* parent) {
        CDialogClearStorage dlg(parent);
        dlg.DoModal();
    };
    GetShellDialogs().deviceLog = [](QWidget* parent) {
        CDialogDeviceLog dlg(parent);
        dlg.DoModal();
    };
    // The device reference is both input and output: it preselects an entry and is overwritten on
    // the way out.
    GetShellDialogs().cloudDevices = [](QWidget* parent, DevConnectInfo& device) {
        CDialogCloudDevices dlg(nullptr, parent);
        dlg.SetSelectedDevice(device);
        // Keeps the answer apart from the device, which is written back after a cancel too. A
        // caller must go by the returned bool, since a changed device alone does not mean that the
        // user chose one.
        const bool chosen = dlg.DoModal() == IDOK;
        // Closed, the dialog still tells the device it left open (its data
        // download opens the device it reads from).
        device = dlg.GetSelectedDevice();
        return chosen;
    };
    GetShellDialogs().batchConfig = [](QWidget* parent) {
        CDialogBatchConfig dlg(nullptr, parent);
        dlg.DoModal();
    };
    GetPageDialogs().cloudDeviceData = [](QWidget* parent) {
        CDialogCloudDeviceData dlg(nullptr, parent);
        dlg.DoModal();
    };
}
