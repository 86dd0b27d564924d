/*
 * Runs the message channel of one opened cloud device. Open finds the device, formats its topics,
 * subscribes and joins the session's observers, after which incoming messages pass through
 * Dispatch to a handler chosen by topic. A command that wants an answer registers a key in
 * pending_, publishes, then blocks in AwaitResponse until the receive side calls SignalResponse
 * with the same key. Close, a lost connection or the time limit ends that wait early. pending_ and
 * closing_ are guarded by lock_, and one condition variable, replied_, serves the waiters of
 * different keys.
 */
#include "skyconf/Device.h"

#include "platform/NumText.h"
#include "platform/SystemTime.h"
#include "skyconf/CloudLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// Works only inside Device members, because it calls Index(). The format must be a string literal,
// as it is joined to the prefix at compile time; __VA_OPT__ leaves the comma out when no arguments
// follow.
#define DEV_LOG(format, ...) CLOUD_LOG("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)
#define DEV_ERR(format, ...) CLOUD_ERR("[Device%d] " format, Index() __VA_OPT__(, ) __VA_ARGS__)

namespace {

// Counts the terminating NUL, so a formatted topic can have at most 127 characters.
constexpr std::size_t kDeviceTopicSize = 128;
// These patterns go to snprintf through FormatTopic with exactly three strings, so a new pattern
// needs three %s in the order owner, devtype, devid.
constexpr const char* kTopicOnline = "/d2s/%s/%s/%s/online";
constexpr const char* kTopicOffline = "/d2s/%s/%s/%s/offline";
constexpr const char* kTopicStatus = "/d2s/%s/%s/%s/status";
constexpr const char* kTopicRaw = "/d2s/%s/%s/%s/raw";
constexpr const char* kTopicResult = "/d2s/%s/%s/%s/result";
constexpr const char* kTopicCommand = "/s2d/d/%s/%s/%s";
constexpr const char* kTopicRawCommand = "/s2d/d/%s/%s/%s/raw";

struct ControlName {
    int code;
    const char* name;
};
// A code missing from this table cannot be sent: both control methods refuse it before anything is
// published.
constexpr ControlName kControlNames[] = {
    {1, "StartRec"}, {2, "StopRec"}, {3, "ClrDev"}, {4, "ResetDev"},
    {201, "GetCfgResult"}, {202, "CancelGetRec"}, {203, "UpgradeResult"},
};

// Returns null for an unknown code, which callers must test before they use the name as text.
const char* ControlNameOf(int code) {
    for (const ControlName& c : kControlNames)
        if (c.code == code) return c.name;
    return nullptr;
}

// Values that may carry configuration, a log or other private text show only
// their size in the log.
std::string LogValue(const char* name, const char* value) {
    const std::size_t n = std::strlen(value);
    // A msg counts as private only when it starts like a JSON object or array: "ok" is logged as
    // it is, while {"a":1} becomes "<7 bytes>".
    const bool hidden = std::strcmp(name, "Cfg") == 0 || std::strcmp(name, "Log") == 0 ||
                        (std::strcmp(name, "msg") == 0 && n > 0 && (value[0] == '{' || value[0] == '['));
    return hidden ? "<" + std::to_string(n) + " bytes>" : std::string(value);
}

// Reads four bytes, lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513. The casts come before the
// shifts so that a top byte of 0x80 or more does not run into the sign bit of an int.
std::uint32_t GetU32Le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// The parameter has a name of its own so that the log line below reads the member and not the
// string that was just moved from.
DevCtrlResponse::DevCtrlResponse(std::string k) : key(std::move(k)), created(plat::TickCount64()) {
    CLOUD_LOG("DevCtrlResponse[%s] Construct..", key.c_str());
}

DevCtrlResponse::~DevCtrlResponse() {
    CLOUD_LOG("DevCtrlResponse[%s] Destruct..LifeTime: %dms", key.c_str(),
              static_cast<int>(plat::TickCount64() - created));
}

// try_emplace yields either a new empty package or the one already held, so taking off the old
// size first keeps the byte count right in both cases. If package 3 comes with 1000 bytes and
// again with 800, stored goes from 1000 to 800 and the second call returns false. No lock is taken
// here.
bool DevFileTransfer::Store(std::uint32_t number, const std::uint8_t* data, std::size_t length) {
    auto [it, added] = packages.try_emplace(number);
    stored -= it->second.size();
    it->second.assign(data, data + length);
    stored += length;
    return added;
}

// The map and the byte count must be reset together, or StoredBytes would report bytes that are
// gone. State, totals and checksum stay as they are.
void DevFileTransfer::DropPackages() {
    packages.clear();
    stored = 0;
}

Device::Device(NVX_DeviceHandle handle, Communication& session) : session_(session), handle_(handle) {}

// Does not close the device. Close has to run first, since it is what takes this object off the
// session's observer list, and no thread may still be in AwaitResponse, which holds a pointer to
// an entry destroyed here.
Device::~Device() {
    std::lock_guard lock(lock_);
    pending_.clear();
}

std::string Device::FormatTopic(const char* pattern) const {
    const std::string owner = NVX_FIELD(info_, owner), type = NVX_FIELD(info_, devtype), id = NVX_FIELD(info_, devid);
    char topic[kDeviceTopicSize];
    int n = std::snprintf(topic, sizeof(topic), pattern, owner.c_str(), type.c_str(), id.c_str());
    // snprintf returns the length the full text would need, so a value of 128 or more means the
    // topic was cut. An empty string is returned then, because a shortened topic could name
    // something else.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(topic)) return {};
    return std::string(topic, static_cast<std::size_t>(n));
}

// Copies the device's record from the session's list into info_, and the topics and the later
// unsubscribe work from that copy. The index is entered as opened before the connection is made
// and taken out again if subscribing fails. A true result from SubscribeDeviceTopics is treated as
// failure.
bool Device::Open() {
    const int index = Index();
    const NVX_UserData& users = session_.UserData();
    // The count is capped at the array's limit so the loop cannot run past devices.
    const std::uint32_t count = std::min<std::uint32_t>(users.deviceCount, kNvxMaxDevices);
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        if (users.devices[i].index != index) continue;
        info_ = users.devices[i];
        found = true;
    }
    if (!found) {
        DEV_ERR("no device with index %d in the device list", index);
        return false;
    }
    status_ = info_.status;
    topicOnline_ = FormatTopic(kTopicOnline);
    topicOffline_ = FormatTopic(kTopicOffline);
    topicStatus_ = FormatTopic(kTopicStatus);
    topicRaw_ = FormatTopic(kTopicRaw);
    topicResult_ = FormatTopic(kTopicResult);
    commandTopic_ = FormatTopic(kTopicCommand);
    rawCommandTopic_ = FormatTopic(kTopicRawCommand);

    session_.AddOpenedIndex(index);
    session_.ConnectMqttIfNeeded();
    if (topicRaw_.empty() || rawCommandTopic_.empty() || session_.SubscribeDeviceTopics(&info_)) {
        // Leave no half of the device's topics behind.
        session_.UnsubscribeDeviceTopics(&info_);
        session_.RemoveOpenedIndex(index);
        return false;
    }
    // Guards against a second entry in the observer list when Open is called on a device that is
    // already open.
    if (!opened_) session_.AddObserver(this);
    opened_ = true;
    {
        std::lock_guard lock(lock_);
        // Close leaves this flag set, and RegisterResponse refuses new waits while it is, so a
        // reopened device needs it cleared.
        closing_ = false;
    }
    return true;
}

void Device::Close() {
    CancelLocalFileTransfer();
    {
        std::lock_guard lock(lock_);
        // Set under the lock so that a waiter is either about to test the flag or already asleep
        // when the notification comes; otherwise it could miss the wake-up.
        closing_ = true;
    }
    replied_.notify_all();
    // The topics subscribed at open are those of the copy taken then.
    session_.UnsubscribeDeviceTopics(&info_);
    session_.RemoveOpenedIndex(Index());
    session_.RemoveObserver(this);
    opened_ = false;
    // The history has no lock of its own and the receive path uses it, so it is cleared after this
    // object has left the observer list.
    repeatHistory_.clear();
}

bool Device::PauseUnlessClosed(std::uint32_t ms) {
    std::unique_lock lock(lock_);
    // The predicate looks at closing_ alone, so a reply that wakes replied_ does not shorten the
    // pause. wait_for returns the predicate's last value: true means closed, which is turned into
    // false here.
    return !replied_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closing_; });
}

std::int32_t Device::TransferState() {
    std::lock_guard lock(transfer_.lock);
    return transfer_.state;
}

// --- receiving

void Device::OnMessage(const MqttMessage& message) { Dispatch(message); }

// The wake-up carries no reason. AwaitResponse compares the session's loss count with the one
// stored at registration, so the count must have risen before this call for the wait to end.
void Device::OnConnectionLost() {
    DEV_ERR("connection to the message server lost: the waits for the device end");
    // Taken and let go, so a waiter that has just checked the count is waiting now.
    { std::lock_guard lock(lock_); }
    replied_.notify_all();
    { std::lock_guard lock(transfer_.lock); }
    transfer_.event.notify_all();
}

void Device::Dispatch(const MqttMessage& m) {
    // This also keeps topics that could not be formatted out of the comparison: they are empty
    // strings, and an empty incoming topic stops here.
    if (!m.topic || m.topicLength == 0) return;
    const std::string topic(m.topic, m.topicLength);
    DEV_LOG("Dispatch Topic:%s, payloadLen:%d", topic.c_str(), static_cast<int>(m.payloadLength));
    const bool hasPayload = m.payload && m.payloadLength > 0;
    if (topic == topicRaw_) {
        if (hasPayload) DealRawData(m.payload, m.payloadLength);
    } else if (topic == topicOnline_) {
        if (hasPayload) DealDevOnOffLine(true, m.payload, m.payloadLength);
    } else if (topic == topicOffline_) {
        // Unlike the other topics, an offline message is handled without a payload, because the
        // topic alone tells the new state.
        DealDevOnOffLine(false, m.payload, m.payloadLength);
    } else if (topic == topicStatus_) {
        if (hasPayload) DealDevStatus(m.payload, m.payloadLength);
    } else if (topic == topicResult_) {
        if (hasPayload) DealDevReportResult(m.payload, m.payloadLength);
    } else {
        DEV_LOG("device[%s/%s/%s]topic data has no handler", NVX_FIELD(info_, owner).c_str(),
                NVX_FIELD(info_, devtype).c_str(), NVX_FIELD(info_, devid).c_str());
    }
}

// Walks the raw buffer from byte 1 as NUL-terminated texts that alternate between name and value.
// The last name is remembered so LogValue can decide whether its value may be shown. A final text
// without a NUL ends the walk and is left out.
void Device::DumpParams(const char* name, const ParamList& params) {
    std::string line = std::string(name) + " DumpParams ";
    const char* data = params.Data();
    std::size_t pos = 1;
    bool isName = true;
    const char* lastName = "";
    while (data && pos < params.Used()) {
        const void* end = std::memchr(data + pos, 0, params.Used() - pos);
        if (!end) break;
        const char* text = data + pos;
        line += isName ? std::string(text) : LogValue(lastName, text);
        line += ' ';
        if (isName) lastName = text;
        isName = !isName;
        pos = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    DEV_LOG("%s", line.c_str());
}

void Device::DealDevOnOffLine(bool online, const std::uint8_t* payload, std::uint32_t length) {
    DEV_LOG("DealDevOnOffLine Device: %s", online ? "online" : "offline");
    // Zero stands for online, which is what IsOnline tests; Open fills the same field from the
    // device list.
    status_ = online ? 0 : 1;
    if (online && payload && length > 0) {
        ParamList params(payload, length);
        auto text = [&params](const char* name) {
            // A missing field becomes an empty text, since the log's %s must not receive null.
            const char* v = params.Find(name);
            return v ? v : "";
        };
        DEV_LOG("Device FwVer:%s, HwVer:%s, Serial:%s, model:%s, ", text("FwVer"), text("HwVer"), text("Serial"),
                text("model"));
    }
}

void Device::DealDevStatus(const std::uint8_t* payload, std::uint32_t length) {
    DEV_LOG("DealDevStatus");
    ParamList params(payload, length);
    DumpParams("DealDevStatus", params);
    if (const char* sd = params.Find("SDStat")) DEV_LOG("DealDevStatus SD State:%d", plat::ParseIntPrefix(sd));
}

// Copies the payload into the waiting entry under the lock, then wakes all waiters, because they
// share one condition variable and each checks its own entry. Without an entry for the key, as
// after a time-out, the reply is logged and dropped. A second reply that comes before the waiter
// has run replaces the first.
void Device::SignalResponse(const std::string& key, const std::uint8_t* payload, std::uint32_t length,
                            const char* who) {
    bool found = false;
    {
        std::lock_guard lock(lock_);
        auto it = pending_.find(key);
        if (it != pending_.end()) {
            it->second->reply.assign(payload, payload + length);
            it->second->signalled = true;
            found = true;
        }
    }
    if (found) {
        replied_.notify_all();
        DEV_LOG("%s %s SetEvnet", who, key.c_str());
    } else {
        DEV_LOG("%s %s query no ower", who, key.c_str());
    }
}

void Device::DealDevReportResult(const std::uint8_t* payload, std::uint32_t length) {
    DEV_LOG("DealDevReportResult topic:%s len:%d", topicResult_.c_str(), static_cast<int>(length));
    ParamList params(payload, length);
    DumpParams("DealDevReportResult", params);
    const char* cmdid = params.Find("cmdid");
    if (!cmdid) {
        DEV_LOG("DealDevReportResult has no cmdid");
        return;
    }
    // The id is parsed and printed again so the key is spelled exactly as the sender registered
    // it: id 7 gives "cmdid:7".
    SignalResponse("cmdid:" + std::to_string(plat::ParseIntPrefix(cmdid)), payload, length, "DealDevReportResult");
}

// Parses the package, drops repeats and compressed data, then acts by type. Most types are just
// logged; a firmware answer wakes its waiter, and record-file data goes on to
// DealDevFileDataFrame. lastRawSerial_ and repeatHistory_ are used without a lock, so calls must
// not overlap.
void Device::DealRawData(const std::uint8_t* payload, std::uint32_t length) {
    DEV_LOG("DealRawData len:%d", static_cast<int>(length));
    RawPackageHeader h;
    const std::uint8_t* data = nullptr;
    switch (ParseRawPackage(payload, length, &h, &data)) {
    case RawParse::kOk:
        break;
    case RawParse::kTooShort:
        DEV_ERR("%s params error, len=%d", "ParseRawPackage", static_cast<int>(length));
        DEV_ERR("raw frame parse failed!");
        return;
    case RawParse::kBadLength:
        DEV_ERR("raw package length error, packageLen=%d, dataLen=%u", static_cast<int>(length),
                static_cast<unsigned>(length >= kRawMinReceived ? (payload[16] << 24 | payload[17] << 16 |
                                                                   payload[18] << 8 | payload[19])
                                                                : 0));
        DEV_ERR("raw frame parse failed!");
        return;
    case RawParse::kBadCrc:
        DEV_ERR("raw package check crc16 failed!");
        DEV_ERR("raw frame parse failed!");
        return;
    }
    if (h.serial == lastRawSerial_) {
        DEV_LOG("same as last raw pkt serial %d, drop it!", h.serial);
        return;
    }
    // Stored only after parsing succeeded, so a damaged package does not cause a good one with the
    // same serial to be dropped as a repeat.
    lastRawSerial_ = h.serial;
    if (h.control & kRawControlCompressed) {
        DEV_LOG("raw frame data compressed, drop it!");
        return;
    }
    switch (h.type) {
    case kRawCanData:
    case kRawCanDataFd: {
        // Eight bytes precede the records of 20 bytes each, so a length of 48 gives (48 - 8) / 20
        // = 2. Shorter data gives 0 instead of wrapping the unsigned subtraction.
        const std::uint32_t records = h.length >= 8 ? (h.length - 8) / 20 : 0;
        // Reads the first four bytes of the first record, which needs at least 12 bytes of data;
        // otherwise the time is 0.
        const std::uint32_t time = h.length >= 12 ? GetU32Le(data + 8) : 0;
        // Joins time and serial into one number: time 1000 and serial 5 give 256005. The product
        // wraps at 32 bits, so just the low 24 bits of the time take part.
        const std::uint32_t key = time * 256u + h.serial;
        if (std::find(repeatHistory_.begin(), repeatHistory_.end(), key) != repeatHistory_.end()) {
            DEV_LOG("repeat package, serial %d, time %d, abandon!", h.serial, static_cast<int>(time));
            return;
        }
        repeatHistory_.push_back(key);
        // The oldest key goes first, which bounds both the memory and the linear search above to
        // kRepeatHistory entries.
        if (repeatHistory_.size() > kRepeatHistory) repeatHistory_.pop_front();
        DEV_LOG("deal with %d of %d can frames", static_cast<int>(records), static_cast<int>(records));
        break;
    }
    case kRawGpsData:
    case kRawGpsData2:
        DEV_LOG("deal with %d of %d gps frames", static_cast<int>(h.length / 24), static_cast<int>(h.length / 24));
        break;
    case kRawLogData:
        DEV_LOG("deal with len:%d log frames %d/%d, drop it", static_cast<int>(h.length), static_cast<int>(h.number),
                static_cast<int>(h.total));
        break;
    case kRawConfigData:
        DEV_LOG("deal with len:%d config frames %d/%d, drop it", static_cast<int>(h.length),
                static_cast<int>(h.number), static_cast<int>(h.total));
        break;
    case kRawFirmware: {
        DEV_LOG("deal with len:%d firmware response", static_cast<int>(h.length));
        DEV_LOG("DealRawFirmwareResponseFrame");
        char key[64];
        // Must match, character for character, the key the sender registered; package 2 of 5 ends
        // in "[2/5]". The longest result has 45 characters, so it fits the buffer.
        std::snprintf(key, sizeof(key), "rawPktType:%d[%u/%u]", h.type, static_cast<unsigned>(h.number),
                      static_cast<unsigned>(h.total));
        SignalResponse(key, payload, length, "DealRawFirmwareResponseFrame");
        break;
    }
    case kRawRecordFile:
        DEV_LOG("deal with len:%d record file frames %d/%d", static_cast<int>(h.length), static_cast<int>(h.number),
                static_cast<int>(h.total));
        DealDevFileDataFrame(h, data);
        break;
    case kRawTransferAborted:
        DEV_LOG("deal with pktraw type:%d File transfer aborted", h.type);
        CancelLocalFileTransfer();
        break;
    default:
        DEV_LOG("unhandled raw data type:%d len:%d %d/%d", h.type, static_cast<int>(h.length),
                static_cast<int>(h.number), static_cast<int>(h.total));
        break;
    }
}

// --- sending and waiting

std::unique_ptr<ParamList> Device::NewCommand(const char* name, std::size_t capacity) {
    auto params = std::make_unique<ParamList>(capacity);
    params->AddNumber("cmdid", static_cast<std::uint64_t>(NextCmdId()));
    params->Add("mtype", "2");
    params->Add("name", name);
    return params;
}

bool Device::PublishCommand(const ParamList& params) {
    // The size comes from Used() because the data contains NUL bytes between its texts, so a
    // string length would stop too early.
    return session_.Publish(commandTopic_.c_str(), params.Data(), static_cast<std::uint32_t>(params.Used()));
}

int Device::PublishFailure() { return session_.IsMqttConnected() ? kDevFailed : kDevConnectionLost; }

bool Device::PublishRaw(const std::vector<std::uint8_t>& package) {
    return session_.Publish(rawCommandTopic_.c_str(), package.data(), static_cast<std::uint32_t>(package.size()));
}

// Allows one wait per key: a second registration of "cmdid:7" fails until the first has ended.
// After a true result the caller must go on to AwaitResponse or call RemoveResponse, or the key
// stays taken.
bool Device::RegisterResponse(const std::string& key) {
    std::lock_guard lock(lock_);
    // A closed device takes no new waits: a command still running ends at its next step.
    if (closing_ || pending_.count(key)) return false;
    auto entry = std::make_unique<DevCtrlResponse>(key);
    // Noted before the command is published, so a connection that breaks between sending and
    // waiting is still noticed.
    entry->losses = session_.ConnectionLosses();
    pending_.emplace(key, std::move(entry));
    return true;
}

void Device::RemoveResponse(const std::string& key) {
    std::lock_guard lock(lock_);
    pending_.erase(key);
}

// Waits for an entry made by RegisterResponse and removes it before returning; an unknown key
// gives kDevFailed. A reply that came before this call is found at once, as signalled is already
// set. A negative time limit means no limit, and zero accepts just a reply that is already there.
// The limit is read once, so changing it does not affect a wait in progress.
int Device::AwaitResponse(const std::string& key, std::vector<std::uint8_t>* reply) {
    const std::int32_t timeout = responseTimeoutMs_.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout, 0));
    std::unique_lock lock(lock_);
    auto it = pending_.find(key);
    if (it == pending_.end()) return kDevFailed;
    // The pointer stays good while the lock is released during the wait, since adding or erasing
    // other keys does not move a map's elements.
    DevCtrlResponse* entry = it->second.get();
    auto lost = [&] { return session_.ConnectionLosses() != entry->losses; };
    // Without a limit the wait still wakes regularly, so closing the device ends it.
    while (!entry->signalled && !closing_ && !lost()) {
        if (timeout < 0) {
            replied_.wait_for(lock, std::chrono::milliseconds(500));
        } else if (replied_.wait_until(lock, deadline) == std::cv_status::timeout) {
            break;
        }
    }
    int rc = kDevOk;
    // Tested before the reasons for giving up, so a reply that arrives just as the time runs out
    // or the device closes still counts.
    if (entry->signalled) {
        if (reply) *reply = std::move(entry->reply);
    } else {
        rc = closing_ ? kDevFailed : lost() ? kDevConnectionLost : kDevNoReply;
    }
    pending_.erase(it);
    return rc;
}

// Turns the awaited bytes into a result code. An answer lacking result, cmdid or msg counts as
// failed, and reply is then left untouched; a refusal still fills it in.
int Device::_WaitForDeviceResponse(int cmdid, DevCtrlReply* reply) {
    DEV_LOG("Wait for device response, cmdid:%d", cmdid);
    std::vector<std::uint8_t> bytes;
    int rc = AwaitResponse("cmdid:" + std::to_string(cmdid), &bytes);
    if (rc == kDevNoReply) {
        DEV_ERR("device response timeout after %d ms", static_cast<int>(responseTimeoutMs_.load()));
        return rc;
    }
    if (rc == kDevConnectionLost) {
        DEV_ERR("wait for device response ended: the connection to the message server was lost");
        return rc;
    }
    if (rc != kDevOk) {
        DEV_ERR("wait for device response ended: the device was closed");
        return rc;
    }
    DEV_LOG("device responsed, parse result now");
    ParamList params(bytes.data(), bytes.size());
    const char* result = params.Find("result");
    const char* id = params.Find("cmdid");
    const char* msg = params.Find("msg");
    if (!result || !id || !msg) {
        DEV_ERR("device response lacks result, cmdid or msg");
        return kDevFailed;
    }
    const int value = plat::ParseIntPrefix(result);
    if (reply) {
        reply->cmdid = plat::ParseIntPrefix(id);
        reply->result = value;
        // Appended, not assigned: text already in the caller's reply stays in front of the
        // device's message.
        reply->message += msg;
    }
    DEV_LOG("device responsed, result cmdid:%d, result:%d, message:%s", plat::ParseIntPrefix(id), value,
            LogValue("msg", msg).c_str());
    // The device's result runs opposite to the codes here: its 0 means refused, and any other
    // value means success.
    return value == 0 ? kDevRefused : kDevOk;
}

// The list must already hold a cmdid, as those from NewCommand do, because the reply is matched by
// it.
int Device::_SendParamWithResponse(ParamList& params, DevCtrlReply* reply) {
    const char* id = params.Find("cmdid");
    if (!id) return kDevFailed;
    const int cmdid = plat::ParseIntPrefix(id);
    const std::string key = "cmdid:" + std::to_string(cmdid);
    if (!RegisterResponse(key)) {
        DEV_ERR("AddDevCtrlMapEntry failed");
        return kDevFailed;
    }
    DumpParams("_SendParamWithResponse", params);
    if (!PublishCommand(params)) {
        // No reply can be expected now, and the entry would otherwise keep its key taken.
        RemoveResponse(key);
        DEV_ERR("_SendParamWithResponse publish to server failed");
        return PublishFailure();
    }
    DEV_LOG("_SendParamWithResponse publish to server success");
    return _WaitForDeviceResponse(cmdid, reply);
}

namespace {

// A control message; null for an unknown code.
std::unique_ptr<ParamList> BuildControl(int code, int cmdid) {
    const char* name = ControlNameOf(code);
    if (!name) return nullptr;
    auto params = std::make_unique<ParamList>(512);
    // Id 0 means that nobody waits, so the field is left out. The command counter starts at 1,
    // which keeps 0 free for this.
    if (cmdid != 0) params->AddNumber("cmdid", static_cast<std::uint64_t>(cmdid));
    params->Add("mtype", "2");
    params->Add("name", name);
    return params;
}

}  // namespace

// Also the sending half of _DeviceCtrlWithResponse. kDevOk means that the message was published,
// not that the device acted on it.
int Device::_DeviceCtrlNoResponse(int code, int cmdid) {
    auto params = BuildControl(code, cmdid);
    if (!params) {
        DEV_ERR("devctrl %d query cmdName failed", code);
        return kDevFailed;
    }
    DumpParams("_DeviceCtrlNoResponse", *params);
    const bool ok = PublishCommand(*params);
    DEV_LOG("_DeviceCtrlNoResponse[%d] publish to server cmdid:%d name:%s ret:%s", code, cmdid, ControlNameOf(code),
            ok ? "true" : "false");
    return ok ? kDevOk : PublishFailure();
}

int Device::_DeviceCtrlWithResponse(int code, int cmdid, DevCtrlReply* reply) {
    // Checked before registering, so an unknown code leaves no entry behind.
    if (!ControlNameOf(code)) {
        DEV_ERR("devctrl %d query cmdName failed", code);
        return kDevFailed;
    }
    const std::string key = "cmdid:" + std::to_string(cmdid);
    if (!RegisterResponse(key)) {
        DEV_ERR("AddDevCtrlMapEntry failed");
        return kDevFailed;
    }
    int rc = _DeviceCtrlNoResponse(code, cmdid);
    if (rc != kDevOk) {
        RemoveResponse(key);
        return rc;
    }
    return _WaitForDeviceResponse(cmdid, reply);
}

// The arrival of the package is the whole answer: its bytes are dropped, so kDevOk says nothing
// about their content. The key must have been registered before.
int Device::_WaitForPacketResponse(const std::string& key) {
    DEV_LOG("wait for device response, key:%s", key.c_str());
    int rc = AwaitResponse(key, nullptr);
    if (rc == kDevNoReply) DEV_ERR("device response timeout after %d ms", static_cast<int>(responseTimeoutMs_.load()));
    else if (rc == kDevConnectionLost) DEV_ERR("wait for device response ended: the connection was lost");
    else if (rc == kDevOk) DEV_LOG("device responsed");
    return rc;
}

int Device::DeviceCtrl(int type, int wait) {
    // The type is checked before the online state, so an unknown type is reported as such for an
    // offline device too. The range test relies on the control constants being consecutive.
    if (type < NVX_CTRL_START_REC || type > NVX_CTRL_RESET_DEV) return kDevUnknownCommand;
    if (!IsOnline()) return kDevOffline;
    if (!wait) return _DeviceCtrlNoResponse(type, 0);
    return _DeviceCtrlWithResponse(type, NextCmdId(), nullptr);
}

// Cuts the image into numbered packages, each with its own serial. 150000 bytes give three: two of
// 65536 and one of 18928, numbered 1 to 3 with a total of 3. Null or empty input clears out and
// returns 0.
std::size_t Device::BuildRawPkt(std::vector<std::vector<std::uint8_t>>* out, const std::uint8_t* data,
                                std::size_t length) {
    out->clear();
    if (!data || length == 0) return 0;
    // Rounds up by testing the remainder, so an exact multiple of the package size gets no empty
    // package at the end.
    const std::size_t count = length / kFirmwarePackageSize + (length % kFirmwarePackageSize ? 1 : 0);
    out->reserve(count);
    for (std::size_t n = 1; n <= count; ++n) {
        const std::size_t from = (n - 1) * kFirmwarePackageSize;
        const std::size_t size = std::min<std::size_t>(kFirmwarePackageSize, length - from);
        RawPackageHeader h;
        h.serial = NextRawSerial();
        h.type = kRawFirmware;
        h.control = kRawControlFirmware;
        h.total = static_cast<std::uint32_t>(count);
        h.number = static_cast<std::uint32_t>(n);
        out->push_back(BuildRawPackage(h, data + from, static_cast<std::uint32_t>(size)));
    }
    return count;
}

// Each Device keeps a reference to the session passed to the factory, so that session must outlive
// the devices it creates.
void InstallDeviceSessions(Communication& session) {
    session.SetDeviceSessionFactory([](NVX_DeviceHandle handle, Communication& s) -> std::unique_ptr<IDeviceSession> {
        return std::make_unique<Device>(handle, s);
    });
}
