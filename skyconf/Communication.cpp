/*
 * Carries the account side of the cloud session: it sends requests with the login token, reads the
 * JSON replies into fixed-width records in the legacy code page, and keeps the open device
 * sessions by handle. Account calls and downloads go through Send, which records the outcome that
 * LastRequestError reports. Login stores the token used as a cookie by later requests, then reads
 * the device list and holds it briefly for TakeLoginList. Login, GetUserData and AddDevice rearm
 * one shared stop before their first request, and CancelRequests sets it. Opening and closing
 * devices run one at a time, while lookups need only the registry lock.
 */
#include "skyconf/Communication.h"

#include "platform/CodePage.h"
#include "platform/SystemTime.h"
#include "platform/TextPages.h"
#include "skyconf/CloudLog.h"
#include "skyconf/HttpClient.h"
#include "skyconf/HttpResponseSink.h"
#include "skyconf/IotNetwork.h"

#include <json/json.h>

#include <cstring>
#include <string_view>

namespace {

// The maker's cloud API endpoint; deployments set their own with SetServerInfo.
constexpr const char* kDefaultHost = "api.skyconf.example";
constexpr const char* kJsonType = "application/json";
constexpr int kHttpOk = 200;
constexpr int kHttpNotFound = 404;
// A download that keeps coming at this rate or faster is given its time (bytes per second).
constexpr std::uint32_t kDownloadMinRate = 4096;
// How long the device list a log-in read stands in for a list asked for right after it.
constexpr std::uint64_t kLoginListMs = 10000;

// A text of the legacy page into a record's field: a longer one keeps its whole characters.
void CopyField(char* field, std::size_t width, const std::string& text) {
    // Zeroing the whole field first keeps the tail of an earlier, longer text from showing behind
    // a shorter new one.
    std::memset(field, 0, width);
    const std::string_view kept = plat::LegacyTextWithin(text, width);
    std::memcpy(field, kept.data(), kept.size());
}
#define SET_FIELD(record, member, text) CopyField((record).member, sizeof((record).member), (text))

// A request path for the log: a query may carry a signature or a token.
std::string PathWithoutQuery(std::string_view path) { return std::string(path.substr(0, path.find('?'))); }

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Members of a reply read with the kind the cloud sends. A member of another kind
// makes the reply unreadable (false); an absent one reads as empty or 0.
bool GetText(const Json::Value& obj, const char* key, std::string* out) {
    out->clear();
    if (!obj.isObject() || !obj.isMember(key)) return true;
    const Json::Value& v = obj[key];
    // An explicit JSON null counts as absent, not as a member of the wrong kind.
    if (v.isNull()) return true;
    if (!v.isString()) return false;
    *out = CloudUtf8ToAnsi(v.asString());
    return true;
}

bool GetInt(const Json::Value& obj, const char* key, std::int64_t* out) {
    *out = 0;
    if (!obj.isObject() || !obj.isMember(key)) return true;
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    // isIntegral also accepts a number written with an empty fraction, so 3.0 reads as 3 while 3.5
    // is refused. isInt64 keeps asInt64 from throwing on a value out of range.
    if (!v.isIntegral() || !v.isInt64()) return false;
    *out = v.asInt64();
    return true;
}

std::string JsonText(const std::string& ansi) { return AnsiToUtf8(ansi); }

}  // namespace

bool ParseJsonText(const std::string& text, Json::Value* root) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // JsonCpp returns false for a syntax error but throws when the nesting goes past its stack
    // limit; callers see false in both cases.
    try {
        return reader->parse(text.data(), text.data() + text.size(), root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

std::string FieldText(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

std::string CloudUtf8ToAnsi(const std::string& utf8) {
    std::string text(utf8.c_str());  // the text ends at its first zero byte
    return plat::WideToLegacy(plat::Utf8ToWide(text));
}

std::string AnsiToUtf8(const std::string& ansi) { return plat::WideToUtf8(plat::LegacyToWide(ansi)); }

NVX_RequestError ClassifyRequest(int result, std::uint32_t status, std::uint32_t sinkError) {
    // The sink's verdict comes before the result code, so a reply that grew too large is reported
    // as that, whatever the transfer itself returned.
    if (sinkError == HttpResponseSink::kErrTooLarge) return NVX_REQ_TOO_LARGE;
    switch (result) {
    // Result 0 says only that the exchange finished. Any status other than 200, even another
    // success code such as 204, counts as refused.
    case 0: return status == kHttpOk ? NVX_REQ_OK : NVX_REQ_REFUSED;
    case kNetReadTimeout:
    case kNetWriteTimeout:
    case kNetTlsNothingRead: return NVX_REQ_TIMEOUT;
    case kNetReadError: return NVX_REQ_CUT;
    case kHttpMalformed: return NVX_REQ_UNREADABLE;
    case kNetTlsConnectRefused: return NVX_REQ_CONNECTION_REFUSED;
    default: return NVX_REQ_UNREACHABLE;
    }
}

// Everything Send needs for one request. Send passes pointers into this object on to the HTTP
// client, so the object, and the body and sink it borrows, must stay alive until Send returns.
struct Communication::Request {
    const char* scheme = "https";
    std::string host;
    std::uint16_t port = 0;
    std::string path;
    std::string cookie;
    const std::string* body = nullptr;
    HttpResponseSink* sink = nullptr;
    // Replies are collected as text unless a download puts the file callbacks in place.
    http_body_callback onBody = http_request_on_body_string;
    http_body_callback onWait = nullptr;
    std::uint32_t minRate = 0;
    // Null for a request that CancelRequests cannot end.
    NetStop* stop = nullptr;
    std::uint32_t status = 0;
};

Communication::Request Communication::AccountRequest(const char* path, HttpResponseSink* sink, bool withCookie) const {
    Request r;
    r.host = host_;
    r.port = port_;
    r.path = path;
    r.sink = sink;
    if (withCookie) r.cookie = "jwt=" + token_;
    return r;
}

// Runs one request and records its outcome for LastRequestError. The return value covers the
// transfer only: a 404 that arrives properly still returns 0, so a caller that needs a 200 must
// check the request's status as well.
int Communication::Send(Request& r) {
    {
        // Whatever the server answers now may change the list the log-in read.
        std::lock_guard lock(loginListMutex_);
        loginList_.fresh = false;
    }
    http_request req;
    req.scheme = r.scheme;
    req.host = r.host.c_str();
    req.port = r.port;
    req.path = r.path.c_str();
    req.cookie = r.cookie.c_str();
    req.user = r.sink;
    req.on_body = r.onBody;
    req.on_wait = r.onWait;
    req.min_rate = r.minRate;
    req.stop = r.stop;
    int ret = r.body ? http_request_send(req, r.body->data(), static_cast<int>(r.body->size()), kJsonType)
                     : http_request_send(req, nullptr, 0, nullptr);
    r.status = req.status;
    if (r.sink) r.sink->status = req.status;
    // The stop is asked about first. A cancelled transfer ends with some network result too, and
    // ClassifyRequest would report that instead of the cancel.
    const NVX_RequestError error =
        r.stop && r.stop->Stopped() ? NVX_REQ_CANCELLED : ClassifyRequest(ret, req.status, r.sink ? r.sink->error : 0);
    SetRequestError(error, req.status);
    if (ret != 0)
        CLOUD_ERR("%s %s:%u%s failed, ret=%d (reason %d)", r.body ? "POST" : "GET", r.host.c_str(), r.port,
                  PathWithoutQuery(r.path).c_str(), ret, static_cast<int>(error));
    else if (error != NVX_REQ_OK)
        CLOUD_ERR("%s %s:%u%s answered HTTP %u", r.body ? "POST" : "GET", r.host.c_str(), r.port,
                  PathWithoutQuery(r.path).c_str(), static_cast<unsigned>(req.status));
    return ret;
}

void Communication::SetRequestError(NVX_RequestError error, std::uint32_t status) {
    lastRequestStatus_ = status;
    lastRequestError_ = error;
}

NVX_RequestError Communication::LastRequestError(std::uint32_t* status) const {
    if (status) *status = lastRequestStatus_.load();
    return static_cast<NVX_RequestError>(lastRequestError_.load());
}

Communication::Communication()
    : host_(kDefaultHost), authHost_(kDefaultHost), client_(std::make_unique<MqttClient>()) {}

Communication::~Communication() {
    // The receive thread works with the client, so it has to be stopped before the client is
    // disconnected and the sessions are dropped.
    StopRecvThread();
    {
        std::lock_guard lock(mqttMutex_);
        if (qvx_iot_mqtt_is_client_connected(client_.get())) qvx_iot_mqtt_disconnect(client_.get());
    }
    std::lock_guard lock(registryMutex_);
    registry_.clear();
}

Communication& Communication::GetInstance() {
    static Communication instance;
    return instance;
}

void Communication::SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort) {
    // A null host becomes an empty one; it does not bring back the default host.
    host_ = host ? host : "";
    port_ = port;
    authHost_ = authHost ? authHost : "";
    authPort_ = authPort;
}

int Communication::Login(const char* user, const char* password) {
    if (!user || !password) return 2;
    accountStop_.Rearm();
    CLOUD_LOG("%s login...", user);
    // Kept before the request goes out, so that Relogin can repeat the attempt even when this one
    // fails.
    user_ = user;
    password_ = password;
    // Cleared up front, so each early return below leaves the account logged out. The old token
    // stays in place until a reply that is a JSON object replaces it.
    loggedIn_ = 0;

    Json::Value body;
    body["username"] = JsonText(user_);
    body["password"] = JsonText(password_);
    const std::string text = WriteJson(body);
    HttpResponseSink sink;
    Request r = AccountRequest("/v1/auth/login", &sink, false);
    r.body = &text;
    r.stop = &accountStop_;  // the user may stop it
    // Only a failed transfer ends here. A reply with a refusing status is still parsed, and a JSON
    // object in it without a true "result" leads to 3 instead of 2.
    if (Send(r) != 0) return 2;

    Json::Value root;
    if (!ParseJsonText(sink.text, &root)) {
        CLOUD_ERR("%s: failed to parse json text!", "Communication::Login");
        // A refusal keeps its status; anything else answered is a reply that cannot be read.
        if (r.status == kHttpOk) SetRequestError(NVX_REQ_UNREADABLE, r.status);
        return 1;
    }
    // The login reply.
    if (!root.isObject()) {
        CLOUD_ERR("%s root node null error!", "Communication::ParseLoginResult");
        return 3;
    }
    std::string token;
    if (!GetText(root, "jwt", &token)) token.clear();
    token_ = token;
    // Only the JSON boolean true logs the user in; a number 1 or a string "true" does not.
    loggedIn_ = root.isMember("result") && root["result"].isBool() && root["result"].asBool() ? 1 : 0;
    if (loggedIn_) {
        if (root.isMember("data") && root["data"].isObject()) {
            const Json::Value& data = root["data"];
            std::string name, mobile, owner;
            // All three texts are read before the first is stored, so one member of the wrong kind
            // leaves the stored name and mobile as they were. The login still succeeds.
            if (GetText(data, "username", &name) && GetText(data, "mobile", &mobile) && GetText(data, "owner", &owner)) {
                SET_FIELD(userData_, username, name);
                SET_FIELD(userData_, mobile, mobile);
                CLOUD_LOG("resPonse username: %s , owner: %s ", name.c_str(), owner.c_str());
            }
        } else {
            CLOUD_ERR("%s data node null error!", "Communication::ParseLoginResult");
        }
    }
    if (!loggedIn_) return 3;
    CLOUD_LOG("login success.");
    // A list that cannot be read does not fail the login; the result is only remembered for
    // TakeLoginList.
    const bool read = QueryDevices(&userData_) != 0;
    // The list is marked fresh after the query because Send clears the mark for each request, this
    // query included. A failed read is kept with its error, so the next caller learns the reason
    // without asking the server again. After a cancel nothing is kept.
    if (!accountStop_.Stopped()) {
        std::lock_guard lock(loginListMutex_);
        loginList_.fresh = true;
        loginList_.read = read;
        loginList_.error = LastRequestError(&loginList_.status);
        loginList_.tick = plat::TickCount64();
    }
    return 0;
}

void Communication::CancelRequests() {
    CLOUD_LOG("account request cancelled");
    // The stop stays set until the next operation rearms it, so a cancel during the login request
    // also ends the device query that Login would send next.
    accountStop_.Stop();
}

int Communication::Relogin() {
    CLOUD_LOG("relogin...");
    // Login assigns user_ and password_ from the pointers it is given; the copies keep those
    // pointers from leading into the very strings being assigned.
    std::string user = user_, password = password_;
    return Login(user.c_str(), password.c_str());
}

namespace {

// Fills `entry` from one element of the device list; false when a member has
// another kind than the cloud sends.
bool ParseDevice(const Json::Value& dev, NVX_DeviceInfo& entry) {
    std::string devtype, devid, owner, model, fw, hw, serial, name;
    std::int64_t status = 0;
    // The members are all read before any is stored, so a mismatch here leaves the entry
    // untouched. A failure further down leaves it partly filled, which is harmless because
    // QueryDevices then drops its whole scratch record.
    if (!GetText(dev, "devtype", &devtype) || !GetText(dev, "devid", &devid) || !GetText(dev, "owner", &owner) ||
        !GetText(dev, "model", &model) || !GetText(dev, "FwVer", &fw) || !GetText(dev, "HwVer", &hw) ||
        !GetText(dev, "Serial", &serial) || !GetText(dev, "devname", &name) || !GetInt(dev, "status", &status))
        return false;
    SET_FIELD(entry, devtype, devtype);
    SET_FIELD(entry, devid, devid);
    SET_FIELD(entry, owner, owner);
    SET_FIELD(entry, model, model);
    SET_FIELD(entry, FwVer, fw);
    SET_FIELD(entry, HwVer, hw);
    SET_FIELD(entry, Serial, serial);
    SET_FIELD(entry, devname, name);
    entry.status = static_cast<std::int32_t>(status);
    CLOUD_LOG("Device %s %s %s", devtype.c_str(), devid.c_str(), status == 0 ? "online" : "offline");

    // A device without configuration is accepted; its channel count and flags keep the zeros that
    // ParseDevicesQueryResult put there.
    if (!dev.isMember("CfgInfo")) return true;
    const Json::Value& cfg = dev["CfgInfo"];
    if (!cfg.isObject()) return false;
    // size() counts the elements of an array or the members of an object, so both forms work. The
    // limit comes before the narrowing: 300 channels are stored as 255, where a bare cast would
    // give 44.
    if (cfg.isMember("CAN") && (cfg["CAN"].isArray() || cfg["CAN"].isObject()))
        entry.canCount = static_cast<std::uint8_t>(std::min<Json::ArrayIndex>(cfg["CAN"].size(), 255));
    else
        CLOUD_ERR("CfgInfo->CAN node null error!");
    // A missing flag block is tolerated and leaves the flags at zero, but a flag of the wrong kind
    // inside the block makes the whole list unreadable.
    if (!cfg.isMember("IotEn") || !cfg["IotEn"].isObject()) {
        CLOUD_ERR("CfgInfo->IotEn node null error!");
        return true;
    }
    const Json::Value& iot = cfg["IotEn"];
    for (int n = 0; n < 16; ++n) {
        std::int64_t flag = 0;
        std::string key = "CAN" + std::to_string(n);
        // An absent key reads as 0, so a reply that names only CAN0 and CAN1 leaves the other
        // fourteen channels off.
        if (!GetInt(iot, key.c_str(), &flag)) return false;
        entry.canIotEn[n] = static_cast<std::uint8_t>(flag & 0xFF);
    }
    std::int64_t gps = 0;
    if (!GetInt(iot, "GPS", &gps)) return false;
    entry.gpsIotEn = static_cast<std::uint8_t>(gps & 0xFF);
    return true;
}

// The device-list reply into `data`; false when it cannot be read.
bool ParseDevicesQueryResult(const Json::Value& root, NVX_UserData& data, std::uint32_t& listed) {
    // Cleared first because ParseDevice writes only what the reply holds; otherwise values of an
    // earlier list would remain.
    std::memset(data.devices, 0, sizeof(data.devices));
    data.deviceCount = 0;
    listed = 0;
    if (!root.isObject()) {
        CLOUD_ERR("%s root node null error!", "ParseDevicesQueryResult");
        return false;
    }
    if (!root.isMember("data") || !root["data"].isArray()) {
        CLOUD_ERR("%s data node null error!", "ParseDevicesQueryResult");
        return false;
    }
    for (const Json::Value& dev : root["data"]) {
        if (!dev.isObject()) return false;
        // A device that does not mention "enable" counts as enabled. Disabled ones are skipped
        // before the count, so they use neither a record nor a place in `listed`.
        std::int64_t enable = 1;
        if (dev.isMember("enable") && (!GetInt(dev, "enable", &enable))) return false;
        if (enable == 0) {
            std::string devtype, devid;
            GetText(dev, "devtype", &devtype);
            GetText(dev, "devid", &devid);
            CLOUD_LOG("Device %s %s is disabled!", devtype.c_str(), devid.c_str());
            continue;
        }
        // The record holds the first devices; the rest are counted, so that a
        // caller can say the list was cut.
        if (++listed > static_cast<std::uint32_t>(kNvxMaxDevices)) {
            if (listed == static_cast<std::uint32_t>(kNvxMaxDevices) + 1) CLOUD_LOG("User device count reach limit!");
            continue;
        }
        NVX_DeviceInfo& entry = data.devices[data.deviceCount];
        // One unreadable device rejects the whole list, so a caller never takes a partial list for
        // a full one.
        if (!ParseDevice(dev, entry)) {
            CLOUD_ERR("%s: a device member has an unexpected kind", "ParseDevicesQueryResult");
            return false;
        }
        // The index is the position in the record, not in the reply: if the second of three
        // devices is disabled, the third gets index 1.
        entry.index = static_cast<std::int32_t>(data.deviceCount);
        ++data.deviceCount;
    }
    return true;
}

}  // namespace

int Communication::QueryDevices(NVX_UserData* data) {
    if (!data) return 0;
    CLOUD_LOG("query devices...");
    HttpResponseSink sink;
    Request r = AccountRequest("/v1/devices", &sink, true);
    // The stop is used but not rearmed here, because this query may be a later step of a login or
    // of adding a device, and a cancel given earlier in that operation must still count.
    r.stop = &accountStop_;
    if (Send(r) != 0 || r.status != kHttpOk) return 0;
    Json::Value root;
    if (!ParseJsonText(sink.text, &root)) {
        CLOUD_ERR("%s: failed to parse json text!", "Communication::QueryDevices");
        SetRequestError(NVX_REQ_UNREADABLE, r.status);
        return 0;
    }
    // Read into a copy, so a reply that fails half-way leaves the record as it was.
    auto scratch = std::make_unique<NVX_UserData>(*data);
    std::uint32_t listed = 0;
    if (!ParseDevicesQueryResult(root, *scratch, listed)) {
        SetRequestError(NVX_REQ_UNREADABLE, r.status);
        return 0;
    }
    // Set only after the whole reply was read, so a failed query keeps the count of the last good
    // list.
    listedDevices_ = listed;
    // Only the list is copied back; the user name and mobile number that Login stored are not part
    // of this reply.
    std::memcpy(data->devices, scratch->devices, sizeof(data->devices));
    data->deviceCount = scratch->deviceCount;
    return 1;
}

NVX_UserData* Communication::GetUserData() {
    accountStop_.Rearm();
    // userData_ is written only after the query has succeeded, so a failure leaves the previous
    // list in place.
    auto scratch = std::make_unique<NVX_UserData>();
    if (!QueryDevices(scratch.get())) return nullptr;
    std::memcpy(userData_.devices, scratch->devices, sizeof(userData_.devices));
    userData_.deviceCount = scratch->deviceCount;
    // This points to the shared member, so later list reads change what the caller sees through
    // it.
    return &userData_;
}

NVX_UserData* Communication::TakeLoginList(bool* taken) {
    // The age limit is inclusive: a list read at tick 50000 can be taken up to tick 60000 and is
    // stale at 60001.
    std::lock_guard lock(loginListMutex_);
    *taken = loginList_.fresh && plat::TickCount64() - loginList_.tick <= kLoginListMs;
    // Cleared whether or not the list is still young enough, so one login's list is handed out at
    // most once.
    loginList_.fresh = false;
    if (!*taken) return nullptr;
    CLOUD_LOG("device list of the login: %s", loginList_.read ? "read" : "not read");
    if (loginList_.read) return &userData_;
    // Puts the outcome of the login's read back as the latest one, so that LastRequestError
    // explains the null returned here.
    SetRequestError(loginList_.error, loginList_.status);
    return nullptr;
}

// Twenty hex digits of either case make ten bytes, the first of which is a checksum: the low eight
// bits of the sum of the other nine. For 2D010203040506070809 the nine bytes add up to 45, which
// is 0x2D, so the id is valid.
bool Communication::IsDeviceIdValid(const char* devid) {
    if (!devid || std::strlen(devid) != 20) return false;
    std::uint8_t bytes[10];
    for (int i = 0; i < 10; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = devid[i * 2 + k];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            value = value * 16 + d;
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    unsigned sum = 0;
    for (int i = 1; i < 10; ++i) sum += bytes[i];
    return bytes[0] == (sum & 0xFF);
}

int Communication::AddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup) {
    if (!devid || !devtype || !devname || !devgroup) return 21;
    CLOUD_LOG("AddDevice:devid:%s devtype:%s devname:%s devgroup:%s", devid, devtype, devname, devgroup);
    // A mistyped id is turned down here, before a login or any other request is made for it.
    if (!IsDeviceIdValid(devid)) return 7;
    accountStop_.Rearm();
    if (!loggedIn_) {
        // The return value is not needed, because loggedIn_ is set only when the server accepted
        // the stored name and password.
        Relogin();
        if (!loggedIn_) return 3;
    }
    Json::Value body;
    body["devid"] = JsonText(devid);
    body["devtype"] = JsonText(devtype);
    body["devname"] = JsonText(devname);
    body["devgroup"] = JsonText(devgroup);
    const std::string text = WriteJson(body);
    HttpResponseSink sink;
    Request r = AccountRequest("/v1/devices", &sink, true);
    r.body = &text;
    r.stop = &accountStop_;
    // As in Login, a refusing status is not an error yet: the body is still parsed, since its
    // message tells a duplicate from other refusals.
    if (Send(r) != 0) return 21;
    Json::Value root;
    if (!ParseJsonText(sink.text, &root)) {
        CLOUD_ERR("%s: failed to parse json text!", "Communication::AddDevice");
        return 21;
    }
    if (!root.isObject()) {
        CLOUD_ERR("%s root node null error!", "Communication::AddDevice");
        return 21;
    }
    bool result = root.isMember("result") && root["result"].isBool() && root["result"].asBool();
    std::string message;
    if (!GetText(root, "message", &message)) message.clear();
    CLOUD_LOG("AddDevice:devid:%s ret:%d msg:%s", devid, result ? 1 : 0, message.c_str());
    // The duplicate is recognised by this wording alone; a refusal phrased in another way comes
    // back as 21.
    if (!result) return message.find("device already exists") != std::string::npos ? 22 : 21;
    // Brings the new device into the list. The device is already added by now, so neither a failed
    // read nor a failed MQTT connection changes the 0 returned, though LastRequestError then tells
    // of this read.
    QueryDevices(&userData_);
    if (!IsMqttConnected()) {
        CLOUD_LOG("AddDevice: mqtt not connected, connect now...");
        ConnectMqttIfNeeded();
    }
    return 0;
}

int Communication::Logout() {
    CLOUD_LOG("%s logout...", NVX_FIELD(userData_, username).c_str());
    HttpResponseSink sink;
    // No stop is attached, so CancelRequests does not end a logout.
    Request r = AccountRequest("/v1/auth/logout", &sink, true);
    return Send(r) == 0 && r.status == kHttpOk ? 0 : 1;
}

int Communication::QueryDeviceFileResponse(const char* path, HttpResponseSink& sink) {
    if (!path) return 1;
    CLOUD_LOG("QueryDeviceFileResponse path:%s", PathWithoutQuery(path).c_str());
    Request r = AccountRequest(path, &sink, true);
    int ret = Send(r);
    if (ret != 0) return 1;
    return r.status == kHttpOk ? 0 : r.status == kHttpNotFound ? 24 : 1;
}

int Communication::DownloadDeviceFile(const char* url, HttpResponseSink& sink) {
    if (!url) return 1;
    UrlParts parts;
    if (ParseUrl(url, &parts) != 0) {
        CLOUD_ERR("DownloadDeviceFile: not a URL");
        return 1;
    }
    // A download URL may carry its signature in the query: host and path only.
    CLOUD_LOG("DownloadDeviceFile:%s://%s:%d%s", parts.scheme, parts.host, static_cast<int>(parts.port),
              PathWithoutQuery(parts.path).c_str());
    // Built from the defaults and not with AccountRequest, because the URL may lead to another
    // server; the cookie stays empty unless the check below fills it.
    Request r;
    r.scheme = parts.scheme;
    r.host = parts.host;
    r.port = static_cast<std::uint16_t>(parts.port);
    r.path = parts.path;
    // The account token goes only to the account server itself, and only encrypted.
    if (std::strcmp(parts.scheme, "https") == 0 && r.port == port_ &&
        AsciiEqualsNoCase(r.host.data(), r.host.size(), host_.data(), host_.size()))
        r.cookie = "jwt=" + token_;
    r.sink = &sink;
    r.onBody = http_request_on_body_file;
    // A file may be large: its time grows with what arrives, and the caller's
    // cancel is asked for while the server is silent.
    r.onWait = http_request_on_wait_file;
    r.minRate = kDownloadMinRate;
    int ret = Send(r);
    CLOUD_LOG("DownloadDeviceFile result:%d httpcode:%d totalsize:%d", ret, static_cast<int>(r.status),
              static_cast<int>(sink.total));
    if (ret != 0) return 1;
    return r.status == kHttpOk ? 0 : r.status == kHttpNotFound ? 24 : 1;
}

// --- device registry

void Communication::SetDeviceSessionFactory(DeviceSessionFactory factory) { factory_ = std::move(factory); }

NVX_DeviceHandle Communication::OpenDevice(std::uint32_t type, std::uint32_t index) {
    // Opening and closing run one at a time, so a device's topics are never
    // subscribed by one copy while another copy of it unsubscribes them.
    std::lock_guard lifecycle(lifecycleMutex_);
    // Type 2 and index 3 give 0x20300. Only the low eight bits of the index count, so index 259
    // names the same device as index 3.
    NVX_DeviceHandle handle = MakeHandle(type, index);
    {
        std::lock_guard lock(registryMutex_);
        // Opening an open device returns the same handle and counts nothing, so a single
        // CloseDevice closes it however often it was opened.
        if (registry_.count(handle)) return handle;
    }
    if (!factory_) return 0;
    // The registry lock is not held while the session is made and opened, so lookups of other
    // devices do not wait for its subscriptions. The lifecycle lock keeps out a second opening of
    // this handle until the session is registered.
    std::shared_ptr<IDeviceSession> session = factory_(handle, *this);
    if (!session || !session->Open()) return 0;
    std::lock_guard lock(registryMutex_);
    registry_.emplace(handle, std::move(session));
    return handle;
}

int Communication::CloseDevice(NVX_DeviceHandle handle) {
    std::lock_guard lifecycle(lifecycleMutex_);
    // Out of the registry first, so no caller finds it any more; a command that
    // holds it already keeps it alive until that command returns.
    std::shared_ptr<IDeviceSession> gone;
    {
        std::lock_guard lock(registryMutex_);
        auto it = registry_.find(handle);
        // An unknown or already closed handle gives the same 1 as a real close, so closing twice
        // does no harm.
        if (it == registry_.end()) return 1;
        gone = std::move(it->second);
        registry_.erase(it);
    }
    // Runs outside the registry lock, so FindDevice stays available meanwhile. The lifecycle lock
    // is still held and is not recursive: a session must not open or close devices from its Close.
    gone->Close();
    return 1;
}

std::shared_ptr<IDeviceSession> Communication::FindDevice(NVX_DeviceHandle handle) {
    std::lock_guard lock(registryMutex_);
    auto it = registry_.find(handle);
    return it == registry_.end() ? nullptr : it->second;
}

void Communication::CloseAllDevices() {
    for (;;) {
        NVX_DeviceHandle first;
        {
            std::lock_guard lock(registryMutex_);
            if (registry_.empty()) break;
            // Only the handle is taken under the lock, because CloseDevice locks the same mutex
            // itself. Looking at the registry afresh in each round also catches a device opened in
            // the meantime.
            first = registry_.begin()->first;
        }
        CloseDevice(first);
    }
    connected_ = 0;
    // The connection goes last, so that the sessions can still use it while they close.
    DisconnectServer();
}
