#include "platform/SystemTime.h"
#include "skyconf/CloudLog.h"
#include "skyconf/Communication.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kMaxListedDevices = 20;
constexpr std::uint32_t kIdleWaitMs = 100;       // longest wait of the receive thread between passes
// Waits between two connections made anew by the receive thread: doubling from
// the first to the longest, for as long as the user is logged in.
constexpr std::uint32_t kFirstRemakeWaitMs = 1000;
constexpr std::uint32_t kLongestRemakeWaitMs = 128000;
constexpr std::uint64_t kYieldErrorQuietMs = 5000;
constexpr const char* kTopicSuffixes[] = {"online", "offline", "status", "raw", "result"};
constexpr std::size_t kTopicSize = 128;
// Messages observers may leave for the receive thread at once (one per key: a
// device's cancel, say); more are dropped and logged.
constexpr std::size_t kMaxQueued = 256;

// Set while this thread hands a message to the observers.
thread_local int t_delivering = 0;

// The five device-to-server topics of a device; false when one would not fit.
bool DeviceTopics(const NVX_DeviceInfo& d, std::vector<std::string>* topics) {
    const std::string owner = NVX_FIELD(d, owner), type = NVX_FIELD(d, devtype), id = NVX_FIELD(d, devid);
    for (const char* suffix : kTopicSuffixes) {
        char topic[kTopicSize];
        int n = std::snprintf(topic, sizeof(topic), "/d2s/%s/%s/%s/%s", owner.c_str(), type.c_str(), id.c_str(), suffix);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof(topic)) {
            CLOUD_ERR("device topic of %s longer than %u characters", id.c_str(), static_cast<unsigned>(kTopicSize - 1));
            return false;
        }
        topics->emplace_back(topic, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool Communication::RequestMqttAuth(MqttAuthInfo& info) {
    info.devids.clear();
    info.devtypes.clear();
    std::uint32_t count = std::min<std::uint32_t>(userData_.deviceCount, kNvxMaxDevices);
    if (count <= kMaxListedDevices) {
        for (std::uint32_t i = 0; i < count; ++i) {
            info.devids.push_back(NVX_FIELD(userData_.devices[i], devid));
            info.devtypes.push_back(NVX_FIELD(userData_.devices[i], devtype));
        }
        info.username = NVX_FIELD(userData_, username);
    } else {
        std::lock_guard lock(openedMutex_);
        for (std::int32_t index : opened_) {
            if (info.devids.size() == kMaxListedDevices) break;
            if (index < 0 || static_cast<std::uint32_t>(index) >= count) continue;
            info.devids.push_back(NVX_FIELD(userData_.devices[index], devid));
            info.devtypes.push_back(NVX_FIELD(userData_.devices[index], devtype));
        }
        info.username = user_;
    }
    info.password = password_;
    if (info.devids.empty()) {
        CLOUD_ERR("mqtt auth: no device to ask for");
        return false;
    }
    return mqtt_auth_request(info, authHost_.c_str(), authPort_) == 0;
}

bool Communication::ConnectMqtt() {
    auto lock = LockClient();
    CLOUD_LOG("MQTT connect begin...");
    if (IsMqttConnected()) DisconnectMqtt();
    sessionUp_ = false;
    auth_ = MqttAuthInfo{};
    if (!RequestMqttAuth(auth_)) {
        CLOUD_ERR("Fail to get mqtt info from auth server!");
        return false;
    }
    MqttInitParams init;
    init.autoReconnect = true;
    init.host = auth_.host;
    init.port = static_cast<std::uint16_t>(auth_.port);
    init.packetTimeoutMs = 5000;
    init.commandTimeoutMs = 3000;
    init.networkTimeoutMs = 20;
    init.checkHostName = false;
    init.onDisconnect = OnMqttDisconnected;
    init.disconnectContext = this;
    init.onReconnecting = OnMqttReconnecting;
    init.reconnectingContext = this;
    init.onReconnected = OnMqttReconnected;
    init.reconnectedContext = this;
    int rc = qvx_iot_mqtt_init(client_.get(), &init);
    if (rc != 0) {
        CLOUD_ERR("qvx_iot_mqtt_init returned error : %d ", rc);
        return false;
    }
    const std::string username = NVX_FIELD(userData_, username);
    MqttConnectParams params;
    params.protocolLevel = 4;
    params.clientId = "appuser:" + username;
    params.keepAliveSec = 60;
    params.cleanSession = true;
    params.username = username;
    params.password = auth_.token;
    CLOUD_LOG("clientId: %s", params.clientId.c_str());
    CLOUD_LOG("MQTT connect to %s:%d", auth_.host, auth_.port);
    rc = qvx_iot_mqtt_connect(client_.get(), &params);
    if (rc != 0) {
        CLOUD_ERR("connect to %s:%d failed, ret=%d", auth_.host, auth_.port, rc);
        return false;
    }
    qvx_iot_mqtt_set_auto_reconnect(client_.get(), true);
    takenOver_ = false;
    CLOUD_LOG("MQTT connect success...");
    return true;
}

bool Communication::ConnectAndSubscribe() {
    auto lock = LockClient();
    // A fresh connection starts without subscriptions: renew those of the devices
    // already open (with more than 20 devices every open makes a new connection).
    if (ConnectMqtt() && ResubscribeAll()) {
        SessionUp();
        return true;
    }
    AttemptFailed();
    // Connected without its subscriptions it serves nobody: made again later.
    // One lost on the way is the client's to reconnect (its slots hold them all).
    if (IsMqttConnected()) DisconnectMqtt();
    remakeWaitMs_ = remakeWaitMs_ == 0 ? kFirstRemakeWaitMs : std::min(2 * remakeWaitMs_, kLongestRemakeWaitMs);
    remakeAt_ = plat::TickCount64() + remakeWaitMs_;
    return false;
}

int Communication::ConnectMqttIfNeeded() {
    std::uint32_t count = userData_.deviceCount;
    if (takenOver_) {
        CLOUD_ERR("MQTT connection given up to another client under the id: connected again only when asked");
        return 4;
    }
    if (count <= kMaxListedDevices && IsRecvThreadRunning()) {
        CLOUD_LOG("User dev count:%d, and mqtt hread is running..", static_cast<int>(count));
        return 0;
    }
    if (!ConnectAndSubscribe()) return 4;
    return StartRecvThread();
}

int Communication::ReconnectMqtt() {
    bool made;
    {
        auto lock = LockClient();
        if (takenOver_) {
            // The user's word: this copy holds on through the other client's
            // reconnects until that one gives way.
            CLOUD_LOG("MQTT connection taken back from the other client under the id, as asked");
            takenOver_ = false;
            shortCloses_ = 0;
            bearCloses_ = 2 * kTakenOverCloses;
        } else if (IsMqttConnected()) {
            return 0;
        }
        made = ConnectAndSubscribe();
    }
    // Once made, the receive thread keeps it (and makes it again when it is lost).
    if (made && !IsRecvThreadRunning()) return StartRecvThread();
    return made ? 0 : 4;
}

bool Communication::IsMqttConnected() {
    // Without the MQTT lock: whoever asks (the window's state line among them)
    // must not wait behind a connection attempt that holds it.
    return qvx_iot_mqtt_is_client_connected(client_.get());
}

bool Communication::DisconnectMqtt() {
    if (!IsMqttConnected()) return false;
    CLOUD_LOG("MQTT disconnect...");
    auto lock = LockClient();
    sessionUp_ = false;
    int rc = qvx_iot_mqtt_disconnect(client_.get());
    if (rc == 0) CLOUD_LOG("MQTT disconnected.");
    else CLOUD_ERR("MQTT disconnect failed, ret=%d", rc);
    return rc == 0;
}

std::unique_lock<std::recursive_mutex> Communication::LockClient() {
    ++clientWaiters_;
    std::unique_lock lock(mqttMutex_);
    --clientWaiters_;
    return lock;
}

void Communication::StopRecvThread() {
    if (!recvThread_.joinable()) return;
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    recvThread_.join();
}

bool Communication::WaitForStop(std::uint32_t ms) {
    std::unique_lock lock(stopMutex_);
    return stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

int Communication::StartRecvThread() {
    CLOUD_LOG("Start Mqtt recieve thread");
    StopRecvThread();
    stop_ = false;
    try {
        recvThread_ = std::thread([this] { MqttLoop(); });
    } catch (const std::exception&) {
        CLOUD_ERR("Create Mqtt thread failed");
        return 1;
    }
    return 0;
}

void Communication::LogYieldError(int rc) {
    std::uint64_t now = plat::TickCount64();
    if (rc != lastYieldError_ || now - lastYieldErrorTick_ > kYieldErrorQuietMs) {
        CLOUD_ERR("qvx_iot_mqtt_yield error, ret=%d", rc);
        lastYieldError_ = rc;
        lastYieldErrorTick_ = now;
    }
}

void Communication::MqttLoop() {
    CLOUD_LOG("MQTT loop run");
    while (!stop_) {
        // Wait for the broker without the lock, so publishers and subscribers get
        // the client at once; the lock is held only while packets are handled.
        int fd = -1;
        {
            std::lock_guard lock(mqttMutex_);
            if (qvx_iot_mqtt_is_client_connected(client_.get()) && client_->network) fd = client_->network->Socket();
        }
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(kIdleWaitMs));
        } else if (WaitForStop(kIdleWaitMs)) {
            break;
        }
        if (stop_) break;
        // Given up to another client: nothing to receive until asked to connect again.
        if (takenOver_) continue;
        // Callers waiting for the client go first (each only takes its turn).
        while (clientWaiters_.load() > 0 && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        int rc;
        {
            std::lock_guard lock(mqttMutex_);
            // No connection the client keeps or reconnects (one could not be
            // made, or the client gave up): made anew, for as long as the user
            // is logged in.
            if (!qvx_iot_mqtt_is_client_connected(client_.get()) &&
                qvx_iot_mqtt_get_client_state(client_.get()) != kMqttReconnectPending) {
                RemakeWhenDue();
                continue;
            }
            rc = qvx_iot_mqtt_yield(client_.get(), 0);
        }
        SendQueued();
        if (rc == kMqttReconnectInProgress || rc == 0) continue;
        if (rc == kMqttReconnected) {
            CLOUD_LOG("MQTT reconnected...");
            continue;
        }
        if (takenOver_) continue;
        LogYieldError(rc);
        if (rc == kMqttReconnectGaveUp) {
            CLOUD_ERR("MQTT reconnect failed! reinit mqtt ... ");
            std::lock_guard lock(mqttMutex_);
            qvx_iot_mqtt_set_client_state(client_.get(), kMqttReconnectPending, kMqttDisconnectedError);
            remakeAt_ = 0;
        }
    }
    CLOUD_LOG("MQTT loop exit.");
}

void Communication::RemakeWhenDue() {
    if (plat::TickCount64() < remakeAt_) return;
    if (ConnectAndSubscribe()) CLOUD_LOG("MQTT connection made again");
}

int Communication::DisconnectServer() {
    CLOUD_LOG("Disconnect server ...");
    CLOUD_LOG("Stop Mqtt thread");
    StopRecvThread();
    DisconnectMqtt();
    {
        // The next log-in starts afresh: its connection is made, not given up.
        auto lock = LockClient();
        takenOver_ = false;
        shortCloses_ = 0;
        bearCloses_ = 0;
        attemptUnderWay_ = false;
        remakeAt_ = 0;
        remakeWaitMs_ = 0;
    }
    Logout();
    {
        std::lock_guard lock(observerMutex_);
        observers_.clear();
    }
    {
        // Meant for devices of this connection.
        std::lock_guard lock(queuedMutex_);
        queued_.clear();
    }
    std::lock_guard lock(topicMutex_);
    topics_.clear();
    return 0;
}

bool Communication::SubscribeDeviceTopics(const NVX_DeviceInfo* device) {
    if (!device) return true;
    std::vector<std::string> topics;
    if (!DeviceTopics(*device, &topics)) return true;
    auto lock = LockClient();
    for (const std::string& topic : topics) {
        const std::string* kept;
        {
            std::lock_guard topicLock(topicMutex_);
            topics_.push_back(topic);
            kept = &topics_.back();
        }
        int rc = qvx_iot_mqtt_subscribe(client_.get(), kept->c_str(), static_cast<std::uint16_t>(kept->size()),
                                        OnMqttMessage, this);
        if (rc != 0) {
            CLOUD_ERR("subscribe topic %s failed, ret=%d", topic.c_str(), rc);
            return true;
        }
        CLOUD_LOG("subscribe topic: %s", topic.c_str());
    }
    return false;
}

bool Communication::UnsubscribeDeviceTopics(const NVX_DeviceInfo* device) {
    if (!device) return true;
    std::vector<std::string> topics;
    if (!DeviceTopics(*device, &topics)) return true;
    auto lock = LockClient();
    bool failed = false;
    for (const std::string& topic : topics) {
        if (!failed) {
            int rc = qvx_iot_mqtt_unsubscribe(client_.get(), topic.c_str());
            if (rc != 0) {
                CLOUD_ERR("unsubscribe topic %s failed, ret=%d", topic.c_str(), rc);
                failed = true;
            } else {
                CLOUD_LOG("unsubscribe topic: %s", topic.c_str());
            }
        }
        // Off the list and the client's slots even when the broker was not
        // told (the link is down): no later connection subscribes it again.
        qvx_iot_mqtt_forget_subscription(client_.get(), topic.c_str());
        std::lock_guard topicLock(topicMutex_);
        topics_.remove_if([&](const std::string& t) { return t.compare(0, topic.size(), topic) == 0; });
    }
    return failed;
}

bool Communication::ResubscribeAll() {
    auto lock = LockClient();
    std::lock_guard topicLock(topicMutex_);
    // Every listed topic in a slot of the client, which subscribes them all
    // (again after each reconnect of its own).
    for (const std::string& topic : topics_) {
        int rc = qvx_iot_mqtt_keep_subscription(client_.get(), topic.c_str(), static_cast<std::uint16_t>(topic.size()),
                                                OnMqttMessage, this);
        if (rc != 0) {
            CLOUD_ERR("subscribe topic %s failed, ret=%d", topic.c_str(), rc);
            return false;
        }
    }
    int rc = qvx_iot_mqtt_resubscribe(client_.get());
    if (rc != 0) {
        CLOUD_ERR("subscribing the listed topics again failed, ret=%d", rc);
        return false;
    }
    for (const std::string& topic : topics_) CLOUD_LOG("subscribe topic: %s", topic.c_str());
    return true;
}

std::vector<std::string> Communication::Topics() {
    std::lock_guard lock(topicMutex_);
    return {topics_.begin(), topics_.end()};
}

bool Communication::Publish(const char* topic, const void* payload, std::uint32_t length) {
    if (!topic) return false;
    if (t_delivering > 0) {
        CLOUD_ERR("publish topic: %s refused: called while a message is handled", topic);
        return false;
    }
    CLOUD_LOG("publish topic: %s, dataLen=%d", topic, static_cast<int>(length));
    MqttPublishParams params;
    params.qos = 1;
    params.payload = payload;
    params.payloadLength = length;
    int rc;
    {
        auto lock = LockClient();
        rc = qvx_iot_mqtt_publish(client_.get(), topic, static_cast<std::uint16_t>(std::strlen(topic)), &params);
    }
    if (rc == 0) CLOUD_LOG("publish topic: %s success", topic);
    else CLOUD_ERR("publish topic: %s failed, ret=%d", topic, rc);
    return rc == 0;
}

bool Communication::PublishLater(const std::string& key, const std::string& topic,
                                 std::vector<std::uint8_t> payload) {
    std::lock_guard lock(queuedMutex_);
    for (const Queued& q : queued_)
        if (q.key == key) return false;
    if (queued_.size() >= kMaxQueued) {
        CLOUD_ERR("publish topic: %s dropped: %u messages wait already", topic.c_str(),
                  static_cast<unsigned>(queued_.size()));
        return false;
    }
    queued_.push_back({key, topic, std::move(payload)});
    return true;
}

void Communication::SendQueued() {
    // Those queued while these go out wait for the next pass.
    std::deque<Queued> now;
    {
        std::lock_guard lock(queuedMutex_);
        now.swap(queued_);
    }
    for (const Queued& q : now) Publish(q.topic.c_str(), q.payload.data(), static_cast<std::uint32_t>(q.payload.size()));
}

void Communication::AddOpenedIndex(std::int32_t index) {
    std::lock_guard lock(openedMutex_);
    opened_.insert(index);
}

int Communication::RemoveOpenedIndex(std::int32_t index) {
    std::lock_guard lock(openedMutex_);
    return opened_.erase(index) ? 1 : 0;
}

void Communication::AddObserver(IObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observers_.push_back(observer);
}

void Communication::RemoveObserver(IObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Communication::Notify(const MqttMessage& message) {
    std::lock_guard lock(observerMutex_);
    struct Delivering {
        Delivering() { ++t_delivering; }
        ~Delivering() { --t_delivering; }
    } delivering;
    for (IObserver* observer : observers_) observer->OnMessage(message);
}

void Communication::NotifyConnectionLost() {
    ++losses_;
    std::lock_guard lock(observerMutex_);
    for (IObserver* observer : observers_) observer->OnConnectionLost();
}

void Communication::SessionUp() {
    sessionUp_ = true;
    sessionTick_ = plat::TickCount64();
    attemptUnderWay_ = false;
    remakeAt_ = 0;
    remakeWaitMs_ = 0;
    ++sessions_;
}

void Communication::AttemptFailed() {
    // The broker was away or would not keep a connection: no other client
    // explains the closes before it.
    shortCloses_ = 0;
    attemptUnderWay_ = false;
}

bool Communication::LostToAnotherClient(const MqttClient* client) {
    if (!sessionUp_) {
        // Lost before it came up: an attempt that failed, as a restarting
        // broker makes it fail.
        AttemptFailed();
        return false;
    }
    sessionUp_ = false;
    // A session the broker closed soon after it came up, time after time, each
    // made again at the first attempt, is another client under the same id.
    // One that lasted, or that we ended, starts the count again.
    const bool closedByBroker = client->network && client->network->ClosedByPeer();
    const bool soon = plat::TickCount64() - sessionTick_ < kTakenOverWithinMs;
    if (!closedByBroker || !soon) {
        shortCloses_ = 0;
        bearCloses_ = 0;
        return false;
    }
    ++shortCloses_;
    if (bearCloses_ > 0) {
        // Taken back on the user's word: the other client gives way, not this one.
        --bearCloses_;
        return false;
    }
    if (shortCloses_ < kTakenOverCloses) return false;
    takenOver_ = true;
    return true;
}

void Communication::OnMqttDisconnected(MqttClient* client, void* context) {
    CLOUD_LOG("MQTT disconnected callback...");
    auto* self = static_cast<Communication*>(context);
    self->NotifyConnectionLost();
    if (self->LostToAnotherClient(client)) {
        // Reconnecting would throw the other client off in turn, and it us.
        qvx_iot_mqtt_set_auto_reconnect(client, false);
        CLOUD_ERR("MQTT sessions closed by the broker %u times in a row, each within %u ms of coming up: another "
                  "client uses the client id %s; not reconnecting",
                  static_cast<unsigned>(self->shortCloses_), static_cast<unsigned>(kTakenOverWithinMs),
                  client->connectParams.clientId.c_str());
        return;
    }
    if (client->autoReconnect) {
        CLOUD_LOG("auto reconnect is enabled, reconnecting attempt will start now");
        return;
    }
    CLOUD_LOG("auto reconnect not enabled. starting manual reconnect...");
    int rc = qvx_iot_mqtt_attempt_reconnect(client);
    if (rc == kMqttReconnected) CLOUD_LOG("manual reconnect successful.");
    else CLOUD_ERR("manual reconnect failed, ret=%d", rc);
}

void Communication::OnMqttReconnecting(MqttClient* client, void* context) {
    auto* self = static_cast<Communication*>(context);
    CLOUD_LOG("MQTT reconnecting callback...");
    // The attempt before this one did not come up.
    if (self->attemptUnderWay_) self->AttemptFailed();
    self->attemptUnderWay_ = true;
    if (self->RequestMqttAuth(self->auth_)) client->connectParams.password = self->auth_.token;
    else CLOUD_ERR("Fail to get mqtt info from auth server!");
}

void Communication::OnMqttReconnected(MqttClient*, void* context) {
    CLOUD_LOG("MQTT reconnected callback...");
    static_cast<Communication*>(context)->SessionUp();
}

void Communication::OnMqttMessage(MqttClient*, const char* topic, std::uint16_t topicLength, MqttPublishParams* params,
                                  void* context) {
    MqttMessage message;
    message.topic = topic;
    message.topicLength = topicLength;
    message.payload = static_cast<const std::uint8_t*>(params->payload);
    message.payloadLength = params->payloadLength;
    static_cast<Communication*>(context)->Notify(message);
}
