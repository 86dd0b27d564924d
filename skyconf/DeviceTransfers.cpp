// Record-file transfers (raw packages or the cloud's file store) and the firmware
// upgrade of a cloud device.
#include "foundation/Md5.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"
#include "skyconf/CloudLog.h"
#include "skyconf/Device.h"
#include "skyconf/HttpResponseSink.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

// Brings recorded files from a device to a local file and sends firmware the other way.
// _GetDevFile picks the way by device type, model and firmware version: raw packages over the
// session, or an upload to the cloud's file store that is polled and then downloaded. On the raw
// way the requesting thread and the frame handler share transfer_ under its lock; its state runs
// from requested over parsed and receiving to complete or failed, and the event wakes the waiting
// thread. Firmware goes out one package at a time, each waiting for its response. A progress
// callback can stop the work by returning 0.
#define DEV_LOG(format, ...) CLOUD_LOG("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)
#define DEV_ERR(format, ...) CLOUD_ERR("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr const char* kStorePath = "/v1/filemanager/upload/commonfile";
// The longest single wait on the transfer event. After each slice the deadline, the idle time and
// the progress callback get their turn, so this also sets how quickly a callback can stop a quiet
// transfer.
constexpr std::uint32_t kRawWaitSliceMs = 500;
// Counts the first attempt too: one try and up to two repeats.
constexpr int kPackageTries = 3;

// A missing key or a wrong type reads as 0, the same as a real 0, so callers must treat 0 as "not
// given" wherever that matters, as the check of RecSize does.
std::int64_t IntOf(const Json::Value& obj, const char* key) {
    if (!obj.isMember(key) || !obj[key].isIntegral() || !obj[key].isInt64()) return 0;
    return obj[key].asInt64();
}

double NumberOf(const Json::Value& obj, const char* key) {
    if (!obj.isMember(key) || !obj[key].isNumeric()) return 0.0;
    return obj[key].asDouble();
}

std::string TextOf(const Json::Value& obj, const char* key) {
    if (!obj.isMember(key) || !obj[key].isString()) return {};
    return obj[key].asString();
}

// Reports progress; false when the caller asked to stop.
bool Report(NVX_ProgressCallback callback, void* context, float percent) {
    // No callback means go on; a callback stops the work by returning 0, and any other value
    // continues.
    if (!callback || callback(context, percent) != 0) return true;
    CLOUD_LOG("user callback return 0, user cancel, progress %.3f%%", percent);
    return false;
}

// Every byte but the unreserved characters of a URL as %XX.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: a negative char would give a negative index into kHex.
    for (unsigned char c : text) {
        // In some locales isalnum accepts bytes above 0x7F; the second test makes sure that those
        // are still encoded.
        if (std::isalnum(c) && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The upper four bits come first: a slash, 0x2F, gives the digits 2 and F and so
            // becomes %2F.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool HasControlCharacters(const char* text) {
    // Read as unsigned, since a signed byte from 0x80 upwards would be negative, fall below 0x20
    // and have names with such letters refused.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

std::string Lower(std::string text) {
    // tolower is defined for unsigned char values and EOF; a negative char passed directly would
    // be undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Fills a fixed-width field, padded with zeros. In a field of 4, "ab" is followed by two zeros,
// while "abcdef" is cut to "abcd" with no terminating zero, so readers must respect the width.
void CopyName(char* field, std::size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

}  // namespace

// --- listing

int Device::_GetDevFileList(const NVX_RecFileQuery& query, NVX_RecFileList* list) {
    if (!IsOnline()) return kDevOffline;
    auto params = NewCommand("GetRecFileInfo");
    const std::uint64_t start = query.startTime, stop = query.stopTime;
    params->AddNumber("StartTime", start);
    params->AddNumber("StopTime", stop);
    DevCtrlReply reply;
    int rc = _SendParamWithResponse(*params, &reply);
    if (rc != kDevOk) return rc;
    Json::Value root;
    if (!ParseJsonText(reply.message, &root)) {
        DEV_ERR("%s: failed to parse json text!", "Device::_ParseDevFileListJson");
        return kDevRefused;
    }
    if (!root.isObject()) {
        DEV_ERR("%s: root is null", "Device::_ParseDevFileListJson");
        return kDevRefused;
    }
    if (!root.isMember("StopTime") || !root.isMember("FileInfo") || !root["FileInfo"].isArray()) return kDevRefused;
    // Cleared only after the reply has passed the checks, so an error leaves the caller's list
    // untouched. Entries that are not filled below stay zero.
    std::memset(list, 0, sizeof(*list));
    const Json::Value& files = root["FileInfo"];
    list->stopTime = static_cast<std::uint64_t>(IntOf(root, "StopTime"));
    // The count is what the device named and can exceed kNvxMaxRecFiles, while only that many
    // entries are filled. Whoever walks the entries has to stop at the smaller of the two.
    list->count = files.size();
    const Json::ArrayIndex filled = std::min<Json::ArrayIndex>(files.size(), kNvxMaxRecFiles);
    for (Json::ArrayIndex i = 0; i < filled; ++i) {
        const Json::Value& file = files[i];
        NVX_RecFileEntry& entry = list->entries[i];
        // An entry that is not an object keeps its place as zeros, so the indexes still match the
        // device's list.
        if (!file.isObject()) continue;
        CopyName(entry.name, sizeof(entry.name), TextOf(file, "Name"));
        entry.size = static_cast<std::uint32_t>(IntOf(file, "Size"));
        entry.time = static_cast<std::uint64_t>(IntOf(file, "Time"));
    }
    DEV_LOG("%s: filelist count:%d", "Device::_ParseDevFileListJson", static_cast<int>(files.size()));
    return kDevOk;
}

// --- choosing the way

int Device::CompareVersions(const std::string& a, const std::string& b) {
    // Splits at dots and skips every other character that is not a digit: "v1.00.21" gives 1, 0,
    // 21, and "1-2.3" gives 12, 3. Empty parts are dropped.
    auto numbers = [](const std::string& text) {
        std::vector<std::int64_t> out;
        std::string part;
        auto flush = [&] {
            if (!part.empty()) out.push_back(plat::ParseInt64Prefix(part));
            part.clear();
        };
        for (char c : text) {
            if (c >= '0' && c <= '9') part.push_back(c);
            else if (c == '.') flush();
        }
        flush();
        return out;
    };
    const std::vector<std::int64_t> x = numbers(a), y = numbers(b);
    const std::size_t common = std::min(x.size(), y.size());
    // Compared as numbers and not as text, so 1.10 is above 1.9 and 1.00 equals 1.0.
    for (std::size_t i = 0; i < common; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    // When the shared numbers are equal, the first extra one decides: "1.2.0" equals "1.2", and
    // "1.2.1" is greater.
    if (x.size() > common) return x[common] != 0 ? 1 : 0;
    if (y.size() > common) return y[common] != 0 ? -1 : 0;
    return 0;
}

// The two version limits differ. For the first pair of models v1.00.21 itself still uses raw
// packages and v1.00.22 uses the store; for the tervix-kgx models v3.60 already uses the store.
bool Device::SupportsServerFileTransfer(const NVX_DeviceInfo& info) {
    const std::string type = NVX_FIELD(info, devtype), model = NVX_FIELD(info, model), fw = NVX_FIELD(info, FwVer);
    if (type == "can-common") {
        if (model == "TERVIXFD-PB1" || model == "TERVIXFD-PB2") return CompareVersions(fw, "v1.00.21") > 0;
        return model == "TERVIXFD-PC2" || model == "TERVIXFD-PD2";
    }
    if (type == "tervix-kgx") return (model == "TERVIX-KD2" || model == "TERVIX-KD3") && CompareVersions(fw, "v3.60") >= 0;
    if (type == "tervix-kgy") return model == "TERVIX-KE2";
    return false;
}

int Device::_GetDevFile(const NVX_RecFileRequest& request) {
    return SupportsServerFileTransfer() ? _GetDevFileByServer(request) : _GetDevFileByRawPkt(request);
}

// --- raw packages

void Device::StartTransfer(std::uint32_t tag) {
    // The caller must hold the transfer lock. What an earlier transfer left behind, its packages,
    // hash and wake-up flag, has to go, or it could count towards this one.
    transfer_.state = DevFileTransfer::kRequested;
    transfer_.tag = tag;
    transfer_.packageCount = 0;
    transfer_.expectedSize = 0;
    transfer_.headerTotal = 0;
    transfer_.md5.clear();
    transfer_.DropPackages();
    transfer_.signalled = false;
    // The idle time runs from the request, so a device that sends no package at all is noticed
    // too.
    transfer_.lastPackageTick = plat::TickCount64();
    // A count of losses, unlike a look at the current connection, also shows a loss that was
    // repaired before the waiting thread woke.
    transfer_.losses = session_.ConnectionLosses();
}

// Takes the lock itself, so it must be called without it. Once the state is idle, a late frame is
// dropped and answered with a queued cancel.
void Device::EndTransfer() {
    std::lock_guard lock(transfer_.lock);
    transfer_.packageCount = 0;
    transfer_.expectedSize = 0;
    transfer_.state = DevFileTransfer::kIdle;
    transfer_.tag = 0;
    transfer_.headerTotal = 0;
    transfer_.DropPackages();
    transfer_.signalled = false;
}

namespace {

// Caller holds the transfer lock, the reply is parsed: all packages in ends the transfer.
void CheckComplete(DevFileTransfer& t, int index) {
    // Before the reply is parsed the expected size is unknown, and after complete or failed the
    // waiting thread has already been signalled. The comparison relies on the order of the state
    // values.
    if (t.state < DevFileTransfer::kParsed || t.state > DevFileTransfer::kReceiving) return;
    if (t.headerTotal == 0 || t.packages.size() < t.headerTotal) return;
    const std::uint64_t stored = t.StoredBytes();
    // Having all packages is not enough; the bytes must add up as well. Three of three packages
    // with 2900 of 3000 bytes end as kFailed.
    if (t.expectedSize > 0 && stored == static_cast<std::uint64_t>(t.expectedSize)) {
        CLOUD_LOG("[Device%d] tansfer complete, expeced %d tansfered:%d", index, t.expectedSize,
                  static_cast<int>(stored));
        t.state = DevFileTransfer::kComplete;
    } else {
        CLOUD_ERR("[Device%d] dev rec file merge failed, recved:%d, expect:%d, recved pktcount:%d totalcount:%d", index,
                  static_cast<int>(stored), t.expectedSize, static_cast<int>(t.packages.size()),
                  static_cast<int>(t.headerTotal));
        t.state = DevFileTransfer::kFailed;
    }
    // Set under the lock before the notification, so a thread that is not waiting yet finds the
    // flag and does not miss the wake-up.
    t.signalled = true;
    t.event.notify_all();
}

}  // namespace

// Takes in one package of a record file: four tag bytes, then file data. The caller guarantees
// that data holds h.length bytes.
void Device::DealDevFileDataFrame(const RawPackageHeader& h, const std::uint8_t* data) {
    // Package numbers run from 1 to total, and 5 is the shortest length that carries the tag and
    // one byte of the file. A header that breaks this ends the local transfer as failed.
    if (h.number > h.total || h.number == 0 || h.length < 5) {
        DEV_ERR("raw data pktnum:%d invalid, total:%d len:%d", static_cast<int>(h.number), static_cast<int>(h.total),
                static_cast<int>(h.length));
        CancelLocalFileTransfer();
        return;
    }
    // Only noted while the lock is held; the cancel is queued after the lock is released.
    bool cancelCloud = false;
    {
        std::lock_guard lock(transfer_.lock);
        // The lowest byte comes first: 01 02 00 00 is 513. The top byte is cast before the shift,
        // because as a signed int a value from 0x80 upwards would run into the sign bit.
        const std::uint32_t tag = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        if (!transfer_.Receiving()) {
            DEV_ERR("dev not in recv state current:%d", transfer_.state);
            cancelCloud = true;
        } else if (tag != transfer_.tag) {
            DEV_ERR("dev rec file tag[%d] not match request tag[%d],drop frame & cancel cloud transfer",
                    static_cast<int>(tag), static_cast<int>(transfer_.tag));
            cancelCloud = true;
        } else {
            // Packages that come before the reply is read wait here, in memory, until it is.
            // Only a package not seen before is progress: one sent again keeps no transfer alive.
            if (transfer_.Store(h.number, data + 4, h.length - 4)) transfer_.lastPackageTick = plat::TickCount64();
            transfer_.headerTotal = h.total;
            // While the state is kRequested it must stay so: _GetDevFileByRawPkt recognises by it
            // that the reply's size and hash are still to be stored, and CheckComplete holds back
            // until then.
            if (transfer_.state != DevFileTransfer::kRequested) transfer_.state = DevFileTransfer::kReceiving;
            DEV_LOG("dev file data pkt[%d] tag[%d] buffered, recved pkt cout:%d of %d ,size:%d of %d",
                    static_cast<int>(h.number), static_cast<int>(tag), static_cast<int>(transfer_.packages.size()),
                    static_cast<int>(h.total), static_cast<int>(transfer_.StoredBytes()), transfer_.expectedSize);
            CheckComplete(transfer_, Index());
        }
    }
    if (cancelCloud) QueueCloudCancel();
}

// Marks a running transfer as failed and wakes its thread, which returns kDevCancelled and then
// resets the state through EndTransfer. It takes the transfer lock, so callers must not hold it.
// The result is 1 whether or not a transfer was running.
int Device::CancelLocalFileTransfer() {
    DEV_LOG("Request CancelLocalFileTransfer...");
    std::lock_guard lock(transfer_.lock);
    if (transfer_.Receiving()) {
        DEV_LOG("CancelFileTransfer SetEvent & State");
        transfer_.state = DevFileTransfer::kFailed;
        transfer_.DropPackages();
        transfer_.expectedSize = 0;
        transfer_.signalled = true;
        transfer_.event.notify_all();
    }
    return 1;
}

namespace {

// The transfer cancel: type 49, control byte 2, total 1, number 1, no data.
std::vector<std::uint8_t> CancelPackage(std::uint8_t serial) {
    RawPackageHeader h;
    h.serial = serial;
    h.type = kRawRecordFile;
    h.control = kRawControlCancel;
    h.total = 1;
    h.number = 1;
    return BuildRawPackage(h, nullptr, 0);
}

}  // namespace

// Publishes at once and returns 0 on success and 1 on failure; QueueCloudCancel leaves the sending
// to the session instead.
int Device::CancelCloudFileTransfer() {
    DEV_LOG("Request CancelCloudFileTransfer...");
    const bool ok = PublishRaw(CancelPackage(NextRawSerial()));
    if (ok) DEV_LOG("Request CancelCloudFileTransfer success!");
    else DEV_ERR("Request CancelCloudFileTransfer failed!");
    return ok ? 0 : 1;
}

void Device::QueueCloudCancel() {
    // One cancel waits at a time: a device that floods gets no flood back.
    if (session_.PublishLater(rawCommandTopic_ + "#cancel", rawCommandTopic_, CancelPackage(NextRawSerial())))
        DEV_LOG("Request CancelCloudFileTransfer queued");
}

// Claims the shared transfer, asks the device for the file, stores what the reply says about it
// and then waits for the packages. Only one such transfer runs per device; a second caller gets
// kDevBusy.
int Device::_GetDevFileByRawPkt(const NVX_RecFileRequest& r) {
    if (!IsOnline()) return kDevOffline;
    {
        // Checked and started at once, so two callers cannot both start.
        std::lock_guard lock(transfer_.lock);
        if (transfer_.Receiving()) return kDevBusy;
        StartTransfer(r.tag);
    }
    // The lambda gathers all later returns in one place, so EndTransfer follows each of them. The
    // busy and offline returns stay outside, as they must not reset a transfer that belongs to
    // another caller.
    int rc = [&]() -> int {
        if (!Report(r.callback, r.context, 0.0f)) return kDevCancelled;
        // The transfer lock is not held while the reply is awaited: the packages
        // that come first are kept until the reply is read.
        auto params = NewCommand("GetRecFile");
        params->Add("Name", r.name);
        params->AddNumber("Offset", r.offset);
        params->AddNumber("Tag", r.tag);
        DevCtrlReply reply;
        int sent = _SendParamWithResponse(*params, &reply);
        if (sent != kDevOk) return sent;
        // The bar shows the share of the file that has come: nothing yet.
        if (!Report(r.callback, r.context, 0.0f)) return kDevCancelled;

        DEV_LOG("_ParseDevFileJson tag:%d json:%s", static_cast<int>(r.tag), reply.message.c_str());
        Json::Value root;
        if (!ParseJsonText(reply.message, &root)) {
            DEV_ERR("%s: failed to parse json text!", "Device::_ParseDevFileJson");
            return kDevFailed;
        }
        if (!root.isObject()) {
            DEV_ERR("%s root node null error!", "Device::_ParseDevFileJson");
            return kDevFailed;
        }
        const std::int64_t size = IntOf(root, "RecSize"), count = IntOf(root, "PktNum");
        const std::string md5 = TextOf(root, "MD5");
        DEV_LOG("_ParseDevFileJson success, filesize:%d pktCount:%d md5:%s", static_cast<int>(size),
                static_cast<int>(count), md5.c_str());
        // The expected size is kept in a signed 32-bit field, and an empty file could not be told
        // from a missing RecSize.
        if (size <= 0 || size > INT32_MAX) return kDevRefused;
        {
            std::lock_guard lock(transfer_.lock);
            // A cancel or a bad package may have ended the transfer while the reply was awaited.
            // The failed state is then left alone, and the wait below returns at once because the
            // signal is already set.
            if (transfer_.state == DevFileTransfer::kRequested) {
                // A negative count becomes 0. Completion is judged by the total in the package
                // headers and not by this value.
                transfer_.packageCount = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, UINT32_MAX));
                transfer_.expectedSize = static_cast<std::int32_t>(size);
                transfer_.md5 = md5;
                transfer_.state = transfer_.packages.empty() ? DevFileTransfer::kParsed : DevFileTransfer::kReceiving;
                // All packages may have come before the reply. No further frame would then trigger
                // the check, and the wait would run until its time-out.
                CheckComplete(transfer_, Index());
            }
        }
        // The time-out is read once and counts from here, so the time spent on the reply is not
        // included and a later change does not touch this wait.
        return _WaitRawDataTransferDoneAndWriteWithCallback(r, transferTimeoutMs_.load());
    }();
    EndTransfer();
    return rc;
}

// Waits in slices until the transfer is signalled, then checks the hash and writes the file. The
// packages stay in memory until then, so a transfer that breaks off never opens the local file.
int Device::_WaitRawDataTransferDoneAndWriteWithCallback(const NVX_RecFileRequest& r, std::int32_t timeoutMs) {
    const std::uint64_t deadline = timeoutMs < 0 ? 0 : plat::TickCount64() + static_cast<std::uint64_t>(timeoutMs);
    std::map<std::uint32_t, std::vector<std::uint8_t>> packages;
    std::string md5;
    std::int32_t expected = 0;
    for (;;) {
        const std::uint64_t now = plat::TickCount64();
        // This limits the whole transfer, even while packages keep coming. At tick 10000 with a
        // time-out of 60000 the wait ends once the clock has passed 70000.
        if (timeoutMs >= 0 && now > deadline) {
            DEV_ERR("_WaitRawDataTransferDoneAndWriteWithCallback Timeout, Cancel Cloud file transfer");
            QueueCloudCancel();
            return kDevNoReply;
        }
        std::unique_lock lock(transfer_.lock);
        auto lost = [this] { return session_.ConnectionLosses() != transfer_.losses; };
        transfer_.event.wait_for(lock, std::chrono::milliseconds(kRawWaitSliceMs),
                                 [&] { return transfer_.signalled || lost(); });
        // The signal takes precedence: a file that was complete before the connection dropped is
        // still checked and written.
        if (!transfer_.signalled && lost()) {
            // The pieces the device sends until the connection is back are gone
            // for good: the file cannot be completed, nothing is written. The
            // device hears to stop once the connection is back.
            const std::uint64_t stored = transfer_.StoredBytes();
            lock.unlock();
            DEV_ERR("_WaitRawDataTransferDoneAndWriteWithCallback connection lost after %llu bytes, file not written",
                    static_cast<unsigned long long>(stored));
            QueueCloudCancel();
            return kDevConnectionLost;
        }
        if (!transfer_.signalled) {
            // The values are copied so that the lock can be released before the callback runs; a
            // slow callback then does not hold up arriving packages, and it may itself cancel the
            // transfer.
            const bool receiving = transfer_.Receiving();
            const std::int32_t size = transfer_.expectedSize;
            const std::uint64_t stored = transfer_.StoredBytes();
            const std::uint64_t idle = plat::TickCount64() - transfer_.lastPackageTick;
            lock.unlock();
            // Without a transfer time-out a device that stops sending still ends the wait.
            if (timeoutMs < 0 && idle > tuning_.rawIdleMs) {
                DEV_ERR("_WaitRawDataTransferDoneAndWriteWithCallback no package for %d ms, Cancel Cloud file transfer",
                        static_cast<int>(idle));
                QueueCloudCancel();
                return kDevNoReply;
            }
            if (receiving && size >= 1) {
                const double share = std::min(100.0, static_cast<double>(stored) * 100.0 / static_cast<double>(size));
                if (!Report(r.callback, r.context, static_cast<float>(share))) {
                    // Ends here and now; the device hears of it from the receive thread.
                    if (IsOnline()) {
                        CancelLocalFileTransfer();
                        QueueCloudCancel();
                    }
                    return kDevCancelled;
                }
            }
            continue;
        }
        if (transfer_.state != DevFileTransfer::kComplete) {
            const std::int32_t state = transfer_.state;
            DEV_ERR("_WaitRawDataTransferDoneAndWriteWithCallback wait success with error state:%d", state);
            // kFailed stands for a local cancel, a bad package header or a wrong byte count, and
            // all three reach the caller as kDevCancelled.
            return state == DevFileTransfer::kFailed ? kDevCancelled : kDevFailed;
        }
        // Taking the packages out under the lock lets the hash and the file be worked on after it
        // is released.
        packages.swap(transfer_.packages);
        transfer_.DropPackages();
        md5 = transfer_.md5;
        expected = transfer_.expectedSize;
        break;
    }
    // Every byte has come; the check and the file follow.
    if (!Report(r.callback, r.context, 100.0f)) return kDevCancelled;
    // If the reply brought no hash of 32 characters, the device is asked for one separately. When
    // that gives none either, the comparison below is left out and the file is still written.
    if (md5.size() != 32) {
        std::string asked;
        if (_GetDevFileMd5(r.name, &asked) == kDevOk && asked.size() == 32) md5 = asked;
    }
    if (expected > 0 && md5.size() == 32) {
        Md5Context ctx;
        Md5Init(&ctx);
        // The map is ordered by package number, so packages that arrived as 3, 1, 2 are hashed,
        // and later written, as 1, 2, 3.
        for (const auto& [number, bytes] : packages) Md5Update(&ctx, bytes.data(), bytes.size());
        Md5Final(&ctx);
        const std::string digest = Md5DigestToHex(ctx.digest, false);
        // The device's hash is lowered first, so the case of its letters does not matter.
        if (digest != Lower(md5)) {
            DEV_ERR("data md5 mismatch, expect md5:%s", md5.c_str());
            return kDevMd5Mismatch;
        }
        DEV_LOG("data md5 check passed! md5:%s", md5.c_str());
    }
    // Without a path the file is still fetched and checked, but not written.
    if (!r.localPath) return kDevOk;
    std::FILE* f = std::fopen(r.localPath, "wb");
    if (!f) {
        DEV_ERR("open file [%s] to write failed", r.localPath);
        return kDevFileOpen;
    }
    int rc = kDevOk;
    // Errors leave this loop by break, so the file is closed below in every case.
    for (const auto& [number, bytes] : packages) {
        if (bytes.empty()) {
            DEV_ERR("_SavePktDataToFile key:%d data size is 0", static_cast<int>(number));
            rc = kDevFileWrite;
            break;
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            DEV_ERR("_SavePktDataToFile key:%d data write failed", static_cast<int>(number));
            rc = kDevFileWrite;
            break;
        }
    }
    // A failed close means that buffered data may not have been written; an error found earlier
    // keeps its own code.
    if (std::fclose(f) != 0 && rc == kDevOk) rc = kDevFileWrite;
    // The callback's answer is ignored here, since there is nothing left to stop.
    if (rc == kDevOk) Report(r.callback, r.context, 100.0f);
    return rc;
}

// A reply without a text MD5 still returns kDevOk with an empty *md5, so the caller has to check
// the length as well.
int Device::_GetDevFileMd5(const char* name, std::string* md5) {
    auto params = NewCommand("GetFileMd5");
    params->Add("Name", name);
    DevCtrlReply reply;
    int rc = _SendParamWithResponse(*params, &reply);
    if (rc != kDevOk) {
        DEV_ERR("%s: Request dev file md5 failed!", "Device::_GetDevFileMd5");
        return rc;
    }
    Json::Value root;
    if (!ParseJsonText(reply.message, &root)) {
        DEV_ERR("%s: failed to parse json text!", "Device::_GetDevFileMd5");
        return kDevFailed;
    }
    if (!root.isObject()) {
        DEV_ERR("%s root node null error!", "Device::_GetDevFileMd5");
        return kDevFailed;
    }
    *md5 = TextOf(root, "MD5");
    DEV_LOG("_ParseDevFileMd5Json success, md5:%s", md5->c_str());
    return kDevOk;
}

// --- the cloud's file store

std::string Device::StoreFileName(const char* name) const {
    // The device id in front keeps files of the same name from two devices apart. Id "D1" and name
    // "a b.rec" give "D1_a%20b.rec".
    return PercentEncode(NVX_FIELD(info_, devid) + "_" + name);
}

// Sets state 2 with a download URL once the file is ready, or state 3 with a message and a
// percentage while it is not. kDevNotInStore means that the store has no such file, kDevFailed
// that its answer could not be used.
int Device::QueryServerFileStatus(const std::string& path, ServerFileStatus* status) {
    HttpResponseSink sink;
    int rc = session_.QueryDeviceFileResponse(path.c_str(), sink);
    if (rc == kDevNotInStore) return kDevNotInStore;
    if (rc != 0) return kDevFailed;
    Json::Value root;
    if (!ParseJsonText(CloudUtf8ToAnsi(sink.text), &root) || !root.isObject()) {
        DEV_ERR("%s: failed to parse json text or root node null!", "Device::QueryServerFileStatus");
        return kDevFailed;
    }
    if (!root.isMember("result") || !root["result"].isBool() || !root["result"].asBool() || !root.isMember("data") ||
        !root["data"].isObject())
        return kDevNotInStore;
    const Json::Value& data = root["data"];
    // The URL is looked for first, so a reply that holds both a URL and a message counts as ready.
    if (data.isMember("url") && data["url"].isString()) {
        status->state = 2;
        status->url = data["url"].asString();
        return kDevOk;
    }
    if (data.isMember("msg") && data["msg"].isString()) {
        status->state = 3;
        status->message = data["msg"].asString();
        const double size = NumberOf(data, "size");
        // Guards the division; with size 0 the percentage keeps its initial value. A size of 1000,
        // fileSize 200 and offset 50 give 25 percent.
        if (size != 0.0)
            status->percent = static_cast<float>((NumberOf(data, "fileSize") + NumberOf(data, "offset")) / size * 100.0);
        return kDevOk;
    }
    return kDevFailed;
}

// Looks in the store first and asks the device to upload only if that gives no status, then polls
// until a URL appears and downloads from it. Progress is 5 to 50 for the upload and 50 to 100 for
// the download.
int Device::_GetDevFileByServer(const NVX_RecFileRequest& r) {
    // The name goes into a query and a URL: control characters have no place there.
    if (HasControlCharacters(r.name)) {
        DEV_ERR("record file name holds control characters, refused");
        return kDevFailed;
    }
    if (!Report(r.callback, r.context, 0.0f)) return kDevCancelled;
    const std::string storeName = StoreFileName(r.name);
    const std::string statusPath = std::string(kStorePath) + "?filename=" + storeName;
    ServerFileStatus status;
    // Any failed query leads to an upload request, not just kDevNotInStore.
    if (QueryServerFileStatus(statusPath, &status) != kDevOk) {
        std::string origin = session_.ServerHost();
        if (session_.ServerPort() != Communication::kDefaultPort) origin += ":" + std::to_string(session_.ServerPort());
        const std::string url = "https://" + origin + kStorePath + "/" + storeName;
        auto params = NewCommand("GetRecFile");
        params->Add("Name", r.name);
        params->Add("Offset", "0");
        params->Add("Url", url.c_str());
        if (_SendParamWithResponse(*params, nullptr) != kDevOk) return kDevFailed;
    }
    float percent = 5.0f;
    if (!Report(r.callback, r.context, percent)) return kDevCancelled;
    // tries starts at 1 and grows with each failed query, without being reset by a good one: a
    // limit of 5 ends the polling at the fourth failure. stalled goes back to 0 whenever the
    // percentage rises.
    std::uint32_t tries = 1, stalled = 0;
    for (std::uint32_t polls = 1;; ++polls) {
        DEV_LOG("Query file status, try=%d", static_cast<int>(tries));
        ServerFileStatus now;
        const int rc = QueryServerFileStatus(statusPath, &now);
        if (rc != kDevOk) {
            ++tries;
        } else if (now.state == 2) {
            if (!Report(r.callback, r.context, 50.0f)) return kDevCancelled;
            if (!r.localPath) return kDevFileOpen;
            HttpResponseSink sink;
            sink.file = std::fopen(r.localPath, "wb");
            if (!sink.file) {
                DEV_ERR("open file [%s] to write failed", r.localPath);
                return kDevFileOpen;
            }
            sink.startPercent = 50.0f;
            sink.endPercent = 100.0f;
            sink.progress = r.callback;
            sink.progressContext = r.context;
            int got = session_.DownloadDeviceFile(now.url.c_str(), sink);
            // The file is closed whatever the download returned, but a close error decides the
            // result only if the download itself succeeded.
            if (std::fclose(sink.file) != 0 && got == 0) return kDevFileWrite;
            if (got == 0) return kDevOk;
            // An error noted by the sink is closer to the cause than the session's code, so it is
            // returned first.
            return sink.error != 0 ? static_cast<int>(sink.error) : got;
        } else {
            // Maps the store's 0 to 100 onto 5 to 50: an upload at 40 percent is shown as 23.
            const float next = 5.0f + 0.45f * now.percent;
            stalled = next > percent ? 0 : stalled + 1;
            percent = next;
        }
        // Called after failed queries too, with the last percentage, so the caller can stop while
        // the store does not answer.
        if (!Report(r.callback, r.context, percent)) return kDevCancelled;
        if (tries >= tuning_.maxFailedStorePolls || stalled >= tuning_.maxStalledStorePolls ||
            polls >= tuning_.maxStorePolls) {
            DEV_ERR("file store gives up: failed queries %d, queries without progress %d, queries %d",
                    static_cast<int>(tries), static_cast<int>(stalled), static_cast<int>(polls));
            return kDevFailed;
        }
        // Closing the device ends the pause, and with it the polling.
        if (!PauseUnlessClosed(tuning_.storePollMs)) {
            DEV_ERR("file store wait ended: the device was closed");
            return kDevFailed;
        }
    }
}

// --- firmware

int Device::_UpgradeFromFile(const char* path, NVX_ProgressCallback callback, void* context) {
    if (!IsOnline()) return kDevOffline;
    // Set before the file is even read, so that a caller asking for the stage does not see the
    // result of an earlier upgrade.
    upgradeStage_ = NVX_UPGRADE_SENDING;
    if (!Report(callback, context, 1.0f)) return kDevCancelled;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        DEV_ERR("open file [%s] failed", path);
        return kDevFileOpen;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 1 || static_cast<unsigned long>(size) > kMaxFirmwareFile) {
        std::fclose(f);
        return kDevFileSize;
    }
    std::rewind(f);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    const std::size_t read = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    // A short read is refused here, because part of a firmware image must not go to the device.
    if (read != image.size()) {
        DEV_ERR("open file [%s] failed", path);
        return kDevFileOpen;
    }
    // The image lives in this function's vector, which works because _UpgradeFirmware returns only
    // when it has finished with the data.
    return _UpgradeFirmware(image.data(), image.size(), callback, context);
}

// Announces the image with its hash, size and package count, sends the packages in order, each
// after the response to the one before, and finally asks the device for the outcome. A refused
// announcement ends the upgrade before any package is sent.
int Device::_UpgradeFirmware(const std::uint8_t* image, std::size_t length, NVX_ProgressCallback callback,
                             void* context) {
    upgradeStage_ = NVX_UPGRADE_SENDING;
    const std::string digest = Md5BufferHex(reinterpret_cast<const char*>(image), static_cast<int>(length));
    DEV_LOG("firmware size:%d md5:%s", static_cast<int>(length), digest.c_str());
    if (!Report(callback, context, 5.0f)) return kDevCancelled;
    std::vector<std::vector<std::uint8_t>> packages;
    const std::size_t count = BuildRawPkt(&packages, image, length);
    // A count of 0 also has to stop here because the percentage below divides by it.
    if (count == 0) {
        DEV_ERR("BuildRawPkt failed!");
        return kDevFailed;
    }
    auto announce = NewCommand("UpgradeReq");
    announce->Add("MD5", digest.c_str());
    announce->AddNumber("Size", length);
    announce->Add("PktSize", "65536");
    announce->AddNumber("PktNum", count);
    int rc = _SendParamWithResponse(*announce, nullptr);
    if (rc != kDevOk) return rc;
    if (!Report(callback, context, 10.0f)) return kDevCancelled;

    for (std::size_t n = 1; n <= count; ++n) {
        // The packages fill the range from 10 to 95: with four of them the reports are 31.25,
        // 52.5, 73.75 and 95. The rest is kept for the device's own check.
        const float percent = static_cast<float>(85.0 * static_cast<double>(n) / static_cast<double>(count) + 10.0);
        char key[64];
        // The response is waited for under this text, so it must match, character for character,
        // the key under which the receiving side files it. Package 2 of 8 ends in [2/8].
        std::snprintf(key, sizeof(key), "rawPktType:%d[%u/%u]", kRawFirmware, static_cast<unsigned>(n),
                      static_cast<unsigned>(count));
        // Stays at -1 while no attempt has left an error code; the caller then gets kDevFailed.
        int lastWait = -1;
        bool delivered = false;
        // Said before the report that asks whether to go on, so that a caller
        // who stops the upgrade and then reads "sending" knows it stops before
        // the last piece; once the report has passed, the piece goes out.
        if (n == count) upgradeStage_ = NVX_UPGRADE_LAST_SENT;
        for (int attempt = 1; attempt <= kPackageTries && !delivered; ++attempt) {
            if (!Report(callback, context, percent)) return kDevCancelled;
            // Registered before publishing, because the response could otherwise arrive before
            // there is an entry to take it.
            if (!RegisterResponse(key)) {
                DEV_ERR("AddDevCtrlMapEntry failed");
                lastWait = kDevFailed;
                continue;
            }
            if (!PublishRaw(packages[n - 1])) {
                // Nothing was sent, so no response will come to use up this entry.
                RemoveResponse(key);
                DEV_ERR("Publish firmware pkt[%d] failed, retry:%d", static_cast<int>(n - 1), attempt);
                // A lost connection is kept as the reason, so the caller can tell it from a device
                // that does not answer.
                if (PublishFailure() == kDevConnectionLost) lastWait = kDevConnectionLost;
                continue;
            }
            lastWait = _WaitForPacketResponse(key);
            if (lastWait == kDevOk) delivered = true;
            else DEV_ERR("wait pkt[%d] response failed, retry:%d", static_cast<int>(n - 1), attempt);
        }
        if (!delivered) {
            DEV_ERR("pkt[%d] transfer failed!", static_cast<int>(n - 1));
            return lastWait >= 0 ? lastWait : kDevFailed;
        }
    }
    DEV_LOG("Firmware all pkts published, count:%d", static_cast<int>(count));
    upgradeStage_ = NVX_UPGRADE_CHECKING;
    // Delivered packages do not yet mean an installed image; this request asks the device for its
    // verdict, which becomes the result of the upgrade.
    rc = _DeviceCtrlWithResponse(203, NextCmdId(), nullptr);
    // 99 instead of 100 shows a caller who watches only the bar that the last step failed. The
    // answer is ignored, as everything has been sent.
    Report(callback, context, rc == kDevOk ? 100.0f : 99.0f);
    return rc;
}
