// The manager itself: transports, current device, open and close, USB
// enumeration and model detection, and the routing helpers of the USB path.
#include "app/comm/DeviceMgr.h"

#include "app/device/DeviceNotify.h"
#include "app/comm/NetAddressHelpers.h"
#include "app/comm/NimbraDevMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/config/IniDocument.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/Utility.h"
#include "platform/DebugOutput.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <cstring>

namespace {

// The device-type number each CAN FD USB model reports in its "DevType": its code.
int ExpectedQvxDevType(int model) {
    const DevTypeCodeRow* row = IsCanFdUsbModel(model) ? FindDevTypeCodeRow(model) : nullptr;
    return row ? row->Code : -1;
}

}  // namespace

DWORD GetModelDeviceType(int model) {
    if (model < 0 || model >= kDeviceModelCount) return 0;
    const ModelFamilyUsbRow* row = FindModelUsbRow(model);
    return row ? static_cast<DWORD>(row->UsbDevType) : 0;
}

int GetModelInterfaceGuid(int model, DeviceInterfaceGuid* out) {
    if (model < 0 || model >= kDeviceModelCount) return 0;
    const ModelFamilyUsbRow* row = FindModelUsbRow(model);
    if (!row || row->UsbDevType == 0) return 0;
    if (out) *out = row->InterfaceGuid;
    return 1;
}

CDeviceMgr* CDeviceMgr::GetInstance() {
    static CDeviceMgr* instance = [] {
        DeviceMgrTransports t;
        const std::string dir = plat::GetProgramDir();
        t.usbvci = CVciModule::Load(dir + "libusbvci.so");
        t.mini = CVciModule::Load(dir + "libTERVIX-KB0.so");
        t.qvxcan = CQvxcanModule::Load();
        t.tervix = &CTERVIXNetProtocol::GetInstance();
        t.tervixFd = &CTERVIXFDNetProtocol::GetInstance();
        t.cloud = CNimbraDevMgr::GetInstance();
        t.usb = std::make_shared<CLibusbPresence>();
        auto* mgr = new CDeviceMgr(std::move(t));
        InstallDeviceMgr(mgr);
        return mgr;
    }();
    return instance;
}

CDeviceMgr::CDeviceMgr(DeviceMgrTransports transports) : m_t(std::move(transports)) {
    m_device.Model = 0;
    m_device.ConnKind = DevConnUsb;
}

CDeviceMgr::~CDeviceMgr() { StopUsbWatch(); }

// Current device ---------------------------------------------------------------------------------

DevConnectInfo CDeviceMgr::GetCurDevice() const {
    std::lock_guard lock(m_deviceLock);
    return m_device;
}

std::wstring CDeviceMgr::Mac() const {
    std::lock_guard lock(m_deviceLock);
    return m_device.Mac;
}

// A download may change the device's address: the network page sets the one
// it will have, and only a MAC text can address a network device. Without
// one the device keeps being reached by its own MAC.
std::wstring CDeviceMgr::GetAddressText() const {
    std::lock_guard lock(m_deviceLock);
    return AddressTextOr(m_address, m_device.Mac);
}

void CDeviceMgr::SetAddressText(const std::wstring& text) {
    std::lock_guard lock(m_deviceLock);
    m_address = text;
}

void CDeviceMgr::SetCurrentDevice(const DevConnectInfo* device) {
    if (!device) return;
    if (device->Model != m_curModel.load()) CloseDevice(0);
    const DevConnectInfo copy = *device;
    m_curModel = copy.Model;
    {
        std::lock_guard lock(m_deviceLock);
        // The address set for one device never reaches another.
        if (IsOtherDevice(m_device, copy)) m_address.clear();
        m_device = copy;
    }
    m_connKind = copy.ConnKind;
}

int CDeviceMgr::ConnectDevice(const DevConnectInfo* device) {
    if (m_connKind.load() != DevConnUsb) return device && GetCurDevice().Model == device->Model ? 1 : 0;
    if (device) SetCurrentDevice(device);
    return OpenDevice(m_curIndex.load());
}

// Enumeration ------------------------------------------------------------------------------------

int CDeviceMgr::EnumUsbInterfaces(const DeviceInterfaceGuid& guid) {
    if (!m_t.usb || guid.IsNull()) return 0;
    for (const ModelFamilyUsbRow& row : GetModelFamilyUsbTable()) {
        if (row.UsbDevType == 0 || std::memcmp(&row.InterfaceGuid, &guid, sizeof(guid)) != 0) continue;
        const int count = std::min(m_t.usb->CountInterfaces(row.Family), kMaxUsbDevices);
        m_foundInterfaces = count;
        return count;
    }
    return 0;
}

int CDeviceMgr::GetDeviceCount() {
    if (m_connKind.load() != DevConnUsb) return 1;
    DeviceInterfaceGuid guid{};
    if (!GetModelInterfaceGuid(m_curModel.load(), &guid)) return 0;
    return EnumUsbInterfaces(guid);
}

bool CDeviceMgr::StartUsbWatch() {
    if (!m_t.usb) return false;
    return m_t.usb->Watch([](bool arrived, const std::wstring& name) {
        PostDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, name);
    });
}

void CDeviceMgr::StopUsbWatch() {
    if (m_t.usb) m_t.usb->StopWatch();
}

// Open and close ------------------------------------------------------------------------------------

IVciApi* CDeviceMgr::VciFor(DWORD type) const {
    // The mini loggers only through their own library: usbvci does not look at
    // the device type and would open whichever logger sits at that index.
    return type == kUsbDevTypeMini ? m_t.mini.get() : m_t.usbvci.get();
}

int CDeviceMgr::IsDeviceOpen(int index) const {
    const int model = m_curModel.load();
    if (!ModelInRange(model)) return 0;
    std::lock_guard lock(m_usbLock);
    const auto it = m_open[model].find(static_cast<DWORD>(index));
    return it == m_open[model].end() ? 0 : it->second;
}

BOOL CDeviceMgr::OpenDevice(int index) {
    const int model = m_curModel.load();
    if (!ModelInRange(model) || index < 0) return FALSE;
    const DWORD idx = static_cast<DWORD>(index);
    std::lock_guard lock(m_usbLock);
    auto& open = m_open[model];
    if (open.count(idx) && open[idx] == 1) return TRUE;
    if (m_connKind.load() != DevConnUsb) {
        open[idx] = 1;
        m_curIndex = index;
        return TRUE;
    }
    const DWORD type = GetModelDeviceType(model);
    if (!type) return FALSE;
    if (type != kUsbDevTypeCanFd) {
        IVciApi* api = VciFor(type);
        const int opened = api && api->OpenDevice(type, idx, 0) ? 1 : 0;
        open[idx] = opened;
        if (opened) m_curIndex = index;
        return opened;
    }
    // CAN FD USB logger: the device must say it is this model before it counts as open.
    if (!m_t.qvxcan) return FALSE;
    IQvxcanApi& q = *m_t.qvxcan;
    const QvxcanHandle probe = q.OpenDevice(kUsbDevTypeCanFd, idx, 0);
    if (!probe) return FALSE;
    std::vector<char> json(kQvxJsonSize, 0);
    QvxcanBlock block{static_cast<std::uint32_t>(json.size()), json.data()};
    const DWORD read = q.GetReference(probe, QVXREF_DEV_INFO, &block);
    q.CloseDevice(probe);
    if (!read) return FALSE;
    MiniDevInfo info;
    ParseDevJsonInfo(std::string(json.data(), strnlen(json.data(), json.size())), &info);
    const int expected = ExpectedQvxDevType(model);
    if (expected < 0 || static_cast<int>(info.Word) != expected) return FALSE;
    const QvxcanHandle handle = q.OpenDevice(kUsbDevTypeCanFd, idx, 0);
    m_qvxHandles[model][idx] = handle;
    if (!handle) {
        open[idx] = 0;
        return FALSE;
    }
    open[idx] = 1;
    m_curIndex = index;
    return TRUE;
}

int CDeviceMgr::CloseDevice(int index) {
    std::lock_guard lock(m_usbLock);
    const int model = m_curModel.load();
    if (m_connKind.load() != DevConnUsb || !ModelInRange(model) || index < 0) return 1;
    const DWORD idx = static_cast<DWORD>(index);
    const DWORD type = GetModelDeviceType(model);
    if (type == kUsbDevTypeCanFd) {
        const auto it = m_qvxHandles[model].find(idx);
        if (m_t.qvxcan && it != m_qvxHandles[model].end() && it->second) m_t.qvxcan->CloseDevice(it->second);
    } else if (IVciApi* api = type ? VciFor(type) : nullptr) {
        api->CloseDevice(type, idx);
    }
    m_open[model][idx] = 0;
    return 1;
}

// Routing helpers of the USB path ---------------------------------------------------------------------

DWORD CDeviceMgr::RunVci(bool lazy, bool retry, const VciCall& call) {
    t_usbReply = DeviceReply::Unknown;
    if (lazy) OpenDevice(m_curIndex.load());
    std::lock_guard lock(m_usbLock);
    const int model = m_curModel.load();
    if (!ModelInRange(model)) return 0;
    const DWORD type = GetModelDeviceType(model);
    IVciApi* api = type ? VciFor(type) : nullptr;
    if (!api) return 0;
    const DWORD index = static_cast<DWORD>(m_curIndex.load());
    DWORD result = call(*api, type, index);
    if (!result && retry) result = call(*api, type, index);
    // How the last try ended, where the library tells.
    switch (api->GetLastReply(type, index)) {
    case VCI_REPLY_ANSWERED: t_usbReply = DeviceReply::Answered; break;
    case VCI_REPLY_NONE: t_usbReply = DeviceReply::NoAnswer; break;
    case VCI_REPLY_UNREADABLE: t_usbReply = DeviceReply::Unreadable; break;
    case VCI_REPLY_REFUSED: t_usbReply = DeviceReply::Refused; break;
    default: t_usbReply = DeviceReply::Unknown; break;
    }
    return result;
}

DWORD CDeviceMgr::RunQvx(bool lazy, bool retry, const QvxCall& call) {
    // The plug-in does not tell.
    t_usbReply = DeviceReply::Unknown;
    if (lazy) OpenDevice(m_curIndex.load());
    std::lock_guard lock(m_usbLock);
    const int model = m_curModel.load();
    if (!ModelInRange(model) || !m_t.qvxcan) return 0;
    const auto it = m_qvxHandles[model].find(static_cast<DWORD>(m_curIndex.load()));
    if (it == m_qvxHandles[model].end() || !it->second) return 0;
    DWORD result = call(*m_t.qvxcan, it->second);
    if (!result && retry) result = call(*m_t.qvxcan, it->second);
    return result;
}

// Model detection ---------------------------------------------------------------------------------

DevConnectInfo CDeviceMgr::DetectUsbDeviceModel() {
    if (m_connKind.load() != DevConnUsb) return GetCurDevice();
    const DevConnectInfo remembered = GetCurDevice();
    DevConnectInfo result;
    result.Model = -1;
    result.ConnKind = DevConnUsb;
    for (const int candidate : UsbDetectionOrder()) {
        DevConnectInfo probe;
        probe.Model = candidate;
        probe.ConnKind = DevConnUsb;
        SetCurrentDevice(&probe);
        int identified = -1;
        if (IsCanFdUsbModel(candidate)) {
            OpenDevice(m_curIndex.load());
            ByteBuffer image;
            if (ReadDeviceConfig(image)) identified = candidate;
        } else {
            const int size = GetDeviceConfigSize();
            if (size < 1) continue;
            std::vector<char> image(static_cast<std::size_t>(size), 0);
            if (!GetDeviceConfig(image.data(), size)) continue;
            IniDocument ini;
            ini.Parse(AnsiToWide(std::string(image.data(), image.size())));
            const int type = plat::ParseIntPrefix(ini.GetValue(L"GEN", L"DevType", L"-1"));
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

// Network search and settings ---------------------------------------------------------------------

int CDeviceMgr::StartNetSearch(int flags) {
    if ((flags & 1) && m_t.tervix) {
        m_t.tervix->SetReceive(true);
        m_t.tervix->RefreshAdapters();
        m_t.tervix->SendSearch();
    }
    if ((flags & 2) && m_t.tervixFd) {
        m_t.tervixFd->SetReceive(true);
        m_t.tervixFd->RefreshAdapters();
        m_t.tervixFd->SendSearch();
    }
    return 1;
}

// Both protocols, whatever the current kind: the search dialog binds them
// together. Empty text: every adapter.
int CDeviceMgr::SetNetBindAddress(const std::wstring& ip) {
    const int tervix = m_t.tervix ? m_t.tervix->SetBindAddress(ip) : 0;
    const int tervixFd = m_t.tervixFd ? m_t.tervixFd->SetBindAddress(ip) : 0;
    return tervix && tervixFd ? 1 : 0;
}

int CDeviceMgr::GetNetSearchResultCount() {
    int count = 0;
    if (m_t.tervix) count += m_t.tervix->GetSearchResultCount();
    if (m_t.tervixFd) count += m_t.tervixFd->GetSearchResultCount();
    return count;
}

int CDeviceMgr::GetNetSearchResults(DevConnectInfo* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    int delivered = m_t.tervix ? m_t.tervix->PopSearchResults(out, capacity) : 0;
    if (delivered < capacity && m_t.tervixFd)
        delivered += m_t.tervixFd->PopSearchResults(out + delivered, capacity - delivered);
    return delivered;
}

int CDeviceMgr::GetNetInfo(NetInfoRecord* out) {
    if (!out) return 0;
    out->Device = GetCurDevice();
    switch (m_connKind.load()) {
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetNetInfo(out, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetNetInfo(out, Mac()) : 0;
    default: return 0;
    }
}

int CDeviceMgr::SetNetInfo(const NetInfoRecord* info) {
    if (!info) return 0;
    switch (m_connKind.load()) {
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->SetNetInfo(*info, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->SetNetInfo(*info, Mac()) : 0;
    default: return 0;
    }
}

void CDeviceMgr::SetTervixReceive(bool on) {
    if (m_t.tervix) m_t.tervix->SetReceive(on);
}

void CDeviceMgr::SetTervixFdReceive(bool on) {
    if (m_t.tervixFd) m_t.tervixFd->SetReceive(on);
}

// Cloud ---------------------------------------------------------------------------------------------------

int CDeviceMgr::OpenCloudDevice(int deviceIndex, int model) {
    return m_t.cloud ? m_t.cloud->OpenCurrentDevice(deviceIndex, model) : 0;
}

int CDeviceMgr::CloseCloudDeviceResult() { return m_t.cloud ? m_t.cloud->CloseCurrentDevice() : 0; }

void CDeviceMgr::CloseCloudDevice() {
    // The library may wait for its broker here: the window does not.
    if (m_t.cloud) m_t.cloud->CloseCurrentDeviceLater();
}

int CDeviceMgr::OpenCloudBatchDevice(int deviceIndex) {
    return m_t.cloud ? m_t.cloud->OpenBatchDevice(deviceIndex) : 0;
}

int CDeviceMgr::GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop, std::vector<NVX_RecFileEntry>& out) {
    if (!m_t.cloud) {
        out.clear();
        return 1;
    }
    return m_t.cloud->GetRecordFileList(start, stop, out);
}

int CDeviceMgr::SetBatchDeviceConfig(int device, const char* data, int length) {
    return m_t.cloud ? m_t.cloud->SetBatchDeviceConfig(device, data, length) : CNimbraDevMgr::kNoBatchDevice;
}

int CDeviceMgr::GetCloudHandle() const { return m_t.cloud ? static_cast<int>(m_t.cloud->GetHandle()) : 0; }

void CDeviceMgr::SetCloudHandle(int handle) {
    if (m_t.cloud) m_t.cloud->SetDevice(static_cast<NVX_DeviceHandle>(handle), m_t.cloud->GetModel());
}
