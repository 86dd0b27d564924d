// The commands of a cloud device, and the configuration and log transfers.
#include "platform/NumText.h"
#include "skyconf/CloudLog.h"
#include "skyconf/Device.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Carries out numbered commands with untyped in and out pointers on one cloud device, and moves
// its configuration and log as text in pieces. ExecCmd checks and casts the pointers, then hands
// the work on. Text reaches the caller in two steps: a GET command asks the device, keeps the
// answer in a member and returns its length, then the matching READ command copies that member
// into the caller's buffer. Both downloads loop over RequestPiece, moving the offset until the
// device's stated total is reached. The kept text is replaced after the last piece, so a failed
// download leaves the earlier text in place.
#define DEV_LOG(format, ...) CLOUD_LOG("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)
#define DEV_ERR(format, ...) CLOUD_ERR("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)

namespace {

// A configuration or log larger than this is not taken from a device.
constexpr std::int64_t kMaxFetchedText = 64ll << 20;

// Accepts a whole number that fits a signed 64-bit integer. A missing key, 12.5 or the text "12"
// gives false and leaves *out as it was. The root has to be an object, or jsoncpp rejects the
// member lookup.
bool IntegerMember(const Json::Value& root, const char* key, std::int64_t* out) {
    if (!root.isMember(key) || !root[key].isIntegral() || !root[key].isInt64()) return false;
    *out = root[key].asInt64();
    return true;
}

}  // namespace

// What in and out must point to depends on the command, and the casts cannot check it: a caller
// that passes the wrong struct gets memory read or written as another type.
int Device::ExecCmd(int command, void* in, void* out) {
    switch (command) {
    case NVX_CMD_GET_CFG:
        if (!out) return kDevNullArgument;
        return _GetDevConfig(static_cast<std::uint32_t*>(out), nullptr);
    case NVX_CMD_READ_CFG:
        return CopyText(configText_, out);
    case NVX_CMD_GET_CFG_TO_FILE:
        if (!in) return kDevNullArgument;
        // The text is also kept in configText_, even when writing the file fails, so
        // NVX_CMD_READ_CFG can follow this command as well.
        return _GetDevConfig(nullptr, static_cast<const char*>(in));
    case NVX_CMD_SET_CFG: {
        if (!in) return kDevNullArgument;
        const auto* buffer = static_cast<const NVX_Buffer*>(in);
        const std::uint32_t size = buffer->size;
        const char* data = buffer->data;
        // A null pointer passes with size 0 alone; with any other size the copy in _SetDevConfig
        // would read through it.
        if (!data && size > 0) return kDevNullArgument;
        return _SetDevConfig(reinterpret_cast<const std::uint8_t*>(data), size);
    }
    case NVX_CMD_SET_CFG_FROM_FILE:
        if (!in) return kDevNullArgument;
        return _SetDevConfigFromFile(static_cast<const char*>(in));
    case NVX_CMD_GET_DEVICE_INFO: {
        if (!out) return kDevNullArgument;
        // The current status lives in status_, apart from info_, so it is laid over a copy and
        // info_ itself stays unchanged.
        NVX_DeviceInfo copy = info_;
        copy.status = status_.load();
        *static_cast<NVX_DeviceInfo*>(out) = copy;
        return kDevOk;
    }
    case NVX_CMD_GET_LOG:
        if (!out) return kDevNullArgument;
        return _GetDevLog(static_cast<std::uint32_t*>(out), nullptr);
    case NVX_CMD_READ_LOG:
        return CopyText(logText_, out);
    case NVX_CMD_GET_LOG_TO_FILE:
        if (!in) return kDevNullArgument;
        return _GetDevLog(nullptr, static_cast<const char*>(in));
    case NVX_CMD_GET_REC_FILE_INFO:
        if (!in || !out) return kDevNullArgument;
        return _GetDevFileList(*static_cast<const NVX_RecFileQuery*>(in), static_cast<NVX_RecFileList*>(out));
    case NVX_CMD_GET_REC_FILE: {
        if (!in) return kDevNullArgument;
        // The copy is shallow: the name, the local path and the callback context must stay valid
        // until the transfer returns.
        const NVX_RecFileRequest request = *static_cast<const NVX_RecFileRequest*>(in);
        if (!request.name) return kDevNullArgument;
        return _GetDevFile(request);
    }
    case NVX_CMD_CANCEL_FILE_TRANSFER:
        if (!IsOnline()) return kDevOffline;
        return _CancelTransfers();
    case NVX_CMD_UPGRADE_FROM_FILE:
        if (!in) return kDevNullArgument;
        return _UpgradeFromFile(static_cast<const char*>(in), nullptr, nullptr);
    case NVX_CMD_UPGRADE_FROM_FILE_CB: {
        if (!in) return kDevNullArgument;
        const NVX_UpgradeFileRequest request = *static_cast<const NVX_UpgradeFileRequest*>(in);
        if (!request.path) return kDevNullArgument;
        return _UpgradeFromFile(request.path, request.callback, request.context);
    }
    case NVX_CMD_RESPONSE_TIMEOUT:
    case NVX_CMD_TRANSFER_TIMEOUT: {
        // Both time-outs share this code. Values below -1 are stored as -1, so -500 reads back as
        // -1; for transfers a negative value means no deadline. The new value is set before the
        // old pointer test for out, so a call with both pointers gets back what was stored.
        auto& value = command == NVX_CMD_RESPONSE_TIMEOUT ? responseTimeoutMs_ : transferTimeoutMs_;
        if (in) value = std::max(*static_cast<const std::int32_t*>(in), -1);
        if (out) *static_cast<std::int32_t*>(out) = value.load();
        return kDevOk;
    }
    case NVX_CMD_GET_DEV_INFO_TEXT:
        return FetchText("GetDevInfo", &devInfoText_, static_cast<std::uint32_t*>(out));
    case NVX_CMD_READ_DEV_INFO_TEXT:
        return CopyText(devInfoText_, out);
    case NVX_CMD_SYNC_TIME: {
        if (!in) return kDevNullArgument;
        if (!IsOnline()) return kDevOffline;
        auto params = NewCommand("sync_time");
        // The time travels as text with the decimals of %f, so 12.5 goes out as 12.500000.
        params->Add("time", plat::Format("%f", *static_cast<const double*>(in)).c_str());
        return _SendParamWithResponse(*params, nullptr);
    }
    case NVX_CMD_GET_TIME: {
        if (!out) return kDevNullArgument;
        if (!IsOnline()) return kDevOffline;
        auto params = NewCommand("GetTime");
        DevCtrlReply reply;
        int rc = _SendParamWithResponse(*params, &reply);
        // The caller's double is written on success alone; after an error it still holds its
        // earlier value.
        if (rc == kDevOk) *static_cast<double*>(out) = plat::ParseDoublePrefix(reply.message);
        return rc;
    }
    case NVX_CMD_GET_STATUS:
        return FetchText("GetStatus", &statusText_, static_cast<std::uint32_t*>(out));
    case NVX_CMD_READ_STATUS:
        return CopyText(statusText_, out);
    case NVX_CMD_UPGRADE: {
        if (!in) return kDevNullArgument;
        const NVX_UpgradeRequest request = *static_cast<const NVX_UpgradeRequest*>(in);
        if (!request.image && request.length > 0) return kDevNullArgument;
        return _UpgradeFirmware(request.image, request.length, request.callback, request.context);
    }
    case NVX_CMD_CANCEL_LOG:
        DEV_LOG("_DevlogCancel() User request cancel log transfer");
        // Sets a flag that _GetDevLog looks at between two pieces, so a request already under way
        // is still waited for. _GetDevLog clears the flag when it starts, so a cancel sent before
        // that has no effect.
        logCancel_ = 1;
        return kDevOk;
    case NVX_CMD_GET_UPGRADE_STAGE:
        if (!out) return kDevNullArgument;
        *static_cast<std::int32_t*>(out) = upgradeStage_.load();
        return kDevOk;
    case NVX_CMD_IS_ONLINE:
        if (!out) return kDevNullArgument;
        *static_cast<std::int32_t*>(out) = session_.IsMqttConnected() ? 1 : 0;
        return kDevOk;
    default:
        return kDevUnknownCommand;
    }
}

// Sends a command without parameters and keeps the reply's message in *store. On failure neither
// *store nor *length changes. The length tells the caller how large a buffer CopyText will need.
int Device::FetchText(const char* name, std::string* store, std::uint32_t* length) {
    if (!length) return kDevNullArgument;
    if (!IsOnline()) return kDevOffline;
    auto params = NewCommand(name);
    DevCtrlReply reply;
    int rc = _SendParamWithResponse(*params, &reply);
    if (rc != kDevOk) return rc;
    *store = std::move(reply.message);
    *length = static_cast<std::uint32_t>(store->size());
    return kDevOk;
}

// The size field works both ways: capacity on entry, bytes copied on return. Ten bytes of text
// with size 16 are copied and size becomes 10; with size 8 the call gives kDevBufferTooSmall and
// writes nothing. No terminating zero is added. An offline device gives kDevOffline even though
// the text is held here.
int Device::CopyText(const std::string& text, void* out) {
    if (!IsOnline()) return kDevOffline;
    if (!out) return kDevNullArgument;
    auto* buffer = static_cast<NVX_Buffer*>(out);
    const std::uint32_t capacity = buffer->size;
    char* data = buffer->data;
    if (text.size() > capacity) return kDevBufferTooSmall;
    // Empty text needs no data pointer; the call succeeds and sets size to 0.
    if (!text.empty()) {
        if (!data) return kDevNullArgument;
        std::memcpy(data, text.data(), text.size());
    }
    buffer->size = static_cast<std::uint32_t>(text.size());
    return kDevOk;
}

// The local side goes first, so a waiting transfer is woken even if the cancel cannot be
// published. The result is that of the publish: 0 when it went out, 1 when it did not.
int Device::_CancelTransfers() {
    CancelLocalFileTransfer();
    return CancelCloudFileTransfer();
}

int Device::_SaveTextToFile(const std::string& text, const char* path) {
    // Empty text is refused before fopen, because opening with "wb" would already have emptied an
    // existing file.
    if (!path || text.empty()) return kDevFailed;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        DEV_ERR("open file [%s] to write failed", path);
        return kDevFileOpen;
    }
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), f);
    // Buffered bytes may reach the disk only in fclose, so its result counts as much as that of
    // fwrite. It runs before the comparison, which closes the file after a short write too.
    const bool closed = std::fclose(f) == 0;
    return written == text.size() && closed ? kDevOk : kDevFileWrite;
}

// Fetches the piece at one offset. Callers advance by *pieceLength, which the device states, and
// not by the size of *piece; the two can differ, for instance when an object is written back as
// text. *total and *pieceLength may be set even when the call fails, so they count only with
// kDevOk.
int Device::RequestPiece(const char* name, std::uint32_t offset, const char* pieceKey, const char* lengthKey,
                         const char* who, std::string* piece, std::int64_t* pieceLength, std::int64_t* total) {
    auto params = NewCommand(name);
    params->AddNumber("Offset", offset);
    DevCtrlReply reply;
    int rc = _SendParamWithResponse(*params, &reply);
    if (rc != kDevOk) return rc;
    Json::Value root;
    if (!ParseJsonText(reply.message, &root)) {
        DEV_ERR("%s: failed to parse json text!", who);
        return kDevRefused;
    }
    if (!root.isObject()) {
        DEV_ERR("%s: root is null", who);
        return kDevRefused;
    }
    if (!IntegerMember(root, "Size", total) || !root.isMember(pieceKey) || !IntegerMember(root, lengthKey, pieceLength)) {
        DEV_ERR("%s: Size, %s or %s missing", who, pieceKey, lengthKey);
        return kDevRefused;
    }
    // A negative length would move the caller's offset backwards. Callers go on only while the
    // offset is below the total, so the limit of 64 MiB also keeps the next requested offset
    // within 32 bits.
    if (*total < 0 || *total > kMaxFetchedText || *pieceLength < 0) {
        DEV_ERR("%s: size %lld or piece length %lld out of range", who, static_cast<long long>(*total),
                static_cast<long long>(*pieceLength));
        return kDevRefused;
    }
    const Json::Value& value = root[pieceKey];
    piece->clear();
    // A string is taken as it is and an object is turned back into indented JSON text. Any other
    // type leaves the piece empty without an error.
    if (value.isString()) *piece = value.asString();
    else if (value.isObject()) *piece = Json::StyledWriter().write(value);
    return kDevOk;
}

// Example: with a total of 150000 and pieces of 65536 the requests go out for offsets 0, 65536 and
// 131072, and the last piece brings 18928 bytes. The total is taken anew from each reply.
int Device::_GetDevConfig(std::uint32_t* length, const char* path) {
    std::string built;
    std::int64_t offset = 0;
    std::uint32_t emptyPieces = 0;
    for (;;) {
        if (!IsOnline()) return kDevOffline;
        std::string piece;
        std::int64_t pieceLength = 0, total = 0;
        int rc = RequestPiece("GetCfg", static_cast<std::uint32_t>(offset), "Cfg", "CfgLen",
                              "Device::_ParseDevConfigJson", &piece, &pieceLength, &total);
        if (rc != kDevOk) return rc;
        built += piece;
        offset += pieceLength;
        if (offset >= total) break;
        // A device that keeps answering without moving on would be asked for ever.
        emptyPieces = pieceLength == 0 ? emptyPieces + 1 : 0;
        // Empty pieces count only in a row. The size of the built text is limited separately,
        // because a device could state small lengths and send long texts.
        if (emptyPieces >= tuning_.maxEmptyPieces || static_cast<std::int64_t>(built.size()) > kMaxFetchedText) {
            DEV_ERR("_GetDevConfig: the device sends no progress at offset %lld of %lld",
                    static_cast<long long>(offset), static_cast<long long>(total));
            return kDevRefused;
        }
    }
    configText_ = std::move(built);
    if (length) *length = static_cast<std::uint32_t>(configText_.size());
    // An empty configuration is a success with length 0 when only the length is asked for, but
    // kDevFailed with a path, as _SaveTextToFile refuses empty text.
    if (path) return _SaveTextToFile(configText_, path);
    return kDevOk;
}

// Sends the pieces one after another, each with the total size, its offset and its own length, and
// waits for the reply before the next one. An error returns at once, with the earlier pieces
// already delivered.
int Device::_SetDevConfig(const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t offset = 0;
    std::uint32_t piece = std::min(length, kPieceSize);
    for (;;) {
        if (!IsOnline()) return kDevOffline;
        auto params = NewCommand("ReqCfg", piece + 200);
        // Add takes a zero-terminated string, which a slice from the middle of the buffer is not;
        // the copy supplies the zero.
        const std::string bytes(reinterpret_cast<const char*>(data) + offset, piece);
        if (!params->AddNumber("Size", length) || !params->AddNumber("Offset", offset) ||
            !params->AddNumber("CfgLen", piece) || !params->Add("Cfg", bytes.c_str()))
            return kDevFailed;
        int rc = _SendParamWithResponse(*params, nullptr);
        if (rc != kDevOk) return rc;
        offset += piece;
        // Tested after sending, so a length of 0 still sends one piece with CfgLen 0. A length of
        // two and a half times kPieceSize gives two full pieces and one half.
        if (offset >= length) break;
        piece = std::min(length - offset, kPieceSize);
    }
    DEV_LOG("SetDevConfig all pkt published, query config result now!");
    DevCtrlReply reply;
    int rc = _DeviceCtrlWithResponse(201, NextCmdId(), &reply);
    // A refusal with the text "configuring!" means that the device is still busy with the new
    // configuration, which counts as success here. Any other refusal becomes
    // kDevConfigNotAccepted; other results pass through unchanged.
    if (rc == kDevRefused) return reply.message == "configuring!" ? kDevOk : kDevConfigNotAccepted;
    return rc;
}

int Device::_SetDevConfigFromFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        DEV_ERR("open config file [%s] failed", path);
        return kDevFileOpen;
    }
    // A failed fseek or ftell leaves -1, which the test for less than 1 catches before the cast to
    // unsigned could make it a huge number.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 1 || static_cast<unsigned long>(size) > kMaxConfigFile) {
        std::fclose(f);
        return kDevFileSize;
    }
    std::rewind(f);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // Read as text: a CR LF pair becomes LF.
    std::string text;
    text.reserve(bytes.size());
    // Only a CR directly before an LF is dropped: CR CR LF becomes CR LF, and a CR at the very end
    // stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text.push_back(bytes[i]);
    return _SetDevConfig(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// Works like _GetDevConfig, with a percentage for the log and a way to cancel. Errors leave the
// loop by break and not by return, so that the cancel flag is cleared below on each way out of it.
int Device::_GetDevLog(std::uint32_t* length, const char* path) {
    DEV_LOG("_GetDevLog to [%s]", path ? path : "memory");
    logCancel_ = 0;
    std::string built;
    std::int64_t received = 0;
    std::uint32_t emptyPieces = 0;
    float percent = 0.0f;
    int rc = kDevOk;
    for (;;) {
        if (!IsOnline()) {
            rc = kDevOffline;
            break;
        }
        std::string piece;
        std::int64_t pieceLength = 0, total = 0;
        rc = RequestPiece("GetLog", static_cast<std::uint32_t>(received), "Log", "LogLen", "Device::_ParseDevLogJson",
                          &piece, &pieceLength, &total);
        if (rc != kDevOk) break;
        // Without this test an empty log would divide by zero. With 50 bytes received, a piece of
        // 25 and a total of 200 the result is 37.5.
        if (total > 0) percent = static_cast<float>(received + pieceLength) * 100.0f / static_cast<float>(total);
        DEV_LOG("_GetDevLog() _RequestDevLog offset:%d, total:%d this:%d percent:%.3f%%", static_cast<int>(received),
                static_cast<int>(total), static_cast<int>(pieceLength), percent);
        built += piece;
        received += pieceLength;
        if (received >= total) break;
        // Looked at after the completeness test, so a cancel that arrives during the last piece
        // does not throw away a whole log.
        if (logCancel_) {
            DEV_LOG("_GetDevLog() detect user cancel log, quit now");
            rc = kDevCancelled;
            break;
        }
        emptyPieces = pieceLength == 0 ? emptyPieces + 1 : 0;
        if (emptyPieces >= tuning_.maxEmptyPieces || static_cast<std::int64_t>(built.size()) > kMaxFetchedText) {
            DEV_ERR("_GetDevLog: the device sends no progress at offset %lld of %lld",
                    static_cast<long long>(received), static_cast<long long>(total));
            rc = kDevRefused;
            break;
        }
    }
    logCancel_ = 0;
    if (rc != kDevOk) return rc;
    logText_ = std::move(built);
    if (length) *length = static_cast<std::uint32_t>(logText_.size());
    if (path) return _SaveTextToFile(logText_, path);
    return kDevOk;
}
