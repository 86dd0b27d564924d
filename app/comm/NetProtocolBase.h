#pragma once
// What the TERVIX and the TERVIXFD network protocols share: the endpoint they
// listen and send on, the per-sender reassembly of answer packets, the session
// table, the send engine with its retries and pulls, the guard that keeps a
// request without a usable MAC from going to every device, and the firmware
// transfer on its own thread.
#include "app/config/IDeviceMgr.h"
#include "foundation/SafeThread.h"
#include "app/comm/NetSession.h"
#include "app/comm/UdpSocket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a request exchange brought back.
struct NetExchange {
    int result = 0;                     // SendSession result
    std::optional<NetPacketRecord> first;  // answer 0
    NetBytes joined;                    // all answers' payloads in order
    DeviceReply reply = DeviceReply::Unknown;
    DeviceReplyDetail detail;
};

// The largest answers the requests' documents can be. An answer that
// announces more packets than its document can fill is not pulled.
constexpr std::size_t kNetParamDocBytes = 64 * 1024;      // parameters, status, device information
constexpr std::size_t kNetConfigDocBytes = 1024 * 1024;   // configuration images
constexpr std::size_t kNetLogDocBytes = kMaxDeviceLogBytes;
constexpr std::size_t kNetAnyDocBytes = std::size_t{0xFFFF} * kNetMaxPayload;  // what the count field allows

// The limits of one exchange. Wait and expiry 0 keep the process-wide
// values; silence 0 takes NetRequestSilenceMs, kNetNoSilenceLimit none.
// A stoppable exchange ends when StopLongExchanges is called while it runs.
struct NetExchangeLimits {
    std::size_t maxAnswerBytes = kNetAnyDocBytes;
    std::uint32_t waitMs = 0;
    std::uint32_t expiryMs = 0;
    std::uint32_t silenceMs = 0;
    bool stoppable = false;
};
constexpr std::uint32_t kNetNoSilenceLimit = 0xFFFFFFFF;

class CNetProtocolBase {
public:
    // Answers kept per sender while they wait for the rest of a packet, and
    // senders kept at once: a hostile or broken peer cannot grow either.
    static constexpr size_t kMaxReassemblyBytes = 4 * 1046;
    static constexpr size_t kMaxSenders = 64;
    // Tries per packet of a multi-packet request and per pull.
    static constexpr int kPacketTries = 10;

    CNetProtocolBase(NetFamily family, CUdpEndpoint* endpoint);
    virtual ~CNetProtocolBase();
    CNetProtocolBase(const CNetProtocolBase&) = delete;
    CNetProtocolBase& operator=(const CNetProtocolBase&) = delete;

    // While off (until the first search) answers are not read.
    void SetReceive(bool on) { m_receive.store(on); }
    bool IsReceiving() const { return m_receive.load(); }
    void RefreshAdapters() { m_endpoint->RefreshAdapters(); }
    // Sends leave through, and answers are read from, the adapter of that IPv4 text.
    int SetBindAddress(const std::wstring& ip) { return m_endpoint->SelectAdapter(ip) ? 1 : 0; }

    CNetSessionMgr& Sessions() { return m_sessions; }
    CUdpEndpoint& Endpoint() { return *m_endpoint; }
    const CUdpEndpoint& Endpoint() const { return *m_endpoint; }

    // 1 when every packet of the exchange was answered with status 0;
    // payloadBytes grows by the payload of every answered request packet.
    int SendSession(CNetSession& session, int* payloadBytes);

    // How the calling thread's last exchange with a device ended, and what more it tells.
    static DeviceReply LastReply();
    static DeviceReplyDetail LastReplyDetail();
    // Ends the stoppable exchanges that run now (any thread).
    void StopLongExchanges() { m_stops.fetch_add(1); }
    // What reached the endpoint that no protocol could read, and its port.
    NetListenReport ListenReport() const;
    // Builds, sends and waits for request i once.
    int SendRequestPacket(CNetSession& session, int i);

    // Firmware transfer on the firmware thread: 0 while one runs, for an empty
    // image or a MAC text that names no single device.
    int StartFirmwareUpdate(const std::uint8_t* image, int size, const std::wstring& mac);
    // Percent of the transfer to that device while running (99 at most until
    // every packet was answered), 100 after a complete one; 0 after an
    // incomplete one (LastReply then tells how it ended), and for a device
    // that is not the last one sent to.
    int GetFirmwareUpdateProgress(int* out, const std::wstring& mac) const;
    bool IsFirmwareRunning() const { return m_fwRunning.load() != 0; }

    // The six target bytes of a MAC text; false unless it names exactly one device.
    static bool TargetMac(const std::wstring& macText, std::uint8_t mac[6]);

    // The late answer to a request given up (DeviceReplyDetail::unanswered),
    // once it has come within the life of its session.
    std::optional<DeviceLateAnswer> LateAnswerTo(std::uint64_t request) const;
    // Calls heard once, on the receive thread, when the late answer to that
    // request comes, or at once when it has come; false when none can come
    // any more (the request is not one of this protocol's, or its session's
    // life has ended). When the life ends without an answer, heard is called
    // with `answered` false by the next exchange of this protocol.
    bool HearLateAnswer(std::uint64_t request, std::function<void(const DeviceLateAnswer&)> heard);

protected:
    // Runs one request exchange: refuses (result 0, nothing sent) a MAC text that
    // names no single device, else session, payload, send, answers, removal.
    NetExchange Exchange(const std::wstring& macText, std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload,
                         int length, const NetExchangeLimits& limits = {});
    // The answer came but could not be read (the operations that parse it say so).
    static void NoteUnreadable();
    // A search answer came whose content could not be read.
    void NoteUnreadableSearchAnswer() { m_unreadableSearch.fetch_add(1); }
    // Sends the family's search request to every device, once, without waiting.
    int SendSearchRequest(std::uint8_t sub);

    // Whether the receive path hands this answer to the session table.
    virtual bool AcceptsAnswer(const NetPacketRecord& packet) const = 0;
    // Whether the packet came from a device (not another computer's request).
    virtual bool IsFromDevice(const NetPacketRecord& packet) const { return AcceptsAnswer(packet); }
    virtual std::uint8_t FirmwareCmd() const = 0;
    // A try of a request packet failed (the TERVIXFD engine logs it).
    virtual void OnPacketFailure(int index, int step, int status) { (void)index, (void)step, (void)status; }
    enum PacketFailStep { FailNoSession, FailIndex, FailNoPacket, FailSend, FailAnswer };

    // Stops the firmware thread; derived destructors call it before their members go.
    void StopThreads();

private:
    class FirmwareThread : public CSafeThread {
    public:
        explicit FirmwareThread(CNetProtocolBase* owner) : m_owner(owner) {}
        ~FirmwareThread() override { Stop(); }

    protected:
        DWORD Run() override;
        void SignalStop(BOOL) override {}

    private:
        CNetProtocolBase* m_owner;
    };

    // Why an exchange ended without its answer, beside the answers it stored.
    enum class SendEnd { Done, Failed, TooLarge, OutOfTime, Stopped };
    SendEnd SendSessionImpl(CNetSession& session, const std::function<void(int)>& onAcknowledged,
                            std::size_t maxAnswerBytes, std::uint32_t silenceMs, bool stoppable = false);
    void OnDatagram(const UdpDatagram& datagram);
    // An answer no live session took: true when it answers an exchange that
    // gave up waiting for it (it is noted as the device's late answer).
    bool NoteIfLate(const NetPacketRecord& packet);
    // An answer to a live session's request from a device the session does not
    // name: true when noted with the session (another device answered).
    bool NoteIfOtherDevice(const NetPacketRecord& packet, std::uint32_t sender);
    // Why an exchange that got no usable answer got none.
    void ExplainSilence(const std::uint8_t mac[6], const std::map<std::uint32_t, UdpSenderTally>& before,
                        std::uint32_t waitMs, NetExchange& out);
    // How a session's exchange ended: its result and reply (with why it got no
    // usable answer), noting an answer it gave up on as one that may come late.
    void TellEnd(CNetSession& session, SendEnd end, const std::uint8_t mac[6],
                 const std::map<std::uint32_t, UdpSenderTally>& before, NetExchange& out);
    DWORD RunFirmwareUpdate();

    const NetFamily m_family;
    CUdpEndpoint* m_endpoint;
    int m_listenerId = 0;
    CNetSessionMgr m_sessions;
    std::atomic<bool> m_receive{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_reassemblyLock;
    std::map<std::uint32_t, NetBytes> m_reassembly;  // by the sender's IPv4 address
    std::atomic<unsigned> m_stops{0};
    std::atomic<std::uint64_t> m_unreadableSearch{0};
    std::atomic<int> m_searchNoRoute{0};  // errno of the last search refused for want of a route

    // Exchanges that gave up waiting, by session key, kept for the session's
    // life; an answer that comes for one later is the device's late answer.
    using Mac = std::array<std::uint8_t, 6>;
    struct GaveUp {
        Mac mac{};
        std::uint32_t sentTick = 0;   // the last request the device was asked
        std::uint32_t expiryMs = 0;
        std::uint64_t request = 0;    // its id, as the exchange's reply named it
    };
    // A late answer that came, kept for the life of its session.
    struct Heard {
        DeviceLateAnswer answer;
        std::uint32_t tick = 0;
        std::uint32_t expiryMs = 0;
    };
    using LateListener = std::function<void(const DeviceLateAnswer&)>;
    struct LateAnswer {
        std::uint32_t tick = 0;       // when it came
        std::uint32_t delayMs = 0;    // how long after its request
    };
    static Mac MacOf(const std::uint8_t* mac);
    // Drops what is older than the life of a session; caller holds m_lateLock.
    // The listeners of requests whose life ended unanswered go to `unheard`.
    struct Unheard {
        LateListener listener;
        std::uint32_t lifeMs = 0;
    };
    void ForgetOldLocked(std::vector<Unheard>& unheard);
    // Tells them that no answer came (outside the lock).
    static void TellUnheard(const std::vector<Unheard>& unheard);
    // ForgetOldLocked under the lock, and the listeners told.
    void ForgetOldLateAnswers();
    mutable std::mutex m_lateLock;
    std::map<std::uint32_t, GaveUp> m_gaveUp;
    std::map<Mac, LateAnswer> m_late;
    std::map<std::uint64_t, Heard> m_heard;
    std::map<std::uint64_t, std::vector<LateListener>> m_listeners;

    mutable std::mutex m_fwLock;
    NetBytes m_fwImage;
    std::wstring m_fwMac;
    std::atomic<int> m_fwSize{0};
    std::atomic<int> m_fwSent{0};
    std::atomic<int> m_fwPiecesLeft{0};  // packets not yet answered, the closing one too
    std::atomic<int> m_fwRunning{0};
    std::atomic<bool> m_fwWhole{false};   // the last transfer ended with every packet answered
    DeviceReply m_fwEnd = DeviceReply::Unknown;  // how the last transfer ended (under m_fwLock)
    DeviceReplyDetail m_fwEndDetail;
    FirmwareThread m_fwThread{this};
};
