#pragma once
// Sessions of the UDP network protocols: one session pairs the request
// packets of one exchange (cmd, sub, seq) with the device's answer packets.
// The session table hands out sessions under a key made of cmd, sub and a
// sequence byte, routes answers from the receive thread to them and drops
// sessions that are no longer answered.
//
// Answers arrive on the receive thread while the requester waits on another;
// the session guards its lists with its own lock and wakes the waiter through
// a condition variable, so nobody polls.
#include "app/comm/NetPacket.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// Time limits of every exchange: how long a request packet waits for its
// answer, and how long an unanswered session lives. Process-wide defaults
// (2000 ms and 30000 ms); a session may carry its own.
std::uint32_t NetResponseWaitMs();
std::uint32_t NetSessionExpiryMs();
void SetNetTimeLimits(std::uint32_t responseWaitMs, std::uint32_t sessionExpiryMs);
// How long one request may go on without any of its packets answered, over
// all its tries, process-wide (60000 ms). A request that keeps being answered
// runs as long as its answer takes: a long log arrives however slow the link.
std::uint32_t NetRequestSilenceMs();
void SetNetRequestSilenceMs(std::uint32_t silenceMs);
// The clock that silence is measured by, in milliseconds: the steady clock,
// unless a test sets its own (null: the steady clock again).
std::uint64_t NetSilenceClockMs();
void SetNetSilenceClock(std::function<std::uint64_t()> clock);
// The clock that packets are stamped by and that answer waits, session lives
// and late answers are measured by, in milliseconds: the steady clock, unless
// a test sets its own (null: the steady clock again). A test that moves its
// clock calls NetClockMoved, so that the requests waiting now see the move.
std::uint32_t NetTickMs();
void SetNetClock(std::function<std::uint64_t()> clock);
void NetClockMoved();

// The key of a session and of the answers that belong to it.
constexpr std::uint32_t NetSessionKey(std::uint8_t cmd, std::uint8_t sub, std::uint8_t seq) {
    return std::uint32_t(cmd) | std::uint32_t(sub) << 8 | std::uint32_t(seq) << 16;
}

// WaitResponse results beside the answer's own status mapping.
constexpr int kNetWaitNotSent = 500;
constexpr int kNetWaitTimedOut = 501;
constexpr int kNetWaitNoRequest = 502;
constexpr int kNetWaitNoAnswer = 503;

class CNetSession {
public:
    CNetSession(NetFamily family, std::uint8_t cmd, std::uint8_t sub, std::uint8_t seq);
    virtual ~CNetSession() = default;
    CNetSession(const CNetSession&) = delete;
    CNetSession& operator=(const CNetSession&) = delete;

    NetFamily Family() const { return m_family; }
    // Copies the 6-byte target (FF:FF:FF:FF:FF:FF matches every device). 0 for a
    // length other than 6.
    int SetMac(const std::uint8_t* mac, int length);
    // Splits the payload into request packets of at most 1024 bytes; TERVIXFD
    // closes a multi-packet request with an empty packet. Non-zero when at least
    // one packet exists afterwards.
    int SetPayload(const std::uint8_t* data, int length);
    // 1 when appended; 0 when cmd, sub or seq are not the session's.
    int AddRequestPacket(const NetPacketRecord& packet);
    int IsSingleRequest() const;
    int GetRequestCount() const;
    // A copy of request i; nullopt when out of range.
    std::optional<NetPacketRecord> GetRequest(int i) const;
    // Builds request i into bytes and restamps its tick, so each try waits afresh.
    bool BuildRequest(int i, NetBytes& out);
    int IsRequestTimedOut(int i) const;

    // Receive thread: 1 when the answer belongs to this session (and is kept,
    // for a general session, when its request is waiting for it). kept, when
    // given, tells whether the answer was used (stored, or taken by a search).
    int AcceptResponsePacket(const NetPacketRecord& packet, bool* kept = nullptr);
    int GetResponseCount() const;
    std::optional<NetPacketRecord> GetResponse(int i) const;
    // 0 answered with status 0; else the family's status mapping or one of the
    // kNetWait codes. Blocks on the condition until the answer or the time limit.
    int WaitResponse(int i);
    int IsComplete() const;
    int IsExpired() const;
    virtual int IsSearch() const;
    std::uint32_t GetKey() const { return m_key; }
    std::uint8_t Cmd() const { return static_cast<std::uint8_t>(m_key & 0xFF); }
    std::uint8_t Sub() const { return static_cast<std::uint8_t>(m_key >> 8 & 0xFF); }
    std::uint8_t Seq() const { return static_cast<std::uint8_t>(m_key >> 16 & 0xFF); }
    // Answers' payloads in request order; non-zero when not empty.
    int GetResponsePayload(NetBytes& out) const;

    // Whether an answer carrying that MAC is this session's to take.
    bool Targets(const std::uint8_t mac[6]) const;
    // Another device answered this session's request (receive thread): its
    // MAC and its sender address (a << 24 | b << 16 | c << 8 | d); the last one kept.
    struct OtherAnswer {
        std::uint8_t mac[6] = {};
        std::uint32_t senderAddr = 0;
    };
    void NoteOtherDevice(const std::uint8_t mac[6], std::uint32_t senderAddr);
    std::optional<OtherAnswer> OtherDevice() const;

    // Per-session limits (the process-wide ones when never set).
    void SetTimeLimits(std::uint32_t waitMs, std::uint32_t expiryMs);
    std::uint32_t WaitMs() const;
    std::uint32_t ExpiryMs() const;
    // True when the session's last activity is older than its expiry limit.
    bool IsStale() const;
    // Wakes a waiter to look at the clock again (the net clock moved).
    void Wake();

protected:
    // Per-answer hook, called before the answer is stored.
    virtual void ProcessResponsePacket(const NetPacketRecord&) {}
    // Search sessions collect through the hook and keep nothing.
    virtual bool KeepsResponses() const { return true; }

private:
    int ResultOf(const NetPacketRecord& answer) const;
    int StoredCount() const;  // caller holds m_lock
    bool StaleLocked() const;

    const NetFamily m_family;
    const std::uint32_t m_key;
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::uint8_t m_mac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<NetPacketRecord> m_requests;
    // Answer slots paired with requests by the packet index the device echoes;
    // an answer for a request that is not waiting is dropped.
    std::vector<std::optional<NetPacketRecord>> m_responses;
    std::uint32_t m_lastAnswerTick = 0;
    std::optional<OtherAnswer> m_other;
    int m_complete = 0;
    int m_singleRequest = 1;
    std::uint32_t m_waitMs = 0;    // 0: the process-wide value
    std::uint32_t m_expiryMs = 0;
};

// A search session: every answer with its key from any device goes to the
// callback; nothing is stored.
class CNetSearchSession : public CNetSession {
public:
    using Handler = std::function<void(const NetPacketRecord&)>;
    CNetSearchSession(NetFamily family, std::uint8_t cmd, std::uint8_t sub, std::uint8_t seq, Handler handler)
        : CNetSession(family, cmd, sub, seq), m_handler(std::move(handler)) {}
    int IsSearch() const override { return 1; }

protected:
    void ProcessResponsePacket(const NetPacketRecord& packet) override {
        if (m_handler) m_handler(packet);
    }
    bool KeepsResponses() const override { return false; }

private:
    Handler m_handler;
};

using NetSessionPtr = std::shared_ptr<CNetSession>;

// The session table of one protocol. Sessions are shared: removing one from
// the table never pulls it from under a requester that still holds it.
class CNetSessionMgr {
public:
    explicit CNetSessionMgr(NetFamily family);
    ~CNetSessionMgr();

    // Search handler for the family's search key ((1, any) for TERVIX, (1, 0) for TERVIXFD).
    void SetSearchHandler(CNetSearchSession::Handler handler);
    // A new session under cmd | sub << 8 | sequence << 16 (the sequence byte then
    // moves on); the live session when that key is taken. Expires old sessions.
    NetSessionPtr CreateSession(std::uint8_t cmd, std::uint8_t sub);
    NetSessionPtr FindSession(std::uint32_t key) const;
    bool DeleteSession(std::uint32_t key);
    void RemoveSession(const NetSessionPtr& session);
    // Answers only: 1 when a live session took it; kept as AcceptResponsePacket tells.
    int DispatchResponse(const NetPacketRecord& packet, bool* kept = nullptr);
    void ExpireSessions();
    size_t SessionCount() const;
    // Tests start the sequence where an edge case needs it.
    void SetSequence(std::uint8_t next);

private:
    bool IsSearchKey(std::uint8_t cmd, std::uint8_t sub) const;

    const NetFamily m_family;
    mutable std::recursive_mutex m_lock;
    std::uint8_t m_sequence = 0;
    std::map<std::uint32_t, NetSessionPtr> m_sessions;
    CNetSearchSession::Handler m_searchHandler;
};
