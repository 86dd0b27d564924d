/*
 * Drives the MQTT client through two kinds of server: a Mosquitto broker for ordinary sessions,
 * and a RawPeer whose script sends hand-built packets that a real broker would not produce on
 * demand. A test initialises the client, connects, subscribes and then calls yield repeatedly,
 * since incoming messages, lost connections and reconnects are handled there. The callbacks record
 * what happened in an Inbox and an Events object, which the test reads between yields. The topic
 * filter matcher is tested on its own, without a connection.
 */
#include "skyconf/MqttClient.h"
#include "testkit/cloud/MosquittoBroker.h"
#include "testkit/cloud/RawPeer.h"

#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using testkit::RawPeer;

namespace {

// Handed to the client as a raw context pointer, so it must stay alive while messages can still be
// delivered. It has no lock: the test reads it on the same thread that yields.
struct Inbox {
    std::vector<std::string> topics;
    std::vector<std::string> payloads;
    std::function<void()> onMessage;
};

void OnMessage(MqttClient*, const char* topic, std::uint16_t topicLength, MqttPublishParams* p, void* context) {
    auto* inbox = static_cast<Inbox*>(context);
    // Topic and payload are copied by length, so zero bytes survive and nothing points into the
    // client's data afterwards.
    inbox->topics.emplace_back(topic, topicLength);
    inbox->payloads.emplace_back(static_cast<const char*>(p->payload), p->payloadLength);
    // The hook runs after the message is stored, so during the first message it sees
    // payloads.size() == 1.
    if (inbox->onMessage) inbox->onMessage();
}

struct Events {
    int disconnects = 0;
    int reconnecting = 0;
    int reconnected = 0;
};

void CountDisconnect(MqttClient*, void* c) { ++static_cast<Events*>(c)->disconnects; }
void CountReconnecting(MqttClient*, void* c) { ++static_cast<Events*>(c)->reconnecting; }
void CountReconnected(MqttClient*, void* c) { ++static_cast<Events*>(c)->reconnected; }

// One Events object serves as context for all three callbacks. The autoReconnect flag decides
// whether a lost connection is retried or stays down.
MqttInitParams Init(std::uint16_t port, Events* events, bool autoReconnect) {
    MqttInitParams p;
    p.autoReconnect = autoReconnect;
    p.host = "127.0.0.1";
    p.port = port;
    p.onDisconnect = CountDisconnect;
    p.disconnectContext = events;
    p.onReconnecting = CountReconnecting;
    p.reconnectingContext = events;
    p.onReconnected = CountReconnected;
    p.reconnectedContext = events;
    return p;
}

MqttConnectParams Credentials(const std::string& user, const std::string& password, std::uint16_t keepAlive = 60) {
    MqttConnectParams p;
    p.clientId = "appuser:" + user;
    p.username = user;
    p.password = password;
    p.keepAliveSec = keepAlive;
    return p;
}

// The payload is passed as pointer and length. The topic length is narrowed to 16 bits, so topics
// must stay below 65536 bytes.
int Publish(MqttClient* c, const std::string& topic, const std::string& payload, int qos) {
    MqttPublishParams p;
    p.qos = static_cast<std::uint8_t>(qos);
    p.payload = payload.data();
    p.payloadLength = static_cast<std::uint32_t>(payload.size());
    return qvx_iot_mqtt_publish(c, topic.data(), static_cast<std::uint16_t>(topic.size()), &p);
}

int Subscribe(MqttClient* c, const std::string& filter, Inbox* inbox) {
    return qvx_iot_mqtt_subscribe(c, filter.data(), static_cast<std::uint16_t>(filter.size()), OnMessage, inbox);
}

// Yields (bounded) until `done` holds; the yield results are collected.
template <typename Done>
std::vector<int> YieldUntil(MqttClient* c, Done done, int rounds = 100) {
    // The condition is tested before each yield, so the last result belongs to the yield that made
    // it true. If it held from the start the vector is empty, and back() must not be called on it.
    std::vector<int> results;
    for (int i = 0; i < rounds && !done(); ++i) results.push_back(qvx_iot_mqtt_yield(c, 100));
    return results;
}

// Each test calls init itself because the port is known only once the broker runs and the
// reconnect setting differs between tests.
class MosquittoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker_.AddUser("alice", "token-1"));
        ASSERT_TRUE(broker_.Start());
    }
    testkit::MosquittoBroker broker_;
    MqttClient client_;
    Events events_;
};

}  // namespace

TEST_F(MosquittoFixture, ConnectsWithUserAndToken) {
    MqttInitParams init = Init(broker_.Port(), &events_, false);
    ASSERT_EQ(qvx_iot_mqtt_init(&client_, &init), 0);
    auto bad = Credentials("alice", "wrong");
    int rc = qvx_iot_mqtt_connect(&client_, &bad);
    // A broker may answer a wrong password with either refusal code, so both are accepted.
    EXPECT_TRUE(rc == kMqttConnackBadCredentials || rc == kMqttConnackNotAuthorised) << rc;
    EXPECT_EQ(qvx_iot_mqtt_get_client_state(&client_), kMqttDisconnectedError);

    auto good = Credentials("alice", "token-1");
    // The refused attempt must leave the client reusable: it connects here without a second init.
    ASSERT_EQ(qvx_iot_mqtt_connect(&client_, &good), 0);
    EXPECT_TRUE(qvx_iot_mqtt_is_client_connected(&client_));
    EXPECT_EQ(qvx_iot_mqtt_connect(&client_, &good), kMqttAlreadyConnected);
    EXPECT_EQ(qvx_iot_mqtt_disconnect(&client_), 0);
    // A deliberate disconnect has its own yield result, which keeps it apart from a lost
    // connection.
    EXPECT_EQ(qvx_iot_mqtt_yield(&client_, 10), kMqttManuallyDisconnected);
    EXPECT_EQ(Publish(&client_, "a", "b", 1), kMqttNotConnected);
}

TEST_F(MosquittoFixture, SubscribeAndPublishBothQos) {
    MqttInitParams init = Init(broker_.Port(), &events_, false);
    ASSERT_EQ(qvx_iot_mqtt_init(&client_, &init), 0);
    auto cred = Credentials("alice", "token-1");
    ASSERT_EQ(qvx_iot_mqtt_connect(&client_, &cred), 0);
    Inbox inbox;
    // The + stands for the single level "own" and the # for whatever follows dev1, so the dev2
    // topic below must not arrive.
    ASSERT_EQ(Subscribe(&client_, "/d2s/+/dev1/#", &inbox), 0);
    ASSERT_EQ(Publish(&client_, "/d2s/own/dev1/result", "q1", 1), 0);
    // The explicit length 3 keeps the leading zero byte; built from a plain literal the string
    // would be empty.
    ASSERT_EQ(Publish(&client_, "/d2s/own/dev1/raw", std::string("\0q0", 3), 0), 0);
    ASSERT_EQ(Publish(&client_, "/d2s/own/dev2/raw", "other device", 1), 0);
    YieldUntil(&client_, [&] { return inbox.payloads.size() >= 2; });
    ASSERT_EQ(inbox.payloads.size(), 2u);
    EXPECT_EQ(inbox.topics[0], "/d2s/own/dev1/result");
    EXPECT_EQ(inbox.payloads[0], "q1");
    EXPECT_EQ(inbox.payloads[1], std::string("\0q0", 3));

    EXPECT_EQ(qvx_iot_mqtt_unsubscribe(&client_, "/never/subscribed"), kMqttFailure);
    ASSERT_EQ(qvx_iot_mqtt_unsubscribe(&client_, "/d2s/+/dev1/#"), 0);
    ASSERT_EQ(Publish(&client_, "/d2s/own/dev1/result", "after", 1), 0);
    // A message that must not come cannot be waited for, so a few yields give it the chance to
    // show up. The unchanged count also covers the dev2 message.
    for (int i = 0; i < 3; ++i) qvx_iot_mqtt_yield(&client_, 100);
    EXPECT_EQ(inbox.payloads.size(), 2u);
}

TEST_F(MosquittoFixture, SubscriptionBeyondTheLastSlotIsRefused) {
    MqttInitParams init = Init(broker_.Port(), &events_, false);
    ASSERT_EQ(qvx_iot_mqtt_init(&client_, &init), 0);
    auto cred = Credentials("alice", "token-1");
    ASSERT_EQ(qvx_iot_mqtt_connect(&client_, &cred), 0);
    Inbox inbox;
    for (int i = 0; i < kMqttSubscriptionSlots; ++i) ASSERT_EQ(Subscribe(&client_, "t/" + std::to_string(i), &inbox), 0);
    const std::string extra = "t/" + std::to_string(kMqttSubscriptionSlots);
    const std::string last = "t/" + std::to_string(kMqttSubscriptionSlots - 1);
    EXPECT_EQ(Subscribe(&client_, extra, &inbox), kMqttNoFreeSlot);
    // The broker has the extra subscription, the client has no slot to deliver it.
    ASSERT_EQ(Publish(&client_, extra, "x", 1), 0);
    // Sent after the extra message, this one marks the end of the wait: when it arrives, the extra
    // one has had its turn, so a count of one shows that it was not delivered.
    ASSERT_EQ(Publish(&client_, last, "y", 1), 0);
    YieldUntil(&client_, [&] { return !inbox.payloads.empty(); });
    ASSERT_EQ(inbox.payloads.size(), 1u);
    EXPECT_EQ(inbox.topics[0], last);
}

TEST_F(MosquittoFixture, ReconnectsWithBackOffAfterTheBrokerComesBack) {
    MqttInitParams init = Init(broker_.Port(), &events_, true);
    ASSERT_EQ(qvx_iot_mqtt_init(&client_, &init), 0);
    auto cred = Credentials("alice", "token-1");
    ASSERT_EQ(qvx_iot_mqtt_connect(&client_, &cred), 0);
    Inbox inbox;
    ASSERT_EQ(Subscribe(&client_, "dev/result", &inbox), 0);

    broker_.Stop();
    auto lost = YieldUntil(&client_, [&] { return events_.disconnects > 0; });
    ASSERT_EQ(events_.disconnects, 1);
    // The yield that notices the loss already reports the pending reconnect, and the wait before
    // the first attempt starts at 1000 ms.
    EXPECT_EQ(lost.back(), kMqttReconnectInProgress);
    EXPECT_EQ(client_.reconnectWaitMs, 1000u);

    // The first attempt fails while the broker is away; the wait doubles.
    YieldUntil(&client_, [&] { return events_.reconnecting > 0; }, 60);
    ASSERT_EQ(events_.reconnecting, 1);
    EXPECT_EQ(client_.reconnectWaitMs, 2000u);
    EXPECT_EQ(qvx_iot_mqtt_get_client_state(&client_), kMqttReconnectPending);

    // The client still uses the port given at init, so the restarted broker has to listen on the
    // same one.
    ASSERT_TRUE(broker_.Start());
    auto back = YieldUntil(&client_, [&] { return events_.reconnected > 0; }, 60);
    ASSERT_EQ(events_.reconnected, 1);
    EXPECT_EQ(back.back(), kMqttReconnected);
    // One failed attempt while the broker was away plus the successful one make two.
    EXPECT_EQ(events_.reconnecting, 2);
    EXPECT_EQ(qvx_iot_mqtt_get_client_state(&client_), kMqttConnectedIdle);

    // The subscription was renewed on the new connection.
    ASSERT_EQ(Publish(&client_, "dev/result", "again", 1), 0);
    YieldUntil(&client_, [&] { return !inbox.payloads.empty(); });
    ASSERT_EQ(inbox.payloads.size(), 1u);
    EXPECT_EQ(inbox.payloads[0], "again");
}

namespace {

// The two zero bytes mean no stored session and connection accepted. The length argument is needed
// because a plain literal would end at the first zero.
const std::string kConnack = RawPeer::MqttPacket(0x20, std::string("\0\0", 2));

// Accepts the client's CONNECT and its one SUBSCRIBE.
bool Greet(int fd) {
    std::uint8_t first = 0;
    std::string body;
    if (!RawPeer::ReadMqttPacket(fd, 5000, &first, &body) || first != 0x10) return false;
    RawPeer::SendAll(fd, kConnack);
    // 0x82 is SUBSCRIBE (type 8) with the flag bits 0010 that the protocol demands.
    if (!RawPeer::ReadMqttPacket(fd, 5000, &first, &body) || first != 0x82) return false;
    // The SUBACK repeats the packet id, the first two bytes of the request, and grants QoS 1 to
    // the single filter.
    RawPeer::SendAll(fd, RawPeer::MqttPacket(0x90, body.substr(0, 2) + "\x01"));
    return true;
}

// Builds a PUBLISH with big-endian topic length and id; QoS 0 carries no id. For "a/b", QoS 1 and
// id 0x1234 the first byte is 0x30 | 2 = 0x32, and the body starts 00 03, a/b, 12 34.
std::string PublishPacket(const std::string& topic, const std::string& payload, int qos, std::uint16_t id = 0) {
    std::string body;
    body.push_back(static_cast<char>(topic.size() >> 8));
    body.push_back(static_cast<char>(topic.size() & 0xFF));
    body += topic;
    if (qos) {
        body.push_back(static_cast<char>(id >> 8));
        body.push_back(static_cast<char>(id & 0xFF));
    }
    return RawPeer::MqttPacket(static_cast<std::uint8_t>(0x30 | (qos << 1)), body + payload);
}

// With an inbox it sends the one SUBSCRIBE that Greet waits for; with null it stops after CONNECT.
// A failed ASSERT in here leaves only this helper, not the calling test.
void ConnectRaw(MqttClient* client, RawPeer& peer, Events* events, Inbox* inbox, std::uint16_t keepAlive = 60) {
    MqttInitParams init = Init(peer.Port(), events, false);
    ASSERT_EQ(qvx_iot_mqtt_init(client, &init), 0);
    auto cred = Credentials("alice", "token-1", keepAlive);
    ASSERT_EQ(qvx_iot_mqtt_connect(client, &cred), 0);
    if (inbox) {
        ASSERT_EQ(Subscribe(client, "a/#", inbox), 0);
    }
}

}  // namespace

TEST(MqttRawBrokerTest, Qos1IsAcknowledgedBeforeTheHandlerQos0IsNot) {
    // These are declared before the peer because its script refers to them and they must outlive
    // it.
    std::atomic<bool> firstAckSeen{false};
    std::vector<std::uint16_t> acks;
    std::atomic<bool> done{false};
    RawPeer peer([&](int fd) {
        if (!Greet(fd)) return;
        // The two id bytes differ, so an acknowledgement with swapped bytes would be noticed.
        RawPeer::SendAll(fd, PublishPacket("a/b", "p1", 1, 0x1234));
        std::uint8_t first = 0;
        std::string body;
        if (RawPeer::ReadMqttPacket(fd, 5000, &first, &body) && first == 0x40 && body.size() == 2) {
            acks.push_back(static_cast<std::uint16_t>((std::uint8_t(body[0]) << 8) | std::uint8_t(body[1])));
            firstAckSeen = true;
        }
        // Both go out together, and the next packet read must acknowledge id 2. An acknowledgement
        // for the QoS 0 message would be read first and spoil the list.
        RawPeer::SendAll(fd, PublishPacket("a/b", "p0", 0) + PublishPacket("a/c", "p2", 1, 2));
        if (RawPeer::ReadMqttPacket(fd, 5000, &first, &body) && first == 0x40 && body.size() == 2)
            acks.push_back(static_cast<std::uint16_t>((std::uint8_t(body[0]) << 8) | std::uint8_t(body[1])));
        done = true;
        // Holds the connection open until the client closes it; returning earlier could look like
        // a lost connection to the client.
        RawPeer::WaitClosed(fd, 5000);
    });
    MqttClient client;
    Events events;
    Inbox inbox;
    std::vector<bool> ackedBeforeHandler;
    inbox.onMessage = [&] {
        if (inbox.payloads.size() == 1) {
            // The broker sees the PUBACK only if it went out before this call (bounded against a hang only).
            testkit::WaitUntil([&] { return firstAckSeen.load(); });
            ackedBeforeHandler.push_back(firstAckSeen.load());
        }
    };
    ConnectRaw(&client, peer, &events, &inbox);
    // Waiting for done as well ensures that the script has finished writing acks before the test
    // reads it.
    YieldUntil(&client, [&] { return inbox.payloads.size() >= 3 && done; });
    ASSERT_EQ(inbox.payloads, (std::vector<std::string>{"p1", "p0", "p2"}));
    ASSERT_EQ(ackedBeforeHandler, std::vector<bool>{true});
    EXPECT_EQ(acks, (std::vector<std::uint16_t>{0x1234, 2}));
}

TEST(MqttRawBrokerTest, MalformedAndOversizePacketsKeepTheStreamInStep) {
    RawPeer peer([&](int fd) {
        if (!Greet(fd)) return;
        const std::string badLength("\x30\x80\x80\x80\x80", 5);  // would need a fifth length byte
        const std::string unknownType("\xF0\x00", 2);
        RawPeer::SendAll(fd, badLength + PublishPacket("a/1", "after bad length", 0));
        // The 600000-byte message is too long for the client, which must still skip all of it to
        // find the start of a/3.
        RawPeer::SendAll(fd, PublishPacket("a/2", std::string(600000, 'o'), 0) + PublishPacket("a/3", "after oversize", 0));
        RawPeer::SendAll(fd, unknownType + PublishPacket("a/4", "after unknown type", 0));
        RawPeer::WaitClosed(fd, 10000);
    });
    MqttClient client;
    Events events;
    Inbox inbox;
    ConnectRaw(&client, peer, &events, &inbox);
    auto results = YieldUntil(&client, [&] { return inbox.payloads.size() >= 3; });
    ASSERT_EQ(inbox.payloads,
              (std::vector<std::string>{"after bad length", "after oversize", "after unknown type"}));
    // Zero results are dropped because their number depends on timing; the remaining codes must
    // appear once per bad packet and in the order sent.
    std::vector<int> errors;
    for (int r : results)
        if (r != 0) errors.push_back(r);
    EXPECT_EQ(errors, (std::vector<int>{kMqttBadRemainingLength, kMqttRxTooLong, kMqttUnexpectedPacket}));
    // Reconnecting is off, so this holds only if none of the bad packets cost the connection.
    EXPECT_TRUE(qvx_iot_mqtt_is_client_connected(&client));
}

TEST(MqttRawBrokerTest, UnansweredPingLosesTheConnection) {
    std::atomic<int> pings{0};
    RawPeer peer([&](int fd) {
        std::uint8_t first = 0;
        std::string body;
        if (!RawPeer::ReadMqttPacket(fd, 5000, &first, &body)) return;
        RawPeer::SendAll(fd, kConnack);
        // Pings are counted but never answered, while the socket stays open, so silence is the
        // only sign of loss.
        while (RawPeer::ReadMqttPacket(fd, 5000, &first, &body))
            if (first == 0xC0) ++pings;
    });
    MqttClient client;
    Events events;
    // A keep-alive of 1 second makes the ping due quickly. No inbox is passed because this script
    // does not answer a SUBSCRIBE.
    ConnectRaw(&client, peer, &events, nullptr, 1);
    auto results = YieldUntil(&client, [&] { return events.disconnects > 0; }, 50);
    ASSERT_EQ(events.disconnects, 1);
    // With reconnecting off, the yield that detects the loss returns kMqttNotConnected rather than
    // kMqttReconnectInProgress.
    EXPECT_EQ(results.back(), kMqttNotConnected);
    EXPECT_EQ(pings.load(), 1);
    EXPECT_EQ(qvx_iot_mqtt_get_client_state(&client), kMqttDisconnectedError);
}

// The rows fix the edge cases: + covers exactly one level, which may be empty as in "a/", while #
// covers any number of levels, including none, so "a/#" also matches "a".
TEST(MqttTopicTest, FilterMatching) {
    struct {
        const char* filter;
        const char* topic;
        bool match;
    } cases[] = {
        {"/d2s/o/t/id/online", "/d2s/o/t/id/online", true}, {"/d2s/o/t/id/online", "/d2s/o/t/id/onlinex", false},
        {"/d2s/+/t/id/raw", "/d2s/owner/t/id/raw", true},   {"/d2s/+/t/id/raw", "/d2s/a/b/t/id/raw", false},
        {"a/#", "a/b/c", true},                            {"a/#", "a", true},
        {"#", "x/y", true},                                {"a/+", "a/", true},
        {"a/b", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvx_iot_mqtt_topic_matches(c.filter, strlen(c.filter), c.topic, strlen(c.topic)), c.match)
            << c.filter << " " << c.topic;
}
