/*
 * Turns the status bytes of a logger and the result codes of cloud and batch jobs into texts
 * loaded by string id. The device rows begin with one text for all and are then overwritten row by
 * row, each from its own byte, so a row nobody fills still reads sensibly. Failure texts are built
 * from the inside out: first the reason is chosen, then it is put into the placeholder of an outer
 * sentence. Apart from the stall detector, which counts between ticks, the functions keep no
 * state, and a code outside the known range ends in a fallback text.
 */
#include "app/pages/logic/DeviceTexts.h"

#include "app/device/DeviceUtility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "foundation/ResourceText.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

constexpr UINT kStrPending = 435;
constexpr UINT kStrNotRecording = 410;
constexpr UINT kStrRecording = 411;
constexpr UINT kStrDeviceNotSupported = 677;
constexpr UINT kStrConnected = 678;
constexpr UINT kStrNotConnected = 679;
constexpr UINT kStrStorageUnsupported = 736;
constexpr UINT kStrNoSignal = 697;
constexpr UINT kStrCloudFailure = 1170;
constexpr UINT kStrConnectionLostUnsaved = 4792;
constexpr int kResultConnectionLost = 25;
constexpr UINT kStrConnectionRefused = 4790;
constexpr UINT kStrDownloadFailed = 3888;  // "%s" the cause, "%d" the code
constexpr UINT kStrMd5Mismatch = 3889;
constexpr UINT kStrNotOnServer = 3890;
constexpr int kResultMd5Mismatch = 23;
constexpr int kResultNotOnServer = 24;
constexpr UINT kStrListFailed = 3880;      // "%s" the reason
// The reasons must stay consecutive and in the order of the error codes, as RequestReason adds
// error - 1 to this id.
constexpr UINT kStrFirstListReason = 3881; // NVX_REQ_TIMEOUT .. NVX_REQ_TOO_LARGE
constexpr UINT kStrListReasonUnknown = 3887;
constexpr int kListReasonCount = 6;
constexpr UINT kStrLoginFailed = 3891;     // "%s" the reason
constexpr UINT kStrLoginRefused = 3892;
constexpr UINT kStrReplyUnreadable = 3893;
constexpr UINT kStrMqttUnreachable = 3894;
constexpr int kLoginRefused = 3;           // the library's log-in results
constexpr int kLoginMqttFailed = 4;

// The first `placeholder` of a translated text filled in; a translation
// without it keeps its text (a text from the language file is never a format).
std::wstring FillIn(std::wstring text, const wchar_t* placeholder, const std::wstring& value) {
    // The 2 is the length of the placeholder, so only two-character ones such as "%s" and "%d" fit
    // here.
    if (const size_t at = text.find(placeholder); at != std::wstring::npos) text.replace(at, 2, value);
    return text;
}
constexpr UINT kStrFirstBatchReason = 140;
constexpr UINT kStrUnknownBatchReason = 154;

// Texts of the device information dialog (template 146) that have no string of their own.
constexpr int kDeviceInfoDlg = 146;
constexpr UINT kStrReadFailed = ResTextId(kDeviceInfoDlg, 60001);
constexpr UINT kStrGpsOff = ResTextId(kDeviceInfoDlg, 60002);
constexpr UINT kStrGpsInvalid = ResTextId(kDeviceInfoDlg, 60003);
constexpr UINT kStrGpsValid = ResTextId(kDeviceInfoDlg, 60004);
constexpr UINT kStrGpsConfigError = ResTextId(kDeviceInfoDlg, 60005);

constexpr int kDbmBase = -113;  // dBm of signal value 0; each step is 2 dB
constexpr int kNoSignalValue = 32;

// One copy for each of the nine fields of DeviceStatusTexts; a field added there without another
// copy here would start out empty.
DeviceStatusTexts AllRows(const std::wstring& text) { return {text, text, text, text, text, text, text, text, text}; }

}  // namespace

DeviceStatusTexts PendingStatusTexts() { return AllRows(LoadLangString(kStrPending)); }

// Record and storage are filled before the model is looked up, so they show even for a model
// without a row in the table. The other rows are overwritten only where the model has the feature
// and otherwise keep the "not supported" text.
DeviceStatusTexts BuildDeviceStatusTexts(int model, const DevStatusBytes* status, const BYTE* mobile) {
    if (!status) return AllRows(LoadLangString(kStrReadFailed));
    DeviceStatusTexts t = AllRows(LoadLangString(kStrDeviceNotSupported));
    t.record = LoadLangString(status->Bytes[0] == 1 ? kStrRecording : kStrNotRecording);
    t.storage = StorageStateText(status->Bytes[1]);
    const DeviceModelRow* row = ModelRowOf(model);
    if (!row) return t;
    if (row->GnssMask & kGnssGps) {
        t.gps = GpsStateText(status->Bytes[4]);
        // The count is read as signed: 0x0C shows 12, while 0xFF is -1 and leaves the row at "not
        // supported".
        if (const auto satellites = static_cast<signed char>(status->Bytes[5]); satellites >= 0)
            t.satellites = std::to_wstring(satellites);
    }
    // One byte carries three links, a bit each: 0x05 means cloud and server1 connected, server0
    // not.
    const BYTE links = status->Bytes[3];
    if (row->HasCloud) t.cloud = LoadLangString(links & 0x01 ? kStrConnected : kStrNotConnected);
    if (row->HasP32960) {
        t.server0 = LoadLangString(links & 0x02 ? kStrConnected : kStrNotConnected);
        t.server1 = LoadLangString(links & 0x04 ? kStrConnected : kStrNotConnected);
    }
    // Both must hold: the model has a mobile module and its separate read succeeded. The buffer
    // needs at least two bytes, state and then signal.
    if (row->HasMobile && mobile) {
        t.mobileState = MobileStateText(mobile[0]);
        t.signal = SignalText(mobile[1]);
    }
    return t;
}

std::wstring StorageStateText(int state) {
    // The ids do not follow the states (0 gives 413, 1 gives 412), so this can't be replaced by
    // adding the state to a first id.
    switch (state) {
        case 0: return LoadLangString(413);
        case 1: return LoadLangString(412);
        case 2: return LoadLangString(936);
        case 3: return LoadLangString(937);
        default: return LoadLangString(kStrStorageUnsupported);
    }
}

std::wstring GpsStateText(int state) {
    switch (state) {
        case 0: return LoadLangString(kStrGpsOff);
        case 1: return LoadLangString(kStrGpsInvalid);
        case 2: return LoadLangString(kStrGpsValid);
        case 3: return LoadLangString(kStrGpsConfigError);
        default: return LoadLangString(kStrDeviceNotSupported);
    }
}

std::wstring MobileStateText(int state) {
    switch (state) {
        case 0: return LoadLangString(689);
        case 1: return LoadLangString(690);
        case 2: return LoadLangString(691);
        default: return LoadLangString(692);
    }
}

std::wstring SignalText(int value) {
    if (value >= kNoSignalValue) return LoadLangString(kStrNoSignal) + L"(--dBm)";
    // Value 5 gives -103 dBm and class 694; value 8 gives exactly -97, which is not above the
    // limit and so is 694 too. The tests run from strongest to weakest, and the first that holds
    // decides. From 0 to 31 the result is never below -113, so the no-signal class stays only for
    // values of -4 and less.
    const int dbm = 2 * value + kDbmBase;
    UINT cls = kStrNoSignal;
    if (dbm > -97) cls = 693;
    else if (dbm > -105) cls = 694;
    else if (dbm > -110) cls = 695;
    else if (dbm > -120) cls = 696;
    return LoadLangString(cls) + plat::WFormat(L"(%ddBm)", dbm);
}

int QrModuleSize(int w, int h, int width) {
    // The test of width comes first and keeps the division below from dividing by zero. A 100 x 80
    // picture with 25 modules gives 80 / 25 = 3 pixels each.
    if (width <= 0 || w < width || h < width) return 0;
    return std::max(1, std::min(w, h) / width);
}

std::wstring GetCloudResultText(int code) { return CloudResultText(code); }

std::wstring FormatCloudFailure(int code) {
    // These three codes are picked out before the general lookup because a download words them in
    // its own way.
    std::wstring cause = code == kResultMd5Mismatch      ? LoadLangString(kStrMd5Mismatch)
                         : code == kResultNotOnServer    ? LoadLangString(kStrNotOnServer)
                         : code == kResultConnectionLost ? LoadLangString(kStrConnectionLostUnsaved)
                                                         : GetCloudResultText(code);
    // Without this a code that has no text would leave a gap where the cause belongs.
    if (cause.empty()) cause = LoadLangString(kStrCloudFailure);
    return FillIn(FillIn(LoadLangString(kStrDownloadFailed), L"%s", cause), L"%d", std::to_wstring(code));
}

namespace {

// Why a request failed (an NVX_RequestError), with its HTTP status.
std::wstring RequestReason(int error, std::uint32_t httpStatus) {
    // Errors 1 to 6 map straight onto the consecutive ids, so 4 gives 3881 + 3 = 3884. The range
    // is tested before the subtraction, which keeps 0 and negative errors out of it.
    const std::wstring reason = error >= 1 && error <= kListReasonCount
                                    ? LoadLangString(kStrFirstListReason + static_cast<UINT>(error - 1))
                                : error == NVX_REQ_CONNECTION_REFUSED ? LoadLangString(kStrConnectionRefused)
                                                                      : LoadLangString(kStrListReasonUnknown);
    // The status shows only in a reason that holds "%d"; the others pass through unchanged.
    return FillIn(reason, L"%d", std::to_wstring(httpStatus));
}

}  // namespace

std::wstring CloudListFailureText(int error, std::uint32_t httpStatus) {
    return FillIn(LoadLangString(kStrListFailed), L"%s", RequestReason(error, httpStatus));
}

std::wstring CloudLoginFailureText(int result, int error, std::uint32_t httpStatus) {
    // Tested before the result code, so a cancelled log-in stays silent whatever result comes with
    // it. The caller has to take an empty text as nothing to show.
    if (error == NVX_REQ_CANCELLED) return {};
    std::wstring reason;
    // The log-in result takes precedence over the request error, which is read only when the
    // result is neither of these two.
    if (result == kLoginRefused) reason = LoadLangString(kStrLoginRefused);
    else if (result == kLoginMqttFailed) reason = LoadLangString(kStrMqttUnreachable);
    else if (error == NVX_REQ_UNREADABLE) reason = LoadLangString(kStrReplyUnreadable);
    else reason = RequestReason(error, httpStatus);
    return FillIn(LoadLangString(kStrLoginFailed), L"%s", reason);
}

bool CStallDetector::Tick(std::uint64_t reported) {
    // Any difference counts as movement, also a smaller value. As the last value begins at 0, a
    // first tick reporting 0 already counts as unchanged.
    if (reported != m_last) {
        m_last = reported;
        m_count = 0;
        return false;
    }
    // The count is compared before it is raised: unchanged ticks 1 to 120 return false, the 121st
    // finds 120 and returns true, and so does each one after it until a change or Reset.
    return m_count++ >= kStallTicks;
}

UINT BatchReasonId(int code) {
    // The range test also sends 0 and negative codes to the unknown reason before the cast to
    // unsigned.
    if (code >= 1 && code <= 14) return kStrFirstBatchReason + static_cast<UINT>(code - 1);
    return kStrUnknownBatchReason;
}

std::wstring DeviceLogStamp(const SYSTEMTIME& time) {
    // Fields are padded with zeros, so 9:05:03 and 7 ms gives "[09:05:03.007]:" and stamps keep
    // one width.
    return plat::WFormat(L"[%02d:%02d:%02d.%03d]:", time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}
