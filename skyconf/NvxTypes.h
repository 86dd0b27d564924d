#pragma once
// Records the cloud library shares with its callers. They keep the byte layout
// the callers were written against: packed, no alignment gaps.
#include <cstddef>
#include <cstdint>

using NVX_DeviceHandle = std::uint32_t;

#pragma pack(push, 1)
// One device of the account. Texts are fixed-width: shorter texts are padded with
// zero bytes, a text of the full width has no terminating zero.
struct NVX_DeviceInfo {
    std::int32_t index;  // position among the entries kept, in reply order
    char devtype[64];
    char devid[64];
    char owner[64];
    char model[64];
    char FwVer[16];
    char HwVer[16];
    char Serial[64];
    char devname[64];
    std::uint8_t canCount;
    std::int32_t status;  // 0 online, anything else offline
    std::uint8_t canIotEn[16];
    std::uint8_t gpsIotEn;
};

inline constexpr int kNvxMaxDevices = 100;

struct NVX_UserData {
    char username[64];
    char mobile[64];
    NVX_DeviceInfo devices[kNvxMaxDevices];
    std::uint32_t deviceCount;
};
#pragma pack(pop)

static_assert(sizeof(NVX_DeviceInfo) == 442);
static_assert(offsetof(NVX_DeviceInfo, canCount) == 420);
static_assert(offsetof(NVX_DeviceInfo, status) == 421);
static_assert(offsetof(NVX_DeviceInfo, gpsIotEn) == 441);
static_assert(sizeof(NVX_UserData) == 44332);

// Progress of a transfer in percent; returning 0 asks the transfer to stop.
using NVX_ProgressCallback = int (*)(void* context, float percent);

// Control requests of NVX_DeviceCtrl.
enum NVX_CtrlType : std::int32_t {
    NVX_CTRL_START_REC = 1,
    NVX_CTRL_STOP_REC = 2,
    NVX_CTRL_CLR_DEV = 3,
    NVX_CTRL_RESET_DEV = 4,
};

// Commands of NVX_ExecCmd.
enum NVX_CmdId : std::int32_t {
    NVX_CMD_GET_CFG = 1,
    NVX_CMD_READ_CFG = 2,
    NVX_CMD_GET_CFG_TO_FILE = 3,
    NVX_CMD_SET_CFG = 4,
    NVX_CMD_SET_CFG_FROM_FILE = 5,
    NVX_CMD_GET_DEVICE_INFO = 6,
    NVX_CMD_GET_LOG = 7,
    NVX_CMD_READ_LOG = 8,
    NVX_CMD_GET_LOG_TO_FILE = 9,
    NVX_CMD_GET_REC_FILE_INFO = 10,
    NVX_CMD_GET_REC_FILE = 11,
    NVX_CMD_CANCEL_FILE_TRANSFER = 12,
    NVX_CMD_UPGRADE_FROM_FILE = 13,
    NVX_CMD_UPGRADE_FROM_FILE_CB = 14,
    NVX_CMD_RESPONSE_TIMEOUT = 15,
    NVX_CMD_TRANSFER_TIMEOUT = 16,
    NVX_CMD_GET_DEV_INFO_TEXT = 17,
    NVX_CMD_READ_DEV_INFO_TEXT = 18,
    NVX_CMD_SYNC_TIME = 19,
    NVX_CMD_GET_TIME = 20,
    NVX_CMD_GET_STATUS = 21,
    NVX_CMD_READ_STATUS = 22,
    NVX_CMD_UPGRADE = 23,
    NVX_CMD_CANCEL_LOG = 24,
    NVX_CMD_IS_ONLINE = 25,
    // Where the device's last firmware upgrade got to (out: std::int32_t, an
    // NVX_UpgradeStage). Answered at once, also while the upgrade runs on another thread.
    NVX_CMD_GET_UPGRADE_STAGE = 26,
};

// How far a device's last firmware upgrade got; it stays there once the upgrade has returned.
enum NVX_UpgradeStage : std::int32_t {
    NVX_UPGRADE_NONE = 0,       // none since the device was opened
    NVX_UPGRADE_SENDING = 1,    // the image goes piece by piece: a cancel stops it before the next piece
    NVX_UPGRADE_LAST_SENT = 2,  // the last piece goes or went: the device may hold the image whole; a
                                // cancel is asked for again only if that piece must be sent again
    NVX_UPGRADE_CHECKING = 3,   // every piece acknowledged: the device holds the image whole and checks
                                // it; its result is asked for (a cancel stops nothing now)
};

// Why the last request to the account server failed (NVX_GetLastRequestError).
enum NVX_RequestError : std::int32_t {
    NVX_REQ_OK = 0,
    NVX_REQ_TIMEOUT = 1,      // the server did not answer, or not in time
    NVX_REQ_UNREACHABLE = 2,  // no (secure) connection to the server
    NVX_REQ_CUT = 3,          // the reply broke off before its end
    NVX_REQ_REFUSED = 4,      // the server answered with an HTTP status other than 200
    NVX_REQ_UNREADABLE = 5,   // the reply is not what was asked for (not HTTP, not JSON, wrong members)
    NVX_REQ_TOO_LARGE = 6,    // the reply is larger than any answer to the request
    NVX_REQ_CANCELLED = 7,    // the caller stopped the request (NVX_CancelRequest)
    NVX_REQ_CONNECTION_REFUSED = 8,  // the server's host refused the connection: nothing listens on that port
};

// Device-level result of NVX_ExecCmd and NVX_DeviceCtrl beside the library's
// others: the connection to the message server broke while the command waited
// for the device, or was down when it was to be sent. What the device sent
// meanwhile is lost; a record file under way was not written.
inline constexpr int kNvxConnectionLost = 25;

// The in and out records of NVX_ExecCmd: packed like the records above.
#pragma pack(push, 1)
// As input the data length; as output the capacity on entry and the bytes copied
// on return (not terminated).
struct NVX_Buffer {
    std::uint32_t size;
    char* data;
};

// Times in the device's unit (seconds since 1970), passed on unchanged.
struct NVX_RecFileQuery {
    std::uint64_t startTime;
    std::uint64_t stopTime;
};

struct NVX_RecFileEntry {
    std::uint32_t size;
    std::uint64_t time;
    char name[260];  // zero-padded; a name of the full width has no terminator
};

inline constexpr int kNvxMaxRecFiles = 100;

// `count` is the number of files the device listed and may exceed the entries.
struct NVX_RecFileList {
    std::uint32_t count;
    std::uint64_t stopTime;
    NVX_RecFileEntry entries[kNvxMaxRecFiles];
};

struct NVX_RecFileRequest {
    char* name;       // the device's file name
    std::uint32_t offset;
    std::uint32_t tag;
    char* localPath;  // null: checked only, not written (not allowed through the file store)
    NVX_ProgressCallback callback;
    void* context;
};

struct NVX_UpgradeFileRequest {
    char* path;
    NVX_ProgressCallback callback;
    void* context;
};

struct NVX_UpgradeRequest {
    std::uint8_t* image;
    std::uint32_t length;
    NVX_ProgressCallback callback;
    void* context;
};
#pragma pack(pop)

static_assert(sizeof(NVX_RecFileEntry) == 272);
static_assert(offsetof(NVX_RecFileEntry, name) == 12);
static_assert(sizeof(NVX_RecFileList) == 27212);
static_assert(offsetof(NVX_RecFileList, entries) == 12);
