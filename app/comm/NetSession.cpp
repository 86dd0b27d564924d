/*
 * Pairs the packets of a UDP request with the answers that come back, and measures how long to
 * wait for them. A requester gets a session from the table, gives it a target and payload, builds
 * each packet and blocks in WaitResponse; DispatchResponse, on the receive thread, finds the
 * session by key and fills the slot that ends the wait. Ticks drive both timeouts and expiry, and
 * a tick of 0 means "not sent yet". Locks nest in one direction: the waiter list or the table
 * first, then a session, then the clock.
 */
#include "app/comm/NetSession.h"

#include "platform/SystemTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>

namespace {

std::atomic<std::uint32_t> g_waitMs{2000};
std::atomic<std::uint32_t> g_expiryMs{30000};
std::atomic<std::uint32_t> g_silenceMs{60000};

const std::uint8_t kAnyMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Unsigned subtraction keeps the age right when the 32-bit tick wraps: a stamp of 0xFFFFFFF0 read
// at 0x00000010 gives 0x20, so 32 ms.
std::uint32_t AgeOfTick(std::uint32_t tick) { return NetTickMs() - tick; }

}  // namespace

std::uint32_t NetResponseWaitMs() { return g_waitMs.load(); }
std::uint32_t NetSessionExpiryMs() { return g_expiryMs.load(); }
// Sessions without limits of their own read these values on each check, so a change also reaches
// live sessions; a wait already running keeps the limit it started with.
void SetNetTimeLimits(std::uint32_t responseWaitMs, std::uint32_t sessionExpiryMs) {
    g_waitMs.store(responseWaitMs);
    g_expiryMs.store(sessionExpiryMs);
}

std::uint32_t NetRequestSilenceMs() { return g_silenceMs.load(); }
void SetNetRequestSilenceMs(std::uint32_t silenceMs) { g_silenceMs.store(silenceMs); }

namespace {
std::mutex g_silenceClockLock;
std::function<std::uint64_t()> g_silenceClock;
}  // namespace

std::uint64_t NetSilenceClockMs() {
    {
        // The clock runs under this lock, so it must not call SetNetSilenceClock itself: the mutex
        // is not recursive.
        std::lock_guard lock(g_silenceClockLock);
        if (g_silenceClock) return g_silenceClock();
    }
    return plat::TickCount64();
}

void SetNetSilenceClock(std::function<std::uint64_t()> clock) {
    std::lock_guard lock(g_silenceClockLock);
    g_silenceClock = std::move(clock);
}

namespace {
std::mutex g_netClockLock;
std::function<std::uint64_t()> g_netClock;
std::atomic<bool> g_ownNetClock{false};  // a test's clock is set: the steady clock needs no lock
// Sessions whose requester waits for an answer now: a moved clock wakes them.
// Taken before a session's own lock, never while holding it.
std::mutex g_waitersLock;
// Raw pointers are enough here, because an entry exists only while a WaitResponse call on that
// session is running.
std::set<CNetSession*> g_waiters;

// Keeps a session in g_waiters for the length of one wait. It must be constructed before the
// session's lock is taken and destroyed after that lock is released, because NetClockMoved locks
// in the order list, then session.
struct WaitingSession {
    explicit WaitingSession(CNetSession* s) : session(s) {
        std::lock_guard lock(g_waitersLock);
        g_waiters.insert(session);
    }
    ~WaitingSession() {
        std::lock_guard lock(g_waitersLock);
        g_waiters.erase(session);
    }
    CNetSession* session;
};
}  // namespace

std::uint32_t NetTickMs() {
    if (g_ownNetClock.load()) {
        std::lock_guard lock(g_netClockLock);
        // Checked again under the lock, since the clock may have been taken away after the flag
        // was read; the steady clock then answers.
        if (g_netClock) return static_cast<std::uint32_t>(g_netClock());
    }
    return plat::TickCount();
}

void SetNetClock(std::function<std::uint64_t()> clock) {
    {
        std::lock_guard lock(g_netClockLock);
        g_netClock = std::move(clock);
        g_ownNetClock.store(static_cast<bool>(g_netClock));
    }
    // Called after the clock lock is released. Waking takes each session's lock, while a waiter
    // holding that lock may be asking NetTickMs for the clock lock; keeping it here could deadlock
    // the two.
    NetClockMoved();
}

void NetClockMoved() {
    std::lock_guard lock(g_waitersLock);
    for (CNetSession* s : g_waiters) s->Wake();
}

// Session -----------------------------------------------------------------------------------------

CNetSession::CNetSession(NetFamily family, std::uint8_t cmd, std::uint8_t sub, std::uint8_t seq)
    : m_family(family), m_key(NetSessionKey(cmd, sub, seq)) {}

int CNetSession::SetMac(const std::uint8_t* mac, int length) {
    if (!mac || length != 6) return 0;
    std::lock_guard lock(m_lock);
    std::copy(mac, mac + 6, m_mac);
    // Packets already built get the new target too, so SetMac and SetPayload may be called in
    // either order.
    for (auto& r : m_requests) std::copy(mac, mac + 6, r.mac);
    return 1;
}

// Replaces all requests and forgets earlier answers. With a limit of 1024 bytes, 2500 bytes become
// packets of 1024, 1024 and 452 with indexes 0 to 2 and count 3; TervixFd then adds the closing
// packet with index 3, its count still 3. A negative length, or a null pointer with a positive
// length, is refused and changes nothing.
int CNetSession::SetPayload(const std::uint8_t* data, int length) {
    if (length < 0 || (!data && length > 0)) return 0;
    std::lock_guard lock(m_lock);
    const bool fd = m_family == NetFamily::TervixFd;
    // Rounds up, and an empty payload still yields one packet, so a command without data can be
    // sent.
    const int n = std::max(1, (length + kNetMaxPayload - 1) / kNetMaxPayload);
    m_requests.clear();
    for (int i = 0; i < n; ++i) {
        NetPacketRecord p;
        p.cmd = Cmd();
        p.sub = Sub();
        p.seq = Seq();
        std::copy(m_mac, m_mac + 6, p.mac);
        const int from = i * kNetMaxPayload;
        const int size = std::min(kNetMaxPayload, length - from);
        if (size > 0) p.payload.assign(data + from, data + from + size);
        p.count = static_cast<std::uint16_t>(n);
        p.index = static_cast<std::uint16_t>(i);
        p.last = i == n - 1 ? 1 : 0;
        p.length = static_cast<std::uint16_t>(fd ? p.payload.size() : p.payload.size() + 2);
        p.number = fd ? 0 : static_cast<std::uint16_t>(i);
        p.status = fd ? 0xFF : 0;
        m_requests.push_back(std::move(p));
    }
    if (fd && n > 1) {
        // The empty packet that tells the device the message is whole.
        NetPacketRecord close;
        close.cmd = Cmd();
        close.sub = Sub();
        close.seq = Seq();
        std::copy(m_mac, m_mac + 6, close.mac);
        close.count = static_cast<std::uint16_t>(n);
        close.index = static_cast<std::uint16_t>(n);
        close.last = 1;
        close.status = 0xFF;
        m_requests.push_back(std::move(close));
    }
    // Judged by the data packets, before the closing one; that one exists only when n is above 1.
    m_singleRequest = n == 1 ? 1 : 0;
    // One empty slot per request, the closing packet included, so that an answer's index can
    // address its slot directly.
    m_responses.assign(m_requests.size(), std::nullopt);
    m_complete = 0;
    return m_requests.empty() ? 0 : 1;
}

int CNetSession::AddRequestPacket(const NetPacketRecord& packet) {
    if (packet.cmd != Cmd() || packet.sub != Sub() || packet.seq != Seq()) return 0;
    std::lock_guard lock(m_lock);
    m_requests.push_back(packet);
    // Grows the slots along with the requests; answers already stored keep their places.
    m_responses.resize(m_requests.size());
    return 1;
}

int CNetSession::IsSingleRequest() const {
    std::lock_guard lock(m_lock);
    return m_singleRequest;
}

int CNetSession::GetRequestCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_requests.size());
}

std::optional<NetPacketRecord> CNetSession::GetRequest(int i) const {
    std::lock_guard lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_requests.size())) return std::nullopt;
    return m_requests[static_cast<size_t>(i)];
}

bool CNetSession::BuildRequest(int i, NetBytes& out) {
    std::lock_guard lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_requests.size())) return false;
    // Hands over the stored record, not a copy: the tick stamped on it is what WaitResponse and
    // StaleLocked later measure from.
    return BuildNetPacket(m_family, m_requests[static_cast<size_t>(i)], out) != 0;
}

int CNetSession::IsRequestTimedOut(int i) const {
    std::lock_guard lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_requests.size())) return 0;
    const std::uint32_t tick = m_requests[static_cast<size_t>(i)].tick;
    // The limit itself still counts as in time: with 2000 ms, a request times out at an age of
    // 2001. A request that was never sent does not time out.
    return tick != 0 && AgeOfTick(tick) > WaitMs() ? 1 : 0;
}

bool CNetSession::Targets(const std::uint8_t mac[6]) const {
    std::lock_guard lock(m_lock);
    // The wildcard is the session's own target; an all-FF address in the answer gets no special
    // treatment.
    return std::equal(m_mac, m_mac + 6, kAnyMac) || std::equal(m_mac, m_mac + 6, mac);
}

void CNetSession::NoteOtherDevice(const std::uint8_t mac[6], std::uint32_t senderAddr) {
    OtherAnswer other;
    std::copy(mac, mac + 6, other.mac);
    other.senderAddr = senderAddr;
    std::lock_guard lock(m_lock);
    m_other = other;
}

std::optional<CNetSession::OtherAnswer> CNetSession::OtherDevice() const {
    std::lock_guard lock(m_lock);
    return m_other;
}

int CNetSession::AcceptResponsePacket(const NetPacketRecord& packet, bool* kept) {
    if (kept) *kept = false;
    if (packet.cmd != Cmd() || packet.sub != Sub() || packet.seq != Seq()) return 0;
    if (!Targets(packet.mac)) return 0;
    // Runs without the session's lock, so a search handler may call back into the session. Targets
    // has already taken and released that lock.
    ProcessResponsePacket(packet);
    if (!KeepsResponses()) {
        if (kept) *kept = true;
        return 1;
    }
    std::lock_guard lock(m_lock);
    const size_t slot = packet.index;
    // Only the answer of a request that went out fills its slot, once: a late
    // duplicate of an earlier answer can never stand for a packet not yet sent.
    if (slot < m_requests.size() && m_requests[slot].tick != 0 && !m_responses[slot]) {
        m_responses[slot] = packet;
        m_lastAnswerTick = packet.tick ? packet.tick : NetTickMs();
        // Completion follows the last flag of a stored answer, not the number of filled slots.
        if (packet.last) m_complete = 1;
        m_answered.notify_all();
        if (kept) *kept = true;
    } else if (kept && slot < m_responses.size() && m_responses[slot]) {
        // A copy of an answer already stored is no stray: the device answered twice.
        *kept = true;
    }
    return 1;
}

int CNetSession::StoredCount() const {
    return static_cast<int>(std::count_if(m_responses.begin(), m_responses.end(), [](const auto& r) { return r.has_value(); }));
}

int CNetSession::GetResponseCount() const {
    std::lock_guard lock(m_lock);
    return StoredCount();
}

std::optional<NetPacketRecord> CNetSession::GetResponse(int i) const {
    std::lock_guard lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_responses.size())) return std::nullopt;
    return m_responses[static_cast<size_t>(i)];
}

int CNetSession::ResultOf(const NetPacketRecord& answer) const {
    // Tervix reduces every non-zero status to 1, while TervixFd passes the status on as it came.
    if (m_family == NetFamily::Tervix) return answer.status == 0 ? 0 : 1;
    return answer.status;
}

void CNetSession::Wake() {
    // Taken and let go first: a waiter between its look at the clock and its
    // wait holds the lock, so it cannot miss the call.
    { std::lock_guard lock(m_lock); }
    m_answered.notify_all();
}

// Looks for a stored answer first, so one that arrived before the call returns at once. A request
// without a tick is reported as not sent instead of blocking, since there is no moment to measure
// from.
int CNetSession::WaitResponse(int i) {
    const WaitingSession waiting(this);
    std::unique_lock lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_requests.size())) return kNetWaitNoRequest;
    const size_t slot = static_cast<size_t>(i);
    if (m_responses[slot]) return ResultOf(*m_responses[slot]);
    const std::uint32_t tick = m_requests[slot].tick;
    if (tick == 0) return kNetWaitNotSent;
    const std::uint32_t wait = WaitMs();
    for (;;) {
        if (m_responses[slot]) return ResultOf(*m_responses[slot]);
        // A request restamped by another try on another thread waits afresh.
        const std::uint32_t age = AgeOfTick(m_requests[slot].tick);
        if (age > wait) return kNetWaitTimedOut;
        // The extra millisecond carries the age past the strict comparison above: with a limit of
        // 2000 and an age of 500 it sleeps 1501 ms and wakes at 2001. An early wake-up only goes
        // round the loop again.
        m_answered.wait_for(lock, std::chrono::milliseconds(wait - age + 1));
    }
}

int CNetSession::IsComplete() const {
    if (IsSearch()) return 0;
    std::lock_guard lock(m_lock);
    return m_complete;
}

// Once something was answered, the short answer wait applies, counted from the last answer; before
// that, the session's full life does. With the defaults that is more than 2000 ms against more
// than 30000 ms.
int CNetSession::IsExpired() const {
    std::lock_guard lock(m_lock);
    if (StoredCount() > 0) return AgeOfTick(m_lastAnswerTick) > WaitMs() ? 1 : 0;
    return StaleLocked() ? 1 : 0;
}

bool CNetSession::IsStale() const {
    std::lock_guard lock(m_lock);
    return StaleLocked();
}

bool CNetSession::StaleLocked() const {
    // The youngest activity counts: a requester that keeps trying keeps its session.
    bool any = false;
    std::uint32_t youngest = 0;
    auto consider = [&](std::uint32_t tick) {
        if (tick == 0) return;
        const std::uint32_t age = AgeOfTick(tick);
        if (!any || age < youngest) youngest = age;
        any = true;
    };
    for (const auto& r : m_requests) consider(r.tick);
    if (StoredCount() > 0) consider(m_lastAnswerTick);
    // Requests sent 40 s and 10 s ago give a youngest age of 10 s, so a 30 s limit keeps the
    // session. One that has sent nothing is never stale, which lets CreateSession expire old
    // entries right after adding a new one.
    return any && youngest > ExpiryMs();
}

int CNetSession::IsSearch() const { return 0; }

// Empty slots are skipped without leaving a gap, so a missing answer does not show in the joined
// bytes; callers that need every part must check the responses as well. With nothing to join, out
// is emptied and the result is 0.
int CNetSession::GetResponsePayload(NetBytes& out) const {
    NetBytes joined;
    {
        std::lock_guard lock(m_lock);
        for (const auto& r : m_responses)
            if (r) joined.insert(joined.end(), r->payload.begin(), r->payload.end());
    }
    out = std::move(joined);
    return out.empty() ? 0 : 1;
}

void CNetSession::SetTimeLimits(std::uint32_t waitMs, std::uint32_t expiryMs) {
    std::lock_guard lock(m_lock);
    m_waitMs = waitMs;
    m_expiryMs = expiryMs;
}

// Neither getter takes m_lock, because WaitResponse, IsExpired and StaleLocked call them while
// holding it and the mutex is not recursive.
std::uint32_t CNetSession::WaitMs() const { return m_waitMs ? m_waitMs : NetResponseWaitMs(); }
std::uint32_t CNetSession::ExpiryMs() const { return m_expiryMs ? m_expiryMs : NetSessionExpiryMs(); }

// Session table ------------------------------------------------------------------------------------

CNetSessionMgr::CNetSessionMgr(NetFamily family) : m_family(family) {
    std::random_device rd;
    // A random start from 0 to 249 makes it unlikely that two runs begin with the same keys.
    m_sequence = static_cast<std::uint8_t>(rd() % 250);
}

CNetSessionMgr::~CNetSessionMgr() = default;

void CNetSessionMgr::SetSearchHandler(CNetSearchSession::Handler handler) {
    std::lock_guard lock(m_lock);
    // Each search session copies the handler when it is created, so a change reaches only sessions
    // created afterwards.
    m_searchHandler = std::move(handler);
}

bool CNetSessionMgr::IsSearchKey(std::uint8_t cmd, std::uint8_t sub) const {
    return cmd == 1 && (m_family == NetFamily::Tervix || sub == 0);
}

NetSessionPtr CNetSessionMgr::CreateSession(std::uint8_t cmd, std::uint8_t sub) {
    std::lock_guard lock(m_lock);
    // The byte wraps from 255 to 0, so a key can come round while its session is still in the
    // table; the caller then shares that session.
    const std::uint8_t seq = m_sequence++;
    const std::uint32_t key = NetSessionKey(cmd, sub, seq);
    NetSessionPtr session;
    if (auto it = m_sessions.find(key); it != m_sessions.end()) {
        session = it->second;
    } else {
        if (IsSearchKey(cmd, sub))
            session = std::make_shared<CNetSearchSession>(m_family, cmd, sub, seq, m_searchHandler);
        else
            session = std::make_shared<CNetSession>(m_family, cmd, sub, seq);
        m_sessions.emplace(key, session);
    }
    // Takes the table lock a second time on this thread, which is why that mutex is recursive.
    ExpireSessions();
    return session;
}

NetSessionPtr CNetSessionMgr::FindSession(std::uint32_t key) const {
    std::lock_guard lock(m_lock);
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool CNetSessionMgr::DeleteSession(std::uint32_t key) {
    std::lock_guard lock(m_lock);
    auto it = m_sessions.find(key);
    if (it == m_sessions.end() || it->second->GetKey() != key) return false;
    m_sessions.erase(it);
    return true;
}

void CNetSessionMgr::RemoveSession(const NetSessionPtr& session) {
    if (!session) return;
    std::lock_guard lock(m_lock);
    auto it = m_sessions.find(session->GetKey());
    // Compares the pointer as well as the key: after the sequence has wrapped, the key may belong
    // to a newer session, which must stay.
    if (it != m_sessions.end() && it->second == session) m_sessions.erase(it);
}

int CNetSessionMgr::DispatchResponse(const NetPacketRecord& packet, bool* kept) {
    if (kept) *kept = false;
    if (packet.direction != 1) return 0;
    // The table lock is released again before the answer is handed over, so a search handler does
    // not run under it; the shared pointer keeps the session alive if another thread removes it
    // meanwhile.
    NetSessionPtr session = FindSession(NetSessionKey(packet.cmd, packet.sub, packet.seq));
    return session && session->AcceptResponsePacket(packet, kept) ? 1 : 0;
}

void CNetSessionMgr::ExpireSessions() {
    std::lock_guard lock(m_lock);
    std::erase_if(m_sessions, [](const auto& entry) { return entry.second->IsStale(); });
}

size_t CNetSessionMgr::SessionCount() const {
    std::lock_guard lock(m_lock);
    return m_sessions.size();
}

void CNetSessionMgr::SetSequence(std::uint8_t next) {
    std::lock_guard lock(m_lock);
    m_sequence = next;
}
