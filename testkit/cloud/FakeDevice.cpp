/*
 * Plays a device on a local MQTT broker. The receiver thread lets the client take in messages,
 * OnMessage queues them, and the worker thread decodes, records and hands them to the handlers,
 * which answer through the publishing methods; a third thread can stream file packages.
 * clientMutex_ guards the client, mutex_ the queue, records and handlers, heldLock_ the
 * configuration. OnMessage takes mutex_ inside client calls, so nothing may take clientMutex_
 * while holding mutex_. Handlers set before Connect miss no command.
 */
#include "testkit/cloud/FakeDevice.h"

#include "platform/NumText.h"
#include "skyconf/RawPackage.h"
#include "testkit/Wait.h"

#include <json/json.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testkit {

const std::string* FakeDevice::Command::Find(const std::string& key) const {
    // The first pair of that name wins. The pointer leads into `pairs` and lasts only as long as
    // they stay unchanged.
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

std::string FakeDevice::Command::Value(const std::string& key) const {
    const std::string* v = Find(key);
    // A missing key and an empty value look the same here; Find tells them apart.
    return v ? *v : std::string();
}

FakeDevice::FakeDevice(std::string owner, std::string devtype, std::string devid)
    : owner_(std::move(owner)), devtype_(std::move(devtype)), devid_(std::move(devid)) {
    // For owner o, type t and id d, "status" becomes /d2s/o/t/d/status, while commands arrive on
    // /s2d/d/o/t/d and raw ones on the same topic with /raw added.
    const std::string up = "/d2s/" + owner_ + "/" + devtype_ + "/" + devid_;
    for (const char* s : {"online", "offline", "status", "raw", "result"}) topics_[s] = up + "/" + s;
    topics_["cmd"] = "/s2d/d/" + owner_ + "/" + devtype_ + "/" + devid_;
    topics_["cmdraw"] = topics_["cmd"] + "/raw";
}

FakeDevice::~FakeDevice() { Disconnect(); }

// Meant for the seven suffixes the constructor enters; looking up one of those adds nothing to the
// table the threads share.
const std::string& FakeDevice::Topic(const std::string& suffix) { return topics_[suffix]; }

bool FakeDevice::Connect(std::uint16_t port, const std::string& user, const std::string& password) {
    MqttInitParams init;
    init.host = "127.0.0.1";
    init.port = port;
    // A peer waits for the broker's acknowledgements as long as the test does:
    // late on a loaded machine is no fault of the program under test.
    init.commandTimeoutMs = kHangBoundMs;
    if (qvx_iot_mqtt_init(&client_, &init) != 0) return false;
    MqttConnectParams params;
    params.clientId = "device:" + devid_;
    params.username = user;
    params.password = password;
    // Held until Connect returns, so the receiver started below cannot touch the client before
    // then.
    std::lock_guard lock(clientMutex_);
    if (qvx_iot_mqtt_connect(&client_, &params) != 0) return false;
    for (const char* t : {"cmd", "cmdraw"}) {
        const std::string& topic = topics_[t];
        if (qvx_iot_mqtt_subscribe(&client_, topic.c_str(), static_cast<std::uint16_t>(topic.size()), OnMessage,
                                   this) != 0)
            return false;
    }
    // Cleared for a device that connects again after Disconnect. The threads start only once both
    // subscriptions stand, so a failed Connect leaves none behind. A second Connect needs a
    // Disconnect first: assigning to a std::thread that is still joinable terminates the program.
    stop_ = false;
    receiver_ = std::thread([this] { ReceiveLoop(); });
    worker_ = std::thread([this] { WorkLoop(); });
    return true;
}

void FakeDevice::Disconnect() {
    // The streamer is joined first, while the client can still send. Disconnect must not be called
    // from a handler, since it joins the worker that runs the handlers.
    StopStreaming();
    stop_ = true;
    changed_.notify_all();
    if (receiver_.joinable()) receiver_.join();
    if (worker_.joinable()) worker_.join();
    // Taken only after the joins: the receiver needs this lock to finish its round, so holding it
    // earlier would block both.
    std::lock_guard lock(clientMutex_);
    if (qvx_iot_mqtt_is_client_connected(&client_)) qvx_iot_mqtt_disconnect(&client_);
}

void FakeDevice::HoldConfig(std::string initial, bool keepsOld) {
    {
        std::lock_guard lock(heldLock_);
        heldConfig_ = std::move(initial);
        incomingConfig_.clear();
    }
    // Collects a configuration sent in pieces. With Size 1500, a piece of 1000 bytes at offset 0
    // and one of 500 at offset 1000 complete it, and it replaces the held one. With keepsOld the
    // device answers "ok" just the same but goes on holding the old text.
    On("ReqCfg", [keepsOld](FakeDevice& f, const Command& c) {
        const std::size_t size = static_cast<std::size_t>(std::strtoull(c.Value("Size").c_str(), nullptr, 10));
        const std::size_t offset = static_cast<std::size_t>(std::strtoull(c.Value("Offset").c_str(), nullptr, 10));
        {
            std::lock_guard lock(f.heldLock_);
            // Offset 0 starts a new transfer. Any other piece counts only when it continues
            // exactly where the collected text ends, so a repeated one is not added twice.
            if (offset == 0) f.incomingConfig_.clear();
            if (offset == f.incomingConfig_.size()) f.incomingConfig_ += c.Value("Cfg");
            if (f.incomingConfig_.size() >= size && !keepsOld) f.heldConfig_ = f.incomingConfig_;
        }
        f.Reply(c.cmdid, 1, "ok");
    });
    On("GetCfgResult", [](FakeDevice& f, const Command& c) { f.Reply(c.cmdid, 1, "configured"); });
    On("GetCfg", [](FakeDevice& f, const Command& c) {
        constexpr std::size_t kPiece = 1024;
        std::string held;
        {
            std::lock_guard lock(f.heldLock_);
            held = f.heldConfig_;
        }
        // Limited to the size because substr throws beyond it; an offset past the end gets an
        // empty piece. For 2500 held bytes, the offsets 0, 1024 and 2048 give 1024, 1024 and 452
        // bytes, each with the full Size.
        const std::size_t offset =
            std::min(held.size(), static_cast<std::size_t>(std::strtoull(c.Value("Offset").c_str(), nullptr, 10)));
        const std::string piece = held.substr(offset, kPiece);
        Json::Value reply;
        reply["Size"] = static_cast<Json::Int64>(held.size());
        reply["Cfg"] = piece;
        reply["CfgLen"] = static_cast<Json::Int64>(piece.size());
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        f.Reply(c.cmdid, 1, Json::writeString(b, reply));
    });
}

std::string FakeDevice::HeldConfig() {
    std::lock_guard lock(heldLock_);
    return heldConfig_;
}

void FakeDevice::On(const std::string& name, CommandHandler handler) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier handler of that name. The worker copies the handler for each command, so
    // a change counts from the next lookup on.
    handlers_[name] = std::move(handler);
}

void FakeDevice::OnRaw(RawHandler handler) {
    std::lock_guard lock(mutex_);
    rawHandler_ = std::move(handler);
}

void FakeDevice::OnMessage(MqttClient*, const char* topic, std::uint16_t topicLength, MqttPublishParams* params,
                           void* context) {
    auto* self = static_cast<FakeDevice*>(context);
    // Copied by length, since a payload holds zero bytes as separators. Handlers do not run here:
    // this is called from within the client, whose lock is then held, and they publish through
    // that same client.
    Incoming in{std::string(topic, topicLength),
                std::string(static_cast<const char*>(params->payload), params->payloadLength)};
    {
        std::lock_guard lock(self->mutex_);
        self->queue_.push_back(std::move(in));
    }
    // notify_all, because the worker and the waiting tests share this condition; waking just one
    // could pick a test and leave the message lying.
    self->changed_.notify_all();
}

void FakeDevice::ReceiveLoop() {
    // The broker is waited for without the client's lock, so that the device's
    // own messages go out at once (a device that floods must be able to).
    while (!stop_) {
        // The socket is looked up afresh in each round, as the connection may have gone; -1 leads
        // to the plain sleep, which keeps the loop from spinning.
        int fd = -1;
        {
            std::lock_guard lock(clientMutex_);
            if (qvx_iot_mqtt_is_client_connected(&client_) && client_.network) fd = client_.network->Socket();
        }
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard lock(clientMutex_);
        // The waiting was done by the poll above, so the call gets no time of its own while it
        // holds the lock.
        qvx_iot_mqtt_yield(&client_, 0);
    }
}

void FakeDevice::WorkLoop() {
    for (;;) {
        Incoming in;
        {
            std::unique_lock lock(mutex_);
            // Disconnect sets stop_ without this mutex, so its wake-up can slip in between the
            // check and the wait; the 50 ms limit bounds the delay.
            changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            if (queue_.empty()) continue;
            in = std::move(queue_.front());
            queue_.pop_front();
        }
        if (in.topic == topics_["cmdraw"]) {
            RawHandler handler;
            {
                std::lock_guard lock(mutex_);
                // Recorded before the handler runs, so WaitForRaw may return while the handler is
                // still at work.
                raw_.push_back(in.payload);
                handler = rawHandler_;
            }
            changed_.notify_all();
            if (handler) handler(*this, in.payload);
            continue;
        }
        Command command;
        // Skips the leading zero byte; after it come names and values, each ended by a zero byte.
        // With name and ReqCfg first, the name takes bytes 1 to 4, the value 6 to 11, and the next
        // pair starts at 13. A last pair without its ending zero is dropped.
        std::size_t pos = 1;
        const std::string& p = in.payload;
        while (pos < p.size()) {
            std::size_t nameEnd = p.find('\0', pos);
            if (nameEnd == std::string::npos) break;
            std::size_t valueEnd = p.find('\0', nameEnd + 1);
            if (valueEnd == std::string::npos) break;
            command.pairs.emplace_back(p.substr(pos, nameEnd - pos), p.substr(nameEnd + 1, valueEnd - nameEnd - 1));
            pos = valueEnd + 1;
        }
        command.name = command.Value("name");
        command.cmdid = plat::ParseIntPrefix(command.Value("cmdid"));
        // Copied under the lock and called after its release, so that a handler may itself call
        // On, Commands or Reply. Handlers run one at a time, and a slow one holds up the messages
        // behind it.
        CommandHandler handler;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(command);
            auto it = handlers_.find(command.name);
            if (it != handlers_.end()) handler = it->second;
        }
        changed_.notify_all();
        if (handler) handler(*this, command);
    }
}

bool FakeDevice::PublishBytes(const std::string& suffix, const std::string& bytes) {
    const std::string& topic = topics_[suffix];
    MqttPublishParams params;
    params.qos = 1;
    // Points into the caller's bytes, which therefore have to stay unchanged until the publish
    // call returns.
    params.payload = bytes.data();
    params.payloadLength = static_cast<std::uint32_t>(bytes.size());
    std::lock_guard lock(clientMutex_);
    return qvx_iot_mqtt_publish(&client_, topic.c_str(), static_cast<std::uint16_t>(topic.size()), &params) == 0;
}

bool FakeDevice::PublishPairs(const std::string& suffix, const Pairs& pairs) {
    // Writes the layout WorkLoop reads: a zero byte, then each name and value with a zero byte
    // after it. A zero byte inside a value would shift all pairs that follow.
    std::string bytes(1, '\0');
    for (const auto& [k, v] : pairs) {
        bytes += k;
        bytes.push_back('\0');
        bytes += v;
        bytes.push_back('\0');
    }
    return PublishBytes(suffix, bytes);
}

bool FakeDevice::Reply(int cmdid, int result, const std::string& msg) {
    return PublishPairs("result", {{"cmdid", std::to_string(cmdid)}, {"result", std::to_string(result)}, {"msg", msg}});
}

std::string FakeDevice::RawPackage(std::uint8_t serial, std::uint8_t type, std::uint8_t control, std::uint32_t total,
                                   std::uint32_t number, const std::string& data, bool corruptCrc) {
    RawPackageHeader h;
    h.serial = serial;
    h.type = type;
    h.control = control;
    h.total = total;
    h.number = number;
    auto sent = BuildRawPackage(h, reinterpret_cast<const std::uint8_t*>(data.data()),
                                static_cast<std::uint32_t>(data.size()));
    // Done after the package is built, so the header and data stay as given. XOR with a value
    // other than zero is sure to change the byte.
    if (corruptCrc) sent.back() ^= 0x5A;
    return std::string("\x01\x02\x03\x04", 4) + std::string(sent.begin(), sent.end());
}

std::string FakeDevice::FilePackage(std::uint8_t serial, std::uint32_t total, std::uint32_t number, std::uint32_t tag,
                                    const std::string& bytes) {
    std::string data;
    // The tag goes ahead of the data, low byte first: 0x01020304 is sent as 04 03 02 01.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
    return RawPackage(serial, kRawRecordFile, 0, total, number, data + bytes);
}

void FakeDevice::StreamPieces(std::uint32_t tag, std::uint32_t total, std::uint32_t cycle, std::string piece,
                              int gapMs, int limit) {
    // A handler may start it: the previous stream ends first, on this thread.
    StopStreaming();
    // StopStreaming has just set this flag, so it must be cleared before the new thread reads it.
    // streaming_ is set here rather than in the thread, so it already holds when this method
    // returns.
    stopStream_ = false;
    streamed_ = 0;
    streaming_ = true;
    streamer_ = std::thread([this, tag, total, cycle, piece = std::move(piece), gapMs, limit] {
        std::uint8_t serial = 0x80;
        for (int n = 0; n < limit && !stopStream_ && !stop_; ++n) {
            // Numbers run from 1 to cycle and start over: a cycle of 3 gives 1, 2, 3, 1. A cycle
            // of 0 is taken as 1, which avoids a division by zero.
            const std::uint32_t number = static_cast<std::uint32_t>(n) % std::max<std::uint32_t>(cycle, 1) + 1;
            // The serial is a single byte and goes on from 0xFF to 0. The result of sending is not
            // looked at, so streamed_ counts attempts.
            SendRaw(FilePackage(serial++, total, number, tag, piece));
            ++streamed_;
            if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        }
        streaming_ = false;
    });
}

void FakeDevice::StopStreaming() {
    // The thread checks the flag between packages, so the join may last for one send and one gap.
    // Without a running stream this does nothing more.
    stopStream_ = true;
    if (streamer_.joinable()) streamer_.join();
}

std::vector<FakeDevice::Command> FakeDevice::Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> FakeDevice::RawPackages() {
    std::lock_guard lock(mutex_);
    return raw_;
}

bool FakeDevice::WaitForCommands(const std::string& name, std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Counts all commands recorded so far, including those that came before the call, so a quick
    // one is not missed. An empty name counts every command.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t n = 0;
        for (const Command& c : commands_)
            if (name.empty() || c.name == name) ++n;
        return n >= count;
    });
}

bool FakeDevice::WaitForRaw(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return raw_.size() >= count; });
}

}  // namespace testkit
