#pragma once
// The process-wide cloud session: the two servers, the account's token and device
// list, the MQTT connection with its receive thread, and the registry of open
// device sessions.
#include "skyconf/MqttClient.h"
#include "skyconf/NvxTypes.h"
#include "skyconf/ParamList.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct HttpResponseSink;
class Communication;
namespace Json {
class Value;
}

// One received MQTT message; it points into the client's receive buffer and is
// valid only during the call.
struct MqttMessage {
    const char* topic = nullptr;  // not zero-terminated
    std::uint16_t topicLength = 0;
    const std::uint8_t* payload = nullptr;
    std::uint32_t payloadLength = 0;
};

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void OnMessage(const MqttMessage& message) = 0;
    // The connection to the broker broke: what the devices send until it is
    // back is lost (the session starts clean), so nobody may wait for it.
    virtual void OnConnectionLost() {}
};

// A device session as the registry holds it; the device channel implements it.
class IDeviceSession : public IObserver {
public:
    // Takes the device-list entry, subscribes the device's topics; false on failure.
    virtual bool Open() = 0;
    // Called once, possibly while another thread still runs a command on the
    // session: it must wake that command's waits, not free anything it uses.
    virtual void Close() = 0;
};
using DeviceSessionFactory = std::function<std::unique_ptr<IDeviceSession>(NVX_DeviceHandle, Communication&)>;

// The auth exchange before each MQTT connection: what is asked and what comes back.
struct MqttAuthInfo {
    static constexpr std::uint32_t kMaxDevices = 20;
    static constexpr std::size_t kHostSize = 32;

    std::string username;
    std::string password;
    std::vector<std::string> devids;  // at most kMaxDevices, with devtypes beside them
    std::vector<std::string> devtypes;
    char host[kHostSize] = {};  // zero-terminated; a longer host is refused
    std::int32_t port = 0;
    std::string token;
};

// The auth request (its reply is read with a JSON tokeniser).
// 0 accepted (HTTP 200), 1 HTTP 400, 2 HTTP 404, 3 any other status or failure.
int mqtt_auth_request(MqttAuthInfo& info, const char* host, std::uint16_t port);
std::string mqtt_auth_build_body(const MqttAuthInfo& info);
// Reads the auth reply text into `info`; false when it cannot be read.
bool mqtt_auth_parse_reply(const char* text, std::size_t length, MqttAuthInfo& info);

// A fixed-width text field as a string (it may lack its terminating zero).
std::string FieldText(const char* field, std::size_t width);
#define NVX_FIELD(record, member) FieldText((record).member, sizeof((record).member))

// Reads a JSON document (comments not kept); false when it is not one.
bool ParseJsonText(const std::string& text, Json::Value* root);

// Why a request to the account server failed: its result, the HTTP status and
// the sink's error (HttpResponseSink); NVX_REQ_OK for a 200 reply read whole.
NVX_RequestError ClassifyRequest(int result, std::uint32_t status, std::uint32_t sinkError);

// UTF-8 to the legacy code page and back. The cloud's text ends at its first zero
// byte (the name keeps it apart from the foundation's Utf8ToAnsi, which does not).
std::string CloudUtf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

class Communication {
public:
    static constexpr std::uint16_t kDefaultPort = 443;

    Communication();
    ~Communication();
    Communication(const Communication&) = delete;
    Communication& operator=(const Communication&) = delete;

    static Communication& GetInstance();

    // --- servers and account
    void SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort);
    // 0 success, 1 reply not JSON, 2 request failed, 3 refused.
    int Login(const char* user, const char* password);
    int Relogin();
    // 1 when the device list was read into `data`, else 0.
    int QueryDevices(NVX_UserData* data);
    // The library's user data after a successful device-list read, or null.
    NVX_UserData* GetUserData();
    // The device list the last log-in read, handed once to a caller that asks
    // for the list right after the log-in, so that a slow server is not asked
    // twice; any other request to the server, or a few seconds, make it stale.
    // *taken false: nothing to take, ask the server. Else the user data, or null
    // when the log-in's read failed (LastRequestError says why).
    NVX_UserData* TakeLoginList(bool* taken);
    // CancelRequests stopped the account request of the operation under way.
    bool RequestsCancelled() const { return accountStop_.Stopped(); }
    // 0, 3 not logged in, 7 bad id, 21 refused or failed, 22 already exists.
    int AddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup);
    int Logout();
    // Ends the account request under way (log-in, device list, adding a device)
    // at once, from any thread; it fails as NVX_REQ_CANCELLED.
    void CancelRequests();
    // Why the last account request failed (NVX_REQ_OK when it did not), with
    // its HTTP status when the server answered.
    NVX_RequestError LastRequestError(std::uint32_t* status) const;
    static bool IsDeviceIdValid(const char* devid);
    // 0 on HTTP 200, 24 on HTTP 404, 1 otherwise.
    int QueryDeviceFileResponse(const char* path, HttpResponseSink& sink);
    int DownloadDeviceFile(const char* url, HttpResponseSink& sink);

    NVX_UserData& UserData() { return userData_; }
    // Enabled devices the last device list named; the record holds at most kNvxMaxDevices of them.
    std::uint32_t ListedDevices() const { return listedDevices_.load(); }
    const std::string& ServerHost() const { return host_; }
    std::uint16_t ServerPort() const { return port_; }
    const std::string& AuthHost() const { return authHost_; }
    std::uint16_t AuthPort() const { return authPort_; }
    bool IsLoggedIn() const { return loggedIn_ != 0; }
    std::uint8_t IsServerConnected() const { return connected_.load(); }
    void SetServerConnected(bool on) { connected_ = on ? 1 : 0; }

    // --- device registry
    void SetDeviceSessionFactory(DeviceSessionFactory factory);
    NVX_DeviceHandle OpenDevice(std::uint32_t type, std::uint32_t index);
    // Takes the device out of the registry, then closes it. A command still
    // running on it keeps it alive through its own reference and ends early.
    int CloseDevice(NVX_DeviceHandle handle);
    // A shared reference to the open device, or null: the caller may use it on
    // any thread, even while another thread closes the device.
    std::shared_ptr<IDeviceSession> FindDevice(NVX_DeviceHandle handle);
    void CloseAllDevices();
    static NVX_DeviceHandle MakeHandle(std::uint32_t type, std::uint32_t index) {
        return ((type << 8) | (index & 0xFF)) << 8;
    }

    // --- MQTT side
    // 0 connected and receive thread running, 1 thread start failed, 4 connection failed
    // (or given up to another client: only ReconnectMqtt takes it back).
    int ConnectMqttIfNeeded();
    // The user's word to connect again now: a connection given up to another
    // client is taken back (that client is thrown off and, as its sessions keep
    // being closed, gives way in turn), a lost one is made now instead of at the
    // next step of the back-off. 0 connected, 1 thread start failed, 4 failed
    // (the receive thread goes on trying).
    int ReconnectMqtt();
    bool ConnectMqtt();
    bool DisconnectMqtt();
    bool IsMqttConnected();
    int StartRecvThread();
    int DisconnectServer();
    bool RequestMqttAuth(MqttAuthInfo& info);
    // false on success, true on failure.
    bool SubscribeDeviceTopics(const NVX_DeviceInfo* device);
    bool UnsubscribeDeviceTopics(const NVX_DeviceInfo* device);
    // Subscribes the listed topics on a connection just made (none listed: a
    // ping answered in their place).
    bool ResubscribeAll();
    // Sends now and waits for the broker's acknowledgement. Not on the receive
    // path (an observer's OnMessage): there it refuses, see PublishLater.
    bool Publish(const char* topic, const void* payload, std::uint32_t length);
    // For observers: the message goes out from the receive thread once the
    // message at hand has been handled, outside the MQTT and observer locks. A
    // publish waits for its acknowledgement and meanwhile delivers the next
    // message, which needs the observer lock that the receive path holds: sent
    // from there, it would wait for itself. A message under the same `key` still
    // waiting is not queued twice (false then).
    bool PublishLater(const std::string& key, const std::string& topic, std::vector<std::uint8_t> payload);
    // Sends what observers queued (the receive thread, between two yields).
    void SendQueued();
    void AddOpenedIndex(std::int32_t index);
    int RemoveOpenedIndex(std::int32_t index);
    void AddObserver(IObserver* observer);
    void RemoveObserver(IObserver* observer);
    void Notify(const MqttMessage& message);
    // This copy stopped reconnecting to the broker: another client (another
    // copy of the program on the same account) connects under the same client
    // id, and the broker closes the older connection each time one does. Told
    // by sessions that came up (connected, and answered after that: their
    // subscriptions, or a ping) and were closed by the broker soon after, time
    // after time, each one made again at the first attempt: a restarted broker
    // or a lost network makes an attempt fail or a session end before it came
    // up, and that starts the count again. Only the user's word
    // (ReconnectMqtt) connects again; a new log-in starts afresh.
    bool MqttTakenOver() const { return takenOver_.load(); }
    // Sessions closed in a row that count as taken, and how soon after it came
    // up a session must be closed to count.
    static constexpr std::uint32_t kTakenOverCloses = 4;
    static constexpr std::uint64_t kTakenOverWithinMs = 5000;
    // Sessions that came up since the library was loaded.
    std::uint32_t SessionsUp() const { return sessions_.load(); }

    // How often the connection to the broker has broken since the library was
    // loaded; a wait that began under another count has lost what it waits for.
    std::uint32_t ConnectionLosses() const { return losses_.load(); }
    void NotifyConnectionLost();

    // The MQTT lock: whoever uses the client holds it.
    std::recursive_mutex& MqttLock() { return mqttMutex_; }
    // The MQTT lock for a caller other than the receive thread. A device that
    // floods keeps the receive thread taking the lock packet after packet; a
    // caller that waits for it says so, and the receive thread lets it in.
    std::unique_lock<std::recursive_mutex> LockClient();
    MqttClient* Client() { return client_.get(); }
    std::vector<std::string> Topics();
    const MqttAuthInfo& AuthInfo() const { return auth_; }
    bool IsRecvThreadRunning() const { return recvThread_.joinable(); }

private:
    struct Request;
    // A request to the account server, with the token cookie when asked.
    Request AccountRequest(const char* path, HttpResponseSink* sink, bool withCookie) const;
    int Send(Request& request);
    void SetRequestError(NVX_RequestError error, std::uint32_t status);
    void MqttLoop();
    void StopRecvThread();
    // Waits up to `ms` or until the receive thread is asked to stop; true when asked.
    bool WaitForStop(std::uint32_t ms);
    void LogYieldError(int rc);
    // A connection made anew (auth, connect, the listed topics): the session is up.
    bool ConnectAndSubscribe();
    // The receive thread makes the connection anew when the client holds none it
    // could reconnect (it gave up, or one could not be made), with back-off.
    void RemakeWhenDue();
    // The session is up / an attempt to bring one up failed (under the MQTT lock).
    void SessionUp();
    void AttemptFailed();
    // Counts the lost connection; true when it makes the connection taken over.
    bool LostToAnotherClient(const MqttClient* client);

    static void OnMqttDisconnected(MqttClient* client, void* context);
    static void OnMqttReconnecting(MqttClient* client, void* context);
    static void OnMqttReconnected(MqttClient* client, void* context);
    static void OnMqttMessage(MqttClient* client, const char* topic, std::uint16_t topicLength,
                              MqttPublishParams* params, void* context);

    std::mutex observerMutex_;
    std::vector<IObserver*> observers_;

    std::string host_;
    std::uint16_t port_ = kDefaultPort;
    std::string authHost_;
    std::uint16_t authPort_ = kDefaultPort;
    std::string token_;

    std::unique_ptr<MqttClient> client_;
    NVX_UserData userData_{};
    std::atomic<std::uint32_t> listedDevices_{0};

    std::mutex openedMutex_;
    std::set<std::int32_t> opened_;
    std::mutex topicMutex_;
    std::list<std::string> topics_;

    std::uint32_t loggedIn_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCv_;

    std::recursive_mutex mqttMutex_;
    std::atomic<int> clientWaiters_{0};
    std::thread recvThread_;

    std::string user_;
    std::string password_;
    MqttAuthInfo auth_;

    // Another client under this account's client id: the broker closes the
    // older connection whenever one connects under the same id, so two copies
    // of the program on one account would throw each other off for ever. Read
    // and written under the MQTT lock (the client's handlers run under it).
    bool sessionUp_ = false;          // connected, and the broker answered after accepting
    std::uint64_t sessionTick_ = 0;   // when it came up
    bool attemptUnderWay_ = false;    // a reconnect attempt of the client began and has not come up
    std::uint32_t shortCloses_ = 0;   // sessions in a row closed by the broker soon after they came up
    std::uint32_t bearCloses_ = 0;    // such closes still borne after the user took the connection back
    std::atomic<bool> takenOver_{false};
    std::atomic<std::uint32_t> sessions_{0};
    // When the receive thread next makes the connection anew, and the wait after that.
    std::uint64_t remakeAt_ = 0;
    std::uint32_t remakeWaitMs_ = 0;

    std::mutex lifecycleMutex_;  // held across opening or closing one device
    std::mutex registryMutex_;
    std::map<NVX_DeviceHandle, std::shared_ptr<IDeviceSession>> registry_;
    DeviceSessionFactory factory_;

    std::atomic<std::uint8_t> connected_{0};
    std::atomic<std::uint32_t> losses_{0};

    // Stops the account request under way (CancelRequests); each account
    // operation takes it back at its start.
    NetStop accountStop_;
    struct LoginList {
        bool fresh = false;
        bool read = false;
        NVX_RequestError error = NVX_REQ_OK;
        std::uint32_t status = 0;
        std::uint64_t tick = 0;
    };
    std::mutex loginListMutex_;
    LoginList loginList_;
    std::atomic<int> lastRequestError_{NVX_REQ_OK};
    std::atomic<std::uint32_t> lastRequestStatus_{0};

    struct Queued {
        std::string key;
        std::string topic;
        std::vector<std::uint8_t> payload;
    };
    std::mutex queuedMutex_;  // taken alone, under any other lock
    std::deque<Queued> queued_;

    int lastYieldError_ = 0;
    std::uint64_t lastYieldErrorTick_ = 0;
};
