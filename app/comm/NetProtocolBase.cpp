#include "app/comm/NetProtocolBase.h"

#include <cstring>

#include "app/comm/PortHolder.h"
#include "foundation/Utility.h"
#include "platform/SystemTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {
thread_local DeviceReply t_lastReply = DeviceReply::Unknown;
thread_local DeviceReplyDetail t_lastDetail;
// The sends of the calling thread's exchange: whether one went out, and the
// errno of the last one the system refused for want of a route.
thread_local bool t_anySent = false;
thread_local int t_noRouteError = 0;
// Ids of the requests given up, unique in the process (both protocols).
std::atomic<std::uint64_t> g_givenUp{0};

// The system has no way to the target: nothing was sent, so nothing can answer.
bool IsNoRouteError(int error) { return error == ENETUNREACH || error == EHOSTUNREACH || error == ENETDOWN; }

// A sender's address (a << 24 | b << 16 | c << 8 | d) as its text.
std::wstring SenderIpText(std::uint32_t addr) {
    const BYTE ip[4] = {BYTE(addr >> 24), BYTE(addr >> 16), BYTE(addr >> 8), BYTE(addr)};
    return FormatIpv4(ip);
}

std::uint32_t Age(std::uint32_t tick) { return NetTickMs() - tick; }

// Who holds the endpoint's port, as the reply detail carries it.
void DescribePortHolder(const UdpPortState& state, DeviceReplyDetail& detail) {
    detail.port = state.port;
    if (const auto holder = FindUdpPortHolder(state.port)) {
        detail.holderPid = holder->pid;
        detail.holderName = AnsiToWide(holder->name);
        detail.holderUser = AnsiToWide(holder->user);
    }
}
}  // namespace

DeviceReply CNetProtocolBase::LastReply() { return t_lastReply; }
DeviceReplyDetail CNetProtocolBase::LastReplyDetail() { return t_lastDetail; }
void CNetProtocolBase::NoteUnreadable() {
    t_lastReply = DeviceReply::Unreadable;
    t_lastDetail = {};
}

CNetProtocolBase::CNetProtocolBase(NetFamily family, CUdpEndpoint* endpoint)
    : m_family(family), m_endpoint(endpoint ? endpoint : &CUdpEndpoint::Shared()), m_sessions(family) {
    m_listenerId = m_endpoint->AddListener([this](const UdpDatagram& d) { OnDatagram(d); });
}

CNetProtocolBase::~CNetProtocolBase() { StopThreads(); }

void CNetProtocolBase::StopThreads() {
    m_stopping.store(true);
    if (m_listenerId) m_endpoint->RemoveListener(m_listenerId);
    m_listenerId = 0;
    m_fwThread.Stop();
}

bool CNetProtocolBase::TargetMac(const std::wstring& macText, std::uint8_t mac[6]) {
    std::uint8_t bytes[6];
    if (!ParseMacTextStrict(macText, bytes)) return false;
    // The all-ones address reaches every device on the LAN: never a target.
    if (std::all_of(bytes, bytes + 6, [](std::uint8_t b) { return b == 0xFF; })) return false;
    std::copy(bytes, bytes + 6, mac);
    return true;
}

// Receive path ----------------------------------------------------------------------------------

void CNetProtocolBase::OnDatagram(const UdpDatagram& d) {
    // Packets are cut also while answers are not read, so that the endpoint
    // knows which bytes of a sender make packets of either protocol.
    const std::uint32_t key = d.senderAddr;
    std::vector<NetPacketRecord> packets;
    {
        std::lock_guard lock(m_reassemblyLock);
        auto it = m_reassembly.find(key);
        if (it == m_reassembly.end()) {
            if (m_reassembly.size() >= kMaxSenders) {
                // Forget a sender that holds nothing, else the first one.
                auto idle = std::find_if(m_reassembly.begin(), m_reassembly.end(),
                                         [](const auto& e) { return e.second.empty(); });
                m_reassembly.erase(idle != m_reassembly.end() ? idle : m_reassembly.begin());
            }
            it = m_reassembly.emplace(key, NetBytes{}).first;
        }
        NetBytes& buffer = it->second;
        buffer.insert(buffer.end(), d.data, d.data + d.size);
        if (buffer.size() > kMaxReassemblyBytes)
            buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kMaxReassemblyBytes));
        CutNetPackets(m_family, buffer, [&packets](const NetPacketRecord& p) { packets.push_back(p); });
    }
    const bool receiving = m_receive.load();
    for (const auto& p : packets) {
        const bool fromDevice = IsFromDevice(p);
        m_endpoint->NoteUsed(key, p.length + size_t{20}, fromDevice ? p.mac : nullptr);
        if (!receiving || !AcceptsAnswer(p)) continue;
        bool kept = false;
        m_sessions.DispatchResponse(p, &kept);
        // Another device's answer to a request is never taken for the device
        // asked, but it is kept as the reason that request got no answer.
        if (kept || !fromDevice || NoteIfOtherDevice(p, key) || NoteIfLate(p)) continue;
        m_endpoint->NoteStray(key);
    }
}

CNetProtocolBase::Mac CNetProtocolBase::MacOf(const std::uint8_t* mac) {
    Mac m;
    std::copy(mac, mac + 6, m.begin());
    return m;
}

void CNetProtocolBase::ForgetOldLocked(std::vector<Unheard>& unheard) {
    for (auto it = m_gaveUp.begin(); it != m_gaveUp.end();) {
        if (Age(it->second.sentTick) <= it->second.expiryMs) {
            ++it;
            continue;
        }
        // Its life is over: whoever waits for its answer hears that none came.
        if (const auto l = m_listeners.find(it->second.request); l != m_listeners.end()) {
            for (auto& listener : l->second) unheard.push_back(Unheard{std::move(listener), it->second.expiryMs});
            m_listeners.erase(l);
        }
        it = m_gaveUp.erase(it);
    }
    std::erase_if(m_late, [](const auto& e) { return Age(e.second.tick) > NetSessionExpiryMs(); });
    std::erase_if(m_heard, [](const auto& e) { return Age(e.second.tick) > e.second.expiryMs; });
}

void CNetProtocolBase::TellUnheard(const std::vector<Unheard>& unheard) {
    for (const Unheard& u : unheard) u.listener(DeviceLateAnswer{0, u.lifeMs, false});
}

std::optional<DeviceLateAnswer> CNetProtocolBase::LateAnswerTo(std::uint64_t request) const {
    std::lock_guard lock(m_lateLock);
    const auto it = m_heard.find(request);
    if (it == m_heard.end() || Age(it->second.tick) > it->second.expiryMs) return std::nullopt;
    return it->second.answer;
}

bool CNetProtocolBase::HearLateAnswer(std::uint64_t request, std::function<void(const DeviceLateAnswer&)> heard) {
    if (!request || !heard) return false;
    std::optional<DeviceLateAnswer> came;
    std::vector<Unheard> unheard;
    bool listening = false;
    {
        std::lock_guard lock(m_lateLock);
        ForgetOldLocked(unheard);
        if (const auto it = m_heard.find(request); it != m_heard.end()) {
            came = it->second.answer;
        } else if (std::any_of(m_gaveUp.begin(), m_gaveUp.end(),
                               [request](const auto& g) { return g.second.request == request; })) {
            m_listeners[request].push_back(std::move(heard));
            listening = true;
        }
    }
    TellUnheard(unheard);
    if (came) heard(*came);
    return came || listening;
}

void CNetProtocolBase::ForgetOldLateAnswers() {
    std::vector<Unheard> unheard;
    {
        std::lock_guard lock(m_lateLock);
        ForgetOldLocked(unheard);
    }
    TellUnheard(unheard);
}

bool CNetProtocolBase::NoteIfOtherDevice(const NetPacketRecord& packet, std::uint32_t sender) {
    const NetSessionPtr session = m_sessions.FindSession(NetSessionKey(packet.cmd, packet.sub, packet.seq));
    if (!session || session->IsSearch() || session->Targets(packet.mac)) return false;
    session->NoteOtherDevice(packet.mac, sender);
    return true;
}

bool CNetProtocolBase::NoteIfLate(const NetPacketRecord& packet) {
    const Mac mac = MacOf(packet.mac);
    DeviceLateAnswer answer;
    std::vector<LateListener> listeners;
    std::vector<Unheard> unheard;
    bool late = false;
    {
        std::lock_guard lock(m_lateLock);
        ForgetOldLocked(unheard);
        const auto it = m_gaveUp.find(NetSessionKey(packet.cmd, packet.sub, packet.seq));
        if (it != m_gaveUp.end() && it->second.mac == mac) {
            late = true;
            const GaveUp& gaveUp = it->second;
            m_late[mac] = LateAnswer{NetTickMs(), Age(gaveUp.sentTick)};
            // The device's word on the request it was given up on: what it did of it.
            answer = DeviceLateAnswer{packet.status, Age(gaveUp.sentTick)};
            m_heard[gaveUp.request] = Heard{answer, NetTickMs(), gaveUp.expiryMs};
            if (const auto l = m_listeners.find(gaveUp.request); l != m_listeners.end()) {
                listeners = std::move(l->second);
                m_listeners.erase(l);
            }
        }
    }
    TellUnheard(unheard);
    for (const auto& heard : listeners) heard(answer);
    return late;
}

NetListenReport CNetProtocolBase::ListenReport() const {
    NetListenReport report;
    for (const auto& [sender, t] : m_endpoint->Tallies()) {
        if (t.bytes > t.used) report.unreadableBytes += t.bytes - t.used;
        report.overlongDatagrams += t.cut;
    }
    report.unreadableAnswers = m_unreadableSearch.load();
    report.searchSendError = m_searchNoRoute.load();
    const UdpPortState state = m_endpoint->PortState();
    if (state.taken) {
        report.portInUse = true;
        DescribePortHolder(state, report.port);
    }
    return report;
}

// Send engine -----------------------------------------------------------------------------------

int CNetProtocolBase::SendRequestPacket(CNetSession& session, int i) {
    if (i < 0 || i >= session.GetRequestCount()) {
        OnPacketFailure(i, FailIndex, 0);
        return 0;
    }
    NetBytes bytes;
    if (!session.BuildRequest(i, bytes)) {
        OnPacketFailure(i, FailNoPacket, 0);
        return 0;
    }
    int error = 0;
    if (m_endpoint->Send(bytes.data(), static_cast<int>(bytes.size()), &error) <= 0) {
        if (IsNoRouteError(error)) t_noRouteError = error;
        OnPacketFailure(i, FailSend, 0);
        return 0;
    }
    t_anySent = true;
    const int r = session.WaitResponse(i);
    if (r != 0) {
        OnPacketFailure(i, FailAnswer, r);
        return 0;
    }
    return 1;
}

int CNetProtocolBase::SendSession(CNetSession& session, int* payloadBytes) {
    const SendEnd end = SendSessionImpl(
        session,
        [payloadBytes](int bytes) {
            if (payloadBytes) *payloadBytes += bytes;
        },
        kNetAnyDocBytes, NetRequestSilenceMs());
    return end == SendEnd::Done ? 1 : 0;
}

CNetProtocolBase::SendEnd CNetProtocolBase::SendSessionImpl(CNetSession& session,
                                                            const std::function<void(int)>& onAcknowledged,
                                                            std::size_t maxAnswerBytes, std::uint32_t silenceMs,
                                                            bool stoppable) {
    const bool bounded = silenceMs != kNetNoSilenceLimit;
    // The limit counts from the last answered packet: a slow answer that keeps
    // coming is not cut, a device that stops answering is.
    std::uint64_t lastProgress = NetSilenceClockMs();
    const unsigned stopsAtStart = m_stops.load();
    bool outOfTime = false, stopped = false;
    auto late = [&] {
        if (bounded && NetSilenceClockMs() - lastProgress >= silenceMs) outOfTime = true;
        if (stoppable && m_stops.load() != stopsAtStart) stopped = true;
        return outOfTime || stopped;
    };
    auto addPayload = [&](int i) {
        lastProgress = NetSilenceClockMs();
        if (auto req = session.GetRequest(i)) onAcknowledged(static_cast<int>(req->payload.size()));
    };
    auto tryPacket = [&](int i) {
        for (int t = 0; t < kPacketTries && !m_stopping.load() && !late(); ++t)
            if (SendRequestPacket(session, i)) return true;
        return false;
    };
    auto failed = [&] { return stopped ? SendEnd::Stopped : outOfTime ? SendEnd::OutOfTime : SendEnd::Failed; };
    const int n = session.GetRequestCount();
    if (!session.IsSingleRequest()) {
        for (int i = 0; i < n; ++i) {
            if (!tryPacket(i)) return failed();
            addPayload(i);
        }
        return SendEnd::Done;
    }
    if (!SendRequestPacket(session, 0)) return SendEnd::Failed;
    addPayload(0);
    const auto first = session.GetResponse(0);
    if (!first) return SendEnd::Failed;
    const int c = first->count;
    if (c == 0) return SendEnd::Failed;
    if (c == 1) return SendEnd::Done;
    // An answer its document cannot be is not pulled: a device that claims
    // 65535 packets would otherwise be asked for 64 MiB.
    const std::size_t packetsAllowed = (maxAnswerBytes + kNetMaxPayload - 1) / kNetMaxPayload;
    if (static_cast<std::size_t>(c) > packetsAllowed) return SendEnd::TooLarge;
    // The answer spans several packets: pull the rest one by one.
    const auto request0 = session.GetRequest(0);
    NetPacketRecord pull;
    pull.cmd = first->cmd;
    pull.sub = first->sub;
    pull.seq = first->seq;
    std::copy(first->mac, first->mac + 6, pull.mac);
    pull.count = static_cast<std::uint16_t>(c);
    pull.length = m_family == NetFamily::Tervix ? 2 : 0;
    pull.status = m_family == NetFamily::Tervix ? 0 : 0xFF;
    for (int i = 1; i <= c; ++i) {
        NetPacketRecord p = pull;
        p.index = static_cast<std::uint16_t>(i);
        p.last = i == c ? 1 : 0;
        if (m_family == NetFamily::Tervix) p.number = static_cast<std::uint16_t>((request0 ? request0->number : 0) + i);
        session.AddRequestPacket(p);
    }
    for (int i = 1; i <= c; ++i) {
        if (!tryPacket(i)) return failed();
        lastProgress = NetSilenceClockMs();
    }
    return SendEnd::Done;
}

NetExchange CNetProtocolBase::Exchange(const std::wstring& macText, std::uint8_t cmd, std::uint8_t sub,
                                       const std::uint8_t* payload, int length, const NetExchangeLimits& limits) {
    NetExchange out;
    t_lastReply = DeviceReply::Unknown;
    t_lastDetail = {};
    t_anySent = false;
    t_noRouteError = 0;
    std::uint8_t mac[6];
    if (!TargetMac(macText, mac)) return out;
    // Whoever waits for an answer whose life is over hears that none came.
    ForgetOldLateAnswers();
    const auto before = m_endpoint->Tallies();
    NetSessionPtr session = m_sessions.CreateSession(cmd, sub);
    if (limits.waitMs || limits.expiryMs) session->SetTimeLimits(limits.waitMs, limits.expiryMs);
    session->SetMac(mac, 6);
    if (session->SetPayload(payload, length)) {
        const SendEnd end = SendSessionImpl(
            *session, [](int) {}, limits.maxAnswerBytes, limits.silenceMs ? limits.silenceMs : NetRequestSilenceMs(),
            limits.stoppable);
        TellEnd(*session, end, mac, before, out);
        // A refused or oversized answer is not joined: nobody reads it.
        if (out.result) session->GetResponsePayload(out.joined);
    }
    m_sessions.RemoveSession(session);
    t_lastReply = out.reply;
    t_lastDetail = out.detail;
    return out;
}

void CNetProtocolBase::TellEnd(CNetSession& session, SendEnd end, const std::uint8_t mac[6],
                               const std::map<std::uint32_t, UdpSenderTally>& before, NetExchange& out) {
    out.result = end == SendEnd::Done ? 1 : 0;
    out.first = session.GetResponse(0);
    bool refused = false, missing = false;
    for (int i = 0; i < session.GetRequestCount() && !refused; ++i) {
        const auto answer = session.GetResponse(i);
        if (answer) refused = answer->status != 0;
        else if (session.GetRequest(i) && session.GetRequest(i)->tick != 0) missing = true;
    }
    if (out.result) out.reply = DeviceReply::Answered;
    else if (end == SendEnd::Stopped) out.reply = DeviceReply::Unknown;
    else if (refused) out.reply = DeviceReply::Refused;
    else if (end == SendEnd::TooLarge || (out.first && out.first->count == 0)) out.reply = DeviceReply::Unreadable;
    else if (const auto other = session.OtherDevice()) {
        out.reply = DeviceReply::OtherDevice;
        out.detail.otherMac = MacBytesToText(other->mac);
        out.detail.otherIp = SenderIpText(other->senderAddr);
    } else {
        ExplainSilence(mac, before, session.WaitMs(), out);
    }
    if (!out.result && missing) {
        // An answer that still comes belongs to this exchange: the device is there, only slow.
        std::uint32_t sent = 0;
        for (int i = 0; i < session.GetRequestCount(); ++i)
            if (const auto r = session.GetRequest(i); r && r->tick != 0 && (!sent || Age(r->tick) < Age(sent)))
                sent = r->tick;
        const std::uint64_t request = g_givenUp.fetch_add(1) + 1;
        std::vector<Unheard> unheard;
        {
            std::lock_guard lock(m_lateLock);
            ForgetOldLocked(unheard);
            m_gaveUp[session.GetKey()] = GaveUp{MacOf(mac), sent, session.ExpiryMs(), request};
        }
        TellUnheard(unheard);
        // What went out may have been done: the device's late answer will tell.
        if (t_anySent) out.detail.unanswered = request;
    }
}

void CNetProtocolBase::ExplainSilence(const std::uint8_t mac[6], const std::map<std::uint32_t, UdpSenderTally>& before,
                                      std::uint32_t waitMs, NetExchange& out) {
    out.reply = DeviceReply::NoAnswer;
    // Nothing could be sent: another program holds the port the answers come to.
    const UdpPortState port = m_endpoint->PortState();
    if (port.taken) {
        out.reply = DeviceReply::PortInUse;
        DescribePortHolder(port, out.detail);
        return;
    }
    // Nothing went out: the system has no route to the device.
    if (!t_anySent && t_noRouteError) {
        out.reply = DeviceReply::NoRoute;
        out.detail.sendError = t_noRouteError;
        return;
    }
    // What came meanwhile from the device, or from a sender that never sent a
    // readable packet of another device.
    const Mac target = MacOf(mac);
    std::uint64_t bytes = 0, used = 0;
    DeviceReplyDetail& d = out.detail;
    for (const auto& [sender, now] : m_endpoint->Tallies()) {
        if (now.hasMac && now.mac != target) continue;
        UdpSenderTally was;
        if (auto it = before.find(sender); it != before.end()) was = it->second;
        bytes += now.bytes - std::min(now.bytes, was.bytes);
        used += now.used - std::min(now.used, was.used);
        d.overlongDatagrams += now.cut - std::min(now.cut, was.cut);
        d.strayPackets += now.strays - std::min(now.strays, was.strays);
    }
    d.unreadableBytes = bytes > used ? bytes - used : 0;
    if (d.unreadableBytes || d.overlongDatagrams || d.strayPackets) {
        out.reply = DeviceReply::Garbled;
        return;
    }
    d = {};
    // Nothing at all came now; but when the device answered an earlier request
    // after it had been given up, it is there and only answers late.
    std::lock_guard lock(m_lateLock);
    const auto late = m_late.find(target);
    if (late != m_late.end() && Age(late->second.tick) <= NetSessionExpiryMs()) {
        out.reply = DeviceReply::Late;
        d.lateMs = late->second.delayMs;
        d.waitMs = waitMs;
    }
}

int CNetProtocolBase::SendSearchRequest(std::uint8_t sub) {
    NetSessionPtr session = m_sessions.CreateSession(1, sub);
    const std::uint8_t any[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    session->SetMac(any, 6);
    session->SetPayload(nullptr, 0);
    NetBytes bytes;
    if (!session->BuildRequest(0, bytes)) return 0;
    // The search session stays in the table and collects answers until it expires.
    int error = 0;
    const bool sent = m_endpoint->Send(bytes.data(), static_cast<int>(bytes.size()), &error) > 0;
    m_searchNoRoute.store(sent || !IsNoRouteError(error) ? 0 : error);
    return sent ? 1 : 0;
}

// Firmware ------------------------------------------------------------------------------------------

int CNetProtocolBase::StartFirmwareUpdate(const std::uint8_t* image, int size, const std::wstring& mac) {
    std::uint8_t target[6];
    if (!image || size <= 0 || !TargetMac(mac, target)) return 0;
    if (m_fwRunning.load()) return 0;
    {
        std::lock_guard lock(m_fwLock);
        m_fwImage.assign(image, image + size);
        m_fwMac = mac;
    }
    m_fwSize.store(size);
    m_fwSent.store(0);
    m_fwPiecesLeft.store(1);
    m_fwWhole.store(false);
    // Running from the start, so a progress query right after the start does
    // not read as a failed transfer.
    m_fwRunning.store(1);
    // The last transfer said it was done; its thread may still be on its way out.
    if (!m_fwThread.StartAgain()) {
        m_fwRunning.store(0);
        return 0;
    }
    return 1;
}

DWORD CNetProtocolBase::FirmwareThread::Run() { return m_owner ? m_owner->RunFirmwareUpdate() : 1; }

DWORD CNetProtocolBase::RunFirmwareUpdate() {
    m_fwRunning.store(1);
    NetBytes image;
    std::wstring macText;
    {
        std::lock_guard lock(m_fwLock);
        image = m_fwImage;
        macText = m_fwMac;
    }
    t_anySent = false;
    t_noRouteError = 0;
    NetExchange end;
    std::uint8_t mac[6];
    if (TargetMac(macText, mac)) {
        NetSessionPtr session = m_sessions.CreateSession(FirmwareCmd(), 0);
        session->SetMac(mac, 6);
        session->SetPayload(image.data(), static_cast<int>(image.size()));
        m_fwPiecesLeft.store(session->GetRequestCount());
        // What came from the device since its last answered packet tells why the next went unanswered.
        auto before = m_endpoint->Tallies();
        // Progress follows every acknowledged packet; the transfer has its own
        // thread and shows its progress, so it runs as long as packets are
        // taken: each packet's tries are bounded, so it ends by itself.
        const SendEnd sent = SendSessionImpl(
            *session,
            [this, &before](int bytes) {
                // The piece counts first: a figure read between the two is never 100 too early.
                m_fwPiecesLeft.fetch_sub(1);
                m_fwSent.fetch_add(bytes);
                before = m_endpoint->Tallies();
            },
            kNetAnyDocBytes, kNetNoSilenceLimit);
        TellEnd(*session, sent, mac, before, end);
        // Every piece but the last taken: the last one went, and the device said
        // nothing of it (a device that refused it said no).
        end.detail.lastPieceUnanswered =
            !end.result && end.reply != DeviceReply::Refused && m_fwPiecesLeft.load() == 1 && t_anySent;
        m_sessions.RemoveSession(session);
    }
    {
        std::lock_guard lock(m_fwLock);
        m_fwEnd = end.reply;
        m_fwEndDetail = end.detail;
    }
    m_fwWhole.store(end.result != 0);
    m_fwRunning.store(0);
    return 0;
}

int CNetProtocolBase::GetFirmwareUpdateProgress(int* out, const std::wstring& mac) const {
    t_lastReply = DeviceReply::Unknown;
    t_lastDetail = {};
    if (!out) return 0;
    {
        // The one transfer this protocol runs tells nothing of another device.
        std::uint8_t asked[6], sending[6];
        std::lock_guard lock(m_fwLock);
        if (!TargetMac(mac, asked) || !TargetMac(m_fwMac, sending) || std::memcmp(asked, sending, 6) != 0) return 0;
    }
    const int size = m_fwSize.load(), sent = m_fwSent.load();
    if (m_fwRunning.load()) {
        if (size <= 0 || sent > size) return 0;
        *out = static_cast<int>(static_cast<double>(sent) * 100.0 / size);
        // Every byte taken, but the packet that closes the image (TERVIXFD)
        // still unanswered: the device has not yet said it holds it whole.
        if (*out >= 100 && m_fwPiecesLeft.load() > 0) *out = 99;
        return 1;
    }
    // Whole only on the device's word on every packet, the closing one too.
    if (m_fwWhole.load() && size > 0 && sent == size) {
        *out = 100;
        return 1;
    }
    // How it ended, for the thread that asked.
    std::lock_guard lock(m_fwLock);
    t_lastReply = m_fwEnd;
    t_lastDetail = m_fwEndDetail;
    return 0;
}
