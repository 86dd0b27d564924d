#pragma once
// The dialogs of the device, transfer and cloud parts that the main frame
// opens. Their modules install them at start-up; until a module is there the
// frame's command finds an empty slot and does nothing (a dialog that returns
// a choice counts as cancelled). Every slot runs modally on the UI thread.
// The device password is asked through IDevicePasswordPrompt (DeviceUtility.h).
#include "app/config/DevConnectInfo.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

class QWidget;
struct DbcSelectedSignal;

// Entries of the device menu that stand for a device found by a dialog rather than a model.
constexpr int kChoiceNetworkDevice = kNetworkDeviceEntry;
constexpr int kChoiceCloudDevice = kCloudDeviceEntry;

// Directions of a configuration transfer.
constexpr int kTransferUpload = 0;
constexpr int kTransferDownload = 1;

struct ConfigTransferJob {
    int direction = kTransferDownload;  // kTransferDownload or kTransferUpload
    bool closeWhenDone = false;
    int canCount = 0;                   // CAN channels of the current model
    int jobWord0 = 1;
    int jobWord1 = 0;
};

struct CShellDialogs {
    // The transfer dialog; the result of the dialog (IDOK, IDCANCEL).
    std::function<int(QWidget* parent, const ConfigTransferJob& job)> configTransfer;
    std::function<void(QWidget* parent)> setRealTimeClock;
    std::function<void(QWidget* parent, const std::wstring& fw, const std::wstring& hw, const std::wstring& sn)>
        deviceInfo;
    std::function<void(QWidget* parent)> clearStorage;
    std::function<void(QWidget* parent)> deviceLog;
    std::function<void(QWidget* parent)> passwordManager;
    std::function<void(QWidget* parent)> dbcFileManager;
    // The DBC file manager in its signal-selection mode: on OK `picked` holds
    // the signal chosen on the current channel's page and the result is true.
    std::function<bool(QWidget* parent, DbcSelectedSignal& picked)> selectDbcSignal;
    std::function<void(QWidget* parent)> batchConfig;
    // Network device search and cloud device list: preset with `device`, on OK
    // `device` holds the choice and the result is true. The cloud device list
    // hands back the device it left open also when it was closed.
    std::function<bool(QWidget* parent, DevConnectInfo& device)> searchNetDevices;
    std::function<bool(QWidget* parent, DevConnectInfo& device)> cloudDevices;
};

// The process-wide slots (UI thread only).
CShellDialogs& GetShellDialogs();

// A command or device-menu entry whose only work is to open a dialog is
// offered only while that dialog's slot is filled, so a dialog enables its
// menu item simply by being installed. True for every other command.
bool IsCommandDialogInstalled(UINT command);
// The same for the device menu's entries, by the model they stand for (13 the
// network device search, 14 the cloud device list); true for the models.
bool IsDeviceChoiceDialogInstalled(int chosenModel);

// The transfer as it runs until the transfer dialog is installed: the current
// configuration's download or upload on a worker thread behind a modal wait
// box; 1 when the configuration operation reported success.
int RunPlainConfigTransfer(QWidget* parent, const ConfigTransferJob& job);
