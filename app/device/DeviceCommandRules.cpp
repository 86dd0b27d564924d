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
    // Unlike the file commands beside it, greyed without a usable device: the
    // manager shows what the device reports, and with no device to ask it
    // would call the password "not supported" and offer nothing. Greyed, its
    // tip says to connect the device instead.
    case ID_PASSWORD_MANAGER: return usable;
    default: return true;
    }
}

namespace {
// The model that batch configuration serves.
int BatchModel() {
    for (int m = 0; m < kDeviceModelCount; ++m)
        if (GetModelTraits(m).CloudBatchConfig) return m;
    return -1;
}
}  // namespace

CommandGreyReason WhyCommandGreyed(UINT command, const DeviceCommandState& s) {
    if (IsCommandEnabled(command, s)) return {};
    // Batch configuration asks for a device of its own kind, not for the selected one.
    if (command == ID_BATCH_CONFIG) return {kGreyBatchNeedsCloud, BatchModel()};
    // What the device lacks first: it is the same for every device command.
    DeviceCommandState there = s;
    there.deviceCount = 1;
    there.detectedModel = -1;
    there.busy = 0;
    if (!IsCommandEnabled(command, there)) {
        switch (command) {
        case ID_PAUSE_RECORD:
            if (!GetModelFlag(s.selectedModel, kModelFlagStatusPoll)) return {kGreyNoRecordControl};
            if (s.recording == 0) return {kGreyRecordingPaused};
            break;
        case ID_RESUME_RECORD:
            if (!GetModelFlag(s.selectedModel, kModelFlagStatusPoll)) return {kGreyNoRecordControl};
            if (s.recording != 0) return {kGreyRecording};
            break;
        case ID_CLEAR_STORAGE:
            if (!GetModelFlag(s.selectedModel, kModelFlagClearStorage)) return {kGreyNoClear};
            if (s.recording != 0) return {kGreyPauseFirst};
            break;
        case ID_DBC_FILE_MANAGER:
        case ID_RESTART_DEVICE: return {kGreyNotOverConnection};
        default: break;
        }
        return {};
    }
    if (s.deviceCount <= 0) return {kGreyNoDevice};
    if (s.detectedModel != -1 && s.detectedModel != s.selectedModel) return {kGreyOtherModel, s.detectedModel};
    if (s.busy != 0) return {kGreyBusy};
    return {};
}
