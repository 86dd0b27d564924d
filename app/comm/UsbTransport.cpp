/*
 * Carries out the USB operations the logger families share as VCI_ calls on the manager's current
 * device. An operation wraps its call in a lambda and hands it to RunVci with a CallRule; Run
 * opens the device if the rule says so, takes the USB lock and makes the call, once more on 0
 * where allowed. RunVci picks the library by the current model's device type. How the last try
 * ended stays in a thread-local reply, so LastReply must be asked on the same thread before the
 * next call.
 */
#include "app/comm/UsbTransport.h"

#include "foundation/LogFile.h"

#include <algorithm>
#include <cstring>

namespace {

// The library's 80-byte board record, field by field.
NetBoardInfo DecodeBoardInfo(const BYTE* b) {
    NetBoardInfo info;
    info.HwVersion = usbfield::GetLe16(b);
    info.FwVersion = usbfield::GetLe16(b + 2);
    info.VersionWords[0] = usbfield::GetLe16(b + 4);
    info.VersionWords[1] = usbfield::GetLe16(b + 6);
    // Bytes 8 and 9 of the record are skipped.
    info.CanCount = b[10];
    // The text may fill its field without a closing zero, so strnlen stops at the field width: the
    // serial number takes bytes 11 to 30, the hardware type 31 to 70.
    info.SerialNo.assign(reinterpret_cast<const char*>(b + 11), strnlen(reinterpret_cast<const char*>(b + 11), 20));
    info.HwType.assign(reinterpret_cast<const char*>(b + 31), strnlen(reinterpret_cast<const char*>(b + 31), 40));
    // The last word (i = 3) starts at 72 + 6 = 78 and ends the 80-byte record.
    for (int i = 0; i < 4; ++i) info.Further[i] = usbfield::GetLe16(b + 72 + 2 * i);
    return info;
}

DeviceReply ReplyOf(DWORD vciReply) {
    switch (vciReply) {
    case VCI_REPLY_ANSWERED: return DeviceReply::Answered;
    case VCI_REPLY_NONE: return DeviceReply::NoAnswer;
    case VCI_REPLY_UNREADABLE: return DeviceReply::Unreadable;
    case VCI_REPLY_REFUSED: return DeviceReply::Refused;
    default: return DeviceReply::Unknown;
    }
}

}  // namespace

// Writes kSize bytes whatever the path length, so `out` must have that room. The path is cut to
// kPathSize - 1 bytes, which leaves a zero from the memset to end it.
void DevFileRecord::EncodeTo(BYTE* out) const {
    std::memset(out, 0, kSize);
    std::memcpy(out, Path.data(), std::min(Path.size(), kPathSize - 1));
    usbfield::PutLe32(out + kPathSize, Size);
}

DevFileRecord DevFileRecord::Decode(const BYTE* in) {
    DevFileRecord r;
    r.Path.assign(reinterpret_cast<const char*>(in), strnlen(reinterpret_cast<const char*>(in), kPathSize));
    r.Size = usbfield::GetLe32(in + kPathSize);
    return r;
}

CUsbTransport::CUsbTransport(IDeviceTransportHost& host, std::shared_ptr<IVciApi> usbvci, std::shared_ptr<IVciApi> mini)
    : m_host(host), m_usbvci(std::move(usbvci)), m_mini(std::move(mini)) {}

// Null for type 0 and for a library that was not supplied, so callers must check the result.
IVciApi* CUsbTransport::VciFor(DWORD type) const {
    if (!type) return nullptr;
    return type == kUsbDevTypeMini ? m_mini.get() : m_usbvci.get();
}

void CUsbTransport::LogDevInfoQuery() { LOG_LINE("CDeviceMgr::GetDevInfo", "IsUSBDevice : %d", 1); }

// Opening and closing (under the manager's lock) --------------------------------------------------------

BOOL CUsbTransport::Open(DWORD index) {
    const DWORD type = GetModelDeviceType(m_host.CurrentModel());
    IVciApi* api = VciFor(type);
    return api && api->OpenDevice(type, index, 0) ? TRUE : FALSE;
}

bool CUsbTransport::Close(DWORD index) {
    const DWORD type = GetModelDeviceType(m_host.CurrentModel());
    // The library is chosen by the model current now: closing has to come before the model is
    // switched, or the call goes to another type. The result is ignored.
    if (IVciApi* api = VciFor(type)) api->CloseDevice(type, index);
    return true;
}

DWORD CUsbTransport::RunVci(CallRule rule, const VciCall& call) {
    // Cleared first, so that a model without a library does not report the reply of an earlier
    // call.
    t_reply = DeviceReply::Unknown;
    return Run(rule, [&]() -> DWORD {
        // Looked up inside the try, after the lazy open and under the lock; a retry looks it up
        // again and its reply replaces the first one.
        const DWORD type = GetModelDeviceType(m_host.CurrentModel());
        IVciApi* api = VciFor(type);
        if (!api) return 0;
        const DWORD index = m_host.CurrentIndex();
        const DWORD result = call(*api, type, index);
        // How this try ended, where the library tells.
        t_reply = ReplyOf(api->GetLastReply(type, index));
        return result;
    });
}

// The same call for every family ----------------------------------------------------------------------

BOOL CUsbTransport::ReadBoardInfo(NetBoardInfo& out) {
    BYTE bytes[kVciBoardInfoSize] = {};
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.ReadBoardInfo(t, i, bytes); })) return FALSE;
    out = DecodeBoardInfo(bytes);
    return TRUE;
}

BOOL CUsbTransport::GetDevInfo(MiniDevInfo& out) {
    LogDevInfoQuery();
    return FALSE;
}

// Two calls: the count, which opens the device, then the list, which relies on that open. Neither
// is retried, and `out` stays as it was on failure.
int CUsbTransport::GetDeviceFileList(std::vector<DevFileRecord>& out) {
    DWORD count = 0;
    if (!RunVci(kOpenOnce, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_FILE_COUNT, &count); }))
        return 0;
    // Read as signed, so 0xFFFFFFFF counts as -1: an empty list and a success, not an error.
    if (static_cast<std::int32_t>(count) <= 0) {
        out.clear();
        return 1;
    }
    // A count the device claims is bounded before the list is sized for it.
    constexpr DWORD kMaxFiles = 200000;
    if (count > kMaxFiles) return 0;
    std::vector<BYTE> bytes(static_cast<std::size_t>(count) * DevFileRecord::kSize, 0);
    VciDataBlock block{static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    if (!RunVci(kOnce, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_FILE_LIST, &block); }))
        return 0;
    out.clear();
    for (DWORD i = 0; i < count; ++i) out.push_back(DevFileRecord::Decode(bytes.data() + i * DevFileRecord::kSize));
    return 1;
}

int CUsbTransport::SetMassStorage(DWORD on) {
    DWORD value = on;
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_MASS_STORAGE, &value); })
               ? 1 : 0;
}

// Asks with no buffer and length 0, then takes the size from block.Length. A result of 0 stands
// for a failed call as well as an empty document.
int CUsbTransport::GetGbt32960ConfigSize() {
    VciDataBlock block{0, nullptr};
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_GBT32960, &block); }))
        return 0;
    // Capped to stay positive as an int: 0x80000000 becomes 0x7FFFFFFF.
    return static_cast<int>(std::min<std::uint32_t>(block.Length, 0x7FFFFFFF));
}

// Does not open the device; GetGbt32960ConfigSize, which does, is the natural call before it.
int CUsbTransport::GetGbt32960Config(char* buffer, int size) {
    VciDataBlock block{static_cast<std::uint32_t>(size), buffer};
    return RunVci(kRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_GBT32960, &block); }) ? 1 : 0;
}

int CUsbTransport::SetGbt32960Config(const char* buffer, int size) {
    VciDataBlock block{static_cast<std::uint32_t>(size), const_cast<char*>(buffer)};
    return RunVci(kRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_GBT32960, &block); }) ? 1 : 0;
}
