// The main frame's commands that act on the connected device.
#include "app/shell/frame/MainFrame.h"

#include "app/device/CommandEnd.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/NumText.h"
#include "foundation/Utility.h"

#include <cstring>
#include <optional>

void CMainFrame::OnSetRealTimeClock() {
    CMainFrameBusyGuard busy(this);
    if (auto& d = GetShellDialogs().setRealTimeClock) d(this);
}

void CMainFrame::OnOpenDevice() {
    WaitForDevice(this, [](IDeviceMgr& devices) { return devices.OpenDevice(0); });
}

void CMainFrame::OnCloseDevice() { DeviceMgr()->CloseDevice(0); }

void CMainFrame::OnStartRealtime() {
    const auto set = WaitForDevice(this, [](IDeviceMgr& devices) { return devices.SetRealTimeTransfer(TRUE); });
    if (set && !set->value) ShowErrorMessageById(this, IDS_REALTIME_ON_FAILED);
}

void CMainFrame::OnStopRealtime() {
    const auto set = WaitForDevice(this, [](IDeviceMgr& devices) { return devices.SetRealTimeTransfer(FALSE); });
    if (set && !set->value) ShowErrorMessageById(this, IDS_REALTIME_OFF_FAILED);
}

void CMainFrame::OnDeviceInfo() {
    std::wstring fw = L"0.0", hw = L"0.0", sn;
    IDeviceMgr* mgr = DeviceMgr();
    const DevConnectInfo cur = mgr->GetCurDevice();
    const int family = GetModelFamily(cur.Model);
    auto showDialog = [&] {
        CMainFrameBusyGuard busy(this);
        if (auto& d = GetShellDialogs().deviceInfo) d(this, fw, hw, sn);
    };
    if (family == FamilyFdNetJson) CPageManager::GetInstance().ShowPage(43);
    // A CAN FD USB logger opened by its index tells its versions in its information record.
    if (family == FamilyFdUsbJson && GetConnectionKind(cur.ConnKind).OpensDevices) {
        const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
            MiniDevInfo info;
            return devices.GetDevInfo(&info) ? std::optional(info) : std::nullopt;
        });
        if (!read) return;  // the user stopped waiting
        if (!read->value) {
            ShowErrorMessageById(this, IDS_DEVICE_INFO_FAILED);
            return;
        }
        fw = read->value->FwVersion;
        hw = read->value->HwVersion;
        sn = read->value->SerialNo;
        showDialog();
        return;
    }
    const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
        BoardInfoRecord board{};
        return devices.ReadBoardInfo(&board) ? std::optional(board) : std::nullopt;
    });
    if (!read) return;  // the user stopped waiting
    if (!read->value) {
        ShowErrorMessageById(this, IDS_DEVICE_INFO_FAILED);
        return;
    }
    const BoardInfoRecord& board = *read->value;
    DeviceVersionTexts versions = BoardVersionTexts(board, mgr->Connection().Versions);
    fw = std::move(versions.firmware);
    hw = std::move(versions.hardware);
    sn = AnsiToWide(std::string(board.str_Serial_Num, strnlen(board.str_Serial_Num, sizeof(board.str_Serial_Num))));
    showDialog();
}

namespace {
// What a status read tells of an erase (nothing, where the device's status has no clean state) and of logging.
DeviceStateSeen SeenErasing(const DevStatusBytes& s) {
    if (!s.CleanStateKnown) return {};
    return {s.Bytes[2] ? kStrSeenClearing : kStrSeenNotClearing, {}};
}
DeviceStateSeen SeenLogging(const DevStatusBytes& s) {
    return {s.Bytes[0] ? kStrSeenRecording : kStrSeenNotRecording, {}};
}
}  // namespace

std::optional<DevStatusBytes> CMainFrame::TellUnknownEnd(DeviceCommandKind kind, const DeviceReplyDetail& detail,
                                                        DeviceStateSeen (*seen)(const DevStatusBytes&)) {
    const DevConnectInfo device = DeviceMgr()->GetCurDevice();
    std::optional<DevStatusBytes> status;
    std::wstring state;
    if (seen) {
        const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
            DevStatusBytes s;
            return devices.GetDeviceStatus(&s) ? std::optional(s) : std::nullopt;
        });
        if (read) {
            NoteDeviceReply(read->reply, read->detail);
            status = read->value;
        }
        state = StateReadText(read, device, seen);
    }
    ShowMessageBox(this, UnknownEndText(kind, device, detail, {}, state), MSG_KIND_WARNING, 0);
    ListenForLateAnswer(kind, device, detail);
    return status;
}

void CMainFrame::OnLateAnswer(int number) {
    const auto late = HeardLateAnswer(number);
    if (!late) return;
    ShowStatus([late = *late] { return QString::fromStdWString(LateAnswerText(late)); });
    m_statusOfDevice = true;
    // A recording switch the device took: the state follows it.
    const bool switched = late->kind == DeviceCommandKind::Resume || late->kind == DeviceCommandKind::Pause;
    const bool done = late->answer.answered && late->answer.status == 0;
    if (switched && done && IsSameDevice(late->device, DeviceMgr()->GetCurDevice())) {
        m_recording = late->kind == DeviceCommandKind::Resume ? 1 : 0;
        UpdateCommandUI();
    }
}

void CMainFrame::OnClearStorage() {
    if (ShowMessageBox(this, LoadLangString(IDS_CONFIRM_CLEAR_STORAGE), MSG_KIND_WARNING, MB_OKCANCEL | MB_ICONQUESTION) !=
        IDOK)
        return;
    if (!PassDevicePasswordGate()) return;
    const auto cleared = WaitForDevice(this, DeviceCommand{IDS_MAY_STILL_ERASE},
                                       [](IDeviceMgr& devices) { return devices.ClearDeviceStorage(); });
    if (!cleared) return;  // the user stopped waiting (told what the device may still do)
    if (!cleared->value && CommandEndUnknown(cleared->detail)) {
        // Seen erasing, it took the erase: its end is waited for as after its answer.
        const auto status = TellUnknownEnd(DeviceCommandKind::Erase, cleared->detail, &SeenErasing);
        if (!status || !status->CleanStateKnown || !status->Bytes[2]) return;
    } else if (!cleared->value) {
        ShowErrorMessageById(this, IDS_CLEAR_STORAGE_FAILED);
        return;
    }
    if (auto& d = GetShellDialogs().clearStorage) d(this);
}

void CMainFrame::RecordingCommand(int start) {
    if (!PassDevicePasswordGate()) return;
    IDeviceMgr* mgr = DeviceMgr();
    if (mgr->Connection().ConfirmsRecordingCommands &&
        ShowMessageBox(this, LoadLangString(start ? IDS_CLOUD_RESUME_CONFIRM : IDS_CLOUD_PAUSE_CONFIRM), MSG_KIND_WARNING,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The state follows the device only once it has taken the command.
    const auto set = WaitForDevice(this, DeviceCommand{start ? IDS_MAY_STILL_RESUME : IDS_MAY_STILL_PAUSE},
                                   [start](IDeviceMgr& devices) { return devices.SetRecording(start); });
    if (!set) return;  // the user stopped waiting: the next poll tells
    if (!set->value) {
        NoteDeviceReply(set->reply, set->detail);
        if (CommandEndUnknown(set->detail)) {
            // Nobody knows whether it switched: the state follows what it reports now.
            const auto kind = start ? DeviceCommandKind::Resume : DeviceCommandKind::Pause;
            if (const auto status = TellUnknownEnd(kind, set->detail, &SeenLogging)) {
                m_recording = static_cast<signed char>(status->Bytes[0]);
                UpdateCommandUI();
            }
            return;
        }
        ShowErrorMessageById(this, IDS_OPERATION_FAILED);
        return;
    }
    m_recording = start;
    RequestStatusPoll();
}

void CMainFrame::OnPauseRecord() { RecordingCommand(0); }

void CMainFrame::OnResumeRecord() { RecordingCommand(1); }

void CMainFrame::OnRestartDevice() {
    std::wstring message;
    BOOL failed = FALSE;
    IMessageBoxHost& boxes = GetMessageBoxHost();
    if (!VerifyDevicePassword(message, &failed)) {
        if (failed) boxes.Show(this, LoadLangString(IDS_NOTICE), message, MB_OK);
        return;
    }
    const auto restarted = WaitForDevice(this, DeviceCommand{IDS_MAY_STILL_RESTART},
                                         [](IDeviceMgr& devices) { return devices.RestartDevice(); });
    if (!restarted) return;  // the user stopped waiting (told what the device may still do)
    // Nothing of a restart can be read: the late answer tells.
    if (!restarted->value && CommandEndUnknown(restarted->detail)) {
        TellUnknownEnd(DeviceCommandKind::Restart, restarted->detail, nullptr);
        return;
    }
    boxes.Show(this, LoadLangString(IDS_NOTICE),
               LoadLangString(restarted->value ? IDS_RESTART_DONE : IDS_RESTART_FAILED), MB_OK);
}

void CMainFrame::OnDeviceLog() {
    CMainFrameBusyGuard busy(this);
    if (auto& d = GetShellDialogs().deviceLog) d(this);
}

void CMainFrame::OnPasswordManager() {
    if (auto& d = GetShellDialogs().passwordManager) d(this);
}

void CMainFrame::OnDbcFileManager() {
    if (auto& d = GetShellDialogs().dbcFileManager) d(this);
}

void CMainFrame::OnBatchConfig() {
    if (auto& d = GetShellDialogs().batchConfig) d(this);
}

void CMainFrame::OnRestoreFactoryConfig() {
    // The reset throws away every edit on the model's pages: the user says so first.
    if (ShowMessageBox(this, LoadLangString(IDS_FACTORY_CONFIRM), MSG_KIND_WARNING, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    m_cfgMgr->GetCurCfg()->ResetToDefaults();
    // The user chose the factory values: what the pages hold is no longer a read that failed.
    SetConfigNotFromDevice(false);
    CPageManager::GetInstance().LoadPages(m_cfgMgr->GetCurrent());
    // Every report says what was reset, then what became of the device.
    const std::wstring pagesReset = LoadLangString(IDS_FACTORY_PAGES_RESET);
    auto report = [&](UINT deviceText, int kind) {
        ShowMessageBox(this, pagesReset + L"\n" + LoadLangString(deviceText), kind, 0);
    };
    auto offerFetch = [&] {
        const std::wstring text = pagesReset + L"\r\n" + LoadLangString(IDS_FACTORY_DONE) + L"\r\n" +
                                  LoadLangString(IDS_FACTORY_FETCH_HINT);
        if (ShowMessageBox(this, text, MSG_KIND_INFORMATION, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
            RunConfigTransfer(kTransferUpload, FALSE);
    };
    IDeviceMgr* mgr = DeviceMgr();
    const bool devicePresent =
        mgr->GetDeviceCount() > 0 && (m_detectedModel == -1 || m_detectedModel == m_selectedModel);
    if (!devicePresent) {
        report(IDS_FACTORY_NO_DEVICE, MSG_KIND_INFORMATION);
        return;
    }
    // Nothing when the user stopped waiting for the device.
    auto restore = [this]() -> std::optional<bool> {
        const auto done = WaitForDevice(this, DeviceCommand{IDS_MAY_STILL_RESTORE_FACTORY},
                                        [](IDeviceMgr& devices) { return devices.RestoreFactory(); });
        if (!done) return std::nullopt;
        return done->value != FALSE;
    };
    const ConnectionKindRow& reached = mgr->Connection();
    // A device that restores no factory settings by command gets the factory configuration written.
    if (!reached.RestoresFactory) {
        OnDownloadConfig();
        return;
    }
    std::wstring message;
    BOOL failed = FALSE;
    if (!VerifyDevicePassword(message, &failed)) {
        std::wstring text = pagesReset + L"\n" + LoadLangString(IDS_FACTORY_FAILED);
        if (failed && !message.empty()) text += L"\n" + message;
        ShowMessageBox(this, text, MSG_KIND_ERROR, 0);
        return;
    }
    const auto restored = restore();
    if (!restored) return;
    if (*restored) {
        // Where the configuration is the device's, the user is offered the one it now holds.
        if (reached.ConfigFromDevice) offerFetch();
        else report(IDS_FACTORY_DONE, MSG_KIND_INFORMATION);
    } else if (reached.WritesFactoryConfigWhenRefused) {
        OnDownloadConfig();
    } else {
        report(IDS_FACTORY_FAILED, MSG_KIND_ERROR);
    }
}
