#pragma once
// Fake TERVIX and TERVIXFD network loggers for tests and benchmarks. A fake
// listens on its own 127.0.0.x address (or any address inside a network
// namespace), reads the request packets with its own decoder, answers as a
// device does, and records what it got. Faults are scripted: drop, reorder,
// split, duplicate or corrupt answers, or put junk in front of them.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

using Bytes = std::vector<std::uint8_t>;

struct FakeRequest {
    std::uint8_t magic = 0, cmd = 0, sub = 0, seq = 0, last = 0, status = 0;
    std::uint8_t mac[6] = {};
    std::uint16_t number = 0, count = 0, index = 0, length = 0;
    Bytes payload;
    Bytes wire;  // the datagram as it came
};

// What happens to the next answers the fake sends (consumed in order).
enum class FakeFault {
    None,
    Drop,       // never sent
    Split,      // sent in two datagrams
    Corrupt,    // one payload/header byte flipped (the CRC no longer matches)
    JunkFirst,  // three junk bytes in front, in the same datagram
    Duplicate,  // sent twice
    HoldOne,    // held back and sent after the next answer (reorder)
    HalfOnly,   // only the first half of the datagram is sent
    Overlong,   // its payload padded to 3000 bytes: one datagram longer than any packet (CRC valid)
    Flood,      // not sent; instead 500 answers with a valid CRC under other sequence bytes
};

class FakeNetDevice {
public:
    enum class Family { Tervix, TervixFd };
    struct Options {
        Family family = Family::TervixFd;
        std::string ip = "127.0.0.2";
        int port = 0;  // 0: a free port
        std::uint8_t mac[6] = {0x00, 0x14, 0x97, 0x12, 0x34, 0x56};
        int devTypeCode = 108;  // TERVIXFD: the code; TERVIX: the model index
        std::string serial = "SN0001";
        std::string devName = "bench-1";
        // 8-bit devices' password; empty: none.
        std::string passwordDigest;
        bool bindToIp = true;  // false: bind the any-address (namespaces)
    };

    explicit FakeNetDevice(Options options);
    ~FakeNetDevice();
    FakeNetDevice(const FakeNetDevice&) = delete;
    FakeNetDevice& operator=(const FakeNetDevice&) = delete;

    int Port() const { return m_port; }
    const Options& Opts() const { return m_options; }
    std::wstring MacText() const;

    // Device state (guarded; set before or between requests).
    void SetConfig(Bytes config);
    Bytes Config() const;
    void SetLog(Bytes log);
    Bytes Log() const;
    // TERVIX run-time parameters ([DevRTParam]) and the [NetInfo] body. A
    // configuration set or written reports DevConfigState 1 and its size in
    // DevConfigSize, as a device that has taken it does.
    void SetParam(const std::string& key, const std::string& value);
    std::string Param(const std::string& key) const;
    void SetNetInfoText(const std::string& text);
    std::string NetInfoText() const;
    // TERVIXFD documents.
    void SetStatusJson(std::string json);
    void SetDevInfoJson(std::string json);  // empty: built from the options
    std::string LastControl() const;        // "33.0:<payload text>" etc.
    Bytes Firmware() const;                 // the firmware image received
    int FactoryResets() const;
    int Restarts() const;
    // Payloads of completed messages by "cmd.sub", last first.
    Bytes LastMessage(int cmd, int sub) const;
    // A status other than 0 answers every request of that cmd with it.
    void SetStatusFor(int cmd, std::uint8_t status);
    // Requests of that cmd are handled as the device handles them again.
    void ClearStatusFor(int cmd);
    // The status the packet that completes a firmware image is answered with
    // (the closing packet, TERVIXFD; the last one, TERVIX): other than 0, the
    // device refuses the image and keeps none of it.
    void SetFirmwareVerdict(std::uint8_t status);
    // Takes packet `atPacket` of a firmware image and every one after it as
    // before, but its answers to them are lost on the way (a link that drops);
    // -1: none lost.
    void SetFirmwareAnswersLostFrom(int atPacket);
    // The count written into answer 0 of a single request (-1: the real one).
    void SetForcedCount(int count);
    // With a forced count: every pull is answered with a full packet of 'x'
    // (a device that floods what it announced, one line without a break).
    void SetFloodPulls(bool on);
    // Every answer waits this long before it goes out (a device that trickles).
    void SetAnswerDelay(int ms);
    // Runs on the fake's thread before every answer goes out (null: nothing):
    // a test moves its own clock there, or holds the answer for an event.
    void SetBeforeAnswer(std::function<void()> hook);
    // The device does what requests of that cmd and sub ask, but its answers
    // to them are held back until ReleaseHeldAnswers: they come after the
    // program has stopped waiting (a slow link, a busy router), or never (an
    // answer lost). The fake goes on answering every other request meanwhile.
    void HoldAnswersTo(int cmd, int sub);
    // Runs on the fake's thread each time an answer is held (null: nothing).
    void SetOnHeld(std::function<void()> hook);
    int HeldAnswers() const;
    // Sends the answers held so far, in the order they were made; how many.
    int ReleaseHeldAnswers();
    // Holds nothing more; the answers still held are lost.
    void StopHolding();
    // What the device did of the requests it took, in order, in its own words:
    // "erase storage", "resume recording", "pause recording", "restart",
    // "set clock <the time text taken>", "take network settings", "take
    // configuration", "clear log", "restore factory settings".
    std::vector<std::string> Deeds() const;
    // Answers sent so far (every datagram of an answer counts once).
    int AnswersSent() const;
    // Takes every request, whichever device it names, and answers with its own
    // MAC (a device that sits where another was, or answers for all).
    void SetAnswersEveryMac(bool on);
    // Restarts once it has taken a configuration: answers that write, then
    // nothing at all until EndRestart (the configuration stays taken).
    void SetRestartAfterConfig(bool on);
    // With the restart above: the device comes back with the configuration it
    // held before the write, as one that never stored what it acknowledged.
    void SetRestartKeepsOldConfig(bool on);
    // Restarts when packet `atPacket` of a firmware image comes: that packet
    // gets no answer, what came of the image is lost, and the device is away
    // for the next `requestsAway` requests (it answers none of them).
    void SetRestartDuringFirmware(int atPacket, int requestsAway);
    void EndRestart();
    // Requests that came while it restarted.
    int RequestsWhileRestarting() const;

    // Faults applied to the next answers, in order.
    void QueueFaults(std::vector<FakeFault> faults);
    // Every request that reached the fake (for its MAC or for all).
    std::vector<FakeRequest> Requests() const;
    void ClearRequests();
    // Requests that reached the socket but named another device.
    int IgnoredRequests() const;
    // Sends raw bytes to where the last request came from.
    void SendRaw(const Bytes& bytes);

    // Encoders shared with tests: an answer packet of the family.
    static Bytes EncodeAnswer(Family family, const FakeRequest& head, const Bytes& payload, std::uint8_t status,
                              std::uint16_t count, std::uint16_t index, std::uint8_t last, const std::uint8_t mac[6]);
    static bool DecodeRequest(Family family, const std::uint8_t* data, size_t size, FakeRequest& out);

private:
    void Loop();
    void Handle(const FakeRequest& req, const ::sockaddr_in& from);
    void Answer(const FakeRequest& req, const Bytes& payload, std::uint8_t status, std::uint16_t count,
                std::uint16_t index, std::uint8_t last, const ::sockaddr_in& to);
    void SendDatagram(const Bytes& bytes, const ::sockaddr_in& to);
    // The answer to a message; a long one may come already cut into packets
    // (`prepared`, null otherwise).
    using Packets = std::vector<Bytes>;
    Bytes HandleMessage(const FakeRequest& head, const Bytes& payload, std::uint8_t& status,
                        std::shared_ptr<const Packets>* prepared = nullptr);
    static std::shared_ptr<const Packets> CutIntoPackets(const Bytes& answer);
    Bytes TervixParams(const std::string& request, std::uint8_t cmd, std::uint8_t sub);
    std::string DevInfoJson() const;
    // The TERVIXFD status document with one value changed by what the device
    // did (a text when one is given, else the number); caller holds m_lock.
    void SetStatusValue(const char* object, const char* key, double number, const std::string& text = {});
    void TakeFirmware(const Bytes& image, std::uint8_t& status);  // caller holds m_lock
    void NoteConfigTaken();  // caller holds m_lock

    Options m_options;
    int m_fd = -1;
    // The port held for fakes beside this one on the other fake addresses.
    std::vector<std::pair<std::string, int>> m_heldPorts;
    int m_wake = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_lock;
    Bytes m_config, m_log, m_firmware;
    // The log cut into answer packets when it is set: a log may be 16 MiB, and
    // cutting it when it is asked for would take the protocol's wait for its
    // first answer on a slow machine.
    std::shared_ptr<const Packets> m_logPackets;
    std::map<std::string, std::string> m_params;
    std::string m_netInfo;
    std::string m_statusJson;
    std::string m_devInfoJson;
    std::string m_lastControl;
    std::map<std::string, Bytes> m_messages;
    std::map<int, std::uint8_t> m_statusFor;
    int m_forcedCount = -1;
    bool m_floodPulls = false;
    int m_answerDelayMs = 0;
    std::function<void()> m_beforeAnswer;
    std::set<std::pair<int, int>> m_holdFor;
    std::function<void()> m_onHeld;
    std::vector<std::pair<Bytes, ::sockaddr_in>> m_heldAnswers;
    std::vector<std::string> m_deeds;
    bool m_answersEveryMac = false;
    bool m_restartAfterConfig = false;
    bool m_restartPending = false;  // the next answer acknowledges the configuration
    bool m_restarting = false;
    bool m_restartKeepsOld = false;
    Bytes m_configBefore;      // what a restart that keeps the old configuration returns to
    int m_firmwareCutAt = -1;  // packet of a firmware image at which the device restarts
    std::uint8_t m_firmwareVerdict = 0;
    int m_firmwareLostFrom = -1;
    int m_awayFor = 0;         // requests left unanswered before a restart ends by itself
    int m_whileRestarting = 0;
    int m_answersSent = 0;
    int m_factoryResets = 0, m_restarts = 0;
    std::deque<FakeFault> m_faults;
    std::vector<FakeRequest> m_requests;
    int m_ignored = 0;
    Bytes m_held;
    bool m_holding = false;
    std::uint32_t m_lastAddr = 0;  // network order
    std::uint16_t m_lastPort = 0;  // network order
    // Reassembly of multi-packet requests and answers waiting to be pulled, by seq.
    std::map<int, Bytes> m_incoming;
    std::set<int> m_done;
    std::map<int, std::shared_ptr<const Packets>> m_outgoing;
};

}  // namespace testkit
