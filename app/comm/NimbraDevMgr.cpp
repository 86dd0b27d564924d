#include "app/comm/NimbraDevMgr.h"

#include "foundation/LogFile.h"
#include "foundation/Utility.h"
#include "app/device/DeviceNotify.h"
#include "app/device/NetAddressHelpers.h"
#include "app/comm/TervixFdPayload.h"
#include "app/comm/TervixNetPayload.h"
#include "app/config/CANFDDeviceStatus.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The result of the calling thread's last library command, as errno is kept.
thread_local bool t_commanded = false;
thread_local int t_lastResult = 0;
// The result was an upgrade's that ended with its last piece sent and unanswered.
thread_local bool t_lastPieceUnanswered = false;

// The held device the calling thread's device operations go to.
struct CloudRoute {
    const CNimbraDevMgr* owner = nullptr;
    NVX_DeviceHandle handle = 0;
    int model = 0;
};
thread_local CloudRoute t_cloudRoute;

// A fixed-width text field of a library record: up to its width, without the padding.
std::string FieldText(const char* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}

bool SameEntry(const NVX_RecFileEntry& a, const NVX_RecFileEntry& b) {
    return a.size == b.size && a.time == b.time && std::memcmp(a.name, b.name, sizeof(a.name)) == 0;
}

// Commands after which the device's status or information may read otherwise:
// a configuration, a clock or a firmware image sent. The others only read, or
// set the library's own time-outs.
bool ChangesDevice(int command) {
    switch (command) {
    case NVX_CMD_SET_CFG:
    case NVX_CMD_SET_CFG_FROM_FILE:
    case NVX_CMD_UPGRADE_FROM_FILE:
    case NVX_CMD_UPGRADE_FROM_FILE_CB:
    case NVX_CMD_SYNC_TIME:
    case NVX_CMD_UPGRADE: return true;
    default: return false;
    }
}

}  // namespace

CNimbraDevMgr* CNimbraDevMgr::GetInstance() {
    static CNimbraDevMgr* instance = [] {
        static CNimbraDevMgr made(CNvxModule::LoadDefault());
        InstallCloudAccount(&made);
        return &made;
    }();
    return instance;
}

CNimbraDevMgr::CNimbraDevMgr(std::shared_ptr<INvxApi> api)
    : m_api(std::move(api)), m_tick([] { return plat::TickCount64(); }) {
    // A handle let go by the last operation that held it, and no longer in use, closes on the lane.
    m_pins.SetCloser([this](const NVX_DeviceHandle& handle) {
        m_lane.Post([this, handle] {
            if (handle == m_handle.load()) return;
            {
                std::lock_guard lock(m_lock);
                for (const auto& [index, batch] : m_batch)
                    if (batch == handle) return;
            }
            m_api->CloseDevice(handle);
        });
    });
}

CNimbraDevMgr::~CNimbraDevMgr() {
    m_pins.SetCloser({});
    // The lane's running call uses this object: it ends first.
    m_lane.Stop();
    WaitUpgradeEnd();
    if (const NVX_DeviceHandle h = m_handle.load()) m_api->CloseDevice(h);
}

int CNimbraDevMgr::Exec(NVX_DeviceHandle handle, int command, void* in, void* out) {
    if (!ChangesDevice(command)) return Noted(m_api->ExecCmd(handle, command, in, out));
    ForgetTexts(handle);
    const int result = m_api->ExecCmd(handle, command, in, out);
    ForgetTexts(handle);
    return Noted(result);
}

int CNimbraDevMgr::DeviceCtrl(NVX_DeviceHandle handle, int type, int wait) {
    // Every control changes the device: recording, storage, a restart.
    ForgetTexts(handle);
    const int result = m_api->DeviceCtrl(handle, type, wait);
    ForgetTexts(handle);
    return Noted(result);
}

void CNimbraDevMgr::ForgetTexts(NVX_DeviceHandle handle) {
    std::lock_guard lock(m_lock);
    m_status.erase(handle);
    m_info.erase(handle);
    ++m_changes[handle];
}

int CNimbraDevMgr::Noted(int result) {
    t_commanded = true;
    t_lastResult = result;
    t_lastPieceUnanswered = false;
    return result;
}

void CNimbraDevMgr::NoteResult(int result, bool lastPieceUnanswered) {
    Noted(result);
    t_lastPieceUnanswered = lastPieceUnanswered;
}

DeviceReply CNimbraDevMgr::LastReply() const {
    if (!t_commanded) return DeviceReply::Unknown;
    return t_lastResult == 0 ? DeviceReply::Answered : DeviceReply::CloudFailed;
}

DeviceReplyDetail CNimbraDevMgr::LastReplyDetail() const {
    DeviceReplyDetail detail;
    if (t_commanded) detail.cloudResult = t_lastResult;
    detail.lastPieceUnanswered = t_lastPieceUnanswered;
    return detail;
}

void CNimbraDevMgr::ForgetDevices() {
    const NVX_DeviceHandle held = m_handle.load();
    SetDevice(0, m_model.load());
    // The library closed them all, the held ones too.
    m_pins.Forget();
    {
        std::lock_guard lock(m_lock);
        m_batch.clear();
    }
    // Whichever window left the account (the cloud devices dialog of the
    // device menu or of a batch, a log-in again after adding a device): the
    // windows that show the device learn it here.
    if (held) PostDeviceChange(DEVICE_CLOUD_ACCOUNT_LEFT, 0, std::wstring());
}

int CNimbraDevMgr::DisconnectServer() {
    // Logging out closes every device the library holds open.
    const bool closes = m_api->IsServerConnected() != 0;
    const int result = m_api->DisconnectServer();
    if (closes) ForgetDevices();
    return result;
}

void CNimbraDevMgr::SetDevice(NVX_DeviceHandle handle, int model) {
    m_handle = handle;
    m_model = model;
}

NVX_DeviceHandle CNimbraDevMgr::GetHandle() const {
    return t_cloudRoute.owner == this ? t_cloudRoute.handle : m_handle.load();
}

int CNimbraDevMgr::GetModel() const { return t_cloudRoute.owner == this ? t_cloudRoute.model : m_model.load(); }

void CNimbraDevMgr::RouteCalls(NVX_DeviceHandle handle, int model) { t_cloudRoute = {this, handle, model}; }

void CNimbraDevMgr::EndRoute() {
    if (t_cloudRoute.owner == this) t_cloudRoute = {};
}

bool CNimbraDevMgr::IsHandleOpen(NVX_DeviceHandle handle) const {
    return handle != 0 && (handle == m_handle.load() || m_pins.IsPinned(handle));
}

int CNimbraDevMgr::CloseUnlessHeld(NVX_DeviceHandle handle) {
    if (!m_pins.CloseNowOrLater(handle)) return 1;
    return m_api->CloseDevice(handle);
}

void CNimbraDevMgr::SetServerInfo(const std::wstring& host, std::uint16_t port, const std::wstring& authHost,
                                  std::uint16_t authPort) {
    m_api->SetServerInfo(WideToAnsi(host).c_str(), port, WideToAnsi(authHost).c_str(), authPort);
}

int CNimbraDevMgr::ConnectServer(const std::wstring& user, const std::wstring& password, LoginFailure* why) {
    // A log-in while logged in logs out first, which closes every device.
    const bool closes = m_api->IsServerConnected() != 0;
    const int result = m_api->ConnectServer(WideToAnsi(user).c_str(), WideToAnsi(password).c_str());
    if (closes) ForgetDevices();
    if (result == 0) return 1;
    if (why) {
        why->result = result;
        why->error = m_api->GetLastRequestError(&why->httpStatus);
    }
    return 0;
}

int CNimbraDevMgr::AddDevice(const std::wstring& devId, const std::wstring& devType) {
    return m_api->CloudAddDevice(WideToAnsi(devId).c_str(), WideToAnsi(devType).c_str(), "", "");
}

bool CNimbraDevMgr::FetchAccount(NVX_UserData* out, int* error, std::uint32_t* httpStatus) {
    std::uint32_t status = 0;
    int why = NVX_REQ_OK;
    // The library rewrites its record with every account call: copied before the next one.
    const NVX_UserData* data = m_api->GetUserData();
    if (data && out) std::memcpy(out, data, sizeof(NVX_UserData));
    if (!data) why = m_api->GetLastRequestError(&status);
    if (error) *error = why;
    if (httpStatus) *httpStatus = status;
    return data != nullptr;
}

int CNimbraDevMgr::OpenCurrentDevice(int deviceIndex, int model) {
    if (deviceIndex < 0) return 0;
    if (const NVX_DeviceHandle held = m_handle.load()) {
        CloseUnlessHeld(held);
        SetDevice(0, 0);
    }
    const NVX_DeviceHandle handle = m_api->OpenDevice(1, static_cast<std::uint32_t>(deviceIndex), 0);
    SetDevice(handle, model);
    // A held device opened again is in use: its holds let go of it without closing it.
    if (handle) m_pins.KeepOpen(handle);
    return handle ? 1 : 0;
}

int CNimbraDevMgr::OpenBatchDevice(int deviceIndex) {
    if (deviceIndex < 0) return 0;
    const NVX_DeviceHandle handle = m_api->OpenDevice(1, static_cast<std::uint32_t>(deviceIndex), 0);
    if (!handle) return 0;
    AddBatchDevice(deviceIndex, handle);
    return 1;
}

int CNimbraDevMgr::CloseCurrentDevice() {
    const int closed = CloseUnlessHeld(m_handle.load());
    SetDevice(0, m_model.load());
    return closed ? 1 : 0;
}

void CNimbraDevMgr::CloseCurrentDeviceLater() {
    const NVX_DeviceHandle held = m_handle.load();
    SetDevice(0, m_model.load());
    m_lane.Post([this, held] {
        if (held) CloseUnlessHeld(held);
        // Opens run on this lane too: a current device now was opened by a
        // call posted before this one, which the caller meant to close as well.
        if (const NVX_DeviceHandle late = m_handle.load(); late && late != held) {
            CloseUnlessHeld(late);
            SetDevice(0, m_model.load());
        }
    });
}

int CNimbraDevMgr::SetDeviceTime(const SYSTEMTIME& st) {
    // The loggers of family 0 count their clock in UTC over the cloud.
    const BOOL utc = GetModelFamily(GetModel()) == FamilyUsbIni ? TRUE : FALSE;
    const std::int64_t seconds = SystemTimeToTime64(&st, utc);
    if (seconds < 0) return 0;
    double value = static_cast<double>(seconds) + st.wMilliseconds / 1000.0;
    return Exec(GetHandle(), NVX_CMD_SYNC_TIME, &value, nullptr) == 0 ? 1 : 0;
}

int CNimbraDevMgr::GetDeviceTime(SYSTEMTIME* st) {
    if (!st) return 0;
    double value = 0;
    if (Exec(GetHandle(), NVX_CMD_GET_TIME, nullptr, &value) != 0) return 0;
    if (!std::isfinite(value) || value < 0) return 0;
    const double whole = std::trunc(value);
    SYSTEMTIME local;
    if (!Time64ToSystemTime(static_cast<std::int64_t>(whole), &local)) return 0;
    local.wMilliseconds = static_cast<std::uint16_t>(std::min(999.0, (value - whole) * 1000.0));
    *st = local;
    return 1;
}

int CNimbraDevMgr::GetDeviceConfig(char* buffer, int length) {
    if (!buffer || length < 0) return 0;
    NVX_Buffer out{static_cast<std::uint32_t>(length), buffer};
    return Exec(GetHandle(), NVX_CMD_READ_CFG, nullptr, &out) == 0 ? 1 : 0;
}

int CNimbraDevMgr::ReadBoardInfo(NetBoardInfo* out) {
    if (!out) return 0;
    NVX_DeviceInfo info{};
    if (Exec(GetHandle(), NVX_CMD_GET_DEVICE_INFO, nullptr, &info) != 0) return 0;
    NetBoardInfo board;
    board.CanCount = info.canCount;
    board.VersionWords[0] = board.VersionWords[1] = 256;
    const std::string fw = FieldText(info.FwVer, sizeof(info.FwVer));
    const std::string hw = FieldText(info.HwVer, sizeof(info.HwVer));
    const bool bcd = FieldText(info.devtype, sizeof(info.devtype)) == "tervix-kgx";
    board.FwVersion = bcd ? VersionTextToBcd(fw) : VersionTextToWord(fw);
    board.HwVersion = bcd ? VersionTextToBcd(hw) : VersionTextToWord(hw);
    board.HwType = FieldText(info.model, 40);
    board.SerialNo = FieldText(info.Serial, 20);
    *out = board;
    return 1;
}

int CNimbraDevMgr::ReadBoardInfo(BoardInfoRecord* out) {
    NetBoardInfo board;
    if (!out || !ReadBoardInfo(&board)) return 0;
    *out = ToBoardInfoRecord(board);
    return 1;
}

int CNimbraDevMgr::GetDeviceInfo(NetDevInfo* out) {
    if (!out) return 0;
    const std::string text = GetDevInfoText();
    TervixFdDevInfoDoc doc;
    if (!doc.Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) return 0;
    return doc.FillNetDevInfo(*out);
}

int CNimbraDevMgr::GetDeviceStatus(DevStatusBytes* out) {
    if (!out) return 0;
    CANFDDeviceStatus status;
    if (!ParseDeviceStatus(GetDevStatusString(), status)) return 0;
    StatusInfoToBytes(status, out);
    return 1;
}

int CNimbraDevMgr::GetDeviceStatusIni(BYTE out[4], bool* cleanStateKnown) {
    if (!out) return 0;
    const std::string text = GetDevStatusString();
    TervixNetPayload payload;
    if (!payload.ParseDevRTParam(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) return 0;
    const bool known = payload.ReadStatusBytes(out);
    if (cleanStateKnown) *cleanStateKnown = known;
    return 1;
}

int CNimbraDevMgr::GetCloudSN(char out[33]) {
    if (!out) return 0;
    NVX_DeviceInfo info{};
    if (Exec(GetHandle(), NVX_CMD_GET_DEVICE_INFO, nullptr, &info) != 0) return 0;
    std::memcpy(out, info.devid, 32);
    out[32] = 0;
    return 1;
}

int CNimbraDevMgr::GetMobileNetStatus(BYTE out[4]) {
    if (!out) return 0;
    CANFDDeviceStatus status;
    if (!ParseDeviceStatus(GetDevStatusString(), status)) return 0;
    std::memset(out, 0, 4);
    out[0] = static_cast<BYTE>(status.MobileState);
    out[1] = static_cast<BYTE>(status.MobileSignal);
    return 1;
}

int CNimbraDevMgr::Progress(void* context, float percent) {
    auto* self = static_cast<CNimbraDevMgr*>(context);
    if (!self) return 1;
    if (self->m_running.load() == 1) {
        self->m_progress = percent;
        // The library sets its stage before its first report: from now on the
        // stage it tells is this upgrade's, not the one before.
        self->m_begun = true;
    }
    return self->m_continue.load();
}

int CNimbraDevMgr::StartFirmwareUpdate(const BYTE* image, int length) {
    if (!image || length <= 0) return 0;
    int idle = 0;
    if (!m_running.compare_exchange_strong(idle, 1)) {
        // A cancelled upgrade stops at its next step: the new one waits for it
        // rather than fail without sending anything. One nobody cancelled goes on.
        if (m_continue.load() != 0) return IDeviceMgr::kFirmwareEarlierRunning;
        WaitUpgradeEnd();
        idle = 0;
        if (!m_running.compare_exchange_strong(idle, 1)) return 0;
    }
    if (m_worker.joinable()) m_worker.join();  // the previous worker has ended
    m_continue = 1;
    m_image.assign(image, image + length);
    m_progress = 0;
    m_upgradeResult = 0;
    m_begun = false;
    const NVX_DeviceHandle handle = GetHandle();
    m_upgradeHandle = handle;
    // The upgrade holds its device open to its end, whatever device is opened meanwhile.
    m_worker = std::thread([this, handle, pin = m_pins.Pin(handle)] {
        NVX_UpgradeRequest request{m_image.data(), static_cast<std::uint32_t>(m_image.size()), &CNimbraDevMgr::Progress,
                                   this};
        m_upgradeResult = Exec(handle, NVX_CMD_UPGRADE, &request, nullptr);
        m_running = 0;
    });
    return 1;
}

CNimbraDevMgr::UpgradeState CNimbraDevMgr::UpgradeOf(NVX_DeviceHandle handle) const {
    UpgradeState state;
    // Another device's upgrade tells nothing of this one.
    if (handle == 0 || handle != m_upgradeHandle.load()) return state;
    state.started = true;
    state.running = m_running.load() != 0;
    state.stage = UpgradeStage(handle);
    state.result = m_upgradeResult.load();
    state.progress = m_progress.load();
    return state;
}

int CNimbraDevMgr::UpgradeStage(NVX_DeviceHandle handle) const {
    // Until the upgrade has begun in the library, the stage it keeps for the
    // device is an earlier upgrade's ("checking" once that one's image was
    // whole): nothing of this one has gone yet.
    if (!m_begun.load()) return NVX_UPGRADE_NONE;
    // Asked of the library as it is, off the command records: it goes to no device.
    std::int32_t stage = NVX_UPGRADE_NONE;
    if (m_api->ExecCmd(handle, NVX_CMD_GET_UPGRADE_STAGE, nullptr, &stage) != 0) return kStageUnknown;
    return stage;
}

int CNimbraDevMgr::CancelUpgrade() {
    if (m_running.load() != 1) return IDeviceMgr::kFirmwareCancelNone;
    m_continue = 0;
    // Read after the flag is cleared: the library says "sending" before the
    // report that lets the last piece go, so an upgrade still sending now asks
    // once more, sees the flag and stops with the image incomplete. Anything
    // later (or a library that does not say) is too late to stop.
    const int stage = UpgradeStage(m_upgradeHandle.load());
    return stage == NVX_UPGRADE_NONE || stage == NVX_UPGRADE_SENDING ? IDeviceMgr::kFirmwareCancelStopped
                                                                      : IDeviceMgr::kFirmwareCancelTooLate;
}

void CNimbraDevMgr::WaitUpgradeEnd() {
    if (m_worker.joinable()) m_worker.join();
}

void CNimbraDevMgr::AddBatchDevice(int deviceIndex, NVX_DeviceHandle handle) {
    std::lock_guard lock(m_lock);
    m_batch[deviceIndex] = handle;
}

int CNimbraDevMgr::ReleaseBatchDevice(int deviceIndex) {
    NVX_DeviceHandle handle = 0;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_batch.find(deviceIndex);
        if (it == m_batch.end() || it->second == 0) return 0;
        handle = it->second;
    }
    // The current device uses the handle: it stays open and listed.
    if (handle == m_handle.load()) return 1;
    if (m_api->CloseDevice(handle) == 0) return 0;
    std::lock_guard lock(m_lock);
    m_batch.erase(deviceIndex);
    return 1;
}

int CNimbraDevMgr::SetBatchDeviceConfig(int deviceIndex, const char* data, int length) {
    const NVX_DeviceHandle handle = GetBatchHandle(deviceIndex);
    if (handle == 0 || !data || length < 0) return kNoBatchDevice;
    NVX_Buffer in{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
    return Exec(handle, NVX_CMD_SET_CFG, &in, nullptr);
}

int CNimbraDevMgr::ReadBatchDeviceConfig(int deviceIndex, ByteBuffer& out) {
    const NVX_DeviceHandle handle = GetBatchHandle(deviceIndex);
    std::uint32_t size = 0;
    if (handle == 0 || Exec(handle, NVX_CMD_GET_CFG, nullptr, &size) != 0) return 0;
    if (size == 0 || size > kMaxConfigReadBytes) return 0;
    std::vector<char> buffer(size, 0);
    NVX_Buffer read{size, buffer.data()};
    if (Exec(handle, NVX_CMD_READ_CFG, nullptr, &read) != 0) return 0;
    out.assign(buffer.begin(), buffer.end());
    return 1;
}

std::string CNimbraDevMgr::CachedFetch(std::map<NVX_DeviceHandle, CachedText>& cache, int sizeCmd, int readCmd,
                                       bool log) {
    const NVX_DeviceHandle handle = GetHandle();
    std::uint64_t changes = 0;
    {
        std::lock_guard lock(m_lock);
        const CachedText& entry = cache[handle];
        if (!entry.text.empty() && entry.stamp != 0 && m_tick() - entry.stamp <= kCacheMs) return entry.text;
        changes = m_changes[handle];
    }
    std::uint32_t length = 0;
    const int sized = Exec(handle, sizeCmd, nullptr, &length);
    if (log) LOG_LINE("CNimbraDevMgr::GetDevStatusString", "getStatusSize response: %d \n", sized);
    if (sized == 0 && length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        NVX_Buffer out{length + 1, text.data()};
        const int read = Exec(handle, readCmd, nullptr, &out);
        if (log) LOG_LINE("CNimbraDevMgr::GetDevStatusString", "getStatus response: %d \n", read);
        if (read == 0) {
            text.resize(std::min<std::size_t>(out.size, length));
            if (log) LOG_LINE("CNimbraDevMgr::GetDevStatusString", "devStr: %s \n", text.c_str());
            std::lock_guard lock(m_lock);
            // A command that changed the device meanwhile: the text may be of
            // before it, and answers this read alone.
            if (m_changes[handle] != changes) return text;
            CachedText& entry = cache[handle];
            entry.text = std::move(text);
            entry.stamp = m_tick();
            if (entry.stamp == 0) entry.stamp = 1;
        }
    }
    std::lock_guard lock(m_lock);
    return cache[handle].text;
}

std::string CNimbraDevMgr::GetDevStatusString() {
    return CachedFetch(m_status, NVX_CMD_GET_STATUS, NVX_CMD_READ_STATUS, true);
}

std::string CNimbraDevMgr::GetDevInfoText() {
    return CachedFetch(m_info, NVX_CMD_GET_DEV_INFO_TEXT, NVX_CMD_READ_DEV_INFO_TEXT, false);
}

NVX_DeviceHandle CNimbraDevMgr::GetBatchHandle(int deviceIndex) {
    std::lock_guard lock(m_lock);
    const auto it = m_batch.find(deviceIndex);
    return it == m_batch.end() ? 0 : it->second;
}

int CNimbraDevMgr::GetRecordFileList(NVX_DeviceHandle handle, std::uint64_t start, std::uint64_t stop,
                                     std::vector<NVX_RecFileEntry>& out, const std::atomic<bool>* cancel) {
    out.clear();
    if (handle == 0) return 1;
    // The range goes to the logger as it stands; what it sends from outside the
    // range (a logger that lists every file, a page that reaches past the end)
    // stays out of the list.
    const std::uint64_t first = start, last = stop;
    auto list = std::make_unique<NVX_RecFileList>();
    // A full page whose last time does not move the start on would be asked
    // for again and again: the listing ends there.
    for (int page = 0; page < kMaxRecordFilePages; ++page) {
        if (cancel && cancel->load()) return 0;
        std::memset(list.get(), 0, sizeof(NVX_RecFileList));
        NVX_RecFileQuery query{start, stop};
        const int result = Exec(handle, NVX_CMD_GET_REC_FILE_INFO, &query, list.get());
        if (result != 0) return result;
        const std::uint32_t present = std::min<std::uint32_t>(list->count, kNvxMaxRecFiles);
        for (std::uint32_t i = 0; i < present; ++i) {
            const NVX_RecFileEntry& e = list->entries[i];
            if (e.time < first || e.time > last) continue;
            if (std::none_of(out.begin(), out.end(), [&](const NVX_RecFileEntry& o) { return SameEntry(o, e); }))
                out.push_back(e);
        }
        if (list->count < kNvxMaxRecFiles) return 0;
        const std::uint64_t last = list->entries[kNvxMaxRecFiles - 1].time;
        if (list->stopTime != last) return 0;
        const std::uint64_t next = last == 0 ? 0 : last - 1;
        if (next == start) return 0;
        start = next;
    }
    return 0;
}
