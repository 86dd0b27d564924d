// The manager itself: the transports and the choice among them, the current
// device, open and close, USB enumeration and model detection, and the device
// operations, each checked and handed to the current transport.
#include "app/comm/DeviceMgr.h"

#include "app/device/DeviceNotify.h"
#include "app/comm/CloudTransport.h"
#include "app/device/NetAddressHelpers.h"
#include "app/comm/NimbraDevMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/TervixFdNetTransport.h"
#include "app/comm/TervixNetTransport.h"
#include "app/comm/UsbQvxcanTransport.h"
#include "app/comm/UsbVciTransport.h"
#include "app/config/IniDocument.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/Utility.h"
#include "platform/DebugOutput.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <cstring>

namespace {

// The held device the calling thread's requests go to, and the manager that routes them.
struct CallRoute {
    // Compared with the asking manager in Routed, so a route set through one manager leaves
    // another manager's calls on its own current device.
    const CDeviceMgr* mgr = nullptr;
    // A borrowed pointer: the hold must outlive the route, since nothing here keeps it alive.
    const DeviceHold* hold = nullptr;
};
// One route per thread, so a worker can talk to its held device while the window's calls keep
// going to the current one. No lock is needed to read or set it.
thread_local CallRoute t_route;

}  // namespace

// Returns 1 when the model is in range and its family has a USB device type, else 0 with out left
// as it was. A null out asks just whether the model has an interface.
int GetModelInterfaceGuid(int model, DeviceInterfaceGuid* out) {
    if (model < 0 || model >= kDeviceModelCount) return 0;
    const ModelFamilyUsbRow* row = FindModelUsbRow(model);
    if (!row || row->UsbDevType == 0) return 0;
    if (out) *out = row->InterfaceGuid;
    return 1;
}

CDeviceMgr* CDeviceMgr::GetInstance() {
    // The static is initialised once, even when several threads ask first together. The manager is
    // made with new and not deleted here, so it stays usable for objects that are torn down at
    // exit.
    static CDeviceMgr* instance = [] {
        DeviceMgrTransports t;
        const std::string dir = plat::GetProgramDir();
        // The file name is appended directly, so the directory text must bring its own trailing
        // separator.
        t.usbvci = CVciModule::Load(dir + "libusbvci.so");
        t.mini = CVciModule::Load(dir + "libTERVIX-KB0.so");
        t.qvxcan = CQvxcanModule::Load();
        t.tervix = &CTERVIXNetProtocol::GetInstance();
        t.tervixFd = &CTERVIXFDNetProtocol::GetInstance();
        t.cloud = CNimbraDevMgr::GetInstance();
        t.usb = std::make_shared<CLibusbPresence>();
        auto* mgr = new CDeviceMgr(std::move(t));
        // Runs while the static above is still being initialised: what is called from here must
        // not come back to GetInstance on the same thread.
        InstallDeviceMgr(mgr);
        return mgr;
    }();
    return instance;
}

// The parameter is moved from before the body starts, so everything below reads m_t. The
// transports keep using what m_t holds.
CDeviceMgr::CDeviceMgr(DeviceMgrTransports transports) : m_t(std::move(transports)) {
    IDeviceTransportHost& host = *this;
    m_usb = std::make_unique<CUsbTransport>(host, m_t.usbvci, m_t.mini);
    m_usbVci = std::make_unique<CUsbVciTransport>(host, m_t.usbvci, m_t.mini);
    m_usbQvxcan = std::make_unique<CUsbQvxcanTransport>(host, m_t.usbvci, m_t.qvxcan);
    // A missing protocol gets a plain transport of the same kind in its place. The pointer is
    // therefore set either way, and TransportOf and ListenFor can use it without a test.
    if (m_t.tervix) m_tervix = std::make_unique<CTervixNetTransport>(host, *m_t.tervix);
    else m_tervix = std::make_unique<CNetKindTransport>();
    if (m_t.tervixFd) m_tervixFd = std::make_unique<CTervixFdNetTransport>(host, *m_t.tervixFd);
    else m_tervixFd = std::make_unique<CTervixFdKindTransport>();
    if (m_t.cloud) m_cloud = std::make_unique<CCloudTransport>(*m_t.cloud);
    else m_cloud = std::make_unique<CCloudKindTransport>();
    m_device.Model = 0;
    m_device.ConnKind = DevConnUsb;
    // Has to follow the creation of the transports above: TransportOf hands out what the unique
    // pointers hold, and m_transport keeps that address from then on.
    m_transport = &TransportOf(m_device.ConnKind, m_device.Model);
    // A held device closes as itself once let go: its model's transport, whatever is current then.
    m_usbPins.SetCloser([this](const std::pair<int, int>& key) {
        // The key is the pair of model and USB index that HoldCurrentDevice pinned. The cloud
        // handle is 0 because a USB device has none.
        const DeviceHold gone{UsbDevice(key.first), key.second, 0};
        // Declared after the hold it points to, so it is destroyed first, while that hold still
        // exists. With the route in place CloseDevice works on the key's model and not on the
        // current one.
        CHeldDeviceCalls as(*this, &gone);
        CloseDevice(key.second);
    });
    // A way no longer chosen whose answers a held device waited for is no longer read once that hold goes.
    m_listenPins.SetCloser([](IDeviceTransport* const& way) { way->SetListening(false); });
}

// The USB presence object is shared and may outlive the manager, so the watch is ended here and
// not left to that object's own end.
CDeviceMgr::~CDeviceMgr() { StopUsbWatch(); }

// The connection kind decides first; the model matters for USB alone, where its device type picks
// one of three transports. An unknown kind gets m_noTransport, so callers receive something to
// call in each case.
IDeviceTransport& CDeviceMgr::TransportOf(int kind, int model) const {
    IDeviceTransport* transport = nullptr;
    switch (kind) {
    case DevConnUsb:
        switch (GetModelDeviceType(model)) {
        case kUsbDevTypeLogger:
        case kUsbDevTypeMini: transport = m_usbVci.get(); break;
        case kUsbDevTypeCanFd: transport = m_usbQvxcan.get(); break;
        default: transport = m_usb.get(); break;
        }
        break;
    case DevConnTervixNet: transport = m_tervix.get(); break;
    case DevConnTervixFdNet: transport = m_tervixFd.get(); break;
    case DevConnCloud: transport = m_cloud.get(); break;
    default: break;
    }
    return transport ? *transport : m_noTransport;
}

// The hold that the calling thread's requests go to, or null when they go to the current device.
// The getters below ask here first, which is how one set of methods serves both.
const DeviceHold* CDeviceMgr::Routed() const { return t_route.mgr == this ? t_route.hold : nullptr; }

IDeviceTransport& CDeviceMgr::Transport() const {
    // Worked out anew from the held device's own kind and model, so choosing another device
    // meanwhile does not redirect a running operation.
    if (const DeviceHold* held = Routed()) return TransportOf(held->device.ConnKind, held->device.Model);
    return *m_transport.load();
}

int CDeviceMgr::CurrentModel() const {
    // Read once into a local, so the test and the use see the same hold.
    const DeviceHold* held = Routed();
    return held ? held->device.Model : m_curModel.load();
}

DWORD CDeviceMgr::CurrentIndex() const {
    const DeviceHold* held = Routed();
    return static_cast<DWORD>(held ? held->usbIndex : m_curIndex.load());
}

int CDeviceMgr::GetConnKind() const {
    const DeviceHold* held = Routed();
    return held ? held->device.ConnKind : m_connKind.load();
}

// Holding a device ----------------------------------------------------------------------------------

HeldDevice CDeviceMgr::HoldCurrentDevice() {
    // Keeps the copy of the device together with the pins that stop it from being closed or left
    // unread; they are let go together when the block is destroyed.
    struct Held {
        DeviceHold hold;
        std::shared_ptr<void> pin;
        std::shared_ptr<void> listened;
    };
    auto held = std::make_shared<Held>();
    // These getters follow the thread's route: on a thread already routed to a held device, the
    // new hold is for that same device and not for the current one.
    held->hold.device = GetCurDevice();
    held->hold.usbIndex = static_cast<int>(CurrentIndex());
    held->hold.cloudHandle = static_cast<std::uint32_t>(GetCloudHandle());
    const ConnectionKindRow& way = GetConnectionKind(held->hold.device.ConnKind);
    // What is pinned depends on the way. An opened USB device is pinned by model and index, a
    // cloud device by its handle if that is not 0; for the other ways the pin stays empty and just
    // the listening is held.
    if (way.OpensDevices) held->pin = m_usbPins.Pin({held->hold.device.Model, held->hold.usbIndex});
    else if (way.CloudAccount && m_t.cloud && held->hold.cloudHandle != 0)
        held->pin = m_t.cloud->PinHandle(held->hold.cloudHandle);
    // Its answers are read while it is held, whatever way the device chosen since is reached.
    held->listened = m_listenPins.Pin(&TransportOf(held->hold.device.ConnKind, held->hold.device.Model));
    // Given the whole block along with the pointer into it, so the pins can last as long as the
    // hold is in use.
    return HeldDevice(held, &held->hold);
}

// Sets the calling thread's route, or ends it when hold is null. The previous hold is returned so
// that a nested caller can put it back afterwards.
const DeviceHold* CDeviceMgr::RouteCalls(const DeviceHold* hold) {
    const DeviceHold* before = Routed();
    t_route = {hold ? this : nullptr, hold};
    // The cloud manager keeps a route of its own, which has to change in step. A hold on a device
    // that is not a cloud one ends it, so that an earlier cloud handle does not stay in effect.
    if (m_t.cloud) {
        if (hold && GetConnectionKind(hold->device.ConnKind).CloudAccount)
            m_t.cloud->RouteCalls(hold->cloudHandle, hold->device.Model);
        else
            m_t.cloud->EndRoute();
    }
    return before;
}

// Current device ---------------------------------------------------------------------------------

DevConnectInfo CDeviceMgr::GetCurDevice() const {
    // A held device is answered from the hold's own copy, without m_deviceLock.
    if (const DeviceHold* held = Routed()) return held->device;
    std::lock_guard lock(m_deviceLock);
    return m_device;
}

std::wstring CDeviceMgr::CurrentMac() const {
    if (const DeviceHold* held = Routed()) return held->device.Mac;
    std::lock_guard lock(m_deviceLock);
    return m_device.Mac;
}

// A download may change the device's address: the network page sets the one
// it will have, and only a MAC text can address a network device. Without
// one the device keeps being reached by its own MAC.
std::wstring CDeviceMgr::GetAddressText() const {
    // Locked before the route is looked at, unlike in GetCurDevice: even a routed call compares
    // its device with m_device and may go on to read m_address.
    std::lock_guard lock(m_deviceLock);
    // The address set for the current device is not a held one's.
    if (const DeviceHold* held = Routed(); held && !IsSameDevice(held->device, m_device)) return held->device.Mac;
    return AddressTextOr(m_address, m_device.Mac);
}

void CDeviceMgr::SetAddressText(const std::wstring& text) {
    std::lock_guard lock(m_deviceLock);
    m_address = text;
}

void CDeviceMgr::SetCurrentDevice(const DevConnectInfo* device) {
    if (!device) return;
    // Must come before m_curModel changes, because CloseDevice finds the model and the transport
    // through the current values. Choosing the same model again closes nothing.
    if (device->Model != m_curModel.load()) CloseDevice(0);
    const DevConnectInfo copy = *device;
    m_curModel = copy.Model;
    {
        std::lock_guard lock(m_deviceLock);
        // The address set for one device never reaches another.
        if (!IsSameDevice(m_device, copy)) m_address.clear();
        // Overwritten after the comparison above, which needs the device chosen before.
        m_device = copy;
    }
    // Chosen last from the same copy, so the transport, kind and model all describe the device
    // just stored.
    m_transport = &TransportOf(copy.ConnKind, copy.Model);
    m_connKind = copy.ConnKind;
    // A held device chosen again is the current one: letting its hold go closes nothing.
    if (GetConnectionKind(copy.ConnKind).OpensDevices) m_usbPins.KeepOpen({copy.Model, m_curIndex.load()});
}

int CDeviceMgr::ConnectDevice(const DevConnectInfo* device) {
    // A device reached by its address is connected as it is.
    if (!Connection().OpensDevices) return device && GetCurDevice().Model == device->Model ? 1 : 0;
    // A null device means the current one is opened again, without changing the choice.
    if (device) SetCurrentDevice(device);
    // Outside a route this is the index of the last successful open, which OpenDevice stores.
    return OpenDevice(static_cast<int>(CurrentIndex()));
}

// Enumeration ------------------------------------------------------------------------------------

int CDeviceMgr::EnumUsbInterfaces(const DeviceInterfaceGuid& guid) {
    // A null GUID is refused up front, so it cannot match a table row whose GUID was left empty.
    if (!m_t.usb || guid.IsNull()) return 0;
    for (const ModelFamilyUsbRow& row : GetModelFamilyUsbTable()) {
        // Rows without a USB device type are passed over. The first row with the same GUID
        // decides, and its family is what gets counted.
        if (row.UsbDevType == 0 || std::memcmp(&row.InterfaceGuid, &guid, sizeof(guid)) != 0) continue;
        // Capped at kMaxUsbDevices, so the returned count and m_foundInterfaces both stay within
        // that limit. Without a matching row m_foundInterfaces keeps its earlier value.
        const int count = std::min(m_t.usb->CountInterfaces(row.Family), kMaxUsbDevices);
        m_foundInterfaces = count;
        return count;
    }
    return 0;
}

int CDeviceMgr::GetDeviceCount() {
    // A device of the cloud account is there while the account holds it open:
    // after a log-out, or a log-in as another account, it is not.
    if (Connection().CloudAccount) return m_t.cloud && m_t.cloud->IsHandleOpen(m_t.cloud->GetHandle()) ? 1 : 0;
    // A device reached by its address is the one there is.
    if (!Connection().OpensDevices) return 1;
    DeviceInterfaceGuid guid{};
    // A model without a USB interface counts as no device, and nothing is enumerated.
    if (!GetModelInterfaceGuid(CurrentModel(), &guid)) return 0;
    return EnumUsbInterfaces(guid);
}

bool CDeviceMgr::StartUsbWatch() {
    if (!m_t.usb) return false;
    // The callback captures nothing of the manager; it just turns an arrival or removal into the
    // matching device change message and posts it.
    return m_t.usb->Watch([](bool arrived, const std::wstring& name) {
        PostDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, name);
    });
}

void CDeviceMgr::StopUsbWatch() {
    if (m_t.usb) m_t.usb->StopWatch();
}

// Open and close ------------------------------------------------------------------------------------

int CDeviceMgr::IsDeviceOpen(int index) const {
    const int model = CurrentModel();
    if (!ModelInRange(model)) return 0;
    // OpenDevice keeps this lock during the whole open, so a question asked meanwhile waits and
    // gets the finished result.
    std::lock_guard lock(m_usbLock);
    // Looked up with find, so asking adds no entry; an index that was not opened before counts as
    // closed.
    const auto it = m_open[model].find(static_cast<DWORD>(index));
    return it == m_open[model].end() ? 0 : it->second;
}

BOOL CDeviceMgr::OpenDevice(int index) {
    const int model = CurrentModel();
    // A negative index is refused before the cast: as a DWORD, -1 would become 4294967295 and be
    // stored as an entry of its own.
    if (!ModelInRange(model) || index < 0) return FALSE;
    const DWORD idx = static_cast<DWORD>(index);
    std::lock_guard lock(m_usbLock);
    auto& open = m_open[model];
    // Opening an open device succeeds at once and leaves the transport alone.
    if (open.count(idx) && open[idx] == 1) return TRUE;
    const BOOL opened = Transport().Open(idx);
    // A failed open is stored as 0, so the next call tries the transport again.
    open[idx] = opened ? 1 : 0;
    // A held device opened again is not the current device.
    if (opened && !Routed()) m_curIndex = index;
    return opened;
}

int CDeviceMgr::CloseDevice(int index) {
    const int model = CurrentModel();
    // The result is 1 on each path, including a refused index and a close put off until later;
    // IsDeviceOpen tells the actual state.
    if (!ModelInRange(model) || index < 0) return 1;
    // An operation still holds it: it closes when the operation lets go. Not
    // waited for here: the request under way keeps the lock until its answer.
    if (!m_usbPins.CloseNowOrLater({model, index})) return 1;
    std::lock_guard lock(m_usbLock);
    const DWORD idx = static_cast<DWORD>(index);
    // The entry is marked closed when the transport reports success; otherwise it stays as it was.
    if (Transport().Close(idx)) m_open[model][idx] = 0;
    return 1;
}

// Model detection ---------------------------------------------------------------------------------

DevConnectInfo CDeviceMgr::DetectUsbDeviceModel() {
    if (!Connection().OpensDevices) return GetCurDevice();
    // Probing works by making each candidate the current device, so the user's choice is kept here
    // and put back on both ways out below.
    const DevConnectInfo remembered = GetCurDevice();
    DevConnectInfo result;
    // Stays -1 when no candidate answers, which tells the caller that no model was found.
    result.Model = -1;
    result.ConnKind = DevConnUsb;
    for (const int candidate : UsbDetectionOrder()) {
        DevConnectInfo probe;
        probe.Model = candidate;
        probe.ConnKind = DevConnUsb;
        // When the model differs from the one before, this also closes the device of the previous
        // candidate.
        SetCurrentDevice(&probe);
        int identified = -1;
        if (IsCanFdUsbModel(candidate)) {
            OpenDevice(static_cast<int>(CurrentIndex()));
            ByteBuffer image;
            // For a CAN FD model a configuration that can be read is proof enough; the candidate
            // itself is taken as the model.
            if (ReadDeviceConfig(image)) identified = candidate;
        } else {
            const int size = GetDeviceConfigSize();
            // No configuration to read means no such device. The candidate stays current until the
            // next probe or until the restore after the loop.
            if (size < 1) continue;
            std::vector<char> image(static_cast<std::size_t>(size), 0);
            if (!GetDeviceConfig(image.data(), size)) continue;
            IniDocument ini;
            ini.Parse(AnsiToWide(std::string(image.data(), image.size())));
            // A missing DevType reads as -1 and fails the range test below.
            const int type = plat::ParseIntPrefix(ini.GetValue(L"GEN", L"DevType", L"-1"));
            // The configuration names the model, which may differ from the candidate: DevType=5
            // read while probing model 3 gives 5, provided 5 is below kDeviceModelCount.
            if (type >= 0 && type < kDeviceModelCount) identified = type;
        }
        if (identified >= 0) {
            SetCurrentDevice(&remembered);
            result.Model = identified;
            return result;
        }
    }
    SetCurrentDevice(&remembered);
    return result;
}

// Device operations: the arguments are checked here, the rest is the transport's ------------------------

int CDeviceMgr::SetDeviceTime(const SYSTEMTIME& st) { return Transport().SetDeviceTime(st); }

// A null target gives 0 without asking the device; the other calls below that fill a caller's
// pointer do the same.
int CDeviceMgr::GetDeviceTime(SYSTEMTIME* st) { return st ? Transport().GetDeviceTime(*st) : 0; }

BOOL CDeviceMgr::SetRealTimeTransfer(BOOL on) { return Transport().SetRealTimeTransfer(on); }

int CDeviceMgr::SetDeviceConfig(const char* data, int length) {
    // A length of 0 is let through; what an empty configuration means is left to the transport.
    return data && length >= 0 ? Transport().SetDeviceConfig(data, length) : 0;
}

int CDeviceMgr::GetDeviceConfigSize() { return Transport().GetDeviceConfigSize(); }

int CDeviceMgr::GetDeviceConfig(char* buffer, int length) {
    return buffer && length >= 0 ? Transport().GetDeviceConfig(buffer, length) : 0;
}

int CDeviceMgr::ReadDeviceConfig(ByteBuffer& out) { return Transport().ReadDeviceConfig(out); }

int CDeviceMgr::GetDeviceLogSize() { return Transport().GetDeviceLogSize(); }

int CDeviceMgr::GetDeviceLog(char* buffer, int length) {
    return buffer && length >= 0 ? Transport().GetDeviceLog(buffer, length) : 0;
}

int CDeviceMgr::ClearDeviceLog() { return Transport().ClearDeviceLog(); }

BOOL CDeviceMgr::ReadBoardInfo(BoardInfoRecord* out) {
    // Read into a local record and converted after success, so a failed read leaves the caller's
    // record untouched.
    NetBoardInfo board;
    if (!out || !Transport().ReadBoardInfo(board)) return FALSE;
    *out = ToBoardInfoRecord(board);
    return TRUE;
}

BOOL CDeviceMgr::GetDevInfo(MiniDevInfo* out) { return out ? Transport().GetDevInfo(*out) : FALSE; }

BOOL CDeviceMgr::SetRecording(int start) { return Transport().SetRecording(start); }

BOOL CDeviceMgr::GetDeviceStatus(DevStatusBytes* out) { return out ? Transport().GetDeviceStatus(*out) : FALSE; }

BOOL CDeviceMgr::ClearDeviceStorage() { return Transport().ClearDeviceStorage(); }

// The array bound in the parameter is not enforced, as it is really a pointer: the caller must
// bring 33 characters itself.
int CDeviceMgr::GetCloudSN(char out[33]) { return out ? Transport().GetCloudSN(out) : 0; }

int CDeviceMgr::GetMobileNetStatus(BYTE out[4]) { return out ? Transport().GetMobileNetStatus(out) : 0; }

int CDeviceMgr::GetNetDevInfo(NetDevInfo* out) { return out ? Transport().GetNetDevInfo(*out) : 0; }

BOOL CDeviceMgr::RestoreFactory() { return Transport().RestoreFactory(); }

BOOL CDeviceMgr::RestartDevice() { return Transport().RestartDevice(); }

int CDeviceMgr::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    return Transport().UpdateFirmware(image, size, path);
}

int CDeviceMgr::GetFirmwareUpdateState(int* out) { return out ? Transport().GetFirmwareUpdateState(*out) : 0; }

int CDeviceMgr::GetFirmwareUpdateProgress(int* out) { return out ? Transport().GetFirmwareUpdateProgress(*out) : 0; }

int CDeviceMgr::CancelFirmwareUpdate() { return Transport().CancelFirmwareUpdate(); }

int CDeviceMgr::GetDeviceFileList(std::vector<DevFileRecord>& out) { return Transport().GetDeviceFileList(out); }

// The buffer must cover the larger of DevFileRecord::kSize and the file's size, so even a file of
// 1 byte needs room for a whole record. The sizes are compared in 64 bits, so a length in int is
// not what limits the test.
int CDeviceMgr::ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) {
    // Room for the record the request starts with, and for the whole file.
    if (!dest || length < static_cast<int>(DevFileRecord::kSize) || static_cast<std::int64_t>(length) < file.Size)
        return 0;
    return Transport().ReadDeviceFile(file, dest, length);
}

int CDeviceMgr::SetMassStorage(DWORD on) { return Transport().SetMassStorage(on); }

int CDeviceMgr::GetGbt32960ConfigSize() { return Transport().GetGbt32960ConfigSize(); }

int CDeviceMgr::GetGbt32960Config(char* buffer, int size) {
    return buffer && size >= 0 ? Transport().GetGbt32960Config(buffer, size) : 0;
}

int CDeviceMgr::SetGbt32960Config(const char* buffer, int size) {
    return buffer && size >= 0 ? Transport().SetGbt32960Config(buffer, size) : 0;
}

// Passwords: never logged. A null password is the empty one ----------------------------------------------------

BOOL CDeviceMgr::GetPasswordState(int* state) { return state ? Transport().GetPasswordState(*state) : FALSE; }

int CDeviceMgr::SetPasswordEnable(int enable, const std::wstring& password) {
    return Transport().SetPasswordEnable(enable, password);
}

int CDeviceMgr::VerifyPassword(const wchar_t* password) { return Transport().VerifyPassword(password ? password : L""); }

PasswordAnswer CDeviceMgr::CheckPassword(const wchar_t* password) {
    return Transport().CheckPassword(password ? password : L"");
}

int CDeviceMgr::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    return Transport().ChangePassword(oldPassword, newPassword);
}

int CDeviceMgr::GetPasswordResetData(std::wstring* out) { return out ? Transport().GetPasswordResetData(*out) : 0; }

int CDeviceMgr::SetPasswordResetCode(const std::wstring& code) { return Transport().SetPasswordResetCode(code); }

// Network search and settings ---------------------------------------------------------------------

int CDeviceMgr::StartNetSearch(int flags) {
    // Bit 1 searches with the first protocol and bit 2 with the second, so 3 searches with both. A
    // protocol that is absent is passed over.
    if ((flags & 1) && m_t.tervix) {
        // Receiving is switched on before the search goes out, so that a quick answer is not
        // missed; the adapters are refreshed in between so that the search uses the present ones.
        m_t.tervix->SetReceive(true);
        m_t.tervix->RefreshAdapters();
        m_t.tervix->SendSearch();
    }
    if ((flags & 2) && m_t.tervixFd) {
        m_t.tervixFd->SetReceive(true);
        m_t.tervixFd->RefreshAdapters();
        m_t.tervixFd->SendSearch();
    }
    // Says just that the search was started. Answers come in later and are collected through
    // GetNetSearchResults.
    return 1;
}

// Both protocols, whatever the current kind: the search dialog binds them
// together. Empty text: every adapter.
int CDeviceMgr::SetNetBindAddress(const std::wstring& ip) {
    // Both calls are made before the results are joined, so a failure of the first does not keep
    // the second from being bound. An absent protocol counts as a failure.
    const int tervix = m_t.tervix ? m_t.tervix->SetBindAddress(ip) : 0;
    const int tervixFd = m_t.tervixFd ? m_t.tervixFd->SetBindAddress(ip) : 0;
    return tervix && tervixFd ? 1 : 0;
}

NetListenReport CDeviceMgr::GetNetListenReport() {
    NetListenReport report;
    // The protocol whose port figures were added last, kept to recognise a second one on the same
    // endpoint.
    const CNetProtocolBase* counted = nullptr;
    for (const CNetProtocolBase* protocol : {static_cast<const CNetProtocolBase*>(m_t.tervix),
                                             static_cast<const CNetProtocolBase*>(m_t.tervixFd)}) {
        if (!protocol) continue;
        const NetListenReport one = protocol->ListenReport();
        // Added before the endpoint test, because each protocol keeps its own count of these. The
        // port's figures come after it: two protocols sharing an endpoint that saw 3 overlong
        // datagrams report 3, not 6.
        report.unreadableAnswers += one.unreadableAnswers;
        // The first error found is kept; a later protocol does not overwrite it.
        if (!report.searchSendError) report.searchSendError = one.searchSendError;
        // Protocols on one endpoint see the same datagrams and the same port.
        if (counted && &counted->Endpoint() == &protocol->Endpoint()) continue;
        counted = protocol;
        report.unreadableBytes += one.unreadableBytes;
        report.overlongDatagrams += one.overlongDatagrams;
        // The first port found in use is the one reported, even if the other protocol's is in use
        // too.
        if (one.portInUse && !report.portInUse) {
            report.portInUse = true;
            report.port = one.port;
        }
    }
    return report;
}

int CDeviceMgr::GetNetSearchResultCount() {
    int count = 0;
    if (m_t.tervix) count += m_t.tervix->GetSearchResultCount();
    if (m_t.tervixFd) count += m_t.tervixFd->GetSearchResultCount();
    return count;
}

int CDeviceMgr::GetNetSearchResults(DevConnectInfo* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    // The first protocol fills the array from the start and the second gets what is left. With a
    // capacity of 10 and 4 results from the first, the second writes from out + 4 and may deliver
    // up to 6.
    int delivered = m_t.tervix ? m_t.tervix->PopSearchResults(out, capacity) : 0;
    if (delivered < capacity && m_t.tervixFd)
        delivered += m_t.tervixFd->PopSearchResults(out + delivered, capacity - delivered);
    return delivered;
}

int CDeviceMgr::GetNetInfo(NetInfoRecord* out) {
    if (!out) return 0;
    // Filled in before the transport is asked, so the record names its device even when the
    // request fails.
    out->Device = GetCurDevice();
    return Transport().GetNetInfo(*out);
}

int CDeviceMgr::SetNetInfo(const NetInfoRecord* info) { return info ? Transport().SetNetInfo(*info) : 0; }

HeldSettings CDeviceMgr::NetInfoHeld(const NetInfoRecord& written) { return Transport().NetInfoHeld(written); }

// Either pointer may be null, so the loops over this pair test each one.
std::array<CNetProtocolBase*, 2> CDeviceMgr::NetProtocols() const { return {m_t.tervix, m_t.tervixFd}; }

// Request numbers are the process's own: at most one protocol knows a number.
std::optional<DeviceLateAnswer> CDeviceMgr::LateAnswerTo(std::uint64_t request) const {
    for (CNetProtocolBase* p : NetProtocols())
        if (p)
            if (auto answer = p->LateAnswerTo(request)) return answer;
    return std::nullopt;
}

bool CDeviceMgr::HearLateAnswer(std::uint64_t request, std::function<void(const DeviceLateAnswer&)> heard) {
    // Asks one protocol after the other and stops at the first that takes the request. The
    // callback is passed on without being moved, so it is still whole for the second one.
    for (CNetProtocolBase* p : NetProtocols())
        if (p && p->HearLateAnswer(request, heard)) return true;
    return false;
}

void CDeviceMgr::ListenFor(int kind) {
    // Uses the current model directly, so a route on the calling thread has no influence. An
    // unknown kind gives m_noTransport, which is not in the list below, and so listening ends for
    // the whole list, at once or when the holds go.
    const IDeviceTransport* chosen = &TransportOf(kind, m_curModel.load());
    for (IDeviceTransport* t : {static_cast<IDeviceTransport*>(m_usb.get()), static_cast<IDeviceTransport*>(m_usbVci.get()),
                                static_cast<IDeviceTransport*>(m_usbQvxcan.get()), m_tervix.get(), m_tervixFd.get(),
                                m_cloud.get()}) {
        if (t == chosen) {
            // Comes first so that a stop put off while the way was held no longer takes effect
            // when the last hold goes.
            m_listenPins.KeepOpen(t);
            t->SetListening(true);
        } else if (m_listenPins.CloseNowOrLater(t)) {
            // A way a held device is reached by goes on being read until its last hold goes.
            t->SetListening(false);
        }
    }
}

// Cloud ---------------------------------------------------------------------------------------------------

int CDeviceMgr::OpenCloudDevice(int deviceIndex, int model) {
    return m_t.cloud ? m_t.cloud->OpenCurrentDevice(deviceIndex, model) : 0;
}

// Closes and gives back the result, unlike CloseCloudDevice below, which returns without one.
int CDeviceMgr::CloseCloudDeviceResult() { return m_t.cloud ? m_t.cloud->CloseCurrentDevice() : 0; }

void CDeviceMgr::CloseCloudDevice() {
    // The library may wait for its broker here: the window does not.
    if (m_t.cloud) m_t.cloud->CloseCurrentDeviceLater();
}

int CDeviceMgr::OpenCloudBatchDevice(int deviceIndex) {
    return m_t.cloud ? m_t.cloud->OpenBatchDevice(deviceIndex) : 0;
}

int CDeviceMgr::GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop, std::vector<NVX_RecFileEntry>& out) {
    // Without a cloud manager the list is emptied and 1 returned, so no entries of an earlier call
    // remain in out.
    if (!m_t.cloud) {
        out.clear();
        return 1;
    }
    return m_t.cloud->GetRecordFileList(start, stop, out);
}

int CDeviceMgr::SetBatchDeviceConfig(int device, const char* data, int length) {
    // Without a cloud manager the answer is kNoBatchDevice, not the 0 that the neighbouring calls
    // give.
    return m_t.cloud ? m_t.cloud->SetBatchDeviceConfig(device, data, length) : CNimbraDevMgr::kNoBatchDevice;
}

int CDeviceMgr::ReadBatchDeviceConfig(int device, ByteBuffer& out) {
    return m_t.cloud ? m_t.cloud->ReadBatchDeviceConfig(device, out) : 0;
}

// HoldCurrentDevice takes 0 as no cloud device to pin, which is also the answer without a cloud
// manager.
int CDeviceMgr::GetCloudHandle() const { return m_t.cloud ? static_cast<int>(m_t.cloud->GetHandle()) : 0; }

void CDeviceMgr::SetCloudHandle(int handle) {
    // Changes the handle alone: the model is read back from the cloud manager and handed in again
    // as it was.
    if (m_t.cloud) m_t.cloud->SetDevice(static_cast<NVX_DeviceHandle>(handle), m_t.cloud->GetModel());
}
