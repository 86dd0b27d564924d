// The device operations of the manager, one per job, each routed by the
// current connection kind; and the records and documents they exchange.
#include "app/comm/DeviceMgr.h"

#include "foundation/LogFile.h"
#include "foundation/Utility.h"
#include "app/comm/NimbraDevMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/config/JsonParseLock.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/NumText.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

namespace {

// The byte helpers below spell out little-endian order by shifting instead of copying whole
// integers, so the records they build or read look the same whatever the host's byte order and
// alignment. For example 0x1234 is stored as 34 12. The caller must provide the full width, since
// no helper checks a length.
void PutLe16(BYTE* p, std::uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
std::uint16_t GetLe16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// Each byte is widened to an unsigned 32-bit value before it is shifted. Left as a plain int, a
// top byte of 0x80 or more would be shifted into the sign bit.
std::uint32_t GetLe32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutLe64(BYTE* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// Runs from the highest byte down: each round moves what has been gathered up by eight bits and
// puts the next lower byte beneath it, so p[0] ends as the lowest byte. This is the inverse of
// PutLe64.
std::uint64_t GetLe64(const BYTE* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The library's 80-byte board record, field by field.
NetBoardInfo DecodeBoardInfo(const BYTE* b) {
    // Offsets in the record: two words at 0 and 2, the channel count at 10, 20 bytes of serial
    // number from 11, 40 bytes of hardware type from 31, and four words from 72 to 79. Bytes 4 to
    // 9 and byte 71 are passed over. The caller must hand in all 80 bytes.
    NetBoardInfo info;
    info.HwVersion = GetLe16(b);
    info.FwVersion = GetLe16(b + 2);
    info.CanCount = b[10];
    // strnlen bounds both texts by their field, because a text that fills its field has no
    // terminator. A 20-character serial number would otherwise run on into the hardware type that
    // starts at offset 31.
    info.SerialNo.assign(reinterpret_cast<const char*>(b + 11), strnlen(reinterpret_cast<const char*>(b + 11), 20));
    info.HwType.assign(reinterpret_cast<const char*>(b + 31), strnlen(reinterpret_cast<const char*>(b + 31), 40));
    for (int i = 0; i < 4; ++i) info.Further[i] = GetLe16(b + 72 + 2 * i);
    return info;
}

// Gives null for a null parent, a parent that is no object and a key that is absent, so lookups
// can be nested without a check at each level. Item(Item(doc, "Cloud"), "Connected") gives null
// when "Cloud" is missing. Key names are matched with their case.
const cJSON* Item(const cJSON* object, const char* key) {
    return object && cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
}
// Goes through int first, so what is kept is the low eight bits of the whole number: 300 becomes
// 44, and 3.9 becomes 3.
BYTE ByteOf(const cJSON* item) { return static_cast<BYTE>(static_cast<int>(JsonGetNumber(item))); }

}  // namespace

// Records and documents ------------------------------------------------------------------------------

void DevFileRecord::EncodeTo(BYTE* out) const {
    // Clearing the whole record first supplies the terminator of the path and leaves no old bytes
    // behind it. The path is cut to kPathSize - 1 bytes so that at least one zero always follows
    // it. The size goes right after the path field, in little-endian order.
    std::memset(out, 0, kSize);
    std::memcpy(out, Path.data(), std::min(Path.size(), kPathSize - 1));
    PutLe32(out + kPathSize, Size);
}

// Reads the layout EncodeTo writes, but does not rely on a terminator: a path that fills its whole
// field is taken at kPathSize bytes. The input must hold kSize bytes.
DevFileRecord DevFileRecord::Decode(const BYTE* in) {
    DevFileRecord r;
    r.Path.assign(reinterpret_cast<const char*>(in), strnlen(reinterpret_cast<const char*>(in), kPathSize));
    r.Size = GetLe32(in + kPathSize);
    return r;
}

// Takes the word as four decimal digits of four bits each and puts the point before the last two.
// A zero top digit is dropped: 0x1234 gives "12.34" and 0x0123 gives "1.23". The digits are not
// checked, so a nibble above 9 prints as two characters.
std::wstring FormatBcdVersion(std::uint16_t value) {
    const int d3 = value >> 12 & 15, d2 = value >> 8 & 15, d1 = value >> 4 & 15, d0 = value & 15;
    if (d3) return plat::WFormat(L"%1d%1d.%1d%1d", d3, d2, d1, d0);
    return plat::WFormat(L"%1d.%1d%1d", d2, d1, d0);
}

// Both digits are printed, a leading zero included: 0x25 gives "25" and 0x07 gives "07".
std::wstring FormatBcdByte(std::uint8_t value) { return plat::WFormat(L"%1d%1d", value >> 4, value & 15); }

// The top bit chooses between two layouts. When it is set, the word holds three bits, four bits
// and eight bits: 0x9203 gives "1.2.3". When it is clear, it holds two plain bytes: 0x0105 gives
// "1.5". Unlike FormatBcdVersion, the parts are binary numbers, so 0x010A gives "1.10".
std::wstring FormatVersionWord(std::uint16_t value) {
    if (value & 0x8000) return plat::WFormat(L"%1d.%1d.%1d", value >> 12 & 7, value >> 8 & 15, value & 255);
    return plat::WFormat(L"%1d.%1d", value >> 8, value & 255);
}

// Fills the record from the top-level members of the device's information document. The output is
// touched only after the text has parsed as an object, so on a false return the caller's record is
// unchanged. Text4 receives "CloudSN", which GetCloudSN relies on for its answer.
bool ParseDevJsonInfo(const std::string& text, MiniDevInfo* out) {
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    // The number passes through a signed int before it becomes the unsigned word, so a negative
    // value keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
    out->Word = static_cast<std::uint32_t>(static_cast<int>(JsonGetNumber(Item(doc.get(), "DevType"))));
    out->FwVersion = JsonGetWString(Item(doc.get(), "Firmware"));
    out->HwVersion = JsonGetWString(Item(doc.get(), "Hardware"));
    out->SerialNo = JsonGetWString(Item(doc.get(), "SN"));
    out->Text3 = JsonGetWString(Item(doc.get(), "Model"));
    out->Text4 = JsonGetWString(Item(doc.get(), "CloudSN"));
    return true;
}

// Turns the status document into the byte layout used for the other transports: 0 and 1 from
// "Recorder", 2 fixed at zero, 3 from "Cloud", 4 and 5 from "GPS". Nothing is written when the
// text is not a JSON object.
bool ParseDevStatusJson(const std::string& text, DevStatusBytes* out) {
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    const cJSON* recorder = Item(doc.get(), "Recorder");
    out->Bytes[0] = ByteOf(Item(recorder, "RecordState"));
    out->Bytes[1] = ByteOf(Item(recorder, "StorageState"));
    out->Bytes[2] = 0;
    out->Bytes[3] = ByteOf(Item(Item(doc.get(), "Cloud"), "Connected"));
    // Bytes 4 and 5 are written only when the document has a "GPS" object. Without one they keep
    // what the caller put there, so a caller that wants to see zero must clear the record
    // beforehand.
    if (const cJSON* gps = Item(doc.get(), "GPS"); gps && cJSON_IsObject(gps)) {
        out->Bytes[4] = ByteOf(Item(gps, "State"));
        out->Bytes[5] = ByteOf(Item(gps, "NumSat"));
    }
    return true;
}

// Reads the same status document as ParseDevStatusJson but takes only the "NIC" object, and writes
// exactly two bytes.
bool ParseMobileStatusJson(const std::string& text, BYTE out[2]) {
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    const cJSON* nic = Item(doc.get(), "NIC");
    out[0] = ByteOf(Item(nic, "MobileState"));
    out[1] = ByteOf(Item(nic, "MobileSignal"));
    return true;
}

// Helpers -------------------------------------------------------------------------------------------------

int CDeviceMgr::QvxGetJson(DWORD ref, std::string* text) {
    // Fetches one of the plug-in's JSON documents. The buffer's capacity travels in the block and
    // the buffer starts zeroed, so the text is measured up to its first zero, or to the end of the
    // buffer if there is none. The caller's string is replaced only on success; a failed call
    // returns 0 and leaves it alone.
    std::vector<char> buffer(kQvxJsonSize, 0);
    const DWORD ok = RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) {
        QvxcanBlock block{static_cast<std::uint32_t>(buffer.size()), buffer.data()};
        return q.GetReference(h, ref, &block);
    });
    if (!ok) return 0;
    *text = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return 1;
}

DeviceReply CDeviceMgr::LastReply() const {
    // Both network kinds ask the same static function of their common base, so no protocol object
    // is needed to answer. USB answers from t_usbReply, and the cloud and unlisted kinds give
    // Unknown.
    switch (m_connKind.load()) {
    case DevConnTervixNet:
    case DevConnTervixFdNet: return CNetProtocolBase::LastReply();
    case DevConnUsb: return t_usbReply;
    default: return DeviceReply::Unknown;
    }
}

// Clock ----------------------------------------------------------------------------------------------------

int CDeviceMgr::SetDeviceTime(const SYSTEMTIME& st) {
    // The kind chooses the branch, and within USB the device type chooses between the plug-in and
    // the VCI library. Most operations below follow this pattern: 1 means done, while a refused
    // call, a missing protocol and an unsupported kind all give 0.
    switch (m_connKind.load()) {
    case DevConnUsb:
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            const std::int64_t seconds = SystemTimeToTime64(&st, FALSE);
            // Refused before the cast to unsigned, where a time of -1 would turn into an enormous
            // positive count.
            if (seconds < 0) return 0;
            BYTE us[8];
            // The plug-in takes the time as one 64-bit count of microseconds, built from whole
            // seconds. One second is 1000000, or 0xF4240, and goes out as 40 42 0F followed by
            // five zero bytes.
            PutLe64(us, static_cast<std::uint64_t>(seconds) * 1000000u);
            return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_SET_TIME, us); })
                       ? 1 : 0;
        } else {
            BYTE fields[16];
            // The VCI time record is eight 16-bit words in the member order of SYSTEMTIME, with
            // the day of the week between month and day. GetDeviceTime lists its words in the same
            // order; changing one list without the other would swap fields. The year 2024, 0x07E8,
            // is sent as E8 07.
            const std::uint16_t words[8] = {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay,
                                            st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
            for (int i = 0; i < 8; ++i) PutLe16(fields + 2 * i, words[i]);
            return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_TIME, fields); })
                       ? 1 : 0;
        }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->SetDeviceTime(st, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->SetDeviceTime(st, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->SetDeviceTime(st) : 0;
    default: return 0;
    }
}

int CDeviceMgr::GetDeviceTime(SYSTEMTIME* st) {
    if (!st) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb:
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            BYTE us[8] = {};
            if (!RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_GET_TIME, us); }))
                return 0;
            // Converted into a local first, so that the caller's time stays as it was if the
            // conversion fails.
            SYSTEMTIME local;
            // The division comes before the cast to signed: even the largest 64-bit count divided
            // by 1000000 fits a signed value. It also drops the fraction, so 1500000 microseconds
            // read as second 1, and the milliseconds are then set to 0 to match.
            if (!Time64ToSystemTime(static_cast<std::int64_t>(GetLe64(us) / 1000000u), &local)) return 0;
            local.wMilliseconds = 0;
            *st = local;
            return 1;
        } else {
            BYTE fields[16] = {};
            if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_TIME, fields); }))
                return 0;
            // The pointers put the words back in the order SetDeviceTime sends them. They are
            // followed only after the library has answered, so a failed read leaves the caller's
            // time unchanged.
            std::uint16_t* words[8] = {&st->wYear, &st->wMonth, &st->wDayOfWeek, &st->wDay,
                                       &st->wHour, &st->wMinute, &st->wSecond, &st->wMilliseconds};
            for (int i = 0; i < 8; ++i) *words[i] = GetLe16(fields + 2 * i);
            return 1;
        }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetDeviceTime(st, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetDeviceTime(st, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->GetDeviceTime(st) : 0;
    default: return 0;
    }
}

BOOL CDeviceMgr::SetRealTimeTransfer(BOOL on) {
    // Only two USB device types have this switch. For any other device there is nothing to do, and
    // that counts as success, so callers need not ask first what kind of device is current. A TRUE
    // answer is therefore no proof that a device was told anything.
    if (m_connKind.load() != DevConnUsb) return TRUE;
    const DWORD type = CurrentUsbType();
    if (type != kUsbDevTypeLogger && type != kUsbDevTypeMini) return TRUE;
    // Reduced to 1 or 0, because a BOOL may carry any non-zero value as true.
    DWORD value = on ? 1 : 0;
    return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CAN_TRANSFER, &value); }) ? 1 : 0;
}

// Configuration ------------------------------------------------------------------------------------------

int CDeviceMgr::SetDeviceConfig(const char* data, int length) {
    // A length of 0 passes this check and is handed on as an empty block; only a null pointer or a
    // negative length is refused. The negative length has to be stopped here, since the blocks
    // below hold it as an unsigned number, where -1 would read as 4294967295.
    if (!data || length < 0) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        const bool qvx = CurrentUsbType() == kUsbDevTypeCanFd;
        // The block types hold a plain pointer because they serve reads as well, hence the
        // const_cast. Both blocks describe the same bytes and only the one matching the device
        // type is used. They live on the stack, so the data must stay valid until the library call
        // returns.
        QvxcanBlock qblock{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
        VciDataBlock vblock{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
        if (qvx)
            return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_SET_CONFIG, &qblock); })
                       ? 1 : 0;
        return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CONFIG, &vblock); }) ? 1 : 0;
    }
    case DevConnTervixNet:
        return m_t.tervix ? m_t.tervix->SetDeviceConfig(reinterpret_cast<const std::uint8_t*>(data), length, Mac()) : 0;
    case DevConnTervixFdNet:
        // Sends the configuration as request 2, 2; ReadDeviceConfig reads it back with 2, 1.
        return m_t.tervixFd
                   ? m_t.tervixFd->SendRequest(Mac(), 2, 2, reinterpret_cast<const std::uint8_t*>(data), length)
                   : 0;
    case DevConnCloud: {
        if (!m_t.cloud) return 0;
        NVX_Buffer in{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
        // The cloud library reports success as 0, the opposite of this class, so the result is
        // compared with 0 and turned into 1 or 0. The same holds for the other ExecCmd and
        // DeviceCtrl calls below.
        return m_t.cloud->Api().ExecCmd(m_t.cloud->GetHandle(), NVX_CMD_SET_CFG, &in, nullptr) == 0 ? 1 : 0;
    }
    default: return 0;
    }
}

int CDeviceMgr::GetDeviceConfigSize() {
    switch (m_connKind.load()) {
    case DevConnUsb: {
        // This type gives no size in advance. Its configuration is read whole with
        // ReadDeviceConfig, which in turn refuses the other USB types; for those the caller asks
        // the size here and then calls GetDeviceConfig.
        if (CurrentUsbType() == kUsbDevTypeCanFd) return 0;
        DWORD size = 0;
        if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_CONFIG_SIZE, &size); }))
            return 0;
        // Held to the largest int, as a size of 0x80000000 or more would otherwise come out
        // negative.
        return static_cast<int>(std::min<DWORD>(size, 0x7FFFFFFF));
    }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetDeviceConfigSize(Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetDeviceConfigSize(Mac()) : 0;
    case DevConnCloud: {
        if (!m_t.cloud) return 0;
        std::uint32_t size = 0;
        if (m_t.cloud->Api().ExecCmd(m_t.cloud->GetHandle(), NVX_CMD_GET_CFG, nullptr, &size) != 0) return 0;
        return static_cast<int>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    }
    default: return 0;
    }
}

int CDeviceMgr::GetDeviceConfig(char* buffer, int length) {
    // The length is the room in the caller's buffer. The result tells only whether the read
    // succeeded, not how many bytes arrived, so the caller needs the size from
    // GetDeviceConfigSize.
    if (!buffer || length < 0) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            QvxcanBlock block{static_cast<std::uint32_t>(length), buffer};
            return RunQvx(false, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_GET_CONFIG, &block); })
                       ? 1 : 0;
        }
        VciDataBlock block{static_cast<std::uint32_t>(length), buffer};
        return RunVci(false, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_CONFIG, &block); }) ? 1 : 0;
    }
    case DevConnTervixNet:
        return m_t.tervix ? m_t.tervix->GetDeviceConfig(reinterpret_cast<std::uint8_t*>(buffer), length, Mac()) : 0;
    case DevConnTervixFdNet:
        return m_t.tervixFd ? m_t.tervixFd->GetDeviceConfig(reinterpret_cast<std::uint8_t*>(buffer), length, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->GetDeviceConfig(buffer, length) : 0;
    default: return 0;
    }
}

int CDeviceMgr::ReadDeviceConfig(ByteBuffer& out) {
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() != kUsbDevTypeCanFd) return 0;
        std::vector<char> buffer(kQvxConfigSize, 0);
        QvxcanBlock block{static_cast<std::uint32_t>(buffer.size()), buffer.data()};
        const DWORD ok = RunQvx(false, true, [&](IQvxcanApi& q, QvxcanHandle h) {
            // Length goes in as the capacity and comes back as the delivered count. Setting it
            // right before the call means that a repeated run of this function would again offer
            // the whole buffer and not just the count left by the run before.
            block.Length = static_cast<std::uint32_t>(buffer.size());
            return q.GetReference(h, QVXREF_GET_CONFIG, &block);
        });
        if (!ok) return 0;
        // The library reports what it delivered; never more than the buffer.
        const std::size_t delivered = std::min<std::size_t>(block.Length, buffer.size());
        if (delivered) out.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(delivered));
        return 1;
    }
    case DevConnTervixNet: {
        if (!m_t.tervix) return 0;
        NetBytes bytes;
        if (!m_t.tervix->ReadDeviceConfig(bytes, Mac())) return 0;
        out.assign(bytes.begin(), bytes.end());
        return 1;
    }
    case DevConnTervixFdNet: {
        if (!m_t.tervixFd) return 0;
        NetBytes bytes;
        if (!m_t.tervixFd->RequestWithResponse(Mac(), 2, 1, nullptr, 0, bytes, kNetConfigDocBytes)) return 0;
        out.assign(bytes.begin(), bytes.end());
        return 1;
    }
    case DevConnCloud: {
        // The cloud needs two steps: ask the size, then read that many bytes. A size of 0 stands
        // for a missing cloud manager, a failed command and an empty configuration alike, so all
        // three are reported as failure and not as an empty document.
        const int size = GetDeviceConfigSize();
        if (size <= 0) return 0;
        std::vector<char> buffer(static_cast<std::size_t>(size), 0);
        if (!m_t.cloud->GetDeviceConfig(buffer.data(), size)) return 0;
        out.assign(buffer.begin(), buffer.end());
        return 1;
    }
    default: return 0;
    }
}

// Log ---------------------------------------------------------------------------------------------------------

int CDeviceMgr::GetDeviceLogSize() {
    switch (m_connKind.load()) {
    case DevConnUsb: {
        DWORD size = 0;
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            QvxcanHandle used = 0;
            if (!RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) {
                    // The handle is kept because RunQvx returns only the result of the call, while
                    // the log size has to be remembered for the handle it was asked on.
                    used = h;
                    return q.GetReference(h, QVXREF_LOG_SIZE, &size);
                }))
                return 0;
            std::lock_guard lock(m_usbLock);
            // GetDeviceLog compares its buffer with this entry, so the size must be asked before
            // the log is read. The full size is stored, not the value capped for the return: a log
            // of 0x80000000 bytes exceeds every possible int length and will be refused there.
            m_qvxLogSize[used] = size;
        } else if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_LOG_SIZE, &size); })) {
            return 0;
        }
        return static_cast<int>(std::min<DWORD>(size, 0x7FFFFFFF));
    }
    case DevConnTervixNet: {
        if (!m_t.tervix) return 0;
        NetBytes log;
        // Here the size is found by fetching the log itself and counting its bytes. The call may
        // thus take as long as the transfer, and an empty log gives 0 just as a failed fetch does.
        return m_t.tervix->FetchDeviceLog(log, Mac()) ? static_cast<int>(log.size()) : 0;
    }
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->FetchDeviceLog(Mac()) : 0;
    case DevConnCloud: {
        if (!m_t.cloud) return 0;
        std::uint32_t size = 0;
        if (m_t.cloud->Api().ExecCmd(m_t.cloud->GetHandle(), NVX_CMD_GET_LOG, nullptr, &size) != 0) return 0;
        return static_cast<int>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    }
    default: return 0;
    }
}

int CDeviceMgr::GetDeviceLog(char* buffer, int length) {
    // For the current device, GetDeviceLogSize comes first: it tells the caller how large a buffer
    // to bring, and on the plug-in path this call fails without it.
    if (!buffer || length < 0) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            // The library copies the whole fetched log and takes no length:
            // a buffer smaller than that log is refused here.
            return RunQvx(false, true, [&](IQvxcanApi& q, QvxcanHandle h) -> DWORD {
                       const auto it = m_qvxLogSize.find(h);
                       // Without a remembered size for this handle nothing is read. With a
                       // remembered size of 4096, a buffer of 4095 bytes is refused and one of
                       // 4096 is accepted.
                       if (it == m_qvxLogSize.end() || it->second > static_cast<DWORD>(length)) return 0;
                       return q.GetReference(h, QVXREF_LOG, buffer);
                   })
                       ? 1 : 0;
        }
        VciDataBlock block{static_cast<std::uint32_t>(length), buffer};
        return RunVci(false, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_LOG, &block); }) ? 1 : 0;
    }
    case DevConnTervixNet:
        return m_t.tervix ? m_t.tervix->GetDeviceLog(reinterpret_cast<std::uint8_t*>(buffer), length, Mac()) : 0;
    case DevConnTervixFdNet:
        return m_t.tervixFd ? m_t.tervixFd->GetDeviceLog(reinterpret_cast<std::uint8_t*>(buffer), length, Mac()) : 0;
    case DevConnCloud: {
        if (!m_t.cloud) return 0;
        NVX_Buffer out{static_cast<std::uint32_t>(length), buffer};
        return m_t.cloud->Api().ExecCmd(m_t.cloud->GetHandle(), NVX_CMD_READ_LOG, nullptr, &out) == 0 ? 1 : 0;
    }
    default: return 0;
    }
}

int CDeviceMgr::ClearDeviceLog() {
    // The cloud has no branch and falls to the default, so clearing its log returns 0 without
    // asking anything.
    switch (m_connKind.load()) {
    case DevConnUsb:
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            DWORD one = 1;
            return RunQvx(false, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_CLEAR_LOG, &one); })
                       ? 1 : 0;
        }
        return RunVci(false, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CLEAR_LOG, nullptr); }) ? 1 : 0;
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->ClearDeviceLog(Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->ClearDeviceLog(Mac()) : 0;
    default: return 0;
    }
}

// Information and status -----------------------------------------------------------------------------------

BOOL CDeviceMgr::ReadBoardInfo(BoardInfoRecord* out) {
    if (!out) return FALSE;
    // Every transport fills this common form, and one conversion at the end turns it into the
    // caller's record. The record is written only on success, so a failed read leaves it as it
    // was.
    NetBoardInfo board;
    int ok = 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        BYTE bytes[kVciBoardInfoSize] = {};
        ok = RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.ReadBoardInfo(t, i, bytes); }) ? 1 : 0;
        if (ok) board = DecodeBoardInfo(bytes);
        break;
    }
    case DevConnTervixNet: ok = m_t.tervix ? m_t.tervix->ReadBoardInfo(&board, Mac()) : 0; break;
    case DevConnTervixFdNet: ok = m_t.tervixFd ? m_t.tervixFd->ReadBoardInfo(&board, Mac()) : 0; break;
    case DevConnCloud: ok = m_t.cloud ? m_t.cloud->ReadBoardInfo(&board) : 0; break;
    default: return FALSE;
    }
    if (ok) *out = ToBoardInfoRecord(board);
    return ok ? TRUE : FALSE;
}

BOOL CDeviceMgr::GetDevInfo(MiniDevInfo* out) {
    // Only USB devices served by the plug-in have this document; all others are turned away before
    // any library call. The log line below prints a constant 1 because it is reached for USB
    // devices alone.
    if (!out || m_connKind.load() != DevConnUsb) return FALSE;
    LOG_LINE("CDeviceMgr::GetDevInfo", "IsUSBDevice : %d", 1);
    if (CurrentUsbType() != kUsbDevTypeCanFd) return FALSE;
    std::string text;
    if (!QvxGetJson(QVXREF_DEV_INFO, &text)) return FALSE;
    return ParseDevJsonInfo(text, out) ? TRUE : FALSE;
}

BOOL CDeviceMgr::SetRecording(int start) {
    switch (m_connKind.load()) {
    case DevConnUsb:
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            // The plug-in has separate command codes for starting and stopping, sent through one
            // control reference. The VCI library instead has one recording reference that takes 1
            // or 0.
            DWORD code = start ? DEVCTRL_START_RECORDING : DEVCTRL_STOP_RECORDING;
            return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_DEV_CTRL, &code); })
                       ? 1 : 0;
        } else {
            DWORD value = start ? 1 : 0;
            return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_RECORD, &value); }) ? 1 : 0;
        }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->SetRecording(start, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->DeviceControl(start, Mac()) : 0;
    case DevConnCloud:
        // The null test comes first in the condition, so the library is not called without a cloud
        // manager; the whole expression then gives 0.
        return m_t.cloud && m_t.cloud->Api().DeviceCtrl(m_t.cloud->GetHandle(),
                                                          start ? NVX_CTRL_START_REC : NVX_CTRL_STOP_REC, 1) == 0
                   ? 1 : 0;
    default: return 0;
    }
}

BOOL CDeviceMgr::GetDeviceStatus(DevStatusBytes* out) {
    if (!out) return FALSE;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            std::string text;
            if (!QvxGetJson(QVXREF_STATUS, &text)) return FALSE;
            return ParseDevStatusJson(text, out) ? TRUE : FALSE;
        }
        // The library hands out as many status bytes as its devices have.
        BYTE bytes[16] = {};
        // The larger buffer starts with the caller's own bytes. Those the library does not write
        // therefore come back unchanged when the buffer is copied out, instead of turning into
        // zero.
        std::memcpy(bytes, out->Bytes, sizeof(out->Bytes));
        if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_STATUS, bytes); }))
            return FALSE;
        std::memcpy(out->Bytes, bytes, sizeof(out->Bytes));
        return TRUE;
    }
    case DevConnTervixNet: {
        std::uint8_t four[4];
        if (!m_t.tervix || !m_t.tervix->GetDeviceStatus(four, Mac())) return FALSE;
        // This protocol delivers four status bytes. The rest of the record keeps the caller's
        // values.
        std::memcpy(out->Bytes, four, 4);
        return TRUE;
    }
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetDeviceStatus(out, Mac()) : FALSE;
    case DevConnCloud: {
        if (!m_t.cloud) return FALSE;
        // The model's traits decide how the cloud status is read: either the whole record is
        // filled directly, or the other query gives four bytes, which are copied over the start of
        // the record.
        if (!GetModelTraits(m_t.cloud->GetModel()).CloudStatusIni) return m_t.cloud->GetDeviceStatus(out);
        BYTE four[4];
        if (!m_t.cloud->GetDeviceStatusIni(four)) return FALSE;
        std::memcpy(out->Bytes, four, 4);
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL CDeviceMgr::ClearDeviceStorage() {
    switch (m_connKind.load()) {
    case DevConnUsb:
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            DWORD code = DEVCTRL_CLEAR_STORAGE;
            return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_DEV_CTRL, &code); })
                       ? 1 : 0;
        }
        return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CLEAR_STORAGE, nullptr); }) ? 1 : 0;
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->ClearDeviceStorage(Mac()) : 0;
    case DevConnTervixFdNet: {
        if (!m_t.tervixFd) return 0;
        // This protocol clears the storage with a request that carries a single byte, and the
        // result of sending it is returned as it stands.
        const std::uint8_t two = 2;
        return m_t.tervixFd->SendRequest(Mac(), 33, 1, &two, 1);
    }
    case DevConnCloud:
        return m_t.cloud && m_t.cloud->Api().DeviceCtrl(m_t.cloud->GetHandle(), NVX_CTRL_CLR_DEV, 1) == 0 ? 1 : 0;
    default: return 0;
    }
}

int CDeviceMgr::GetCloudSN(char out[33]) {
    if (!out) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            // Held across the information query, which takes it again.
            std::lock_guard lock(m_usbLock);
            MiniDevInfo info;
            if (!GetDevInfo(&info)) return 0;
            // Cut after the conversion to bytes, so the limit counts bytes and not wide
            // characters. With at most 32 bytes copied into 33 cleared ones, a terminator always
            // remains: a text of 40 bytes gives its first 32.
            const std::string sn = WideToAnsi(info.Text4).substr(0, 32);
            std::memset(out, 0, 33);
            std::memcpy(out, sn.data(), sn.size());
            return 1;
        }
        char buffer[33] = {};
        if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_CLOUD_SN, buffer); }))
            return 0;
        // The library is handed all 33 bytes and may fill the last one, so the terminator is set
        // again after the call. The caller's buffer is written only once the read has succeeded.
        buffer[32] = 0;
        std::memcpy(out, buffer, 33);
        return 1;
    }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetCloudSN(out, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetCloudSN(out, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->GetCloudSN(out) : 0;
    default: return 0;
    }
}

int CDeviceMgr::GetMobileNetStatus(BYTE out[4]) {
    if (!out) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            std::string text;
            if (!QvxGetJson(QVXREF_STATUS, &text)) return 0;
            // On this path only out[0] and out[1] are filled; the other two bytes keep the
            // caller's values. The VCI path below copies all four.
            return ParseMobileStatusJson(text, out) ? 1 : 0;
        }
        BYTE bytes[4] = {};
        if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_MOBILE, bytes); }))
            return 0;
        std::memcpy(out, bytes, 4);
        return 1;
    }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetMobileNetStatus(out, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetMobileNetStatus(out, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->GetMobileNetStatus(out) : 0;
    default: return 0;
    }
}

int CDeviceMgr::GetNetDevInfo(NetDevInfo* out) {
    if (!out) return 0;
    // Only the TERVIXFD protocol and the cloud provide this record. USB and TERVIX devices get 0
    // with the output untouched.
    switch (m_connKind.load()) {
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetDeviceInfo(out, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->GetDeviceInfo(out) : 0;
    default: return 0;
    }
}

// Firmware --------------------------------------------------------------------------------------------------

int CDeviceMgr::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    // The plug-in is given the path of the firmware file and ignores the image, while every other
    // transport is given the image and ignores the path. A caller that does not know the device
    // must supply both.
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() == kUsbDevTypeCanFd) {
            // 260 UTF-16 units, zero-filled; a longer path cannot be named.
            const std::u16string units(path.begin(), path.end());
            // At most 259 units are let through, so the last of the 260 stays zero and ends the
            // text. A path of 259 units fills bytes 0 to 517 and leaves 518 and 519 clear.
            if (units.size() >= 260) return 0;
            BYTE record[520] = {};
            for (std::size_t i = 0; i < units.size(); ++i) PutLe16(record + 2 * i, units[i]);
            return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_FIRMWARE, record); })
                       ? 1 : 0;
        }
        // Checked only here, after the plug-in's branch, because that branch does not use the
        // image and may be called without one.
        if (!image || size <= 0) return 0;
        VciDataBlock block{static_cast<std::uint32_t>(size), const_cast<BYTE*>(image)};
        return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_FIRMWARE, &block); }) ? 1 : 0;
    }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->StartFirmwareUpdate(image, size, Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->StartFirmwareUpdate(image, size, Mac()) : 0;
    case DevConnCloud: return m_t.cloud ? m_t.cloud->StartFirmwareUpdate(image, size) : 0;
    default: return 0;
    }
}

// The firmware state and progress of a USB device: a VCI reference code, or
// one of the two words qvxcan answers code 6 with.
int CDeviceMgr::UsbFirmwareWord(DWORD vciRef, int qvxWord, int* out) {
    // The plug-in answers with both words at once, and qvxWord picks one: 0 takes bytes 0 to 3 and
    // 1 takes bytes 4 to 7. It must be 0 or 1, as the buffer holds just these two. The VCI library
    // has a separate reference code for each value. On failure the output is not written.
    if (CurrentUsbType() == kUsbDevTypeCanFd) {
        BYTE two[8] = {};
        if (!RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_FW_STATE, two); }))
            return 0;
        *out = static_cast<std::int32_t>(GetLe32(two + 4 * qvxWord));
        return 1;
    }
    DWORD value = 0;
    if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, vciRef, &value); }))
        return 0;
    *out = static_cast<int>(value);
    return 1;
}

int CDeviceMgr::GetFirmwareUpdateState(int* out) {
    if (!out) return 0;
    // TERVIXFD and the cloud are not asked: they report state 0 with success, even when the
    // protocol object is missing. For these two, what changes during an update is read through
    // GetFirmwareUpdateProgress.
    switch (m_connKind.load()) {
    case DevConnUsb: return UsbFirmwareWord(VCI_GETREF_FW_STATE, 0, out);
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetFirmwareUpdateState(out, Mac()) : 0;
    case DevConnTervixFdNet:
    case DevConnCloud: *out = 0; return 1;
    default: return 0;
    }
}

int CDeviceMgr::GetFirmwareUpdateProgress(int* out) {
    if (!out) return 0;
    switch (m_connKind.load()) {
    case DevConnUsb: return UsbFirmwareWord(VCI_GETREF_FW_PROGRESS, 1, out);
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->GetFirmwareUpdateProgress(out) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->GetFirmwareUpdateProgress(out) : 0;
    case DevConnCloud:
        if (!m_t.cloud) return 0;
        *out = static_cast<int>(m_t.cloud->GetUpgradeProgress());
        return 1;
    default: return 0;
    }
}

// Only the cloud upgrade asks between its steps whether to go on; the other
// transports run to their end once started.
int CDeviceMgr::CancelFirmwareUpdate() {
    // Returns 0 for every kind but the cloud, and for the cloud without its manager, so 0 here
    // means that no cancel was passed on.
    if (m_connKind.load() != DevConnCloud || !m_t.cloud) return 0;
    return m_t.cloud->CancelUpgrade();
}

// Files, mass storage, GB/T 32960 --------------------------------------------------------------------------

int CDeviceMgr::GetDeviceFileList(std::vector<DevFileRecord>& out) {
    // Works in two calls: the first asks how many files there are, the second fetches that many
    // fixed-size records in one block. The caller's list is replaced only when the outcome is
    // known, so a failed call leaves the earlier list in place.
    if (m_connKind.load() != DevConnUsb) return 0;
    DWORD count = 0;
    if (!RunVci(true, false, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_FILE_COUNT, &count); }))
        return 0;
    // The count is judged as a signed number, so a value such as 0xFFFFFFFF reads as -1 and counts
    // as no files. That is a success with an empty list, not a failure.
    if (static_cast<std::int32_t>(count) <= 0) {
        out.clear();
        return 1;
    }
    // A count the device claims is bounded before the list is sized for it.
    constexpr DWORD kMaxFiles = 200000;
    if (count > kMaxFiles) return 0;
    std::vector<BYTE> bytes(static_cast<std::size_t>(count) * DevFileRecord::kSize, 0);
    VciDataBlock block{static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    if (!RunVci(false, false, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_FILE_LIST, &block); }))
        return 0;
    out.clear();
    // Decodes as many records as were counted. The block was zero-filled, so any record the
    // library did not write appears as an empty path with size 0.
    for (DWORD i = 0; i < count; ++i) out.push_back(DevFileRecord::Decode(bytes.data() + i * DevFileRecord::kSize));
    return 1;
}

int CDeviceMgr::ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) {
    // The buffer must have room for the request record as well as for the file: a file of 10 bytes
    // still needs kSize bytes. The comparison is made in 64 bits because the file size is
    // unsigned; a file of 3000000000 bytes is refused for any int length.
    if (!dest || length < static_cast<int>(DevFileRecord::kSize) || static_cast<std::int64_t>(length) < file.Size)
        return 0;
    if (m_connKind.load() != DevConnUsb || CurrentUsbType() == kUsbDevTypeCanFd) return 0;
    OpenDevice(m_curIndex.load());
    // The same memory serves both ways: it carries the record that names the file into the library
    // and receives the answer. The record must be written before the call, and whatever the caller
    // had at the start of the buffer is lost even when the read fails.
    file.EncodeTo(dest);
    VciDataBlock block{static_cast<std::uint32_t>(length), dest};
    return RunVci(false, false, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_FILE_READ, &block); }) ? 1 : 0;
}

int CDeviceMgr::SetMassStorage(DWORD on) {
    if (m_connKind.load() != DevConnUsb) return 0;
    DWORD value = on;
    return RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_MASS_STORAGE, &value); }) ? 1 : 0;
}

int CDeviceMgr::GetGbt32960ConfigSize() {
    if (m_connKind.load() != DevConnUsb) return 0;
    // An empty block without a buffer asks for the length only. The library puts it into Length,
    // and GetGbt32960Config then uses the same reference code with a real buffer of that size.
    VciDataBlock block{0, nullptr};
    if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_GBT32960, &block); }))
        return 0;
    return static_cast<int>(std::min<std::uint32_t>(block.Length, 0x7FFFFFFF));
}

int CDeviceMgr::GetGbt32960Config(char* buffer, int size) {
    // The size is the room in the buffer. The length the library leaves in the block is not passed
    // back, so the caller goes by the size it asked for earlier.
    if (!buffer || size < 0 || m_connKind.load() != DevConnUsb) return 0;
    VciDataBlock block{static_cast<std::uint32_t>(size), buffer};
    return RunVci(false, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_GBT32960, &block); }) ? 1 : 0;
}

int CDeviceMgr::SetGbt32960Config(const char* buffer, int size) {
    if (!buffer || size < 0 || m_connKind.load() != DevConnUsb) return 0;
    VciDataBlock block{static_cast<std::uint32_t>(size), const_cast<char*>(buffer)};
    return RunVci(false, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_GBT32960, &block); }) ? 1 : 0;
}

// Device control -------------------------------------------------------------------------------------------

BOOL CDeviceMgr::RestoreFactory() {
    switch (m_connKind.load()) {
    case DevConnUsb: {
        // Among USB devices only the plug-in's type has this command; the others are refused
        // without a call. The cloud has no branch either and gets FALSE from the default.
        if (CurrentUsbType() != kUsbDevTypeCanFd) return FALSE;
        DWORD code = DEVCTRL_RESTORE_FACTORY;
        return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_DEV_CTRL, &code); })
                   ? 1 : 0;
    }
    case DevConnTervixNet: return m_t.tervix ? m_t.tervix->RestoreFactory(Mac()) : 0;
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->RestoreFactory(Mac()) : 0;
    default: return FALSE;
    }
}

BOOL CDeviceMgr::RestartDevice() {
    // Narrower than RestoreFactory: TERVIX devices have no restart here and get FALSE, as the
    // cloud does. Only the plug-in's USB type and TERVIXFD devices can be restarted.
    switch (m_connKind.load()) {
    case DevConnUsb: {
        if (CurrentUsbType() != kUsbDevTypeCanFd) return FALSE;
        DWORD code = DEVCTRL_RESTART;
        return RunQvx(true, true, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_DEV_CTRL, &code); })
                   ? 1 : 0;
    }
    case DevConnTervixFdNet: return m_t.tervixFd ? m_t.tervixFd->RestartDevice(Mac()) : 0;
    default: return FALSE;
    }
}
