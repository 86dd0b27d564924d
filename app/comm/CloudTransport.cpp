/*
 * Carries out the device operations for a cloud device by passing them to the cloud device
 * manager, either through its own methods or as library commands on the handle it has open.
 * Library results, where 0 is success, are turned here into the 1 or TRUE that callers expect. A
 * firmware upgrade is started once and then followed by polling: progress and state each take a
 * fresh snapshot of the upgrade, and a failed ending is noted with the manager so that the last
 * reply can tell it.
 */
#include "app/comm/CloudTransport.h"

#include "app/comm/NimbraDevMgr.h"
#include "app/config/DeviceModelInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// The library's results of a device that answered "refused", and of an upgrade the caller stopped.
constexpr int kCloudRefused = 12;
constexpr int kCloudCancelled = 20;
// Firmware states in the codes of the network loggers.
constexpr int kStateVerified = 0, kStateChecking = 1, kStateFailed = 2;
// Keeps 100 for the checking stage: a library figure of 100 while pieces still go is shown as 99.
constexpr int kMostWhileSending = 99;

}  // namespace

CCloudTransport::CCloudTransport(CNimbraDevMgr& cloud) : m_cloud(cloud) {}

int CCloudTransport::Command(int cmd, void* in, void* out) {
    return m_cloud.ExecCmd(m_cloud.GetHandle(), cmd, in, out) == 0 ? 1 : 0;
}

BOOL CCloudTransport::Control(int ctrl) {
    // 1: wait for the device's answer.
    return m_cloud.DeviceCtrl(m_cloud.GetHandle(), ctrl, 1) == 0 ? TRUE : FALSE;
}

DeviceReply CCloudTransport::LastReply() const { return m_cloud.LastReply(); }

DeviceReplyDetail CCloudTransport::LastReplyDetail() const { return m_cloud.LastReplyDetail(); }

int CCloudTransport::SetDeviceTime(const SYSTEMTIME& st) { return m_cloud.SetDeviceTime(st); }

int CCloudTransport::GetDeviceTime(SYSTEMTIME& st) { return m_cloud.GetDeviceTime(&st); }

int CCloudTransport::SetDeviceConfig(const char* data, int length) {
    NVX_Buffer in{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
    return Command(NVX_CMD_SET_CFG, &in, nullptr);
}

// Zero stands for a failed command as well as for a size of 0. The clamp keeps the cast from going
// negative: 0x80000000 comes back as 2147483647.
int CCloudTransport::CommandSize(int cmd) {
    std::uint32_t size = 0;
    if (!Command(cmd, nullptr, &size)) return 0;
    return static_cast<int>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
}

int CCloudTransport::GetDeviceConfigSize() { return CommandSize(NVX_CMD_GET_CFG); }

int CCloudTransport::GetDeviceConfig(char* buffer, int length) { return m_cloud.GetDeviceConfig(buffer, length); }

// Asks for the size first, then reads into a buffer of exactly that size. The limit is checked
// before allocating, because the size comes from outside. The caller's buffer is replaced only
// after a successful read, so on failure it keeps its old content.
int CCloudTransport::ReadDeviceConfig(ByteBuffer& out) {
    const int size = GetDeviceConfigSize();
    if (size <= 0 || static_cast<std::uint32_t>(size) > CNimbraDevMgr::kMaxConfigReadBytes) return 0;
    std::vector<char> buffer(static_cast<std::size_t>(size), 0);
    if (!m_cloud.GetDeviceConfig(buffer.data(), size)) return 0;
    out.assign(buffer.begin(), buffer.end());
    return 1;
}

int CCloudTransport::GetDeviceLogSize() { return CommandSize(NVX_CMD_GET_LOG); }

int CCloudTransport::GetDeviceLog(char* buffer, int length) {
    NVX_Buffer out{static_cast<std::uint32_t>(length), buffer};
    return Command(NVX_CMD_READ_LOG, nullptr, &out);
}

BOOL CCloudTransport::ReadBoardInfo(NetBoardInfo& out) { return m_cloud.ReadBoardInfo(&out); }

BOOL CCloudTransport::SetRecording(int start) { return Control(start ? NVX_CTRL_START_REC : NVX_CTRL_STOP_REC); }

BOOL CCloudTransport::GetDeviceStatus(DevStatusBytes& out) {
    if (!GetModelTraits(m_cloud.GetModel()).CloudStatusIni) return m_cloud.GetDeviceStatus(&out);
    // An INI status has the first four bytes.
    BYTE four[4];
    // Read into a local array first, so that a failed read leaves the caller's status bytes alone.
    // On success only bytes 0 to 3 are set; the caller must not expect this path to fill the rest.
    if (!m_cloud.GetDeviceStatusIni(four, &out.CleanStateKnown)) return FALSE;
    std::memcpy(out.Bytes, four, 4);
    return TRUE;
}

BOOL CCloudTransport::ClearDeviceStorage() { return Control(NVX_CTRL_CLR_DEV); }

int CCloudTransport::GetCloudSN(char out[33]) { return m_cloud.GetCloudSN(out); }

int CCloudTransport::GetMobileNetStatus(BYTE out[4]) { return m_cloud.GetMobileNetStatus(out); }

int CCloudTransport::GetNetDevInfo(NetDevInfo& out) { return m_cloud.GetDeviceInfo(&out); }

int CCloudTransport::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    return m_cloud.StartFirmwareUpdate(image, size);
}

int CCloudTransport::GetFirmwareUpdateProgress(int& out) {
    const CNimbraDevMgr::UpgradeState upgrade = m_cloud.UpgradeOf(m_cloud.GetHandle());
    // No upgrade was started on this handle, so there is no result to note and the read just
    // fails.
    if (!upgrade.started) return 0;
    // The library says every piece was acknowledged: the device holds the
    // image whole and checks it, whatever figure the library reported last.
    if (upgrade.stage == NVX_UPGRADE_CHECKING) {
        // Tested before the running flag, so 100 is also reported after the upgrade ended in this
        // stage; the state read then tells how it ended.
        out = 100;
        return 1;
    }
    if (upgrade.running) {
        out = std::min(static_cast<int>(upgrade.progress), kMostWhileSending);
        return 1;
    }
    // Ended while its last piece went: the device had every piece before it,
    // and may have the last one too, though it never said so.
    const bool lastPieceUnanswered = upgrade.stage == NVX_UPGRADE_LAST_SENT && upgrade.result != kCloudRefused &&
                                     upgrade.result != kCloudCancelled;
    // Reached only once the upgrade has stopped outside the checking stage. A refusal or a cancel
    // is a definite ending, so neither counts as an unanswered last piece.
    m_cloud.NoteResult(upgrade.result, lastPieceUnanswered);
    return 0;
}

int CCloudTransport::GetFirmwareUpdateState(int& out) {
    const CNimbraDevMgr::UpgradeState upgrade = m_cloud.UpgradeOf(m_cloud.GetHandle());
    if (!upgrade.started) return 0;
    if (upgrade.running) {
        // Running covers the sending too, so this code alone does not mean that all pieces have
        // arrived; the progress read tells that.
        out = kStateChecking;
        return 1;
    }
    // Only these two results are an answer from the device. Anything else, such as a cancel, is
    // noted and fails the read instead of being shown as a refused image.
    if (upgrade.result == 0 || upgrade.result == kCloudRefused) {
        out = upgrade.result == 0 ? kStateVerified : kStateFailed;
        return 1;
    }
    m_cloud.NoteResult(upgrade.result);
    return 0;
}

int CCloudTransport::CancelFirmwareUpdate() { return m_cloud.CancelUpgrade(); }
