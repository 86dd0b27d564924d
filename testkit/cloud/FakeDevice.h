#pragma once
// A scripted cloud device for the cloud client tests: an MQTT client of its own
// on the test broker that listens on the device's command topics, hands every
// command to the handler the test set for its name, and publishes replies,
// online and offline messages and raw packages as the script says (so a script
// can drop, repeat or corrupt them).
#include "skyconf/MqttClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testkit {

class FakeDevice {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    struct Command {
        std::string name;
        int cmdid = 0;
        Pairs pairs;  // every pair in order, "cmdid", "mtype" and "name" included
        const std::string* Find(const std::string& key) const;
        std::string Value(const std::string& key) const;  // empty when absent
    };
    using CommandHandler = std::function<void(FakeDevice&, const Command&)>;
    // Raw packages from the library, in their sent form.
    using RawHandler = std::function<void(FakeDevice&, const std::string&)>;

    FakeDevice(std::string owner, std::string devtype, std::string devid);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    bool Connect(std::uint16_t port, const std::string& user, const std::string& password);
    void Disconnect();

    // Handlers run one at a time on the device's own worker thread.
    void On(const std::string& name, CommandHandler handler);
    void OnRaw(RawHandler handler);

    bool Reply(int cmdid, int result, const std::string& msg);
    // Behaves as a logger that keeps a configuration: takes the pieces of a
    // write ("ReqCfg"), confirms it ("GetCfgResult") and gives what it holds
    // piece by piece ("GetCfg"). `keepsOld`: it acknowledges a write and keeps
    // the configuration it had (as one that restarted before storing it).
    void HoldConfig(std::string initial, bool keepsOld = false);
    std::string HeldConfig();
    bool PublishPairs(const std::string& suffix, const Pairs& pairs);
    bool PublishBytes(const std::string& suffix, const std::string& bytes);
    bool SendRaw(const std::string& receivedForm) { return PublishBytes("raw", receivedForm); }

    // A package in the form the library receives: four leading bytes, header,
    // data, CRC. `corruptCrc` flips the check value.
    static std::string RawPackage(std::uint8_t serial, std::uint8_t type, std::uint8_t control, std::uint32_t total,
                                  std::uint32_t number, const std::string& data, bool corruptCrc = false);
    // A record-file data package: the tag (little-endian) and the file bytes.
    static std::string FilePackage(std::uint8_t serial, std::uint32_t total, std::uint32_t number, std::uint32_t tag,
                                   const std::string& bytes);

    // A logger that goes on sending a file after the transfer ended: record-file
    // pieces of `tag`, numbered 1 to `cycle` and over again (never `total`, the
    // last), `gapMs` apart, from a thread of its own until StopStreaming, the
    // device disconnects, or `limit` pieces are out. One stream at a time.
    void StreamPieces(std::uint32_t tag, std::uint32_t total, std::uint32_t cycle, std::string piece, int gapMs,
                      int limit);
    void StopStreaming();
    // Pieces the stream has sent so far; whether it is still sending.
    int Streamed() const { return streamed_.load(); }
    bool Streaming() const { return streaming_.load(); }

    std::vector<Command> Commands();
    std::vector<std::string> RawPackages();
    // True once `count` commands (of that name, or any for empty) have arrived.
    bool WaitForCommands(const std::string& name, std::size_t count, int timeoutMs);
    bool WaitForRaw(std::size_t count, int timeoutMs);

    const std::string& Topic(const std::string& suffix);

private:
    std::mutex heldLock_;
    std::string heldConfig_, incomingConfig_;
    struct Incoming {
        std::string topic;
        std::string payload;
    };
    static void OnMessage(MqttClient*, const char* topic, std::uint16_t topicLength, MqttPublishParams* params,
                          void* context);
    void ReceiveLoop();
    void WorkLoop();

    std::string owner_, devtype_, devid_;
    std::map<std::string, std::string> topics_;
    MqttClient client_;
    std::mutex clientMutex_;
    std::atomic<bool> stop_{false};
    std::thread receiver_, worker_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Incoming> queue_;
    std::map<std::string, CommandHandler> handlers_;
    RawHandler rawHandler_;
    std::vector<Command> commands_;
    std::vector<std::string> raw_;

    std::thread streamer_;
    std::atomic<bool> stopStream_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<int> streamed_{0};
};

}  // namespace testkit
