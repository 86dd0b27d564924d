// Command round trips of the cloud session against a real mosquitto broker: a
// command goes out on the device's server-to-device topic, an echo device answers
// on its result topic, and the receive thread hands the answer to the waiting
// caller. The receive thread must not keep the MQTT lock while it only waits.
#include "platform/ProgramDir.h"
#include "skyconf/Communication.h"
#include "skyconf/IotNetwork.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/MosquittoBroker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char* kDevId = "3F030405060708090A0B";
// The owner, type and device segments repeat the device entry of the configuration in Setup;
// change them together.
const std::string kCommandTopic = std::string("/s2d/own1/T1/") + kDevId + "/cmd";
const std::string kResultTopic = std::string("/d2s/own1/T1/") + kDevId + "/result";

// Answers every command with the same payload on the result topic.
class EchoDevice {
public:
    // Gives up at the first step that fails, with no thread started. The thread comes last, so
    // connecting and subscribing are finished before it begins to use the client.
    bool Start(std::uint16_t port) {
        MqttInitParams init;
        init.host = "127.0.0.1";
        init.port = port;
        if (qvx_iot_mqtt_init(&client_, &init) != 0) return false;
        MqttConnectParams params;
        params.clientId = "echo-device";
        // Name and password must match the "device" user that Setup adds to the broker.
        params.username = "device";
        params.password = "device-secret";
        if (qvx_iot_mqtt_connect(&client_, &params) != 0) return false;
        if (qvx_iot_mqtt_subscribe(&client_, kCommandTopic.data(), static_cast<std::uint16_t>(kCommandTopic.size()),
                                   OnCommand, this) != 0)
            return false;
        thread_ = std::thread([this] {
            while (!stop_) qvx_iot_mqtt_yield(&client_, 50);
        });
        return true;
    }
    // stop_ has to be set before the join, or the loop would not end; the wait lasts at most for
    // the yield in progress. After a failed Start there is no thread to join. The join also comes
    // before client_ is destroyed, which the thread uses until then.
    ~EchoDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    static void OnCommand(MqttClient* client, const char*, std::uint16_t, MqttPublishParams* in, void*) {
        // The answer gets its own copy of the payload, so it does not point into the incoming
        // message while it is sent.
        std::string payload(static_cast<const char*>(in->payload), in->payloadLength);
        MqttPublishParams out;
        out.qos = 1;
        out.payload = payload.data();
        out.payloadLength = static_cast<std::uint32_t>(payload.size());
        // The result is not checked here: an answer that fails to go out shows up as a timeout in
        // ResultWaiter::WaitFor.
        qvx_iot_mqtt_publish(client, kResultTopic.data(), static_cast<std::uint16_t>(kResultTopic.size()), &out);
    }
    MqttClient client_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Counts messages without looking at their content. The count only grows, so a caller notes it
// before sending and then waits for a higher one.
class ResultWaiter : public IObserver {
public:
    void OnMessage(const MqttMessage&) override {
        std::lock_guard lock(mutex_);
        ++results_;
        cv_.notify_one();
    }
    bool WaitFor(long n) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping as well, so a message that came before the call
        // counts, and a spurious wakeup does not. The result is false once five seconds pass
        // without the n-th message.
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return results_ >= n; });
    }
    long Count() {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long results_ = 0;
};

// Brings up broker, service, session and echo device in that order. Any failing step returns early
// and leaves ok false, which the benchmarks test before they use the rest.
struct Setup {
    testkit::TempDir dir;
    testkit::TestCa ca;
    testkit::MosquittoBroker broker;
    testkit::FakeCloudService service;
    EchoDevice echo;
    Communication comm;
    ResultWaiter waiter;
    bool ok = false;

    Setup() {
        plat::SetProgramDirForTesting(dir.path());
        if (!testkit::MakeTestCa(dir.path(), "localhost", &ca) || !broker.AddUser("alice", "mqtt-token") ||
            !broker.AddUser("device", "device-secret") || !broker.Start())
            return;
        // The port goes into the service's configuration below, so the broker has to be started
        // first.
        const std::string port = std::to_string(broker.Port());
        // The token must equal the password given to the broker for "alice", and the owner must be
        // the one in the topics.
        service.SetConfig(R"({"users":{"alice":{"password":"pw","jwt":"j","data":{"username":"alice","owner":"own1"}}},
            "devices":[{"devtype":"T1","devid":")" + std::string(kDevId) + R"(","owner":"own1","status":0}],
            "auth":{"token":"mqtt-token","host":"127.0.0.1","port":)" + port + "}}");
        if (!service.Start(ca)) return;
        // The CA file is set before the session first connects, and the server name is the
        // "localhost" the test certificates were made for.
        SetTlsCaFile(ca.caCert);
        comm.SetServerInfo("localhost", service.Port(), "localhost", service.Port());
        if (comm.Login("alice", "pw") != 0 || comm.ConnectMqttIfNeeded() != 0) return;
        // The observer is in place before the subscription, so no result can arrive unnoticed.
        comm.AddObserver(&waiter);
        // Unlike the calls above, which are compared with 0, this one is used directly as a
        // condition; a nonzero answer ends the setup as failed.
        if (comm.SubscribeDeviceTopics(&comm.UserData().devices[0])) return;
        ok = echo.Start(broker.Port());
    }
};

// One setup serves both benchmarks and all their runs. It is built at the first call, and a failed
// one is kept, not tried again.
Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_CommandRoundTrip(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("broker or fake service did not start");
        return;
    }
    const std::string payload(static_cast<std::size_t>(state.range(0)), 'c');
    for (auto _ : state) {
        // The count is read before publishing because the answer can arrive before WaitFor is
        // entered. With 7 results so far the wait is for the 8th; read after publishing, the count
        // could already include the answer, and the wait would run into its timeout.
        long before = s.waiter.Count();
        if (!s.comm.Publish(kCommandTopic.c_str(), payload.data(), static_cast<std::uint32_t>(payload.size())) ||
            !s.waiter.WaitFor(before + 1)) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time is what matters: the caller mostly sleeps while other threads and the broker work,
// which its CPU time would not show.
BENCHMARK(BM_CommandRoundTrip)->Arg(32)->Arg(4096)->UseRealTime();

// A QoS 1 publish on its own: the time until the broker's acknowledgement, while
// the receive thread idles beside it.
void BM_PublishAcknowledged(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("broker or fake service did not start");
        return;
    }
    // The device segment differs from kDevId, so the echo device, subscribed to kCommandTopic
    // alone, does not answer and add traffic.
    const std::string topic = "/s2d/own1/T1/none/cmd";
    for (auto _ : state) {
        if (!s.comm.Publish(topic.c_str(), "x", 1)) {
            state.SkipWithError("publish failed");
            return;
        }
    }
}
BENCHMARK(BM_PublishAcknowledged)->UseRealTime();

}  // namespace
