/*
 * Carries out device commands for CAN FD USB models by passing each to the IQvxcanApi library as a
 * get or set by reference number on an open handle. Open stores the handle by model and index, and
 * RunQvx finds it again for the host's current model and index. Information and status arrive as
 * JSON text, which GetJson fetches and the Parse functions turn into fixed fields; time, log size
 * and firmware state are binary values. GetDeviceLogSize has to succeed before GetDeviceLog, which
 * checks the caller's buffer against the remembered size.
 */
#include "app/comm/UsbQvxcanTransport.h"

#include "app/config/JsonParseLock.h"
#include "foundation/Utility.h"
#include "platform/TextPages.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

namespace {

// The device-type number each CAN FD USB model reports in its "DevType": its code.
int ExpectedDevType(int model) {
    // -1 stands for a model that is not CAN FD USB or has no row in the table; Open refuses it
    // before comparing.
    const DevTypeCodeRow* row = IsCanFdUsbModel(model) ? FindDevTypeCodeRow(model) : nullptr;
    return row ? row->Code : -1;
}

bool ModelInRange(int model) { return model >= 0 && model < kDeviceModelCount; }

// Gives null for a null or non-object parent, so lookups can be nested without testing each level,
// as with "Cloud" and then "Connected".
const cJSON* Item(const cJSON* object, const char* key) {
    return object && cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
}
// The step through int makes the narrowing keep the low eight bits: 300 becomes 44 and -1 becomes
// 255.
BYTE ByteOf(const cJSON* item) { return static_cast<BYTE>(static_cast<int>(JsonGetNumber(item))); }

// Ends at the first zero byte or at the end of the buffer, so a reply that fills the buffer
// without a terminator is not read past its end.
std::string TextOf(const std::vector<char>& buffer) { return std::string(buffer.data(), strnlen(buffer.data(), buffer.size())); }

}  // namespace

// Documents ------------------------------------------------------------------------------------------------

bool ParseDevJsonInfo(const std::string& text, MiniDevInfo* out) {
    // Succeeds for any JSON object, even one that lacks some of the keys. On false, out is
    // unchanged.
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    out->Word = static_cast<std::uint32_t>(static_cast<int>(JsonGetNumber(Item(doc.get(), "DevType"))));
    out->FwVersion = JsonGetWString(Item(doc.get(), "Firmware"));
    out->HwVersion = JsonGetWString(Item(doc.get(), "Hardware"));
    out->SerialNo = JsonGetWString(Item(doc.get(), "SN"));
    out->Text3 = JsonGetWString(Item(doc.get(), "Model"));
    out->Text4 = JsonGetWString(Item(doc.get(), "CloudSN"));
    return true;
}

bool ParseDevStatusJson(const std::string& text, DevStatusBytes* out) {
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    const cJSON* recorder = Item(doc.get(), "Recorder");
    out->Bytes[0] = ByteOf(Item(recorder, "RecordState"));
    out->Bytes[1] = ByteOf(Item(recorder, "StorageState"));
    // The document tells no storage-clean state.
    out->Bytes[2] = 0;
    out->CleanStateKnown = false;
    out->Bytes[3] = ByteOf(Item(Item(doc.get(), "Cloud"), "Connected"));
    // Without a GPS object, bytes 4 and 5 keep what the caller put there, so the caller has to
    // preset them.
    if (const cJSON* gps = Item(doc.get(), "GPS"); gps && cJSON_IsObject(gps)) {
        out->Bytes[4] = ByteOf(Item(gps, "State"));
        out->Bytes[5] = ByteOf(Item(gps, "NumSat"));
    }
    return true;
}

bool ParseMobileStatusJson(const std::string& text, BYTE out[2]) {
    JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc || !cJSON_IsObject(doc.get()) || !out) return false;
    const cJSON* nic = Item(doc.get(), "NIC");
    out[0] = ByteOf(Item(nic, "MobileState"));
    out[1] = ByteOf(Item(nic, "MobileSignal"));
    return true;
}

// Opening and closing (under the manager's lock) ------------------------------------------------------------

CUsbQvxcanTransport::CUsbQvxcanTransport(IDeviceTransportHost& host, std::shared_ptr<IVciApi> usbvci,
                                         std::shared_ptr<IQvxcanApi> qvxcan)
    : CUsbTransport(host, std::move(usbvci), nullptr), m_qvxcan(std::move(qvxcan)) {}

// Opens the device twice: a probe handle to read its information, closed again before any result
// is judged, and then the handle that is kept. A device of another type is turned away before the
// second open.
BOOL CUsbQvxcanTransport::Open(DWORD index) {
    const int model = m_host.CurrentModel();
    if (!m_qvxcan || !ModelInRange(model)) return FALSE;
    IQvxcanApi& q = *m_qvxcan;
    // The device must say it is this model before it counts as open.
    const QvxcanHandle probe = q.OpenDevice(kUsbDevTypeCanFd, index, 0);
    if (!probe) return FALSE;
    std::vector<char> json(kJsonSize, 0);
    QvxcanBlock block{static_cast<std::uint32_t>(json.size()), json.data()};
    const DWORD read = q.GetReference(probe, QVXREF_DEV_INFO, &block);
    q.CloseDevice(probe);
    if (!read) return FALSE;
    MiniDevInfo info;
    ParseDevJsonInfo(TextOf(json), &info);
    const int expected = ExpectedDevType(model);
    if (expected < 0 || static_cast<int>(info.Word) != expected) return FALSE;
    const QvxcanHandle handle = q.OpenDevice(kUsbDevTypeCanFd, index, 0);
    // A failed open is stored as 0 too, replacing any older handle. RunQvx and Close both treat 0
    // as no device.
    m_handles[model][index] = handle;
    return handle ? TRUE : FALSE;
}

bool CUsbQvxcanTransport::Close(DWORD index) {
    // The handle stays: the next open replaces it.
    const int model = m_host.CurrentModel();
    if (!ModelInRange(model)) return true;
    const auto it = m_handles[model].find(index);
    if (m_qvxcan && it != m_handles[model].end() && it->second) m_qvxcan->CloseDevice(it->second);
    return true;
}

// Common path of the library commands. The result is 0 when the model is out of range, the library
// is absent or no handle is stored, just as when the call itself fails, so callers cannot tell
// these apart.
DWORD CUsbQvxcanTransport::RunQvx(CallRule rule, const QvxCall& call) {
    ForgetReply();
    return Run(rule, [&]() -> DWORD {
        // Model, index and handle are looked up inside the call and not before Run, so each time
        // Run invokes it the handle stored at that moment is used.
        const int model = m_host.CurrentModel();
        if (!ModelInRange(model) || !m_qvxcan) return 0;
        const auto it = m_handles[model].find(m_host.CurrentIndex());
        if (it == m_handles[model].end() || !it->second) return 0;
        return call(*m_qvxcan, it->second);
    });
}

// Fetches one document into a zero-filled buffer of kJsonSize bytes. On failure text is left as it
// was.
int CUsbQvxcanTransport::GetJson(DWORD ref, std::string& text) {
    std::vector<char> buffer(kJsonSize, 0);
    const DWORD ok = RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) {
        QvxcanBlock block{static_cast<std::uint32_t>(buffer.size()), buffer.data()};
        return q.GetReference(h, ref, &block);
    });
    if (!ok) return 0;
    text = TextOf(buffer);
    return 1;
}

BOOL CUsbQvxcanTransport::Control(DevCtrlCode code) {
    // The library takes the code through a pointer, so it needs a variable that lives until RunQvx
    // returns.
    DWORD value = code;
    return RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_DEV_CTRL, &value); }) ? 1 : 0;
}

// Clock ------------------------------------------------------------------------------------------------------

int CUsbQvxcanTransport::SetDeviceTime(const SYSTEMTIME& st) {
    const std::int64_t seconds = SystemTimeToTime64(&st, FALSE);
    // A time that cannot be expressed as non-negative seconds is refused here, before the unsigned
    // conversion below could turn it into a huge value.
    if (seconds < 0) return 0;
    BYTE us[8];
    // The device takes microseconds as eight little-endian bytes: 1,700,000,000 seconds are sent
    // as 1,700,000,000,000,000.
    usbfield::PutLe64(us, static_cast<std::uint64_t>(seconds) * 1000000u);
    return RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_SET_TIME, us); }) ? 1 : 0;
}

int CUsbQvxcanTransport::GetDeviceTime(SYSTEMTIME& st) {
    BYTE us[8] = {};
    if (!RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_GET_TIME, us); })) return 0;
    SYSTEMTIME local;
    // The division drops the fraction: 5,900,000 microseconds count as 5 seconds. The conversion
    // goes into a local, so st changes only on success.
    if (!Time64ToSystemTime(static_cast<std::int64_t>(usbfield::GetLe64(us) / 1000000u), &local)) return 0;
    local.wMilliseconds = 0;
    st = local;
    return 1;
}

// Configuration ------------------------------------------------------------------------------------------------

int CUsbQvxcanTransport::SetDeviceConfig(const char* data, int length) {
    QvxcanBlock block{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
    return RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_SET_CONFIG, &block); }) ? 1 : 0;
}

int CUsbQvxcanTransport::GetDeviceConfig(char* buffer, int length) {
    // The library writes straight into the caller's buffer. The delivered length stays in the
    // block and is not passed on; ReadDeviceConfig is the variant that uses it.
    QvxcanBlock block{static_cast<std::uint32_t>(length), buffer};
    return RunQvx(kRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_GET_CONFIG, &block); }) ? 1 : 0;
}

int CUsbQvxcanTransport::ReadDeviceConfig(ByteBuffer& out) {
    std::vector<char> buffer(kConfigSize, 0);
    QvxcanBlock block{static_cast<std::uint32_t>(buffer.size()), buffer.data()};
    const DWORD ok = RunQvx(kRetry, [&](IQvxcanApi& q, QvxcanHandle h) {
        // The library overwrites Length with what it delivered, so every attempt must start again
        // from the full capacity.
        block.Length = static_cast<std::uint32_t>(buffer.size());
        return q.GetReference(h, QVXREF_GET_CONFIG, &block);
    });
    if (!ok) return 0;
    // The library reports what it delivered; never more than the buffer.
    const std::size_t delivered = std::min<std::size_t>(block.Length, buffer.size());
    // An empty configuration still returns 1 but leaves out untouched, so success does not mean
    // that out was filled.
    if (delivered) out.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(delivered));
    return 1;
}

// Log -----------------------------------------------------------------------------------------------------------

int CUsbQvxcanTransport::GetDeviceLogSize() {
    DWORD size = 0;
    QvxcanHandle used = 0;
    if (!RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) {
            // Remembers which handle answered, because the size is filed under that handle and
            // GetDeviceLog looks it up the same way.
            used = h;
            return q.GetReference(h, QVXREF_LOG_SIZE, &size);
        }))
        return 0;
    {
        std::lock_guard lock(m_host.UsbLock());
        m_logSize[used] = size;
    }
    // The map keeps the full size while the result is capped to fit an int: 3,000,000,000 is
    // returned as 2,147,483,647.
    return static_cast<int>(std::min<DWORD>(size, 0x7FFFFFFF));
}

int CUsbQvxcanTransport::GetDeviceLog(char* buffer, int length) {
    // The library copies the whole fetched log and takes no length: a buffer
    // smaller than that log is refused here.
    return RunQvx(kRetry, [&](IQvxcanApi& q, QvxcanHandle h) -> DWORD {
               // No remembered size for this handle means refusal, so a handle that is new after a
               // reopen needs GetDeviceLogSize first. With 5000 bytes remembered, a length of 4096
               // gives 0 and a length of 5000 goes through.
               const auto it = m_logSize.find(h);
               if (it == m_logSize.end() || it->second > static_cast<DWORD>(length)) return 0;
               return q.GetReference(h, QVXREF_LOG, buffer);
           })
               ? 1 : 0;
}

int CUsbQvxcanTransport::ClearDeviceLog() {
    DWORD one = 1;
    return RunQvx(kRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_CLEAR_LOG, &one); }) ? 1 : 0;
}

// Information, status and control ----------------------------------------------------------------------------------

BOOL CUsbQvxcanTransport::GetDevInfo(MiniDevInfo& out) {
    LogDevInfoQuery();
    std::string text;
    if (!GetJson(QVXREF_DEV_INFO, text)) return FALSE;
    return ParseDevJsonInfo(text, &out) ? TRUE : FALSE;
}

BOOL CUsbQvxcanTransport::SetRecording(int start) { return Control(start ? DEVCTRL_START_RECORDING : DEVCTRL_STOP_RECORDING); }

BOOL CUsbQvxcanTransport::GetDeviceStatus(DevStatusBytes& out) {
    std::string text;
    if (!GetJson(QVXREF_STATUS, text)) return FALSE;
    return ParseDevStatusJson(text, &out) ? TRUE : FALSE;
}

BOOL CUsbQvxcanTransport::ClearDeviceStorage() { return Control(DEVCTRL_CLEAR_STORAGE); }

int CUsbQvxcanTransport::GetCloudSN(char out[33]) {
    // Held across the information query, which takes it again.
    std::lock_guard lock(m_host.UsbLock());
    MiniDevInfo info;
    if (!GetDevInfo(info)) return 0;
    // At most 32 bytes are kept, so with the 33 zeroed bytes of out the text always ends in a
    // zero. Nothing is written to out when the query fails.
    const std::string sn(plat::LegacyTextWithin(WideToAnsi(info.Text4), 32));
    std::memset(out, 0, 33);
    std::memcpy(out, sn.data(), sn.size());
    return 1;
}

// Reads the same status document as GetDeviceStatus but fills only out[0] and out[1]; the other
// two bytes keep the caller's values.
int CUsbQvxcanTransport::GetMobileNetStatus(BYTE out[4]) {
    std::string text;
    if (!GetJson(QVXREF_STATUS, text)) return 0;
    return ParseMobileStatusJson(text, out) ? 1 : 0;
}

BOOL CUsbQvxcanTransport::RestoreFactory() { return Control(DEVCTRL_RESTORE_FACTORY); }

BOOL CUsbQvxcanTransport::RestartDevice() { return Control(DEVCTRL_RESTART); }

// Firmware ------------------------------------------------------------------------------------------------------------

int CUsbQvxcanTransport::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    // 260 UTF-16 units, zero-filled; a longer path cannot be named.
    const std::u16string units(path.begin(), path.end());
    // At most 259 units pass. They take 518 of the 520 bytes, so the last unit stays zero and ends
    // the path.
    if (units.size() >= 260) return 0;
    BYTE record[520] = {};
    // Each unit takes two bytes, low byte first: unit 3 goes to bytes 6 and 7.
    for (std::size_t i = 0; i < units.size(); ++i) usbfield::PutLe16(record + 2 * i, units[i]);
    return RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.SetReference(h, QVXREF_FIRMWARE, record); }) ? 1 : 0;
}

// Reads two little-endian 32-bit values and picks one: word 0 is bytes 0 to 3, word 1 is bytes 4
// to 7. No other word is valid. State and progress are each fetched by a call of their own, so a
// pair of results may stem from different moments.
int CUsbQvxcanTransport::FirmwareWord(int word, int& out) {
    BYTE two[8] = {};
    if (!RunQvx(kOpenRetry, [&](IQvxcanApi& q, QvxcanHandle h) { return q.GetReference(h, QVXREF_FW_STATE, two); })) return 0;
    out = static_cast<std::int32_t>(usbfield::GetLe32(two + 4 * word));
    return 1;
}

int CUsbQvxcanTransport::GetFirmwareUpdateState(int& out) { return FirmwareWord(0, out); }

int CUsbQvxcanTransport::GetFirmwareUpdateProgress(int& out) { return FirmwareWord(1, out); }
