/*
 * Drives Communication against a local fake cloud service, a Mosquitto broker and hand-written
 * socket peers, and checks return codes, kept account data and what went over the wire. A test
 * shapes the service by editing the JSON in config_ and pushing it with Reconfigure; the client's
 * next request then meets the new behaviour, and the service's request log shows what was sent.
 * MQTT messages come back through observers that the test waits on, so those tests disconnect
 * before their observers go out of scope. Log-in comes first wherever the account, its device list
 * or MQTT is needed. The device registry and the id check are tested without a server.
 */
#include "skyconf/Communication.h"

#include "platform/CodePage.h"
#include "skyconf/CloudLog.h"
#include "skyconf/HttpClient.h"
#include "skyconf/HttpResponseSink.h"
#include "skyconf/IotNetwork.h"
#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/CloudSuiteEnvironment.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/LinkRelay.h"
#include "testkit/cloud/MosquittoBroker.h"
#include "testkit/cloud/RawPeer.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using cloudtest::Requests;
using cloudtest::ValidId;
using cloudtest::Write;

// Test secrets: none of them may ever reach the log.
const std::string kPasswordUtf8 = "p\"a\\ss 密码";
// The service hands this out in the log-in reply, and the client must send it back as the cookie
// "jwt=" plus this text, but to the account server only.
const std::string kJwt = "JWT-SECRET-7f3a";
const std::string kMqttToken = "MQTT-TOKEN-91c2";
const std::string kMobile = "13800000000";
const std::string kUrlSignature = "SIGNATURE-5d0e";  // the query of a signed download URL

// The default leaves the device enabled. An entry with enable 0 is still sent in the list, but the
// client must drop it, so later entries move up one index.
Json::Value DeviceEntry(const std::string& type, const std::string& id, int status, int enable = 1) {
    Json::Value d;
    d["devtype"] = type;
    d["devid"] = id;
    d["owner"] = "own1";
    d["model"] = "TVX-4G";
    d["FwVer"] = "1.2.3";
    d["status"] = status;
    d["enable"] = enable;
    return d;
}

// The request log keeps a body as a string that itself holds JSON, so it takes a second parse to
// reach the members. The parse result is not passed on; the expectations on the members are what
// catch a bad body.
Json::Value ParseBody(const Json::Value& request) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(request["body"].asString());
    Json::parseFromStream(b, in, &v, &errs);
    return v;
}

// The whole suite logs in, connects MQTT, reconnects and downloads before its end checks
// that no password or token reached the debugger output or the log file.
testkit::CloudSuiteEnvironment& g_env = testkit::CloudSuiteEnvironment::Install(
    {.secrets =
         [] {
             // The password is listed as UTF-8, which goes over the wire, and in the legacy code
             // page, which the caller passes in. The short piece from its middle is plain ASCII,
             // so it also matches output that has the Chinese characters in some other encoding or
             // is cut at the quote.
             return std::vector<std::string>{kPasswordUtf8, plat::WideToLegacy(plat::Utf8ToWide(kPasswordUtf8)),
                                             std::string("a\\ss"), kJwt, kMqttToken, kMobile, kUrlSignature};
         },
     .logFileWritten = true});

// Gives each test its own broker, service and client, with one account "alice" of four configured
// devices, three of them enabled. Nobody is logged in when a test body starts.
class CommunicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same token is set in the auth reply below, so the client gets from the service the
        // very password the broker expects for alice.
        ASSERT_TRUE(broker_.AddUser("alice", kMqttToken));
        ASSERT_TRUE(broker_.Start());
        config_["users"]["alice"]["password"] = kPasswordUtf8;
        config_["users"]["alice"]["jwt"] = kJwt;
        config_["users"]["alice"]["data"]["username"] = "alice";
        config_["users"]["alice"]["data"]["mobile"] = kMobile;
        config_["users"]["alice"]["data"]["owner"] = "own1";
        config_["owner"] = "own1";
        Json::Value a = DeviceEntry("T1", ValidId(1), 0);
        // Four CAN entries make canCount 4, while IotEn names only CAN0 and CAN2. The channels it
        // leaves out must read as 0, which the log-in test checks on CAN3.
        a["CfgInfo"]["CAN"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < 4; ++i) a["CfgInfo"]["CAN"].append(i);
        a["CfgInfo"]["IotEn"]["CAN0"] = 1;
        a["CfgInfo"]["IotEn"]["CAN2"] = 257;
        a["CfgInfo"]["IotEn"]["GPS"] = 1;
        config_["devices"].append(a);
        config_["devices"].append(DeviceEntry("T1", ValidId(2), 0, 0));  // disabled: takes no index
        config_["devices"].append(DeviceEntry("T2", ValidId(3), 1));
        config_["devices"].append(DeviceEntry("T2", ValidId(4), 0));
        config_["auth"]["token"] = kMqttToken;
        config_["auth"]["host"] = "127.0.0.1";
        config_["auth"]["port"] = broker_.Port();
        ASSERT_TRUE(service_.SetConfig(Write(config_)));
        ASSERT_TRUE(service_.Start(g_env.Ca()));
        // Log-in and the device list go to the first host and port: tests that need another peer
        // for these replace the first pair and leave the second on the fake service.
        comm_.SetServerInfo("localhost", service_.Port(), "localhost", service_.Port());
    }
    // Edits to config_ have no effect on the service until this pushes them. ASSERT_TRUE returns
    // from this helper only, so a test goes on after a failed push, with the failure recorded.
    void Reconfigure() { ASSERT_TRUE(service_.SetConfig(Write(config_))); }
    // The client takes the password in the legacy code page and must send it as UTF-8, so the
    // constant is converted on the way in. The request log is later compared with the UTF-8
    // original, which covers the client's own conversion.
    int Login() {
        std::string password = plat::WideToLegacy(plat::Utf8ToWide(kPasswordUtf8));
        return comm_.Login("alice", password.c_str());
    }

    // Members are destroyed in reverse order, so comm_ goes first, while the service and the
    // broker it may be connected to still exist. Keep it declared last.
    testkit::MosquittoBroker broker_;
    testkit::FakeCloudService service_;
    Json::Value config_;
    Communication comm_;
};

// Keeps what an observer is told. It is registered by address and called while the receive thread
// runs, so it must outlive the deliveries: tests call DisconnectServer before a local Recorder
// ends.
class Recorder : public IObserver {
public:
    void OnMessage(const MqttMessage& m) override {
        std::lock_guard lock(mutex);
        topics.emplace_back(m.topic, m.topicLength);
        // Copied by pointer and length, because a payload may contain zero bytes and a topic is
        // not taken to end in one.
        payloads.emplace_back(reinterpret_cast<const char*>(m.payload), m.payloadLength);
        // Stored last, so a test that reads count without the lock and sees n knows that n topics
        // and payloads are in place. Reading the vectors themselves still needs the mutex, as
        // another message may be growing them.
        count = static_cast<int>(topics.size());
    }
    std::mutex mutex;
    std::vector<std::string> topics, payloads;
    std::atomic<int> count{0};
};

}  // namespace

TEST_F(CommunicationTest, LoginReadsTheAccountAndItsDevices) {
    std::string wrong = "nope";
    EXPECT_EQ(comm_.Login("alice", wrong.c_str()), 3);
    EXPECT_FALSE(comm_.IsLoggedIn());
    EXPECT_EQ(comm_.QueryDevices(&comm_.UserData()), 0);  // the refused login's token is kept and refused

    ASSERT_EQ(Login(), 0);
    const NVX_UserData& u = comm_.UserData();
    EXPECT_EQ(NVX_FIELD(u, username), "alice");
    EXPECT_EQ(NVX_FIELD(u, mobile), kMobile);
    // Four devices are configured and one is disabled, leaving three. The indexes stay without a
    // gap: ValidId(3), third in the configuration, becomes devices[1] with index 1.
    ASSERT_EQ(u.deviceCount, 3u);
    EXPECT_EQ(u.devices[0].index, 0);
    EXPECT_EQ(NVX_FIELD(u.devices[0], devid), ValidId(1));
    EXPECT_EQ(u.devices[0].canCount, 4);
    EXPECT_EQ(u.devices[0].canIotEn[0], 1);
    EXPECT_EQ(u.devices[0].canIotEn[2], 1);  // low byte of 257
    EXPECT_EQ(u.devices[0].canIotEn[3], 0);
    EXPECT_EQ(u.devices[0].gpsIotEn, 1);
    EXPECT_EQ(u.devices[1].index, 1);
    EXPECT_EQ(NVX_FIELD(u.devices[1], devid), ValidId(3));
    EXPECT_EQ(u.devices[1].status, 1);
    EXPECT_EQ(NVX_FIELD(u.devices[2], FwVer), "1.2.3");

    // The log runs in call order: 0 is the refused log-in, 1 the device query after it, 2 the good
    // log-in, and 3 the device list that Login fetched on its own. That is why the list was there
    // above without another query.
    auto requests = Requests(service_);
    ASSERT_GE(requests.size(), 4u);
    // Bodies are real JSON: quotes, backslashes and non-ASCII text arrive intact, as UTF-8.
    Json::Value login = ParseBody(requests[2]);
    EXPECT_EQ(requests[2]["path"].asString(), "/v1/auth/login");
    EXPECT_EQ(login["password"].asString(), kPasswordUtf8);
    EXPECT_EQ(requests[2]["cookie"].asString(), "");
    EXPECT_EQ(requests[1]["cookie"].asString(), "jwt=refused");
    EXPECT_EQ(requests[3]["cookie"].asString(), "jwt=" + kJwt);
    EXPECT_EQ(requests[3]["host"].asString(), "localhost:" + std::to_string(service_.Port()));

    // A successful GetUserData returns the address of the client's own record, not a copy, so a
    // pointer or reference held from before sees the refreshed list.
    ASSERT_EQ(comm_.GetUserData(), &comm_.UserData());
    EXPECT_EQ(comm_.Logout(), 0);
    EXPECT_EQ(Requests(service_).back()["path"].asString(), "/v1/auth/logout");
}

TEST_F(CommunicationTest, LoginRepliesOfOtherShapes) {
    ASSERT_EQ(Login(), 0);
    // An entry under "raw" replaces the service's own reply for that path until it is removed or
    // overwritten, so each step here sets the whole body again.
    config_["raw"]["/v1/auth/login"]["body"] = "<html>not json</html>";
    Reconfigure();
    EXPECT_EQ(Login(), 1);
    config_["raw"]["/v1/auth/login"]["body"] = R"({"result":true,"jwt":")" + kJwt + R"("})";
    Reconfigure();
    EXPECT_EQ(Login(), 0);  // no data: the user name stays
    EXPECT_EQ(NVX_FIELD(comm_.UserData(), username), "alice");
    // Here "result" is a string and not the boolean true. The reply is readable JSON, so it counts
    // as a refusal, 3 as for a wrong password, and not as unreadable, 1.
    config_["raw"]["/v1/auth/login"]["body"] = R"({"result":"yes"})";
    Reconfigure();
    EXPECT_EQ(Login(), 3);
}

// Why a log-in failed, as the device list tells it: a reply that is no JSON, a
// refusal, an answer too large or too slow, a server that never completes
// the secure connection, and a password the server refuses.
TEST_F(CommunicationTest, ALogInThatFailsSaysWhy) {
    // The peer would wait 10 s, ten times the request bound set below, so it is the client's own
    // timeout that ends this connection.
    testkit::RawPeer silent([&](int fd) {
        // Takes the connection and says nothing, until the client goes.
        testkit::RawPeer::WaitClosed(fd, 10000);
    });
    // Answers at once with bytes that are no TLS handshake. The client must fail on the content
    // and report the server as unreachable, where the silent peer gives a timeout.
    testkit::RawPeer garbage([&](int fd) {
        testkit::RawPeer::SendAll(fd, std::string(64, '\x17') + "no TLS here\r\n\r\n");
        testkit::RawPeer::WaitClosed(fd, 10000);
    });
    Json::Value html, refused, deep, flood, trickle;
    html["body"] = "<html>not json</html>";
    refused["status"] = 500;
    refused["body"] = "<html>internal error</html>";
    // The brackets balance, so the text is well-formed JSON and only its depth of 200,000 is at
    // fault. A parser that recurses once a level without a limit could exhaust the stack here.
    deep["body"] = std::string(200000, '[') + std::string(200000, ']');
    // Starts like a good reply but leaves the jwt string open, and announces 64 << 20 = 67,108,864
    // bytes. The client must give up on the size and not collect it all.
    flood["body"] = R"({"result":true,"jwt":")";
    flood["length"] = 64 << 20;
    flood["flood"] = true;
    trickle["body"] = R"({"result":true})";
    // 4000 bytes at 0.02 s each would take 80 s. Bytes keep arriving, so a bound on the silence
    // between reads would not end it; only a bound on the whole request does.
    trickle["length"] = 4000;
    trickle["byte_delay"] = 0.02;
    struct Case {
        const char* name;
        const char* kind;  // "raw" or "shaped"; "" for a peer of its own
        Json::Value reply;
        // 0 sends the log-in to the fake service; otherwise this is the port of a RawPeer, and
        // kind is empty.
        std::uint16_t peer;
        // 1 when a complete reply came but could not be used, 2 when the exchange itself did not
        // complete.
        int result;
        NVX_RequestError error;
        // The HTTP status is kept even when the body fails, so the flooded and trickled cases
        // expect 200. It is 0 where no HTTP reply arrived at all.
        std::uint32_t status;
    };
    const Case cases[] = {
        {"not JSON", "raw", html, 0, 1, NVX_REQ_UNREADABLE, 200},
        {"refused", "raw", refused, 0, 1, NVX_REQ_REFUSED, 500},
        {"nested too deep", "raw", deep, 0, 1, NVX_REQ_UNREADABLE, 200},
        {"flooded", "shaped", flood, 0, 2, NVX_REQ_TOO_LARGE, 200},
        {"trickled past the deadline", "shaped", trickle, 0, 2, NVX_REQ_TIMEOUT, 200},
        {"silent during the handshake", "", {}, silent.Port(), 2, NVX_REQ_TIMEOUT, 0},
        {"no TLS", "", {}, garbage.Port(), 2, NVX_REQ_UNREACHABLE, 0},
    };
    // A short whole-request bound: the slow cases end in a second.
    SetHttpDefaultDeadlineMs(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds are cleared first, or the reply of the case before would still answer for the
        // log-in path.
        config_.removeMember("raw");
        config_.removeMember("shaped");
        if (*c.kind) config_[c.kind]["/v1/auth/login"] = c.reply;
        Reconfigure();
        comm_.SetServerInfo("localhost", c.peer ? c.peer : service_.Port(), "localhost", service_.Port());
        EXPECT_EQ(Login(), c.result);
        std::uint32_t status = 0;
        EXPECT_EQ(comm_.LastRequestError(&status), c.error);
        EXPECT_EQ(status, c.status);
    }
    // The bound is not part of comm_ and would carry over into later tests, so the standard one is
    // put back. The loop uses EXPECT and not ASSERT, so a failed case does not skip this line.
    SetHttpDefaultDeadlineMs(0);
}

// The user stops a log-in that waits for a silent server: it ends as cancelled,
// not by its bound, and the next log-in goes ahead.
TEST_F(CommunicationTest, ALogInThatWaitsEndsWhenCancelled) {
    std::atomic<int> accepted{0};
    testkit::RawPeer silent([&](int fd) {
        ++accepted;
        testkit::RawPeer::WaitClosed(fd, 30000);
    });
    comm_.SetServerInfo("localhost", silent.Port(), "localhost", service_.Port());
    // Login blocks until it is cancelled, so it runs on a thread of its own. The future from
    // std::async waits in its destructor, which means that leaving the test early still waits for
    // the log-in to end.
    auto login = std::async(std::launch::async, [this] { return Login(); });
    // The cancel must meet a request in progress, so the test first waits until the peer has taken
    // the connection.
    ASSERT_TRUE(testkit::WaitUntil([&] { return accepted.load() == 1; }));
    comm_.CancelRequests();
    EXPECT_EQ(cloudtest::MustEnd(login, "the cancelled log-in"), 2);
    // Login returns 2 for a timeout as well; only the request error tells a cancelled log-in from
    // one that ran into its bound.
    EXPECT_EQ(comm_.LastRequestError(nullptr), NVX_REQ_CANCELLED);
    EXPECT_FALSE(comm_.IsLoggedIn());
    comm_.SetServerInfo("localhost", service_.Port(), "localhost", service_.Port());
    EXPECT_EQ(Login(), 0);
    EXPECT_EQ(comm_.LastRequestError(nullptr), NVX_REQ_OK);
}

// Every entry whose number ends in 3 is disabled: 12 of 115, leaving 103 enabled, three more than
// the 100 the record takes. Elements 0 to 110 hold 11 disabled ones, so index 99 belongs to
// element 110 and the rest are dropped.
TEST_F(CommunicationTest, DeviceListLimitsAndMismatches) {
    ASSERT_EQ(Login(), 0);
    config_["devices"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 115; ++i) config_["devices"].append(DeviceEntry("T", ValidId(i), 0, i % 10 == 3 ? 0 : 1));
    Reconfigure();
    // GetUserData asks the service again, whereas UserData only returns what is kept. The shorter
    // or longer list shows up only after this call.
    NVX_UserData* data = comm_.GetUserData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->deviceCount, 100u);
    EXPECT_EQ(NVX_FIELD(data->devices[3], devid), ValidId(4));  // element 3 was disabled
    EXPECT_EQ(data->devices[99].index, 99);

    // A member of the wrong kind fails the read and leaves the kept list alone.
    config_["devices"][0]["status"] = "0";
    Reconfigure();
    EXPECT_EQ(comm_.GetUserData(), nullptr);
    EXPECT_EQ(comm_.UserData().deviceCount, 100u);
    config_["raw"]["/v1/devices"]["status"] = 500;
    config_["raw"]["/v1/devices"]["body"] = "{}";
    Reconfigure();
    EXPECT_EQ(comm_.GetUserData(), nullptr);
}

// GetUserData returns null for every kind of failure, so LastRequestError is the one way to tell
// them apart. Each case fails the list in its own way and then checks that the three devices from
// the log-in are still kept.
TEST_F(CommunicationTest, ADeviceListThatCannotBeReadSaysWhy) {
    ASSERT_EQ(Login(), 0);
    const std::string listHead = R"({"result":true,"data":[)";
    Json::Value deep;
    deep["status"] = 200;
    deep["body"] = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        const char* name;
        const char* kind;  // "raw" or "shaped"
        Json::Value reply;
        NVX_RequestError error;
        std::uint32_t status;
        std::uint32_t deadlineMs = 0;  // 0: the standard bound
    };
    Json::Value refused, cut, trickle, flood, notAList;
    refused["status"] = 401;
    refused["body"] = "{}";
    // Opens a list and announces 500 bytes, but the connection closes long before that. The end of
    // the connection must be reported as a cut and not taken as the end of the body.
    cut["body"] = listHead;
    cut["length"] = 500;
    cut["close_after"] = 12;
    trickle["body"] = listHead + "]}";
    trickle["length"] = 4000;
    trickle["byte_delay"] = 0.02;
    flood["body"] = listHead;
    flood["length"] = 64 << 20;
    flood["flood"] = true;
    // Readable JSON with "result" true, but "data" is an object where a list is needed, so the
    // shape alone makes it unreadable.
    notAList["body"] = R"({"result":true,"data":{"devid":"x"}})";
    const Case cases[] = {
        {"refused", "raw", refused, NVX_REQ_REFUSED, 401},
        {"cut body", "shaped", cut, NVX_REQ_CUT, 200},
        {"nested too deep", "raw", deep, NVX_REQ_UNREADABLE, 200},
        {"not a list", "raw", notAList, NVX_REQ_UNREADABLE, 200},
        // A short whole-request bound, so that the trickle ends in a second.
        {"trickled past the deadline", "shaped", trickle, NVX_REQ_TIMEOUT, 200, 1000},
        {"flooded", "shaped", flood, NVX_REQ_TOO_LARGE, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on each round, so the short bound of the trickled case does not carry over: the
        // flooded case after it passes 0 and runs under the standard bound again.
        SetHttpDefaultDeadlineMs(c.deadlineMs);
        config_.removeMember("raw");
        config_.removeMember("shaped");
        config_[c.kind]["/v1/devices"] = c.reply;
        Reconfigure();
        EXPECT_EQ(comm_.GetUserData(), nullptr);
        std::uint32_t status = 0;
        EXPECT_EQ(comm_.LastRequestError(&status), c.error);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(comm_.UserData().deviceCount, 3u);  // the kept list stays
    }
    SetHttpDefaultDeadlineMs(0);
    // The last case was a "shaped" one and its round had already removed "raw", so this leaves the
    // service with its normal replies.
    config_.removeMember("shaped");
    Reconfigure();
    ASSERT_NE(comm_.GetUserData(), nullptr);
    EXPECT_EQ(comm_.LastRequestError(nullptr), NVX_REQ_OK);
    // Nobody at the address: the connection is refused, and called so.
    const testkit::RefusingLoopbackPort nobody;
    comm_.SetServerInfo("localhost", nobody.Port(), "localhost", service_.Port());
    EXPECT_EQ(comm_.GetUserData(), nullptr);
    EXPECT_EQ(comm_.LastRequestError(nullptr), NVX_REQ_CONNECTION_REFUSED);
}

// A device name longer than the record's 64 bytes keeps its whole characters of the legacy page:
// "A" and 33 Chinese characters keep "A" and 31, never the first byte of the 32nd.
TEST_F(CommunicationTest, ANameLongerThanItsFieldKeepsWholeCharacters) {
    ASSERT_EQ(Login(), 0);
    // At two bytes a character the name is 1 + 33 * 2 = 67 bytes. "A" and 31 characters make 63; a
    // 32nd would end at byte 65, past the field of 64, so a plain cut by bytes would split it.
    const std::string name = "A" + plat::WideToLegacy(std::wstring(33, L'温'));
    ASSERT_EQ(comm_.AddDevice(ValidId(42).c_str(), "T9", name.c_str(), "g"), 0);
    const NVX_UserData& u = comm_.UserData();
    EXPECT_EQ(NVX_FIELD(u.devices[u.deviceCount - 1], devname), "A" + plat::WideToLegacy(std::wstring(31, L'温')));
    // Adding the device brought MQTT up, so the connection and its receive thread are ended here.
    comm_.DisconnectServer();
}

TEST_F(CommunicationTest, AddDevice) {
    const std::string good = ValidId(40);
    // Changes only the first hex digit, which belongs to the checksum byte. The id keeps its
    // length and stays hexadecimal, so nothing but the sum is wrong.
    std::string badSum = good;
    badSum[0] = badSum[0] == '0' ? '1' : '0';
    service_.ClearRequests();
    // A wrong sum, 19 digits, 21 digits and two letters that are no hex digits. All give 7, and
    // the empty request log afterwards shows that the check comes before any network use.
    for (const std::string& id : {badSum, good.substr(0, 19), good + "0", std::string("ZZ") + good.substr(2)})
        EXPECT_EQ(comm_.AddDevice(id.c_str(), "T9", "n", "g"), 7) << id;
    EXPECT_TRUE(Requests(service_).empty());

    // Not logged in: one login with the kept name and password, which fails here.
    EXPECT_EQ(comm_.AddDevice(good.c_str(), "T9", "n", "g"), 3);

    ASSERT_EQ(Login(), 0);
    EXPECT_FALSE(comm_.IsMqttConnected());
    // The quotes in the name must survive the trip through a JSON body and come back unchanged in
    // the kept record.
    EXPECT_EQ(comm_.AddDevice(good.c_str(), "T9", "name \"1\"", "g"), 0);
    EXPECT_EQ(comm_.UserData().deviceCount, 4u);
    EXPECT_EQ(NVX_FIELD(comm_.UserData().devices[3], devname), "name \"1\"");
    EXPECT_TRUE(comm_.IsMqttConnected());  // the first device of an account starts MQTT
    EXPECT_TRUE(comm_.IsRecvThreadRunning());
    // 22 stands for an id the account already has, 21 below for an addition the service turns
    // down.
    EXPECT_EQ(comm_.AddDevice(good.c_str(), "T9", "n", "g"), 22);
    config_["add_refuse"] = "quota reached";
    Reconfigure();
    EXPECT_EQ(comm_.AddDevice(ValidId(41).c_str(), "T9", "n", "g"), 21);
    comm_.DisconnectServer();
}

TEST_F(CommunicationTest, MqttAuthAcceptsThePortAsTextOrNumber) {
    ASSERT_EQ(Login(), 0);
    for (bool asText : {false, true}) {
        config_["auth"]["port_text"] = asText;
        Reconfigure();
        // Clears the log so that the auth request of this round stands alone at index 0. The
        // second round calls ConnectMqtt on a client that is already connected, and it must ask
        // for the auth data again.
        service_.ClearRequests();
        ASSERT_TRUE(comm_.ConnectMqtt()) << asText;
        EXPECT_EQ(comm_.AuthInfo().port, broker_.Port());
        EXPECT_TRUE(comm_.IsMqttConnected());
        // The auth body lists the account's devices in list order.
        auto requests = Requests(service_);
        ASSERT_EQ(requests.size(), 1u);
        Json::Value body = ParseBody(requests[0]);
        EXPECT_EQ(body["username"].asString(), "alice");
        EXPECT_EQ(body["password"].asString(), kPasswordUtf8);
        // The disabled device is left out here too, so the three entries match the kept list and
        // not the four configured ones.
        ASSERT_EQ(body["devices"].size(), 3u);
        EXPECT_EQ(body["devices"][0]["devid"].asString(), ValidId(1));
        EXPECT_EQ(body["devices"][1]["devid"].asString(), ValidId(3));
        EXPECT_EQ(body["devices"][2]["devtype"].asString(), "T2");
        // The client is logged in and holds a token, yet this request goes without it: the name
        // and password in the body identify the account.
        EXPECT_EQ(requests[0]["cookie"].asString(), "");
    }
}

TEST_F(CommunicationTest, MqttAuthFailures) {
    ASSERT_EQ(Login(), 0);
    struct {
        const char* name;
        int status;
        std::string host;
    } cases[] = {
        {"HTTP 400 with a token", 400, "127.0.0.1"},
        {"HTTP 404", 404, "127.0.0.1"},
        {"host of 32 characters", 200, std::string(32, 'h')},
    };
    // Each case sets both status and host, so nothing is left over from the one before. With 400
    // the reply still carries a token, which must not be used; with the 32-character host the
    // status is 200, so the length alone fails it.
    for (const auto& c : cases) {
        config_["auth"]["status"] = c.status;
        config_["auth"]["host"] = c.host;
        Reconfigure();
        EXPECT_FALSE(comm_.ConnectMqtt()) << c.name;
        EXPECT_EQ(comm_.ConnectMqttIfNeeded(), 4) << c.name;
    }
    MqttAuthInfo info;
    // The length is passed separately and must match the text, here 38 characters, so edit the two
    // together. The next calls differ in one point each: a port above 65535, then no port at all.
    EXPECT_TRUE(mqtt_auth_parse_reply(R"({"token":"t","host":"h","port":"1883"})", 38, info));
    EXPECT_EQ(info.port, 1883);
    EXPECT_FALSE(mqtt_auth_parse_reply(R"({"token":"t","host":"h","port":"99999"})", 39, info));
    EXPECT_FALSE(mqtt_auth_parse_reply(R"({"token":"t","host":"h"})", 24, info));
    std::string tooMany = "[";
    for (int i = 0; i < 70; ++i) tooMany += (i ? ",1" : "1");
    tooMany += "]";
    EXPECT_FALSE(mqtt_auth_parse_reply(tooMany.data(), tooMany.size(), info));
}

// Follows a message all the way: subscribe, publish to the same topics, and receive it back from
// the broker through the client's own thread and the observer.
TEST_F(CommunicationTest, DeviceTopicsPublishAndDeliveryThroughTheReceiveThread) {
    ASSERT_EQ(Login(), 0);
    ASSERT_EQ(comm_.ConnectMqttIfNeeded(), 0);
    ASSERT_TRUE(comm_.IsRecvThreadRunning());
    Recorder recorder;
    comm_.AddObserver(&recorder);
    const NVX_DeviceInfo& dev = comm_.UserData().devices[0];
    // The subscribe and unsubscribe calls return false on success and true on failure, the reverse
    // of Publish, hence ASSERT_FALSE here and EXPECT_TRUE for the null device below.
    ASSERT_FALSE(comm_.SubscribeDeviceTopics(&dev));
    const std::string base = "/d2s/own1/T1/" + ValidId(1) + "/";
    EXPECT_EQ(comm_.Topics(), (std::vector<std::string>{base + "online", base + "offline", base + "status",
                                                         base + "raw", base + "result"}));
    // The payload is a zero byte, "cmdid", a zero byte and "7", which is 8 bytes; the ninth is the
    // literal's own terminator, which ends the value. An octal escape takes at most three digits,
    // so \0007 is a zero followed by the character 7.
    ASSERT_TRUE(comm_.Publish((base + "result").c_str(), "\0cmdid\0007", 9));
    ASSERT_TRUE(comm_.Publish((base + "online").c_str(), "", 0));
    // The result of the wait is not checked, because the size assertion below fails if it ran out.
    // An empty payload must be delivered as well, so two messages are expected.
    testkit::WaitUntil([&] { return recorder.count >= 2; });
    {
        std::lock_guard lock(recorder.mutex);
        ASSERT_EQ(recorder.topics.size(), 2u);
        EXPECT_EQ(recorder.topics[0], base + "result");
        ParamList params(recorder.payloads[0].data(), recorder.payloads[0].size());
        EXPECT_STREQ(params.Find("cmdid"), "7");
    }
    ASSERT_FALSE(comm_.UnsubscribeDeviceTopics(&dev));
    EXPECT_TRUE(comm_.Topics().empty());

    // Works on a copy, so the kept record stays intact. Code that builds a topic from these fields
    // may not rely on a terminator and must refuse the device.
    NVX_DeviceInfo longId = dev;
    std::memset(longId.devid, 'x', sizeof(longId.devid));  // full width, no terminator
    std::memset(longId.owner, 'o', sizeof(longId.owner));
    EXPECT_TRUE(comm_.SubscribeDeviceTopics(&longId));
    EXPECT_TRUE(comm_.SubscribeDeviceTopics(nullptr));

    // Disconnecting also logs out, as the last request shows, and it ends the receive thread. That
    // has to happen before the test returns, since the client was given the address of the local
    // recorder.
    EXPECT_EQ(comm_.DisconnectServer(), 0);
    EXPECT_FALSE(comm_.IsRecvThreadRunning());
    EXPECT_FALSE(comm_.IsMqttConnected());
    EXPECT_EQ(Requests(service_).back()["path"].asString(), "/v1/auth/logout");
}

// The broker goes away (the relay in front of it breaks the link and takes
// no connection) and comes back after a reconnect attempt has failed.
TEST_F(CommunicationTest, ReceiveThreadReconnectsAndRenewsTheSubscriptions) {
    testkit::LinkRelay relay(broker_.Port());
    config_["auth"]["port"] = relay.Port();
    Reconfigure();
    ASSERT_EQ(Login(), 0);
    ASSERT_EQ(comm_.ConnectMqttIfNeeded(), 0);
    Recorder recorder;
    comm_.AddObserver(&recorder);
    ASSERT_FALSE(comm_.SubscribeDeviceTopics(&comm_.UserData().devices[1]));
    // Taken while the link is up, so a higher number later can only mean a new session. Being
    // connected would not prove that, as it was true before the cut as well.
    const std::uint32_t sessions = comm_.SessionsUp();
    // The relay stops taking connections before the link is cut. The other way round, a fast
    // reconnect could slip through and no attempt would be refused.
    relay.SetDown(true);
    relay.Cut();
    ASSERT_TRUE(testkit::WaitUntil([&] { return relay.Refused() >= 1; }));
    EXPECT_FALSE(comm_.IsMqttConnected());
    relay.SetDown(false);
    ASSERT_TRUE(testkit::WaitUntil([&] { return comm_.SessionsUp() > sessions; }));
    ASSERT_TRUE(comm_.IsMqttConnected());
    const std::string topic = "/d2s/own1/T2/" + ValidId(3) + "/status";
    // Nothing here has subscribed again since the cut, so the message can only arrive if the
    // client renewed the subscription itself.
    ASSERT_TRUE(comm_.Publish(topic.c_str(), "up", 2));
    testkit::WaitUntil([&] { return recorder.count >= 1; });
    EXPECT_EQ(recorder.count.load(), 1);
    comm_.DisconnectServer();
}

// A broker that restarts time after time and each time drops the first
// connection it accepts right after accepting it, before the client has
// subscribed again (or, with no device open, before it has answered anything
// else): every restart is reconnected, with the subscriptions, and none is
// taken for another client under the account's id.
TEST_F(CommunicationTest, ABrokerRestartedTimeAfterTimeIsReconnectedEachTime) {
    testkit::LinkRelay relay(broker_.Port());
    config_["auth"]["port"] = relay.Port();
    Reconfigure();
    ASSERT_EQ(Login(), 0);
    ASSERT_EQ(comm_.ConnectMqttIfNeeded(), 0);
    Recorder recorder;
    comm_.AddObserver(&recorder);
    const std::string topic = "/d2s/own1/T2/" + ValidId(3) + "/status";
    const std::uint32_t sessions = comm_.SessionsUp();
    // Two rounds more than kTakenOverCloses, so a client that added up the drops of separate
    // restarts would pass that number and wrongly report a takeover.
    const int rounds = static_cast<int>(Communication::kTakenOverCloses) + 2;
    int heard = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        // The first half with no device open, the second with one.
        const bool subscribed = round > rounds / 2;
        if (round == rounds / 2 + 1) {
            ASSERT_FALSE(comm_.SubscribeDeviceTopics(&comm_.UserData().devices[1]));
        }
        // The drop is armed before the link is cut, so it hits the first reconnect. The client
        // then has to connect a second time, and that connection stays.
        relay.DropAfterConnack(1);
        relay.Cut();
        // The connection after the drop comes up, its subscriptions renewed.
        ASSERT_TRUE(testkit::WaitUntil([&] {
            // The count rises by exactly one a round, so the dropped connection does not count as
            // a session. Asking for a takeover as well ends the wait at once in the failing case,
            // which the next line then reports.
            return comm_.SessionsUp() == sessions + static_cast<std::uint32_t>(round) || comm_.MqttTakenOver();
        }));
        ASSERT_FALSE(comm_.MqttTakenOver());
        EXPECT_EQ(relay.Dropped(), round);
        if (!subscribed) continue;
        ASSERT_TRUE(comm_.Publish(topic.c_str(), "up", 2));
        ASSERT_TRUE(testkit::WaitUntil([&] { return recorder.count > heard; }));
        heard = recorder.count;
    }
    // One message is heard in each round that has a device open. With 5 rounds, say, rounds / 2 is
    // 2, so rounds 1 and 2 are silent and 3 to 5 make 5 - 2 = 3 messages.
    EXPECT_EQ(heard, rounds - rounds / 2);
    EXPECT_FALSE(comm_.MqttTakenOver());
    comm_.DisconnectServer();
}

// Two copies of the program logged in to the same account connect under the
// same client id, and the broker closes the older connection whenever the
// other connects. One copy gives way and says so; the other keeps its
// connection. The one that gave way takes it back only on the user's word, and
// then keeps it: the other gives way in turn.
TEST_F(CommunicationTest, OfTwoCopiesOnOneAccountOneGivesWayAndSaysSo) {
    // Uses a broker of its own, because the extra configuration line has to be added before the
    // start and the fixture's broker is already running.
    testkit::MosquittoBroker broker;
    ASSERT_TRUE(broker.AddUser("alice", kMqttToken));
    broker.AddConfigLine("clientid_prefixes appuser:");  // the service lets in app users' ids only
    ASSERT_TRUE(broker.Start());
    config_["auth"]["port"] = broker.Port();
    Reconfigure();
    Communication other;
    other.SetServerInfo("localhost", service_.Port(), "localhost", service_.Port());
    Recorder heardFirst, heardOther;
    ASSERT_EQ(Login(), 0);
    ASSERT_EQ(comm_.ConnectMqttIfNeeded(), 0);
    comm_.AddObserver(&heardFirst);
    ASSERT_FALSE(comm_.SubscribeDeviceTopics(&comm_.UserData().devices[0]));
    const std::string password = plat::WideToLegacy(plat::Utf8ToWide(kPasswordUtf8));
    ASSERT_EQ(other.Login("alice", password.c_str()), 0);
    ASSERT_EQ(other.ConnectMqttIfNeeded(), 0);
    other.AddObserver(&heardOther);
    ASSERT_FALSE(other.SubscribeDeviceTopics(&other.UserData().devices[0]));

    // Which copy gives way depends on timing, so the test accepts either and names them by outcome
    // from here on.
    ASSERT_TRUE(testkit::WaitUntil([&] { return comm_.MqttTakenOver() || other.MqttTakenOver(); }));
    const bool firstGaveWay = comm_.MqttTakenOver();
    Communication& gaveWay = firstGaveWay ? comm_ : other;
    Communication& kept = firstGaveWay ? other : comm_;
    Recorder& heardKept = firstGaveWay ? heardOther : heardFirst;
    Recorder& heardGaveWay = firstGaveWay ? heardFirst : heardOther;
    EXPECT_FALSE(kept.MqttTakenOver());
    // The copy that stays may be between two connections at the moment the other gives up, so it
    // gets time to come back.
    ASSERT_TRUE(testkit::WaitUntil([&] { return kept.IsMqttConnected(); }));
    {
        // It has stopped trying: nothing throws the other off any more.
        std::lock_guard lock(gaveWay.MqttLock());
        // The client's state is shared with its receive thread, so it is read under MqttLock.
        // IsMqttConnected is called both with and without that lock in these tests and has to work
        // either way.
        EXPECT_FALSE(gaveWay.Client()->autoReconnect);
        EXPECT_FALSE(gaveWay.IsMqttConnected());
    }
    // Counted once things have settled. An unchanged number after the publish, and again after
    // ConnectMqttIfNeeded, shows that the other copy did not cut in.
    const std::uint32_t keptLosses = kept.ConnectionLosses();
    const std::string topic = "/d2s/own1/T1/" + ValidId(1) + "/status";
    const int before = heardKept.count.load();
    ASSERT_TRUE(kept.Publish(topic.c_str(), "kept", 4));
    ASSERT_TRUE(testkit::WaitUntil([&] { return heardKept.count > before; }));
    EXPECT_EQ(kept.ConnectionLosses(), keptLosses);
    EXPECT_TRUE(kept.IsMqttConnected());

    // Every connection went to the broker under the account's id, as it stands.
    const std::string log = broker.Log();
    // The first group captures the client id from a broker line such as "... as appuser:alice (...
    // u'alice')". Repeats fall together in the set, so a single entry means both copies used the
    // same id on every connection.
    const std::regex connected(R"(New client connected from \S+ as (\S+) \(.*u'alice'\))");
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), connected); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1]);
    EXPECT_EQ(ids, std::set<std::string>{"appuser:alice"}) << log;

    // Opening or adding a device does not take the connection back.
    EXPECT_EQ(gaveWay.ConnectMqttIfNeeded(), 4);
    EXPECT_FALSE(gaveWay.IsMqttConnected());
    EXPECT_EQ(kept.ConnectionLosses(), keptLosses);

    // The user's word does, while the other copy still holds it: this one
    // holds on through the other's reconnects, and the other gives way.
    ASSERT_EQ(gaveWay.ReconnectMqtt(), 0);
    ASSERT_TRUE(testkit::WaitUntil([&] { return kept.MqttTakenOver() || gaveWay.MqttTakenOver(); }));
    EXPECT_TRUE(kept.MqttTakenOver());
    EXPECT_FALSE(gaveWay.MqttTakenOver());
    ASSERT_TRUE(testkit::WaitUntil([&] { return gaveWay.IsMqttConnected(); }));
    const int heard = heardGaveWay.count.load();
    ASSERT_TRUE(gaveWay.Publish(topic.c_str(), "back", 4));
    ASSERT_TRUE(testkit::WaitUntil([&] { return heardGaveWay.count > heard; }));
    EXPECT_FALSE(gaveWay.MqttTakenOver());
    // Both clients hold the address of a recorder that is destroyed before them, so both are
    // disconnected while the recorders still exist.
    kept.DisconnectServer();
    gaveWay.DisconnectServer();
}

// Covers a body of known length, a chunked one and one that ends when the connection closes, then
// a 404, text kept in memory and a caller's stop. Results are 0 for success, 24 for the 404 and 1
// for a download that was stopped or had no file to write to.
TEST_F(CommunicationTest, FileServices) {
    ASSERT_EQ(Login(), 0);
    const std::string big(3000000, 'd');  // crosses the flush threshold once
    config_["files"]["/files/a.bin"]["body"] = "record bytes";
    config_["files"]["/files/chunked.bin"]["body"] = big;
    config_["files"]["/files/chunked.bin"]["mode"] = "chunked";
    config_["files"]["/files/close.bin"]["body"] = "until close";
    config_["files"]["/files/close.bin"]["mode"] = "close";
    config_["files"]["/status"]["body"] = R"({"state":1})";
    Reconfigure();
    testkit::TempDir dir;
    const std::string origin = "https://localhost:" + std::to_string(service_.Port());
    struct {
        const char* path;
        int result;
        std::uint32_t status;
        std::string content;
    } cases[] = {
        {"/files/a.bin", 0, 200, "record bytes"},
        {"/files/chunked.bin", 0, 200, big},
        {"/files/close.bin", 0, 200, "until close"},
        {"/files/missing.bin", 24, 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponseSink sink;
        // Opening with "wb" empties the file on each round, so the 404 case can check that nothing
        // of the error reply was written to it.
        sink.file = std::fopen(dir.file("out").c_str(), "wb");
        ASSERT_NE(sink.file, nullptr);
        EXPECT_EQ(comm_.DownloadDeviceFile((origin + c.path + "?sig=1").c_str(), sink), c.result);
        // Closed before the content is compared, since stdio may still hold the last bytes in its
        // buffer.
        std::fclose(sink.file);
        EXPECT_EQ(sink.status, c.status);
        const std::string content = testkit::ReadFile(dir.file("out"));
        EXPECT_EQ(content.size(), c.content.size());
        // Compared as a boolean so that a mismatch does not print 3,000,000 characters; the sizes
        // on the line before give the first hint.
        EXPECT_TRUE(content == c.content);
        EXPECT_EQ(Requests(service_).back()["cookie"].asString(), "jwt=" + kJwt);  // the account server itself
    }

    HttpResponseSink text;
    EXPECT_EQ(comm_.QueryDeviceFileResponse("/status", text), 0);
    EXPECT_EQ(text.text, R"({"state":1})");
    EXPECT_EQ(comm_.QueryDeviceFileResponse("/nothing", text), 24);
    EXPECT_EQ(text.status, 404u);

    // A progress callback that says stop ends the download at the next flush.
    HttpResponseSink stopped;
    stopped.file = std::fopen(dir.file("stopped").c_str(), "wb");
    // Returning 0 means stop. The file has only 12 bytes, so the callback is asked at the final
    // flush, and the stop counts even there.
    stopped.progress = [](void*, float) { return 0; };
    EXPECT_EQ(comm_.DownloadDeviceFile((origin + "/files/a.bin").c_str(), stopped), 1);
    std::fclose(stopped.file);
    EXPECT_EQ(stopped.error, HttpResponseSink::kErrStopped);
    HttpResponseSink noFile;
    EXPECT_EQ(comm_.DownloadDeviceFile((origin + "/files/a.bin").c_str(), noFile), 1);
    EXPECT_EQ(comm_.DownloadDeviceFile("no url", noFile), 1);
}

TEST_F(CommunicationTest, ADownloadThatTricklesHearsItsCallersCancel) {
    // The store sends a byte every 0.2 s: never enough to fill a flush, so the
    // caller would not be asked before the end. It is asked once a second,
    // and its "stop" ends the download there.
    ASSERT_EQ(Login(), 0);
    config_["shaped"]["/files/slow.bin"]["body"] = "s";
    config_["shaped"]["/files/slow.bin"]["length"] = 60;
    config_["shaped"]["/files/slow.bin"]["byte_delay"] = 0.2;
    Reconfigure();
    testkit::TempDir dir;
    static int asked;
    // The callback captures nothing and can only count in a static, which keeps its value if the
    // test is repeated in one process.
    asked = 0;
    HttpResponseSink sink;
    sink.file = std::fopen(dir.file("slow").c_str(), "wb");
    ASSERT_NE(sink.file, nullptr);
    // Goes on at the first question and stops at the second, after about two seconds. The whole
    // file would take 60 * 0.2 = 12 s, so a total below 60 shows that the stop took effect midway.
    sink.progress = [](void*, float) { return ++asked >= 2 ? 0 : 1; };
    const std::string url = "https://localhost:" + std::to_string(service_.Port()) + "/files/slow.bin";
    EXPECT_EQ(comm_.DownloadDeviceFile(url.c_str(), sink), 1);
    std::fclose(sink.file);
    EXPECT_EQ(sink.error, HttpResponseSink::kErrStopped);
    EXPECT_EQ(asked, 2);
    EXPECT_LT(sink.total, 60u);
}

TEST_F(CommunicationTest, DownloadsAreLoggedByHostAndPathOnly) {
    ASSERT_EQ(Login(), 0);
    config_["files"]["/files/a.bin"]["body"] = "record bytes";
    Reconfigure();
    auto logSize = [] { return g_env.OutputSize(); };
    auto logSince = [](std::size_t from) { return g_env.Output(from); };
    const std::string query = "?Signature=" + kUrlSignature + "&Expires=1700000000";
    // Marks the end of the output so far, so that only what the two downloads write is searched.
    const std::size_t from = logSize();
    HttpResponseSink sink;
    testkit::TempDir dir;
    sink.file = std::fopen(dir.file("out").c_str(), "wb");
    ASSERT_NE(sink.file, nullptr);
    const std::string origin = "https://localhost:" + std::to_string(service_.Port());
    EXPECT_EQ(comm_.DownloadDeviceFile((origin + "/files/a.bin" + query).c_str(), sink), 0);
    std::fclose(sink.file);
    // Nobody listens on a free port: the failed request is logged too.
    const testkit::RefusingLoopbackPort nobody;
    const std::uint16_t closed = nobody.Port();
    HttpResponseSink failed;
    EXPECT_EQ(comm_.DownloadDeviceFile(("https://127.0.0.1:" + std::to_string(closed) + "/x/b.bin" + query).c_str(),
                                       failed),
              1);
    const std::string log = logSince(from);
    // Host and path must be present first; without that, the checks for the query would also pass
    // on a log that says nothing about the download.
    EXPECT_NE(log.find("localhost:" + std::to_string(service_.Port()) + "/files/a.bin"), std::string::npos) << log;
    EXPECT_NE(log.find("/x/b.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("Signature"), std::string::npos) << log;
    EXPECT_EQ(log.find("Expires"), std::string::npos) << log;
}

TEST_F(CommunicationTest, TheTokenCookieStaysWithTheAccountServer) {
    ASSERT_EQ(Login(), 0);
    std::string request;
    // The request is stored before the answer goes out, so it is complete once the download has
    // returned. The string is declared ahead of the peer and so outlives it.
    testkit::RawPeer other([&request](int fd) {
        request = testkit::RawPeer::RecvHttpRequest(fd, 5000);
        testkit::RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    testkit::TempDir dir;
    HttpResponseSink sink;
    sink.file = std::fopen(dir.file("out").c_str(), "wb");
    const std::string url = "http://127.0.0.1:" + std::to_string(other.Port()) + "/upload/a.bin";
    EXPECT_EQ(comm_.DownloadDeviceFile(url.c_str(), sink), 0);
    std::fclose(sink.file);
    EXPECT_EQ(testkit::ReadFile(dir.file("out")), "ok");
    // The header itself is still sent, with an empty value, because this address and port are not
    // those of the account server.
    EXPECT_NE(request.find("Cookie: \r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find(kJwt), std::string::npos);
}

namespace {

// Stands in for a device session and writes each open and close to a journal, so a test can check
// their order. It does not own the journal, which must outlive every Open and Close.
class FakeSession : public IDeviceSession {
public:
    FakeSession(bool openOk, std::vector<std::string>* journal, NVX_DeviceHandle h)
        : openOk_(openOk), journal_(journal), handle_(h) {}
    bool Open() override {
        journal_->push_back("open " + std::to_string(handle_));
        return openOk_;
    }
    void Close() override { journal_->push_back("close " + std::to_string(handle_)); }
    void OnMessage(const MqttMessage&) override {}

private:
    bool openOk_;
    std::vector<std::string>* journal_;
    NVX_DeviceHandle handle_;
};

}  // namespace

TEST(CommunicationRegistryTest, OpenFindClose) {
    Communication comm;
    std::vector<std::string> journal;
    comm.SetDeviceSessionFactory([&journal](NVX_DeviceHandle h, Communication&) {
        // The middle byte of the handle is the second number given to OpenDevice: for (1, 9) the
        // handle is 0x10900, and shifted by 8 and masked it is 9. That one session is told to fail
        // its Open.
        return std::make_unique<FakeSession>((h >> 8 & 0xFF) != 9, &journal, h);
    });
    const NVX_DeviceHandle h = comm.OpenDevice(1, 2);
    EXPECT_EQ(h, ((1u << 8) | 2u) << 8);
    // A second open returns the handle already registered and creates no new session; the journal
    // below has a single "open" for it.
    EXPECT_EQ(comm.OpenDevice(1, 2), h);
    EXPECT_EQ(comm.OpenDevice(2, 2), Communication::MakeHandle(2, 2));
    // A handle of 0 reports failure. The journal shows that Open was tried, but no close follows,
    // because a session that failed to open is not kept.
    EXPECT_EQ(comm.OpenDevice(1, 9), 0u);  // open failed: not registered
    EXPECT_EQ(comm.FindDevice(Communication::MakeHandle(1, 9)), nullptr);
    EXPECT_NE(comm.FindDevice(h), nullptr);
    EXPECT_EQ(comm.CloseDevice(0x12345600), 1);
    comm.SetServerConnected(true);
    // Closes what is still registered and also clears the connected flag set on the line before.
    // The journal is destroyed ahead of comm, so the sessions have to be closed by now.
    comm.CloseAllDevices();
    EXPECT_EQ(comm.IsServerConnected(), 0);
    EXPECT_EQ(comm.FindDevice(h), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"open " + std::to_string(h), "open " + std::to_string(0x20200),
                                                 "open " + std::to_string(0x10900), "close " + std::to_string(h),
                                                 "close " + std::to_string(0x20200)}));
}

TEST(CommunicationRegistryTest, DeviceIdCheck) {
    EXPECT_TRUE(Communication::IsDeviceIdValid(ValidId(5).c_str()));
    // Hex digits are accepted in either case: the same id in lower case has to pass the checksum
    // too.
    std::string lower = ValidId(5);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Communication::IsDeviceIdValid(lower.c_str()));
    EXPECT_TRUE(Communication::IsDeviceIdValid("3F030405060708090A0B"));  // 3+4+...+11 = 0x3F
    // A sum one too low, 19 digits, 21 digits, a space in place of a digit, an empty string and
    // null. The list type is spelled out because it cannot be deduced from string literals mixed
    // with nullptr.
    for (const char* id : std::initializer_list<const char*>{"3E030405060708090A0B", "3F030405060708090A0",
                                                              "3F030405060708090A0B0", "3F03040506070809 A0B", "", nullptr})
        EXPECT_FALSE(Communication::IsDeviceIdValid(id)) << (id ? id : "null");
}
