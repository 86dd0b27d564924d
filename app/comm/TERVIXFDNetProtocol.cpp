/*
 * Turns each request into a command byte, a sub-command byte and a payload, hands them to Exchange
 * of the base class and parses the joined answer into a record or keeps it in a buffer. Search
 * answers take another way: a handler parses them into a list that m_lock guards. Configuration,
 * log and password digests share m_bufLock, which is not held while an exchange runs. Order
 * matters for the buffers: GetDeviceConfig and GetDeviceLog copy out what GetDeviceConfigSize and
 * FetchDeviceLog read before for the same MAC text.
 */
#include "app/comm/TERVIXFDNetProtocol.h"

#include "foundation/LogFile.h"
#include "foundation/Utility.h"
#include "app/comm/TervixFdPayload.h"

#include <algorithm>
#include <cstring>

namespace {
// The pointer borrows the string's storage, so the callers keep the text in a named local until
// the exchange has returned.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// MAC texts differ only in the case of their hex digits; the digest belongs to the device.
std::wstring MacKey(const std::wstring& mac) {
    // Only a to f are shifted, so "a1:0f" gives the key "A1:0F". Separators stay as they are: two
    // texts that differ in them are two keys.
    std::wstring key = mac;
    for (auto& c : key)
        if (c >= L'a' && c <= L'f') c = static_cast<wchar_t>(c - L'a' + L'A');
    return key;
}
}  // namespace

CTERVIXFDNetProtocol& CTERVIXFDNetProtocol::GetInstance() {
    // Built by the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static CTERVIXFDNetProtocol instance(nullptr);
    return instance;
}

CTERVIXFDNetProtocol::CTERVIXFDNetProtocol(CUdpEndpoint* endpoint) : CNetProtocolBase(NetFamily::TervixFd, endpoint) {
    // The handler captures this, so it must not run once the object is gone; the destructor stops
    // the threads for that reason.
    Sessions().SetSearchHandler([this](const NetPacketRecord& p) { OnSearchAnswer(p); });
}

// The threads must end here and not in the base destructor: by then the list, the locks and this
// class's overrides no longer exist.
CTERVIXFDNetProtocol::~CTERVIXFDNetProtocol() { StopThreads(); }

// Turns a failed step of an exchange into one log line. The status is printed only in the default
// branch, where an answer packet is the subject: index 3 with status 5 logs "Response Packet(3)
// status(5)".
void CTERVIXFDNetProtocol::OnPacketFailure(int index, int step, int status) {
    switch (step) {
    case FailNoSession:
        LOG_LINE("CTERVIXFDNetProtocol::_SendSessionRequestPacket",
                 "CTERVIXFDNetProtocol::_SendSessionRequestPacket() pSession == Null");
        break;
    case FailIndex:
        LOG_LINE("CTERVIXFDNetProtocol::_SendSessionRequestPacket",
                 "CTERVIXFDNetProtocol::_SendSessionRequestPacket() nPacketIndex(%d) overflow", index);
        break;
    case FailNoPacket:
        LOG_LINE("CTERVIXFDNetProtocol::_SendSessionRequestPacket",
                 "CTERVIXFDNetProtocol::_SendSessionRequestPacket() pRequestPacket == Null");
        break;
    case FailSend:
        LOG_LINE("CTERVIXFDNetProtocol::_SendSessionRequestPacket",
                 "CTERVIXFDNetProtocol::_SendSessionRequestPacket() Request Packet(%d) Send Failed", index);
        break;
    default:
        LOG_LINE("CTERVIXFDNetProtocol::_SendSessionRequestPacket",
                 "CTERVIXFDNetProtocol::_SendSessionRequestPacket() Response Packet(%d) status(%d)", index, status);
        break;
    }
}

// Search ------------------------------------------------------------------------------------------

int CTERVIXFDNetProtocol::SendSearch() { return SendSearchRequest(0); }

void CTERVIXFDNetProtocol::OnSearchAnswer(const NetPacketRecord& packet) {
    // No packets are joined for a search, so the whole document must be in this one; a packet with
    // another status or without the last mark is dropped without being noted.
    if (packet.status != 0 || !packet.last) return;
    if (packet.payload.empty()) {
        LOG_LINE("CTERVIXFDNetSessionSearch::ProcessResponsePacket", "Search Packet get payload failed");
        NoteUnreadableSearchAnswer();
        return;
    }
    TervixFdDevInfoDoc doc;
    if (!doc.Parse(packet.payload.data(), packet.payload.size())) {
        LOG_LINE("CTERVIXFDNetSessionSearch::ProcessResponsePacket", "SearchData set data failed");
        NoteUnreadableSearchAnswer();
        return;
    }
    // A record that FillNetDevInfo could not complete stays out of the list and counts as an
    // unreadable answer.
    NetDevInfo info;
    if (doc.FillNetDevInfo(info)) AddSearchResult(info);
    else NoteUnreadableSearchAnswer();
}

int CTERVIXFDNetProtocol::AddSearchResult(const NetDevInfo& info) {
    std::lock_guard lock(m_lock);
    const auto& d = info.Device;
    // A device that answers several searches is listed once. The comparison is exact on all four
    // fields, so the same device under a new IP becomes a second entry.
    const bool known = std::any_of(m_searchList.begin(), m_searchList.end(), [&](const NetDevInfo& e) {
        return e.Device.Model == d.Model && e.Device.Mac == d.Mac && e.Device.SerialNo == d.SerialNo &&
               e.Device.Ip == d.Ip;
    });
    if (!known) m_searchList.push_back(info);
    // A known device is a success too; the result does not tell whether the list grew.
    return 1;
}

int CTERVIXFDNetProtocol::PopSearchResults(DevConnectInfo* out, int max) {
    if (!out || max <= 0) return 0;
    std::lock_guard lock(m_lock);
    // With five results and max 3, the first three are handed out and two stay for the next call.
    // Copy and erase share one lock, so a result added meanwhile is neither lost nor given twice.
    const int n = std::min(max, static_cast<int>(m_searchList.size()));
    for (int i = 0; i < n; ++i) out[i] = m_searchList[static_cast<size_t>(i)].Device;
    m_searchList.erase(m_searchList.begin(), m_searchList.begin() + n);
    return n;
}

int CTERVIXFDNetProtocol::GetSearchResultCount() const {
    // The count can be out of date as soon as the lock is released; the number PopSearchResults
    // returns is the one to go by.
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_searchList.size());
}

// Generic exchanges -----------------------------------------------------------------------------------

int CTERVIXFDNetProtocol::RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                              const std::uint8_t* payload, int length, NetBytes& out,
                                              std::size_t maxAnswer) {
    NetExchange ex = Exchange(mac, cmd, sub, payload, length, {.maxAnswerBytes = maxAnswer});
    // Moved before the outcome is tested, so a failed call also replaces what out held. Success
    // without any bytes gives 0, which is why commands that expect no document use SendRequest.
    out = std::move(ex.joined);
    return ex.result && !out.empty() ? 1 : 0;
}

int CTERVIXFDNetProtocol::SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                      const std::uint8_t* payload, int length) {
    return Exchange(mac, cmd, sub, payload, length).result;
}

// Requests ------------------------------------------------------------------------------------------

int CTERVIXFDNetProtocol::GetDeviceInfo(NetDevInfo* out, const std::wstring& mac) {
    if (!out) return 0;
    NetBytes answer;
    if (!RequestWithResponse(mac, 1, 1, nullptr, 0, answer, kNetParamDocBytes)) return 0;
    TervixFdDevInfoDoc doc;
    // The record is filled in place, so its content counts only when the result is 1. A failed
    // exchange has returned already and is not noted as unreadable.
    if (!doc.Parse(answer.data(), answer.size()) || !doc.FillNetDevInfo(*out)) {
        NoteUnreadable();
        return 0;
    }
    return 1;
}

int CTERVIXFDNetProtocol::ReadBoardInfo(NetBoardInfo* out, const std::wstring& mac) {
    NetDevInfo info;
    // The null test comes first, so a call without a target sends nothing.
    if (!out || !GetDeviceInfo(&info, mac)) return 0;
    return DevInfoToBoardInfo(info, out);
}

int CTERVIXFDNetProtocol::GetCloudSN(char out[33], const std::wstring& mac) {
    NetDevInfo info;
    if (!out || !GetDeviceInfo(&info, mac)) return 0;
    const std::string sn = WideToAnsi(info.CloudSN);
    // All 33 bytes are cleared and at most 32 copied, so the text stays terminated: a number of 40
    // characters is cut to its first 32.
    std::memset(out, 0, 33);
    std::memcpy(out, sn.data(), std::min<size_t>(sn.size(), 32));
    return 1;
}

int CTERVIXFDNetProtocol::GetDeviceConfigSize(const std::wstring& mac) {
    NetBytes answer;
    if (!RequestWithResponse(mac, 2, 1, nullptr, 0, answer, kNetConfigDocBytes)) return 0;
    // Locked after the exchange, so readers of the buffer do not wait for the network. A failed
    // read has returned by now and leaves the earlier configuration with its MAC.
    std::lock_guard lock(m_bufLock);
    m_config = std::move(answer);
    m_configMac = mac;
    return static_cast<int>(m_config.size());
}

int CTERVIXFDNetProtocol::GetDeviceConfig(std::uint8_t* buffer, int length, const std::wstring& mac) const {
    std::lock_guard lock(m_bufLock);
    // The MAC text must equal the one used for the read, letter case included; digests, in
    // contrast, are found in either case.
    if (!buffer || length < 0 || m_configMac.empty() || mac != m_configMac) return 0;
    // A length of 100 against a configuration of 250 bytes copies the first 100 and still answers
    // 1.
    const size_t n = std::min(static_cast<size_t>(length), m_config.size());
    std::copy(m_config.begin(), m_config.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    return 1;
}

int CTERVIXFDNetProtocol::GetNetInfo(NetInfoRecord* out, const std::wstring& mac) {
    NetBytes answer;
    // Sends the same command as GetDeviceConfigSize but parses the answer directly, leaving the
    // configuration buffer alone.
    if (!out || !RequestWithResponse(mac, 2, 1, nullptr, 0, answer, kNetConfigDocBytes)) return 0;
    if (ParseNicJson(answer.data(), answer.size(), *out)) return 1;
    NoteUnreadable();
    return 0;
}

std::string CTERVIXFDNetProtocol::NetInfoPayload(const NetInfoRecord& info) { return BuildNicJson(info); }

int CTERVIXFDNetProtocol::SetNetInfo(const NetInfoRecord& info, const std::wstring& mac) {
    const std::string doc = NetInfoPayload(info);
    return SendRequest(mac, 2, 2, Bytes(doc), static_cast<int>(doc.size()));
}

int CTERVIXFDNetProtocol::GetStatusInfo(CANFDDeviceStatus* out, const std::wstring& mac) {
    NetBytes answer;
    if (!out || !RequestWithResponse(mac, 8, 0, nullptr, 0, answer, kNetParamDocBytes)) return 0;
    // The view carries its length because the answer bytes need not end in a zero; it borrows them
    // only for this call.
    if (ParseDeviceStatus(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()), *out)) return 1;
    NoteUnreadable();
    return 0;
}

namespace {
// With -1 as the start, a field the parser leaves alone is not taken for a reading of zero.
CANFDDeviceStatus FreshStatus() {
    CANFDDeviceStatus s;
    s.GpsState = -1;
    s.NumSat = -1;
    return s;
}
}  // namespace

int CTERVIXFDNetProtocol::GetDeviceStatus(DevStatusBytes* out, const std::wstring& mac) {
    CANFDDeviceStatus status = FreshStatus();
    if (!out || !GetStatusInfo(&status, mac)) return 0;
    return StatusInfoToBytes(status, out);
}

int CTERVIXFDNetProtocol::GetMobileNetStatus(std::uint8_t out[4], const std::wstring& mac) {
    CANFDDeviceStatus status = FreshStatus();
    if (!out || !GetStatusInfo(&status, mac)) return 0;
    // Byte 0 is the state, byte 1 the signal, and the other two stay 0. The casts keep the low
    // eight bits, so -1 would arrive as 255.
    std::memset(out, 0, 4);
    out[0] = static_cast<std::uint8_t>(status.MobileState);
    out[1] = static_cast<std::uint8_t>(status.MobileSignal);
    return 1;
}

int CTERVIXFDNetProtocol::GetDeviceTime(SYSTEMTIME* st, const std::wstring& mac) {
    CANFDDeviceStatus status = FreshStatus();
    if (!st || !GetStatusInfo(&status, mac)) return 0;
    // A time text that cannot be parsed gives 0 although the status document itself was read.
    return ParseIsoTime(AnsiToWide(status.DateTime), st) ? 1 : 0;
}

int CTERVIXFDNetProtocol::SetDeviceTime(const SYSTEMTIME& st, const std::wstring& mac) {
    const std::string text = FormatFdTimeText(st);
    return SendRequest(mac, 33, 0, Bytes(text), static_cast<int>(text.size()));
}

int CTERVIXFDNetProtocol::DeviceControl(int value, const std::wstring& mac) {
    // Any non-zero value becomes 1, so 5 and -1 both send the byte 1.
    const std::uint8_t byte = value ? 1 : 0;
    // The longer limits belong to this exchange alone; other exchanges keep theirs.
    return Exchange(mac, 33, 1, &byte, 1, {.waitMs = kControlWaitMs, .expiryMs = kControlExpiryMs}).result;
}

int CTERVIXFDNetProtocol::FetchDeviceLog(const std::wstring& mac) {
    // Calls Exchange directly because RequestWithResponse has no way to pass the stoppable option.
    NetExchange ex = Exchange(mac, 4, 1, nullptr, 0, {.maxAnswerBytes = kNetLogDocBytes, .stoppable = true});
    if (!ex.result || ex.joined.empty()) return 0;
    std::lock_guard lock(m_bufLock);
    // Log and MAC change under one lock, so GetDeviceLog cannot pair one device's log with
    // another's MAC.
    m_log = std::move(ex.joined);
    m_logMac = mac;
    return static_cast<int>(m_log.size());
}

int CTERVIXFDNetProtocol::GetDeviceLog(std::uint8_t* buffer, int length, const std::wstring& mac) const {
    std::lock_guard lock(m_bufLock);
    // All or nothing, unlike GetDeviceConfig: a log of 250 bytes with length 249 gives 0. A
    // negative length is raised to 0 before the cast, which would otherwise make it a huge size.
    if (!buffer || m_logMac.empty() || mac != m_logMac || m_log.size() > static_cast<size_t>(std::max(length, 0)))
        return 0;
    std::copy(m_log.begin(), m_log.end(), buffer);
    return 1;
}

std::string CTERVIXFDNetProtocol::DigestFor(const std::wstring& mac) const {
    std::lock_guard lock(m_bufLock);
    auto it = m_digests.find(MacKey(mac));
    return it == m_digests.end() ? std::string() : it->second;
}

int CTERVIXFDNetProtocol::ProtectedCommand(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub) {
    // Without an accepted password for this device the digest is empty and the command goes out
    // with a payload of length 0.
    const std::string digest = DigestFor(mac);
    return SendRequest(mac, cmd, sub, Bytes(digest), static_cast<int>(digest.size()));
}

int CTERVIXFDNetProtocol::ClearDeviceLog(const std::wstring& mac) { return ProtectedCommand(mac, 4, 2); }
int CTERVIXFDNetProtocol::RestartDevice(const std::wstring& mac) { return ProtectedCommand(mac, 5, 0); }
int CTERVIXFDNetProtocol::RestoreFactory(const std::wstring& mac) { return ProtectedCommand(mac, 6, 0); }

PasswordAnswer CTERVIXFDNetProtocol::CheckPassword(const std::wstring& mac, const std::wstring& password) {
    // An empty password means the kept digest, so a device can be checked again without asking the
    // user.
    const std::string digest = password.empty() ? DigestFor(mac) : PasswordToMd5Hex(password);
    const NetExchange ex = Exchange(mac, 7, 0, Bytes(digest), static_cast<int>(digest.size()));
    // A failed exchange that still holds a first answer packet is a refusal; without one the
    // device did not answer. Either way the digest kept earlier stays.
    if (!ex.result) return ex.first ? PasswordAnswer::Refused : PasswordAnswer::NoAnswer;
    if (!digest.empty()) {
        std::lock_guard lock(m_bufLock);
        m_digests[MacKey(mac)] = digest;
    }
    return PasswordAnswer::Accepted;
}

int CTERVIXFDNetProtocol::VerifyPassword(const std::wstring& mac, const std::wstring& password) {
    return CheckPassword(mac, password) == PasswordAnswer::Accepted ? 1 : 0;
}

int CTERVIXFDNetProtocol::ChangePassword(const std::wstring& mac, const std::wstring& oldPassword,
                                         const std::wstring& newPassword) {
    const std::string oldDigest = PasswordToMd5Hex(oldPassword), newDigest = PasswordToMd5Hex(newPassword);
    // Stops before anything is changed when the old password is not accepted. Success also stores
    // the old digest, which remains the kept one if the change then fails.
    if (!VerifyPassword(mac, oldPassword)) return 0;
    const std::string doc = BuildPasswordChangeJson(oldDigest, newDigest);
    const int r = SendRequest(mac, 2, 2, Bytes(doc), static_cast<int>(doc.size()));
    if (r) {
        // Later protected requests must carry the password the device now has.
        std::lock_guard lock(m_bufLock);
        m_digests[MacKey(mac)] = newDigest;
    }
    return r;
}
