#include "app/device/DeviceCommandRules.h"

#include "app/config/DeviceModelInfo.h"
#include "app/device/DeviceCommandIds.h"

bool IsDeviceUsable(const DeviceCommandState& s) {
    return s.deviceCount > 0 && (s.detectedModel == -1 || s.detectedModel == s.selectedModel) && s.busy == 0;
}

bool IsCommandEnabled(UINT command, const DeviceCommandState& s) {
    const bool usable = IsDeviceUsable(s);
    const bool canPoll = GetModelFlag(s.selectedModel, kModelFlagStatusPoll) != 0;
    const bool canClear = GetModelFlag(s.selectedModel, kModelFlagClearStorage) != 0;
    if ((command >= ID_SET_REALTIME_CLOCK && command <= ID_DEVICE_COMMANDS_LAST) || command == ID_DEVICE_LOG)
        return usable;
    switch (command) {
    case ID_PAUSE_RECORD: return canPoll && s.recording != 0 && usable;
    case ID_RESUME_RECORD: return canPoll && s.recording == 0 && usable;
    case ID_CLEAR_STORAGE: return canClear && s.recording == 0 && usable;
    case ID_BATCH_CONFIG:
        return GetModelTraits(s.detectedModel).CloudBatchConfig && GetConnectionKind(s.detectedConnKind).CloudAccount;
    case ID_DBC_FILE_MANAGER: return usable && GetConnectionKind(s.selectedConnKind).DeviceFiles;
    case ID_RESTART_DEVICE: return usable && GetConnectionKind(s.selectedConnKind).RestartCommand;
    // Without a device there is no password to manage.
    case ID_PASSWORD_MANAGER: return usable;
    default: return true;
    }
}
