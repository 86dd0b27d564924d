#pragma once
// A small MQTT 3.1.1 client for one broker connection, driven by one receive
// thread that calls qvx_iot_mqtt_yield in a loop. It has no lock of its own:
// every call is made under the caller's lock.
#include "skyconf/IotNetwork.h"
#include "skyconf/IotTimer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

enum MqttClientState : int {
    kMqttInvalid = 0,
    kMqttInitialised = 1,
    kMqttConnecting = 2,
    kMqttConnectedIdle = 3,
    kMqttYieldInProgress = 4,
    kMqttPublishInProgress = 5,
    kMqttSubscribeInProgress = 6,
    kMqttUnsubscribeInProgress = 7,
    kMqttResubscribeInProgress = 8,
    kMqttWaitForHandlers = 9,
    kMqttDisconnecting = 10,
    kMqttDisconnectedError = 11,
    kMqttDisconnectedManually = 12,
    kMqttReconnectPending = 13,
};

// Result codes beside the network codes of IotNetwork.h.
enum MqttCode : int {
    kMqttManuallyDisconnected = 5,
    kMqttReconnectInProgress = 4,
    kMqttReconnected = 3,
    kMqttSuccess = 0,
    kMqttFailure = -1,
    kMqttNullArgument = -2,
    kMqttNotConnected = -13,
    kMqttReconnectGaveUp = -14,
    kMqttAlreadyConnected = -15,
    kMqttAckTimeout = -28,
    kMqttStateChanged = -29,
    kMqttBusy = -30,
    kMqttUnexpectedPacket = -31,
    kMqttRxTooLong = -32,
    kMqttTxTooLong = -33,
    kMqttNoFreeSlot = -34,
    kMqttBadRemainingLength = -35,
    kMqttConnackUnknown = -36,
    kMqttConnackBadProtocol = -37,
    kMqttConnackIdRejected = -38,
    kMqttConnackServerUnavailable = -39,
    kMqttConnackBadCredentials = -40,
    kMqttConnackNotAuthorised = -41,
};

struct MqttClient;

struct MqttPublishParams {
    std::uint8_t qos = 0;  // 0 or 1
    std::uint8_t retain = 0;
    std::uint8_t duplicate = 0;
    std::uint16_t packetId = 0;
    const void* payload = nullptr;
    std::uint32_t payloadLength = 0;
};

using MqttEventHandler = void (*)(MqttClient* client, void* context);
using MqttMessageHandler = void (*)(MqttClient* client, const char* topic, std::uint16_t topicLength,
                                    MqttPublishParams* params, void* context);

struct MqttInitParams {
    bool autoReconnect = false;
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t packetTimeoutMs = 5000;
    std::uint32_t commandTimeoutMs = 3000;
    std::uint32_t networkTimeoutMs = 20;
    bool checkHostName = false;
    MqttEventHandler onDisconnect = nullptr;
    void* disconnectContext = nullptr;
    MqttEventHandler onReconnecting = nullptr;
    void* reconnectingContext = nullptr;
    MqttEventHandler onReconnected = nullptr;
    void* reconnectedContext = nullptr;
};

struct MqttConnectParams {
    std::uint8_t protocolLevel = 4;
    std::string clientId;
    std::uint16_t keepAliveSec = 60;
    bool cleanSession = true;
    bool will = false;
    std::string willTopic;
    std::string willMessage;
    std::uint8_t willQos = 0;
    bool willRetain = false;
    std::string username;
    std::string password;
};

// Five topics for each of the up to 100 devices of an account, and room beside them.
inline constexpr int kMqttSubscriptionSlots = 512;
inline constexpr std::size_t kMqttBufferSize = 524288;

struct MqttSubscription {
    std::string filter;  // empty: the slot is free
    std::uint8_t qos = 0;
    MqttMessageHandler handler = nullptr;
    void* context = nullptr;
};

struct MqttClient {
    MqttClient();
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    IotTimer keepAliveTimer;
    IotTimer reconnectTimer;
    // Written under the caller's MQTT lock; read without it by those who only
    // ask whether the client is connected.
    std::atomic<int> state{kMqttInvalid};
    bool pingOutstanding = false;
    bool autoReconnect = false;
    std::uint16_t nextPacketId = 1;
    std::uint32_t packetTimeoutMs = 0;
    std::uint32_t commandTimeoutMs = 0;
    std::uint16_t keepAliveSec = 0;
    std::uint32_t reconnectWaitMs = 0;
    // A reconnect attempt runs: a link it loses is that attempt's failure, and
    // the wait before the next one goes on doubling.
    bool attempting = false;
    std::size_t writeBufferSize = kMqttBufferSize;
    std::size_t readBufferSize = kMqttBufferSize;
    std::unique_ptr<std::uint8_t[]> writeBuffer;
    std::unique_ptr<std::uint8_t[]> readBuffer;
    MqttConnectParams connectParams;
    MqttSubscription slots[kMqttSubscriptionSlots];
    MqttEventHandler onDisconnect = nullptr;
    void* disconnectContext = nullptr;
    MqttEventHandler onReconnecting = nullptr;
    void* reconnectingContext = nullptr;
    MqttEventHandler onReconnected = nullptr;
    void* reconnectedContext = nullptr;
    std::unique_ptr<IotNetwork> network;
};

int qvx_iot_mqtt_init(MqttClient* client, const MqttInitParams* params);
// Connects with `params` (which replace the kept ones) or, for null, the kept ones.
int qvx_iot_mqtt_connect(MqttClient* client, const MqttConnectParams* params);
int qvx_iot_mqtt_publish(MqttClient* client, const char* topic, std::uint16_t topicLength, MqttPublishParams* params);
// Subscribes one filter with requested QoS 1; the handler receives its messages.
int qvx_iot_mqtt_subscribe(MqttClient* client, const char* topic, std::uint16_t topicLength,
                           MqttMessageHandler handler, void* context);
int qvx_iot_mqtt_unsubscribe(MqttClient* client, const char* topic);
// A slot for the filter, subscribed by the next resubscribe (the broker is not
// told now); a filter a slot holds already keeps that one slot.
int qvx_iot_mqtt_keep_subscription(MqttClient* client, const char* topic, std::uint16_t topicLength,
                                   MqttMessageHandler handler, void* context);
// Frees the slots of the filter without telling the broker.
void qvx_iot_mqtt_forget_subscription(MqttClient* client, const char* topic);
// Subscribes every slot's filter again. With none, a ping answered in its
// place: either way the broker has answered after accepting the connection.
int qvx_iot_mqtt_resubscribe(MqttClient* client);
// Receives, keeps alive and reconnects for about `timeoutMs` (at least one pass).
int qvx_iot_mqtt_yield(MqttClient* client, std::uint32_t timeoutMs = 1000);
int qvx_iot_mqtt_disconnect(MqttClient* client);
// Connects with the kept parameters and subscribes every slot again (3); 4
// when the connection could not be made, another code when it was made and
// lost or refused before its subscriptions were: the attempt failed either way.
int qvx_iot_mqtt_attempt_reconnect(MqttClient* client);
bool qvx_iot_mqtt_is_client_connected(const MqttClient* client);
int qvx_iot_mqtt_get_client_state(const MqttClient* client);
int qvx_iot_mqtt_set_client_state(MqttClient* client, int expected, int next);
void qvx_iot_mqtt_set_connect_params(MqttClient* client, const MqttConnectParams* params);
void qvx_iot_mqtt_set_auto_reconnect(MqttClient* client, bool on);

// MQTT filter matching ('+' one level, '#' the remaining levels).
bool qvx_iot_mqtt_topic_matches(const char* filter, std::size_t filterLength, const char* topic,
                                std::size_t topicLength);
