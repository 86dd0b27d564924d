/*
 * Answers the calls of a cloud device library from values a test sets, and records what each call
 * asked for. Account and open/close calls wait at accountGate first, while device commands go
 * through ExecCmd, which logs the command, runs the before hook and then picks a handler, a fixed
 * result or the built-in answer. Upgrade commands also get a wrapped callback, so that the
 * recorded stage moves with the progress reports. Gates, hooks, handlers and callbacks run without
 * m_lock held, because code they reach takes it.
 */
#include "testkit/fakes/ScriptedNvx.h"

#include <algorithm>
#include <cstring>

namespace testkit {

namespace {

// A null pointer becomes an empty string, since building a std::string from null is undefined.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::vector<ScriptedNvx::Command> ScriptedNvx::Commands() const {
    std::lock_guard lock(m_lock);
    return m_commands;
}

// Counts over all handles; stage queries are never in the log, as ExecCmd answers them before
// logging.
int ScriptedNvx::CountOf(int command) const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(
        std::count_if(m_commands.begin(), m_commands.end(), [&](const Command& c) { return c.command == command; }));
}

// The flag is set before the gate opens, so a call released from accountGate already finds the
// cancel waiting.
void ScriptedNvx::CancelRequest() {
    {
        std::lock_guard lock(m_lock);
        ++cancels;
        m_cancelPending = true;
    }
    accountGate.Open();
}

// Takes the pending cancel, so one cancel ends one call; several requested before that count as
// one. With no call under way, the flag stays for the next ConnectServer or GetUserData. It locks
// m_lock itself, so call it before locking.
bool ScriptedNvx::TakeCancel() {
    std::lock_guard lock(m_lock);
    const bool pending = m_cancelPending;
    m_cancelPending = false;
    if (pending) requestError = NVX_REQ_CANCELLED;
    return pending;
}

int ScriptedNvx::ConnectServer(const char* user, const char* password) {
    accountGate.Pass();
    // A cancelled login returns 2 and leaves no entry in logins.
    if (TakeCancel()) return 2;
    std::lock_guard lock(m_lock);
    logins.emplace_back(Text(user), Text(password));
    return connectResult;
}

int ScriptedNvx::DisconnectServer() {
    accountGate.Pass();
    std::lock_guard lock(m_lock);
    ++disconnects;
    return 0;
}

const NVX_UserData* ScriptedNvx::GetUserData() {
    accountGate.Pass();
    if (TakeCancel()) return nullptr;
    // The pointer leads into this object's own userData, so it holds only until the test replaces
    // that value.
    return userData ? &*userData : nullptr;
}

int ScriptedNvx::CloudAddDevice(const char* devid, const char* devtype, const char*, const char*) {
    accountGate.Pass();
    std::lock_guard lock(m_lock);
    addedDevices.emplace_back(Text(devid), Text(devtype));
    return addDeviceResult;
}

NVX_DeviceHandle ScriptedNvx::OpenDevice(std::uint32_t, std::uint32_t index, std::uint32_t) {
    accountGate.Pass();
    std::lock_guard lock(m_lock);
    opened.push_back(index);
    // A refused open gives handle 0, yet its index is already in opened.
    return refusedOpens.count(index) ? 0 : HandleOf(index);
}

int ScriptedNvx::CloseDevice(NVX_DeviceHandle h) {
    accountGate.Pass();
    std::lock_guard lock(m_lock);
    closed.push_back(h);
    return closeResult;
}

int ScriptedNvx::DeviceCtrl(NVX_DeviceHandle h, int type, int wait) {
    std::lock_guard lock(m_lock);
    ctrls.push_back({h, type, wait});
    return ctrlResult;
}

// Serves both halves of a text read: without copy, out receives the length as a uint32; with copy,
// out is an NVX_Buffer whose size is the room on entry and the bytes written on return. For a
// 5-byte text, a size of 4 gives 10 and copies nothing, while 8 copies 5 bytes and sets size to 5.
// No terminating zero is added.
int ScriptedNvx::TextCommand(const std::map<NVX_DeviceHandle, std::string>& texts, NVX_DeviceHandle h, bool copy,
                             void* out) {
    const auto it = texts.find(h);
    if (it == texts.end()) return 6;  // no such device
    if (!out) return 9;
    if (!copy) {
        *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(it->second.size());
        return 0;
    }
    auto* buffer = static_cast<NVX_Buffer*>(out);
    if (buffer->size < it->second.size()) return 10;
    std::memcpy(buffer->data, it->second.data(), it->second.size());
    buffer->size = static_cast<std::uint32_t>(it->second.size());
    return 0;
}

int ScriptedNvx::Upgrade(const NVX_UpgradeRequest* request) {
    if (!request || !request->image) return 9;
    {
        std::lock_guard lock(m_lock);
        // Copies the image before the gate, so a test can inspect it while the upgrade is held.
        upgrades.emplace_back(request->image, request->image + request->length);
    }
    upgradeGate.Pass();
    for (const float percent : upgradeSteps) {
        // A callback returning 0 ends the upgrade with 20, and the remaining steps are not
        // reported.
        if (request->callback && request->callback(request->context, percent) == 0) {
            std::lock_guard lock(m_lock);
            upgradeCancelled = true;
            return 20;
        }
    }
    return 0;
}

namespace {

// An upgrade's reports on their way to the caller's callback: the stage moves
// with them as the library moves it.
struct StagedReports {
    ScriptedNvx* nvx;
    NVX_DeviceHandle handle;
    NVX_ProgressCallback callback;
    void* context;
    static int Report(void* self, float percent) {
        auto* s = static_cast<StagedReports*>(self);
        if (percent >= ScriptedNvx::kLastPiecePercent) s->nvx->MoveUpgradeStage(s->handle, NVX_UPGRADE_LAST_SENT);
        if (percent >= ScriptedNvx::kResultPercent) s->nvx->MoveUpgradeStage(s->handle, NVX_UPGRADE_CHECKING);
        // The caller's callback runs between the stage moves, so a report that reaches only
        // kLastPiecePercent can still see NVX_UPGRADE_LAST_SENT. The stage goes on to checking
        // afterwards, unless the callback returned 0. A missing callback counts as going on.
        const int goOn = s->callback ? s->callback(s->context, percent) : 1;
        if (goOn && percent >= ScriptedNvx::kLastPiecePercent) s->nvx->MoveUpgradeStage(s->handle, NVX_UPGRADE_CHECKING);
        return goOn;
    }
};

}  // namespace

void ScriptedNvx::MoveUpgradeStage(NVX_DeviceHandle h, int stage) {
    std::lock_guard lock(m_lock);
    int& now = upgradeStage[h];
    // Stages only rise here, so a late or repeated report cannot take an upgrade back.
    if (stage > now) now = stage;
}

int ScriptedNvx::ExecCmd(NVX_DeviceHandle h, int command, void* in, void* out) {
    // Where an upgrade stands is the library's own record: no command goes to the device.
    if (command == NVX_CMD_GET_UPGRADE_STAGE) {
        std::lock_guard lock(m_lock);
        const auto it = upgradeStage.find(h);
        *static_cast<std::int32_t*>(out) = it == upgradeStage.end() ? NVX_UPGRADE_NONE : it->second;
        return 0;
    }
    {
        std::lock_guard lock(m_lock);
        m_commands.push_back({h, command});
    }
    // Runs after the command is logged and before any answer is chosen, so the hook can still
    // change the script for this very call.
    if (before) before(h, command);
    if (command == NVX_CMD_UPGRADE && in) {
        {
            std::lock_guard lock(m_lock);
            // Assigned directly, not through MoveUpgradeStage, because a new upgrade must start
            // over from the stage an earlier one reached.
            upgradeStage[h] = NVX_UPGRADE_SENDING;
        }
        // The caller's request stays untouched; the copy and reports live on this stack frame, so
        // a handler must not keep the pointer or call the callback after it returns.
        NVX_UpgradeRequest staged = *static_cast<const NVX_UpgradeRequest*>(in);
        StagedReports reports{this, h, staged.callback, staged.context};
        staged.callback = &StagedReports::Report;
        staged.context = &reports;
        if (const auto handler = handlers.find(command); handler != handlers.end()) return handler->second(h, &staged, out);
        // A fixed result makes no progress reports, so the stage stays at NVX_UPGRADE_SENDING.
        if (const auto fixed = results.find(command); fixed != results.end()) return fixed->second;
        return Upgrade(&staged);
    }
    if (const auto handler = handlers.find(command); handler != handlers.end()) return handler->second(h, in, out);
    if (const auto fixed = results.find(command); fixed != results.end()) return fixed->second;
    switch (command) {
    case NVX_CMD_GET_STATUS: return TextCommand(status, h, false, out);
    case NVX_CMD_READ_STATUS: return TextCommand(status, h, true, out);
    case NVX_CMD_GET_DEV_INFO_TEXT: return TextCommand(infoText, h, false, out);
    case NVX_CMD_READ_DEV_INFO_TEXT: return TextCommand(infoText, h, true, out);
    case NVX_CMD_GET_LOG: return TextCommand(log, h, false, out);
    case NVX_CMD_READ_LOG: return TextCommand(log, h, true, out);
    case NVX_CMD_GET_CFG: return TextCommand(config, h, false, out);
    case NVX_CMD_READ_CFG: return TextCommand(config, h, true, out);
    case NVX_CMD_SYNC_TIME: {
        std::lock_guard lock(m_lock);
        syncTimes.push_back(*static_cast<double*>(in));
        return 0;
    }
    case NVX_CMD_GET_TIME: *static_cast<double*>(out) = deviceTime; return 0;
    case NVX_CMD_GET_DEVICE_INFO: std::memcpy(out, &info, sizeof(info)); return 0;
    case NVX_CMD_GET_REC_FILE_INFO: {
        std::lock_guard lock(m_lock);
        queries.push_back(*static_cast<NVX_RecFileQuery*>(in));
        // Each query uses up one page; once none are left, the call still succeeds and leaves out
        // as it was.
        if (pages.empty()) return 0;
        std::memcpy(out, &pages.front(), sizeof(NVX_RecFileList));
        pages.pop_front();
        return 0;
    }
    case NVX_CMD_SET_CFG: {
        const auto* data = static_cast<const NVX_Buffer*>(in);
        std::lock_guard lock(m_lock);
        // The string is built from the given size, so zero bytes inside the data are kept; a null
        // buffer is recorded as an empty configuration.
        writtenConfigs.emplace_back(h, data ? std::string(data->data, data->size) : std::string());
        if (keepsWrittenConfig) config[h] = writtenConfigs.back().second;
        return 0;
    }
    // Reached only with a null request, which Upgrade answers with 9.
    case NVX_CMD_UPGRADE: return Upgrade(static_cast<const NVX_UpgradeRequest*>(in));
    case NVX_CMD_IS_ONLINE: *static_cast<int*>(out) = online; return 0;
    default: return 9;
    }
}

}  // namespace testkit
