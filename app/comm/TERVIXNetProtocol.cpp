/*
 * Exchanges key and value documents with a logger: a read names the wanted keys in a payload,
 * Query sends it and parses the answer, and the method picks its values out; a setting goes out
 * through Command. Configuration and log travel as plain bytes directly through Exchange. Search
 * answers reach a handler that fills a list guarded by m_lock. The last log read is kept with its
 * MAC under m_logLock, so GetDeviceLog needs a FetchDeviceLog for the same MAC text first.
 */
#include "app/comm/TERVIXNetProtocol.h"

#include "foundation/LogFile.h"
#include "foundation/Utility.h"
#include "platform/TextPages.h"

#include <algorithm>
#include <cstring>

namespace {
// Section under which the run-time keys are both written into requests and looked up in answers;
// the two must agree or no value is found.
constexpr const wchar_t* kRt = L"DevRTParam";
constexpr const wchar_t* kSearch = L"NetSearch";

// Borrows the string's storage, so the text has to stay alive and unchanged until Exchange
// returns.
const std::uint8_t* DataOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
}  // namespace

CTERVIXNetProtocol& CTERVIXNetProtocol::GetInstance() {
    static CTERVIXNetProtocol instance(nullptr);
    return instance;
}

CTERVIXNetProtocol::CTERVIXNetProtocol(CUdpEndpoint* endpoint) : CNetProtocolBase(NetFamily::Tervix, endpoint) {
    // The captured this ties the handler to the object's lifetime; StopThreads in the destructor
    // runs before the list and its lock are destroyed.
    Sessions().SetSearchHandler([this](const NetPacketRecord& p) { OnSearchAnswer(p); });
}

CTERVIXNetProtocol::~CTERVIXNetProtocol() { StopThreads(); }

// Search ------------------------------------------------------------------------------------------

int CTERVIXNetProtocol::SendSearch() { return SendSearchRequest(0); }

void CTERVIXNetProtocol::OnSearchAnswer(const NetPacketRecord& packet) {
    // The document has to be complete in this single packet, since nothing is joined here. Other
    // packets are ignored and not counted as unreadable.
    if (packet.status != 0 || !packet.last) return;
    if (packet.payload.empty()) {
        LOG_LINE("CTERVIXNetSessionSearch::ProcessResponsePacket", "Search Packet get payload failed");
        NoteUnreadableSearchAnswer();
        return;
    }
    TervixNetPayload answer;
    if (!answer.ParseNetSearch(packet.payload.data(), packet.payload.size())) {
        LOG_LINE("CTERVIXNetSessionSearch::ProcessResponsePacket", "SearchData set data failed");
        NoteUnreadableSearchAnswer();
        return;
    }
    DevConnectInfo info;
    info.Model = answer.GetInt(kSearch, L"DevType", L"1");
    // Set here and not read from the answer: whatever comes through this handler belongs to this
    // connection kind.
    info.ConnKind = DevConnTervixNet;
    // Formatted before it is stored, so the duplicate test in AddSearchResult compares MAC texts
    // that went through the same conversion.
    info.Mac = FormatMacText(answer.GetText(kSearch, L"MAC"));
    info.Ip = answer.GetText(kSearch, L"IP");
    info.SerialNo = answer.GetText(kSearch, L"SN");
    info.DevName = answer.GetText(kSearch, L"DevName");
    AddSearchResult(info);
}

int CTERVIXNetProtocol::AddSearchResult(const DevConnectInfo& info) {
    std::lock_guard lock(m_lock);
    // Model, MAC, serial number and IP must all match for a device to count as known; one that has
    // changed its IP is listed again.
    const bool known = std::any_of(m_searchList.begin(), m_searchList.end(), [&](const DevConnectInfo& d) {
        return d.Model == info.Model && d.Mac == info.Mac && d.SerialNo == info.SerialNo && d.Ip == info.Ip;
    });
    if (!known) m_searchList.push_back(info);
    return 1;
}

int CTERVIXNetProtocol::PopSearchResults(DevConnectInfo* out, int max) {
    if (!out || max <= 0) return 0;
    std::lock_guard lock(m_lock);
    // Asking for 10 when 4 are listed gives 4 and empties the list. Results leave in the order in
    // which they were found, and a device already taken out can be listed again by a later search.
    const int n = std::min(max, static_cast<int>(m_searchList.size()));
    std::copy(m_searchList.begin(), m_searchList.begin() + n, out);
    m_searchList.erase(m_searchList.begin(), m_searchList.begin() + n);
    return n;
}

int CTERVIXNetProtocol::GetSearchResultCount() const {
    // Only a snapshot: another thread may add or take results right after the lock is released.
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_searchList.size());
}

// Requests ------------------------------------------------------------------------------------------

bool CTERVIXNetProtocol::Query(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                               const TervixNetPayload& request, TervixNetPayload& answer) {
    const std::string text = request.SerializeRequest();
    const NetExchange ex =
        Exchange(mac, cmd, sub, DataOf(text), static_cast<int>(text.size()), {.maxAnswerBytes = kNetParamDocBytes});
    // No usable answer came, so there is nothing to call unreadable and the caller just gets
    // false.
    if (!ex.result || !ex.first) return false;
    const auto& p = ex.first->payload;
    // Parses the first packet and not the joined bytes, so that packet must also be the last.
    // Command 2 answers with network settings; the other command used here, 5, answers with
    // run-time keys.
    if (ex.first->status == 0 && ex.first->last &&
        (cmd == 2 ? answer.ParseNetInfo(p.data(), p.size()) : answer.ParseDevRTParam(p.data(), p.size())))
        return true;
    NoteUnreadable();
    return false;
}

int CTERVIXNetProtocol::Command(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                const TervixNetPayload* request) {
    // A null request becomes an empty payload of length 0, as log clearing and factory reset send
    // it.
    const std::string text = request ? request->SerializeRequest() : std::string();
    return Exchange(mac, cmd, sub, DataOf(text), static_cast<int>(text.size())).result;
}

int CTERVIXNetProtocol::SetDeviceTime(const SYSTEMTIME& st, const std::wstring& mac) {
    TervixNetPayload req;
    req.SetText(kRt, L"DateTime", FormatIsoTime(st));
    // Sub-command 2 writes run-time keys; the reads of the same command use sub-command 1.
    return Command(mac, 5, 2, &req);
}

int CTERVIXNetProtocol::GetDeviceTime(SYSTEMTIME* st, const std::wstring& mac) {
    if (!st) return 0;
    SYSTEMTIME now;
    plat::GetSystemTime(&now);
    TervixNetPayload req, answer;
    // The request carries this computer's time under the key, but the result is taken from the
    // device's answer alone.
    req.SetText(kRt, L"DateTime", FormatIsoTime(now));
    if (!Query(mac, 5, 1, req, answer)) return 0;
    return ParseIsoTime(answer.GetText(kRt, L"DateTime"), st) ? 1 : 0;
}

int CTERVIXNetProtocol::SetDeviceConfig(const std::uint8_t* data, int length, const std::wstring& mac) {
    // An empty configuration is refused before anything is sent.
    if (!data || length <= 0) return 0;
    return Exchange(mac, 3, 2, data, length).result;
}

int CTERVIXNetProtocol::ReadDeviceConfig(NetBytes& out, const std::wstring& mac) {
    NetExchange ex = Exchange(mac, 3, 1, nullptr, 0, {.maxAnswerBytes = kNetConfigDocBytes});
    if (!ex.result || ex.joined.empty()) return 0;
    // Reached only on success, so out keeps its former content when the read fails.
    out = std::move(ex.joined);
    return 1;
}

int CTERVIXNetProtocol::GetDeviceConfig(std::uint8_t* buffer, int length, const std::wstring& mac) {
    NetBytes image;
    // Each call reads the configuration from the device again; no copy is kept in this class.
    if (!buffer || length <= 0 || !ReadDeviceConfig(image, mac)) return 0;
    // An image that does not fit is not cut: 300 bytes against a length of 200 give 0, and the
    // buffer stays untouched.
    if (image.size() > static_cast<size_t>(length)) return 0;
    std::copy(image.begin(), image.end(), buffer);
    return 1;
}

int CTERVIXNetProtocol::GetDeviceConfigSize(const std::wstring& mac) {
    TervixNetPayload req, answer;
    req.SetText(kRt, L"DevConfigSize", L"0");
    req.SetText(kRt, L"DevConfigState", L"0");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    // The size counts only while the state is 1: an answer with state 0 and size 4096 gives 0. A
    // caller cannot tell this 0 from a failed query.
    if (answer.GetInt(kRt, L"DevConfigState", L"0") != 1) return 0;
    return std::max(0, answer.GetInt(kRt, L"DevConfigSize", L"0"));
}

int CTERVIXNetProtocol::GetNetInfo(NetInfoRecord* out, const std::wstring& mac) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    // The request stays empty; command 2 makes Query choose the parser for network settings.
    if (!Query(mac, 2, 1, req, answer)) return 0;
    answer.ReadNetInfo(*out);
    return 1;
}

// Builds the text without sending it; SetNetInfo sends exactly this text, so a caller can see what
// a write would carry.
std::string CTERVIXNetProtocol::NetInfoPayload(const NetInfoRecord& info) {
    TervixNetPayload req;
    req.WriteNetInfo(info);
    return req.SerializeRequest();
}

int CTERVIXNetProtocol::SetNetInfo(const NetInfoRecord& info, const std::wstring& mac) {
    const std::string text = NetInfoPayload(info);
    return Exchange(mac, 2, 2, DataOf(text), static_cast<int>(text.size())).result;
}

int CTERVIXNetProtocol::ReadBoardInfo(NetBoardInfo* out, const std::wstring& mac) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    // The keys say what is asked for; the values beside them are not results, those come from the
    // answer.
    req.SetText(kRt, L"CANCount", L"0");
    req.SetText(kRt, L"DevelopVersion", L"0");
    req.SetText(kRt, L"Firmware", L"0.0");
    req.SetText(kRt, L"Hardware", L"0.0");
    req.SetText(kRt, L"SN", L"00");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    *out = NetBoardInfo{};
    // The record was reset just above, after the query succeeded, so a failed read leaves the
    // caller's data alone. The casts keep the low 16 bits: 65537 would become 1.
    out->HwVersion = static_cast<std::uint16_t>(answer.GetInt(kRt, L"Hardware", L""));
    out->FwVersion = static_cast<std::uint16_t>(answer.GetInt(kRt, L"Firmware", L""));
    out->SerialNo = plat::LegacyTextWithin(WideToAnsi(answer.GetText(kRt, L"SN")), 20);
    out->CanCount = static_cast<std::uint8_t>(answer.GetInt(kRt, L"CANCount", L"0"));
    out->Further[0] = static_cast<std::uint16_t>(answer.GetInt(kRt, L"DevelopVersion", L""));
    return 1;
}

int CTERVIXNetProtocol::SetRecording(int start, const std::wstring& mac) {
    TervixNetPayload req;
    // The number goes out as given; it is not reduced to 0 or 1 here.
    req.SetInt(kRt, L"RecordState", start);
    return Command(mac, 5, 2, &req);
}

int CTERVIXNetProtocol::ClearDeviceStorage(const std::wstring& mac) {
    TervixNetPayload req;
    req.SetInt(kRt, L"StorageClean", 1);
    // The result covers the command alone; how the cleaning stands is asked through
    // GetDeviceStatus, under StorageCleanState.
    return Command(mac, 5, 2, &req);
}

int CTERVIXNetProtocol::GetDeviceStatus(std::uint8_t out[4], const std::wstring& mac, bool* cleanStateKnown) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    for (const wchar_t* key : {L"CloudConnectState", L"RecordState", L"StorageCleanState", L"StorageState"})
        req.SetText(kRt, key, L"0");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    const bool known = answer.ReadStatusBytes(out);
    // Optional, and written only after a successful query, so the caller should set a start value
    // of its own.
    if (cleanStateKnown) *cleanStateKnown = known;
    return 1;
}

int CTERVIXNetProtocol::GetCloudSN(char out[33], const std::wstring& mac) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    req.SetText(kRt, L"CloudSN", L"00");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    const std::string sn = WideToAnsi(answer.GetText(kRt, L"CloudSN"));
    // Clearing 33 bytes and copying at most 32 keeps the last one as the terminator, also for a
    // longer number.
    std::memset(out, 0, 33);
    std::memcpy(out, sn.data(), std::min<size_t>(sn.size(), 32));
    return 1;
}

int CTERVIXNetProtocol::GetMobileNetStatus(std::uint8_t out[4], const std::wstring& mac) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    req.SetText(kRt, L"4GSignal", L"0");
    req.SetText(kRt, L"NetState", L"0");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    std::memset(out, 0, 4);
    // State first, then signal, though the keys were requested the other way round; bytes 2 and 3
    // stay 0.
    out[0] = static_cast<std::uint8_t>(answer.GetInt(kRt, L"NetState", L"0"));
    out[1] = static_cast<std::uint8_t>(answer.GetInt(kRt, L"4GSignal", L"0"));
    return 1;
}

int CTERVIXNetProtocol::GetFirmwareUpdateState(int* out, const std::wstring& mac) {
    if (!out) return 0;
    TervixNetPayload req, answer;
    req.SetText(kRt, L"FirmwareUpdateState", L"0");
    if (!Query(mac, 5, 1, req, answer)) return 0;
    *out = answer.GetInt(kRt, L"FirmwareUpdateState", L"2");
    return 1;
}

int CTERVIXNetProtocol::FetchDeviceLog(NetBytes& out, const std::wstring& mac) {
    NetExchange ex = Exchange(mac, 6, 1, nullptr, 0, {.maxAnswerBytes = kNetLogDocBytes, .stoppable = true});
    if (!ex.result || ex.joined.empty()) return 0;
    {
        std::lock_guard lock(m_logLock);
        // Copied here and moved to out below; the copy has to come first, because the move gives
        // the bytes away. The lock covers the kept log and its MAC together.
        m_log = ex.joined;
        m_logMac = mac;
    }
    out = std::move(ex.joined);
    return 1;
}

int CTERVIXNetProtocol::GetDeviceLog(std::uint8_t* buffer, int length, const std::wstring& mac) const {
    std::lock_guard lock(m_logLock);
    // The empty MAC test keeps a call with an empty text from matching before any log was read. A
    // negative length counts as 0, and a log larger than the buffer gives 0 without copying.
    if (!buffer || mac != m_logMac || m_logMac.empty() || m_log.size() > static_cast<size_t>(std::max(length, 0)))
        return 0;
    std::copy(m_log.begin(), m_log.end(), buffer);
    return 1;
}

// Sends no payload; the kept log is not touched, so GetDeviceLog still returns the earlier one.
int CTERVIXNetProtocol::ClearDeviceLog(const std::wstring& mac) { return Command(mac, 6, 2, nullptr); }

int CTERVIXNetProtocol::RestoreFactory(const std::wstring& mac) { return Command(mac, 8, 2, nullptr); }
