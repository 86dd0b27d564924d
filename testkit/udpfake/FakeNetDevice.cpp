/*
 * Plays a network device on a UDP socket inside the test process, so that client code can be run
 * against it and its faults. A background thread receives datagrams, decodes them in one of two
 * framings and hands them to Handle, which gathers multi-packet messages, lets HandleMessage
 * change the device state and sends the reply through Answer. Long replies go out as a first
 * packet, and the client pulls the rest by index. Test threads set up and inspect the same state
 * through small accessors, so it is guarded by m_lock; sending, hooks and delays run with that
 * lock released. Answer is also where answers are held, delayed or spoiled on request.
 */
#include "testkit/udpfake/FakeNetDevice.h"

#include "foundation/Crc16.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testkit {

namespace {

// Payload bytes in a full packet, in both directions. Handle also multiplies it by a packet's
// index to find where the data belongs, so data packets before the last must carry exactly this
// many.
constexpr size_t kChunk = 1024;

// High byte first: 0x0102 goes out as 01 02. Get16 reads the same order.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives an empty string for a document that does not parse, a missing key and a value that is not
// a string alike; the cJSON lookups accept the null root this can leave.
std::string JsonString(const std::string& doc, const char* key) {
    cJSON* root = cJSON_ParseWithLength(doc.data(), doc.size());
    std::string out;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    // Copied before the tree is deleted, since valuestring belongs to the tree.
    if (cJSON_IsString(item)) out = item->valuestring;
    cJSON_Delete(root);
    return out;
}

// A document that holds the network settings alone ({"NIC": {...}}), put into
// the configuration held (its "NIC" replaced); false for any other document.
bool MergeNicDocument(const Bytes& config, const std::string& doc, Bytes& out) {
    cJSON* written = cJSON_ParseWithLength(doc.data(), doc.size());
    cJSON* nic = cJSON_GetObjectItemCaseSensitive(written, "NIC");
    // Exactly one top-level member, so a full configuration that also has a "NIC" is not mistaken
    // for a merge.
    const bool alone = cJSON_IsObject(nic) && cJSON_GetArraySize(written) == 1;
    if (!alone) {
        cJSON_Delete(written);
        return false;
    }
    cJSON* held = cJSON_ParseWithLength(reinterpret_cast<const char*>(config.data()), config.size());
    // With no usable configuration held, the merge starts from an empty object and the result is
    // the "NIC" section alone.
    if (!cJSON_IsObject(held)) {
        cJSON_Delete(held);
        held = cJSON_CreateObject();
    }
    // cJSON adds without looking for an existing key, so the old section has to go first or the
    // object would hold "NIC" twice.
    cJSON_DeleteItemFromObjectCaseSensitive(held, "NIC");
    // Detaching moves ownership of the section to the held tree; otherwise deleting both trees
    // below would free it twice.
    cJSON_AddItemToObject(held, "NIC", cJSON_DetachItemFromObjectCaseSensitive(written, "NIC"));
    char* text = cJSON_PrintUnformatted(held);
    out = AsBytes(text ? text : "");
    cJSON_free(text);
    cJSON_Delete(held);
    cJSON_Delete(written);
    return true;
}

// A socket bound to ip:port (0: a free port), or -1. No SO_REUSEADDR: with it
// the system hands a fake a port another fake (of a test running beside this
// one) already holds, and either may then take the other's requests.
int BindUdp(const std::string& ip, bool toIp, int port) {
    // The caller owns the descriptor returned. With toIp false the socket listens on all local
    // addresses and ip is not used.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (toIp) inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    else sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Asks the system for the port in host byte order, which is the way to learn it after binding to
// port 0.
int PortOf(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// The addresses the tests give their fakes. A fake that takes a free port
// holds it on the others too, so that a second fake of the same test (the
// devices answer to one port) finds it free there, whatever the tests beside
// it bound meanwhile; the second fake takes over the socket held for it.
const char* const kFakeAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
// Guards g_held, which maps address and port to an open, bound socket that no fake uses yet. It is
// shared by all fakes of the process.
std::mutex g_heldLock;
std::map<std::pair<std::string, int>, int> g_held;

// Hands the descriptor over: the entry is erased under the lock, so one caller alone gets it and
// must close it. Returns -1 if nothing is held for that address and port.
int TakeHeld(const std::string& ip, int port) {
    std::lock_guard l(g_heldLock);
    const auto it = g_held.find({ip, port});
    if (it == g_held.end()) return -1;
    const int fd = it->second;
    g_held.erase(it);
    return fd;
}

}  // namespace

FakeNetDevice::FakeNetDevice(Options options) : m_options(std::move(options)) {
    const std::string& ip = m_options.ip;
    // Only a fake bound to one of the listed addresses takes part in the port sharing.
    const bool shared = m_options.bindToIp &&
                        std::any_of(std::begin(kFakeAddresses), std::end(kFakeAddresses), [&](const char* a) { return ip == a; });
    if (m_options.port != 0) {
        m_fd = shared ? TakeHeld(ip, m_options.port) : -1;
        if (m_fd < 0) m_fd = BindUdp(ip, m_options.bindToIp, m_options.port);
    } else if (!shared) {
        m_fd = BindUdp(ip, m_options.bindToIp, 0);
    } else {
        // A bounded search for a port free on every fake address.
        for (int attempt = 0; attempt < 200 && m_fd < 0; ++attempt) {
            // The system picks the port on this fake's own address; the loop below then tries the
            // same number on the other addresses.
            const int fd = BindUdp(ip, true, 0);
            if (fd < 0) break;
            const int port = PortOf(fd);
            std::vector<std::pair<std::string, int>> held;
            bool all = true;
            for (const char* other : kFakeAddresses) {
                if (ip == other) continue;
                const int h = BindUdp(other, true, port);
                if (h < 0) {
                    all = false;
                    break;
                }
                held.emplace_back(other, h);
            }
            // Some other address has the port in use, so everything bound in this round is closed
            // and a new port is tried.
            if (!all) {
                for (const auto& [a, h] : held) ::close(h);
                ::close(fd);
                continue;
            }
            // Setting m_fd ends the search. The sockets for the other addresses become available
            // to later fakes, and m_heldPorts remembers which ones this fake put there.
            m_fd = fd;
            std::lock_guard l(g_heldLock);
            for (const auto& [a, h] : held) {
                g_held[{a, port}] = h;
                m_heldPorts.emplace_back(a, port);
            }
        }
    }
    if (m_fd < 0) throw std::runtime_error("fake device cannot bind " + ip);
    // Read back from the socket, as the port asked for may have been 0.
    m_port = PortOf(m_fd);
    // Lets the destructor wake the thread out of a poll that has no timeout.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    // Start values for the two ways a client reads the state: m_params for the key=value requests,
    // m_statusJson for the JSON status. DevConfigState and DevConfigSize are absent until
    // NoteConfigTaken first sets them.
    m_params = {{"RecordState", "1"},     {"StorageState", "1"},   {"StorageCleanState", "0"},
                {"CloudConnectState", "1"}, {"NetState", "3"},     {"4GSignal", "27"},
                {"Firmware", "258"},      {"Hardware", "513"},     {"SN", m_options.serial},
                {"CANCount", "2"},        {"DevelopVersion", "7"}, {"CloudSN", "CLOUD-42"},
                {"DateTime", "2024-05-06T07:08:09.010"}, {"FirmwareUpdateState", "0"}};
    m_statusJson = R"({"DateTime":"2024-05-06T07:08:09.010","RunTime":100,"Cloud":{"Connected":1},)"
                   R"("Recorder":{"RecordState":1,"StorageState":2},"NIC":{"MobileState":3,"MobileSignal":27}})";
    // Started last, since the loop uses the sockets and values set up above right away.
    m_thread = std::thread([this] { Loop(); });
}

// The flag is set before the wake-up, and the thread is joined before the descriptors are closed,
// so the loop cannot poll or send on a closed or reused number. The join waits for a hook or delay
// still running in Answer.
FakeNetDevice::~FakeNetDevice() {
    m_stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
    ::close(m_wake);
    // Closes the held sockets nobody took. Those a second fake took are gone from g_held and
    // belong to that fake.
    for (const auto& [ip, port] : m_heldPorts)
        if (const int fd = TakeHeld(ip, port); fd >= 0) ::close(fd);
}

std::wstring FakeNetDevice::MacText() const {
    wchar_t buf[32];
    const auto* m = m_options.mac;
    std::swprintf(buf, 32, L"%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return buf;
}

void FakeNetDevice::SetConfig(Bytes config) {
    std::lock_guard l(m_lock);
    m_config = std::move(config);
    NoteConfigTaken();
}

// Keeps the two parameters that describe the configuration in step with m_config. The caller must
// hold m_lock.
void FakeNetDevice::NoteConfigTaken() {
    m_params["DevConfigState"] = m_config.empty() ? "0" : "1";
    m_params["DevConfigSize"] = std::to_string(m_config.size());
}
Bytes FakeNetDevice::Config() const { std::lock_guard l(m_lock); return m_config; }
void FakeNetDevice::SetLog(Bytes log) {
    // Cut before the lock is taken, so a large log does not keep the loop waiting. The log and its
    // packets are then replaced together.
    auto packets = CutIntoPackets(log);
    std::lock_guard l(m_lock);
    m_log = std::move(log);
    m_logPackets = std::move(packets);
}
Bytes FakeNetDevice::Log() const { std::lock_guard l(m_lock); return m_log; }
void FakeNetDevice::SetParam(const std::string& k, const std::string& v) { std::lock_guard l(m_lock); m_params[k] = v; }
std::string FakeNetDevice::Param(const std::string& k) const {
    std::lock_guard l(m_lock);
    auto it = m_params.find(k);
    return it == m_params.end() ? std::string() : it->second;
}
void FakeNetDevice::SetNetInfoText(const std::string& t) { std::lock_guard l(m_lock); m_netInfo = t; }
std::string FakeNetDevice::NetInfoText() const { std::lock_guard l(m_lock); return m_netInfo; }
void FakeNetDevice::SetStatusJson(std::string j) { std::lock_guard l(m_lock); m_statusJson = std::move(j); }
void FakeNetDevice::SetDevInfoJson(std::string j) { std::lock_guard l(m_lock); m_devInfoJson = std::move(j); }
std::string FakeNetDevice::LastControl() const { std::lock_guard l(m_lock); return m_lastControl; }
Bytes FakeNetDevice::Firmware() const { std::lock_guard l(m_lock); return m_firmware; }
int FakeNetDevice::FactoryResets() const { std::lock_guard l(m_lock); return m_factoryResets; }
int FakeNetDevice::Restarts() const { std::lock_guard l(m_lock); return m_restarts; }
// Messages are filed under "cmd.sub", for example "3.2", and a later one replaces the earlier. An
// empty result means that none came or that its payload was empty.
Bytes FakeNetDevice::LastMessage(int cmd, int sub) const {
    std::lock_guard l(m_lock);
    auto it = m_messages.find(std::to_string(cmd) + "." + std::to_string(sub));
    return it == m_messages.end() ? Bytes{} : it->second;
}
void FakeNetDevice::SetFirmwareVerdict(std::uint8_t status) { std::lock_guard l(m_lock); m_firmwareVerdict = status; }
// From this packet index on, firmware packets are still taken in but their answers are not sent. A
// negative index turns this off.
void FakeNetDevice::SetFirmwareAnswersLostFrom(int atPacket) { std::lock_guard l(m_lock); m_firmwareLostFrom = atPacket; }
// The caller must hold m_lock. A verdict other than 0 becomes the answer's status and leaves the
// image taken earlier in place.
void FakeNetDevice::TakeFirmware(const Bytes& image, std::uint8_t& status) {
    status = m_firmwareVerdict;
    if (status == 0) m_firmware = image;
}
// Requests with this command are then answered with the status alone: they are recorded, but not
// carried out.
void FakeNetDevice::SetStatusFor(int cmd, std::uint8_t status) { std::lock_guard l(m_lock); m_statusFor[cmd] = status; }
void FakeNetDevice::ClearStatusFor(int cmd) { std::lock_guard l(m_lock); m_statusFor.erase(cmd); }
// Replaces the packet count announced in the first packet of an answer; a negative value restores
// the real count.
void FakeNetDevice::SetForcedCount(int c) { std::lock_guard l(m_lock); m_forcedCount = c; }
void FakeNetDevice::SetFloodPulls(bool on) { std::lock_guard l(m_lock); m_floodPulls = on; }
void FakeNetDevice::SetAnswerDelay(int ms) { std::lock_guard l(m_lock); m_answerDelayMs = ms; }
int FakeNetDevice::AnswersSent() const { std::lock_guard l(m_lock); return m_answersSent; }
void FakeNetDevice::SetBeforeAnswer(std::function<void()> hook) { std::lock_guard l(m_lock); m_beforeAnswer = std::move(hook); }
void FakeNetDevice::HoldAnswersTo(int cmd, int sub) { std::lock_guard l(m_lock); m_holdFor.insert({cmd, sub}); }
void FakeNetDevice::SetOnHeld(std::function<void()> hook) { std::lock_guard l(m_lock); m_onHeld = std::move(hook); }
int FakeNetDevice::HeldAnswers() const { std::lock_guard l(m_lock); return static_cast<int>(m_heldAnswers.size()); }
std::vector<std::string> FakeNetDevice::Deeds() const { std::lock_guard l(m_lock); return m_deeds; }
// Throws the held answers away unsent, while ReleaseHeldAnswers sends them.
void FakeNetDevice::StopHolding() {
    std::lock_guard l(m_lock);
    m_holdFor.clear();
    m_heldAnswers.clear();
}
// Takes the list under the lock and sends outside it. Released answers skip the hook, the delay
// and the queued faults, and later answers to the same commands are still held.
int FakeNetDevice::ReleaseHeldAnswers() {
    std::vector<std::pair<Bytes, sockaddr_in>> held;
    {
        std::lock_guard l(m_lock);
        held.swap(m_heldAnswers);
        m_answersSent += static_cast<int>(held.size());
    }
    for (const auto& [bytes, to] : held) SendDatagram(bytes, to);
    return static_cast<int>(held.size());
}
void FakeNetDevice::SetAnswersEveryMac(bool on) { std::lock_guard l(m_lock); m_answersEveryMac = on; }
void FakeNetDevice::SetRestartAfterConfig(bool on) { std::lock_guard l(m_lock); m_restartAfterConfig = on; }
void FakeNetDevice::SetRestartKeepsOldConfig(bool on) { std::lock_guard l(m_lock); m_restartKeepsOld = on; }
// requestsAway is how many requests go unanswered before the device is back: with 3, the next
// three are swallowed and the fourth is handled. With 0 the device stays away until EndRestart.
void FakeNetDevice::SetRestartDuringFirmware(int atPacket, int requestsAway) {
    std::lock_guard l(m_lock);
    m_firmwareCutAt = atPacket;
    m_awayFor = requestsAway;
}
// Brings the device back and also cancels a restart that was waiting for the next answer.
void FakeNetDevice::EndRestart() {
    std::lock_guard l(m_lock);
    m_restarting = false;
    m_restartPending = false;
}
int FakeNetDevice::RequestsWhileRestarting() const { std::lock_guard l(m_lock); return m_whileRestarting; }
// One fault is used up per answer, in order, and None fills a place: {None, Drop} lets the first
// answer through and loses the second.
void FakeNetDevice::QueueFaults(std::vector<FakeFault> f) {
    std::lock_guard l(m_lock);
    m_faults.insert(m_faults.end(), f.begin(), f.end());
}
std::vector<FakeRequest> FakeNetDevice::Requests() const { std::lock_guard l(m_lock); return m_requests; }
void FakeNetDevice::ClearRequests() { std::lock_guard l(m_lock); m_requests.clear(); }
int FakeNetDevice::IgnoredRequests() const { std::lock_guard l(m_lock); return m_ignored; }

// Wire ---------------------------------------------------------------------------------------------------

Bytes FakeNetDevice::EncodeAnswer(Family family, const FakeRequest& head, const Bytes& payload, std::uint8_t status,
                                  std::uint16_t count, std::uint16_t index, std::uint8_t last,
                                  const std::uint8_t mac[6]) {
    Bytes b;
    // The families differ in the order of the header fields and in what the length counts. For a
    // 10-byte payload, Tervix has a 20-byte header, length 12 and 32 bytes in all; the other has
    // an 18-byte header, length 10 and 30 bytes.
    if (family == Family::Tervix) {
        b = {0xAA, head.cmd, head.sub, head.seq, last, status};
        b.insert(b.end(), mac, mac + 6);
        Put16(b, head.number);
        Put16(b, count);
        Put16(b, index);
        // This family's length includes the two checksum bytes.
        Put16(b, static_cast<std::uint16_t>(payload.size() + 2));
    } else {
        b = {0x55};
        b.insert(b.end(), mac, mac + 6);
        b.insert(b.end(), {head.cmd, head.sub, head.seq, last, status});
        Put16(b, count);
        Put16(b, index);
        Put16(b, static_cast<std::uint16_t>(payload.size()));
    }
    b.insert(b.end(), payload.begin(), payload.end());
    // Covers header and payload, so it must be appended last.
    Put16(b, Crc16Modbus(b.data(), static_cast<int>(b.size())));
    return b;
}

// Returns false for anything that is not one whole, intact request; r may then be partly filled.
// Requests start with 0x55 in both families, while Tervix answers start with 0xAA.
bool FakeNetDevice::DecodeRequest(Family family, const std::uint8_t* d, size_t n, FakeRequest& r) {
    if (n < 20 || d[0] != 0x55) return false;
    r.magic = d[0];
    size_t payloadAt;
    if (family == Family::Tervix) {
        if (n < 22) return false;
        r.cmd = d[1], r.sub = d[2], r.seq = d[3], r.last = d[4], r.status = d[5];
        std::memcpy(r.mac, d + 6, 6);
        r.number = Get16(d + 12), r.count = Get16(d + 14), r.index = Get16(d + 16), r.length = Get16(d + 18);
        // The lower bound keeps the subtraction below from wrapping around; the second test
        // demands that the datagram is exactly as long as its header says.
        if (r.length < 2 || n != r.length + size_t{20}) return false;
        payloadAt = 20;
        r.payload.assign(d + payloadAt, d + payloadAt + (r.length - 2));
    } else {
        std::memcpy(r.mac, d + 1, 6);
        r.cmd = d[7], r.sub = d[8], r.seq = d[9], r.last = d[10], r.status = d[11];
        r.count = Get16(d + 12), r.index = Get16(d + 14), r.length = Get16(d + 16);
        if (n != r.length + size_t{20}) return false;
        payloadAt = 18;
        r.payload.assign(d + payloadAt, d + payloadAt + r.length);
    }
    // Checked after the length, so the last two bytes are known to be the checksum.
    if (Crc16Modbus(d, static_cast<int>(n - 2)) != Get16(d + n - 2)) return false;
    r.wire.assign(d, d + n);
    return true;
}

// The only thread that handles requests, one at a time: while Answer delays or runs a hook,
// further datagrams wait in the socket.
void FakeNetDevice::Loop() {
    std::uint8_t buf[4096];
    while (!m_stop) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Looked at before the socket, so a stop wins over requests still queued. The event is not
        // read back and therefore stays signalled.
        if (fds[0].revents & POLLIN) break;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // A datagram longer than the buffer is cut off here, and DecodeRequest then rejects it
        // because its length no longer matches.
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        FakeRequest req;
        if (!DecodeRequest(m_options.family, buf, static_cast<size_t>(n), req)) continue;
        Handle(req, from);
    }
}

void FakeNetDevice::SendDatagram(const Bytes& bytes, const sockaddr_in& to) {
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Goes to the sender of the last request that decoded, even one that was ignored or swallowed
// during a restart. Address and port are kept in network order, as received. Holds, faults and the
// answer count do not apply.
void FakeNetDevice::SendRaw(const Bytes& bytes) {
    sockaddr_in to{};
    {
        std::lock_guard l(m_lock);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m_lastAddr;
        to.sin_port = m_lastPort;
    }
    SendDatagram(bytes, to);
}

// The way out for normal answers, in fixed stages: hold back, hook, delay, then count, restart and
// fault, then the sending itself. The lock is taken anew for the stages that need it, so the
// caller must not hold it.
void FakeNetDevice::Answer(const FakeRequest& req, const Bytes& payload, std::uint8_t status, std::uint16_t count,
                           std::uint16_t index, std::uint8_t last, const sockaddr_in& to) {
    Bytes bytes = EncodeAnswer(m_options.family, req, payload, status, count, index, last, m_options.mac);
    // Made now, sent when the test lets it go.
    bool heldBack = false;
    std::function<void()> onHeld;
    {
        std::lock_guard l(m_lock);
        // A held answer keeps its bytes and destination and leaves here, without using up a queued
        // fault.
        if (m_holdFor.count({req.cmd, req.sub})) {
            m_heldAnswers.emplace_back(bytes, to);
            onHeld = m_onHeld;
            heldBack = true;
        }
    }
    // Called with the lock released, so the hook may use methods that take it, such as
    // ReleaseHeldAnswers.
    if (heldBack) {
        if (onHeld) onHeld();
        return;
    }
    FakeFault fault = FakeFault::None;
    Bytes held;
    int delay;
    std::function<void()> before;
    {
        // Copied under the lock and used after it, so a test can change the hook or the delay
        // meanwhile.
        std::lock_guard l(m_lock);
        delay = m_answerDelayMs;
        before = m_beforeAnswer;
    }
    if (before) before();
    if (delay > 0) {
        // Bounded by the fake's end: a stop wakes nothing here, so the wait stays short.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (m_stop) return;
    }
    {
        std::lock_guard l(m_lock);
        // Counts what reaches this stage, including an answer that a fault then drops.
        ++m_answersSent;
        if (m_restartPending) {
            // This answer acknowledges the configuration; then the device is away.
            m_restartPending = false;
            m_restarting = true;
            // Plays a device that acknowledges a configuration and comes back with the previous
            // one.
            if (m_restartKeepsOld) {
                m_config = m_configBefore;
                NoteConfigTaken();
            }
        }
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
        // An answer kept by HoldOne is fetched by the next answer with another fault and sent
        // after it. With {HoldOne, None}, answers A and B arrive as B, A.
        if (m_holding && fault != FakeFault::HoldOne) {
            held = std::move(m_held);
            m_holding = false;
        }
    }
    switch (fault) {
    case FakeFault::Drop: break;
    case FakeFault::Split: {
        const size_t half = bytes.size() / 2;
        SendDatagram(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)), to);
        SendDatagram(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end()), to);
        break;
    }
    case FakeFault::Corrupt:
        // Done after the checksum was computed, so the frame keeps its length but fails the check.
        bytes[bytes.size() / 2] ^= 0x5A;
        SendDatagram(bytes, to);
        break;
    case FakeFault::JunkFirst: {
        // The last junk byte equals the start byte of a TervixFd answer, so searching for the
        // first 0x55 finds a false start.
        Bytes junk = {0x13, 0x37, 0x55};
        junk.insert(junk.end(), bytes.begin(), bytes.end());
        SendDatagram(junk, to);
        break;
    }
    case FakeFault::Duplicate:
        SendDatagram(bytes, to);
        SendDatagram(bytes, to);
        break;
    case FakeFault::HoldOne: {
        // The lock was released before the switch and is needed again to store the answer.
        std::lock_guard l(m_lock);
        m_held = bytes;
        m_holding = true;
        break;
    }
    case FakeFault::HalfOnly:
        SendDatagram(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)), to);
        break;
    // The frame is consistent, with a matching length and checksum, but its 3000-byte payload is
    // far above kChunk.
    case FakeFault::Overlong: {
        Bytes padded = payload;
        padded.resize(3000, 'z');
        FakeRequest head = req;
        SendDatagram(EncodeAnswer(m_options.family, head, padded, status, count, index, last, m_options.mac), to);
        break;
    }
    case FakeFault::Flood:
        // Sends 500 well-formed answers under foreign sequence bytes and none under the right one:
        // the offset runs from 1 to 200, which cannot wrap round to req.seq in a byte.
        for (int i = 1; i <= 500; ++i) {
            FakeRequest other = req;
            other.seq = static_cast<std::uint8_t>(req.seq + 1 + i % 200);
            SendDatagram(EncodeAnswer(m_options.family, other, payload, status, count, index, last, m_options.mac), to);
        }
        break;
    case FakeFault::None: SendDatagram(bytes, to); break;
    }
    // After the switch, so that the kept answer arrives behind the current one, even if that one
    // was dropped.
    if (!held.empty()) SendDatagram(held, to);
}

// Device behaviour ---------------------------------------------------------------------------------------

void FakeNetDevice::SetStatusValue(const char* object, const char* key, double number, const std::string& text) {
    cJSON* root = cJSON_ParseWithLength(m_statusJson.data(), m_statusJson.size());
    if (!cJSON_IsObject(root)) {
        cJSON_Delete(root);
        root = cJSON_CreateObject();
    }
    // Points into the tree that root owns, so only root is deleted at the end.
    cJSON* in = root;
    if (object) {
        in = cJSON_GetObjectItemCaseSensitive(root, object);
        if (!cJSON_IsObject(in)) {
            cJSON_DeleteItemFromObjectCaseSensitive(root, object);
            in = cJSON_AddObjectToObject(root, object);
        }
    }
    // Removed first, because adding would leave two members with the same key.
    cJSON_DeleteItemFromObjectCaseSensitive(in, key);
    if (text.empty()) cJSON_AddNumberToObject(in, key, number);
    else cJSON_AddStringToObject(in, key, text.c_str());
    char* printed = cJSON_PrintUnformatted(root);
    m_statusJson = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
}

// A text set by the test takes precedence; otherwise it is built from the options. Those go in
// unescaped, so they must not contain quotes or backslashes. The caller must hold m_lock.
std::string FakeNetDevice::DevInfoJson() const {
    if (!m_devInfoJson.empty()) return m_devInfoJson;
    char mac[32];
    const auto* m = m_options.mac;
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return std::string("{\"DevType\":") + std::to_string(m_options.devTypeCode) + ",\"IP\":\"" + m_options.ip +
           "\",\"SN\":\"" + m_options.serial + "\",\"MAC\":\"" + mac + "\",\"DevName\":\"" + m_options.devName +
           "\",\"Hardware\":\"V1.02.3\",\"Firmware\":\"V2.10.7\",\"Model\":\"TERVIXFD-PB1\",\"CloudSN\":\"CLOUD-42\"}";
}

// Sub-command 2 writes the listed keys and has an empty reply; others read them. A read also needs
// the equals sign: "NetState=" is answered with "NetState=3", and unknown keys are left out. The
// caller must hold m_lock.
Bytes FakeNetDevice::TervixParams(const std::string& request, std::uint8_t, std::uint8_t sub) {
    // Lines of [DevRTParam]: key=value.
    std::string answer = "[DevRTParam]\r\n";
    size_t pos = 0;
    while (pos < request.size()) {
        size_t end = request.find("\r\n", pos);
        // The last line may lack its line end; pos then lands beyond the text and ends the loop.
        if (end == std::string::npos) end = request.size();
        const std::string line = request.substr(pos, end - pos);
        pos = end + 2;
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (sub == 2) {
            // Stores keys not known before as well. Some keys also stand for an action, which is
            // noted in m_deeds for the test to check.
            m_params[key] = value;
            if (key == "StorageClean") {
                m_params["StorageCleanState"] = "1";
                m_deeds.push_back("erase storage");
            }
            if (key == "RecordState")
                m_deeds.push_back(std::atoi(value.c_str()) > 0 ? "resume recording" : "pause recording");
            if (key == "DateTime") m_deeds.push_back("set clock " + value);
        } else if (auto it = m_params.find(key); it != m_params.end()) {
            answer += key + "=" + it->second + "\r\n";
        }
    }
    return sub == 2 ? Bytes{} : AsBytes(answer);
}

// 2500 bytes become packets of 1024, 1024 and 452. The result is shared and constant, so the log
// and the answers under way can use it without copying.
std::shared_ptr<const FakeNetDevice::Packets> FakeNetDevice::CutIntoPackets(const Bytes& answer) {
    auto parts = std::make_shared<Packets>();
    parts->reserve(answer.size() / kChunk + 1);
    for (size_t at = 0; at < answer.size(); at += kChunk)
        parts->emplace_back(answer.begin() + static_cast<std::ptrdiff_t>(at),
                            answer.begin() + static_cast<std::ptrdiff_t>(std::min(answer.size(), at + kChunk)));
    // An empty answer still has one packet, so callers may use front() and count at least 1.
    if (parts->empty()) parts->emplace_back();
    return parts;
}

// Carries out one complete message and returns the reply. It holds m_lock throughout, so the
// helpers it calls must not take it. If prepared is given, the log comes back through it as
// ready-cut packets and the returned bytes are empty.
Bytes FakeNetDevice::HandleMessage(const FakeRequest& head, const Bytes& payload, std::uint8_t& status,
                                   std::shared_ptr<const Packets>* prepared) {
    std::lock_guard l(m_lock);
    // The log goes out as it was cut when it was set.
    auto log = [&] {
        if (prepared && m_logPackets) {
            *prepared = m_logPackets;
            return Bytes{};
        }
        return m_log;
    };
    // Both forms of the log go together. A log answer still being pulled keeps its own share of
    // the packets.
    auto clearLog = [&] {
        m_log.clear();
        m_logPackets.reset();
    };
    status = 0;
    // Recorded before it is judged, so refused messages can be inspected too.
    m_messages[std::to_string(head.cmd) + "." + std::to_string(head.sub)] = payload;
    const auto c = head.cmd, s = head.sub;
    if (m_options.family == Family::Tervix) {
        if (c == 1) {
            char mac[16];
            const auto* m = m_options.mac;
            std::snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            return AsBytes("[NetSearch]\r\nDevType=" + std::to_string(m_options.devTypeCode) + "\r\nDevName=" +
                           m_options.devName + "\r\nIP=" + m_options.ip + "\r\nMAC=" + mac + "\r\nSN=" +
                           m_options.serial + "\r\n");
        }
        if (c == 5) return TervixParams(AsText(payload), c, s);
        if (c == 3 && s == 1) return m_config;
        if (c == 3 && s == 2) {
            // Kept for a restart that brings the old configuration back; the restart itself begins
            // in Answer, with the next answer to go out.
            m_configBefore = m_config;
            m_config = payload;
            NoteConfigTaken();
            m_restartPending = m_restartAfterConfig;
            m_deeds.push_back("take configuration");
        }
        if (c == 2 && s == 1)
            return AsBytes("[NetInfo]\r\nDevType=" + std::to_string(m_options.devTypeCode) + "\r\n" + m_netInfo);
        if (c == 2 && s == 2) {
            // Kept without its section line; the answer puts DevType in front.
            m_netInfo = AsText(payload);
            // 11 is the length of "[NetInfo]" with its line end.
            if (m_netInfo.rfind("[NetInfo]\r\n", 0) == 0) m_netInfo.erase(0, 11);
            m_deeds.push_back("take network settings");
        }
        if (c == 6 && s == 1) return log();
        if (c == 6 && s == 2) {
            clearLog();
            m_deeds.push_back("clear log");
        }
        if (c == 8) {
            ++m_factoryResets;
            m_deeds.push_back("restore factory settings");
        }
        if (c == 4) TakeFirmware(payload, status);
        return {};
    }
    const std::string text = AsText(payload);
    const std::string& digest = m_options.passwordDigest;
    // For commands that need the password: the whole payload must equal the stored digest. With no
    // digest set, anything passes. A mismatch sets status 1, and the caller then skips the action.
    auto guarded = [&]() {
        if (!digest.empty() && text != digest) {
            status = 1;
            return false;
        }
        return true;
    };
    switch (c) {
    case 1: return AsBytes(DevInfoJson());
    case 2:
        if (s == 1) return m_config;
        // A write is one of three things, tested in this order: a password change, network
        // settings alone, or a whole configuration. The last is the fallback, so the order
        // matters.
        if (text.find("\"NewPassword\"") != std::string::npos) {
            // The old password must match, unless none is set.
            if (JsonString(text, "Password") != digest && !digest.empty()) status = 1;
            else m_options.passwordDigest = JsonString(text, "NewPassword");
        } else if (Bytes merged; MergeNicDocument(m_config, text, merged)) {
            // The network settings alone: taken into the configuration the device holds.
            m_config = std::move(merged);
            m_deeds.push_back("take network settings");
        } else {
            m_configBefore = m_config;
            m_config = payload;
            m_restartPending = m_restartAfterConfig;
            m_deeds.push_back("take configuration");
        }
        return {};
    case 8: return AsBytes(m_statusJson);
    case 33:
        // The payload is appended raw: a control byte of 1 follows the colon as that byte, not as
        // the digit.
        m_lastControl = std::to_string(c) + "." + std::to_string(s) + ":" + text;
        if (s == 0) {
            SetStatusValue(nullptr, "DateTime", 0, text);
            // The payload is a single binary byte: 0 pauses and 1 resumes recording, 2 erases the
            // storage. Other values change nothing, though the answer still reports success.
            m_deeds.push_back("set clock " + text);
        } else if (s == 1 && payload.size() == 1 && payload[0] <= 1) {
            SetStatusValue("Recorder", "RecordState", payload[0]);
            m_deeds.push_back(payload[0] ? "resume recording" : "pause recording");
        } else if (s == 1 && payload.size() == 1 && payload[0] == 2) {
            m_deeds.push_back("erase storage");
        }
        return {};
    case 4:
        if (s == 1) return log();
        if (guarded()) {
            clearLog();
            m_deeds.push_back("clear log");
        }
        return {};
    case 5:
        if (guarded()) {
            ++m_restarts;
            m_deeds.push_back("restart");
        }
        return {};
    case 6:
        if (guarded()) {
            ++m_factoryResets;
            m_deeds.push_back("restore factory settings");
        }
        return {};
    // Only checks the password; the outcome is the status in the answer.
    case 7: guarded(); return {};
    case 3: TakeFirmware(payload, status); return {};
    default: return {};
    }
}

// Passes a request through its gates in order: device away, wrong address, forced status, flood,
// pull of a long answer, packet of a long request, and last a request in one packet. The lock is
// released between the steps because Answer and HandleMessage take it themselves.
void FakeNetDevice::Handle(const FakeRequest& req, const sockaddr_in& from) {
    static const std::uint8_t any[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const bool fd = m_options.family == Family::TervixFd;
    {
        std::lock_guard l(m_lock);
        m_lastAddr = from.sin_addr.s_addr;
        m_lastPort = from.sin_port;
        if (m_restarting) {
            ++m_whileRestarting;
            // A restart of a set length ends by itself.
            if (m_awayFor > 0 && --m_awayFor == 0) m_restarting = false;
            return;
        }
        // Accepts the device's own MAC and the broadcast one of all 0xFF.
        if (std::memcmp(req.mac, m_options.mac, 6) != 0 && std::memcmp(req.mac, any, 6) != 0 && !m_answersEveryMac) {
            ++m_ignored;
            return;
        }
        m_requests.push_back(req);
        // Sequence bytes repeat after 256 messages, so leftovers under the same byte must not mix
        // with the new one. It also means that a repeated single-packet request is carried out
        // again.
        if (req.index == 0) {
            // A new message under this sequence byte: forget the old one's state.
            m_done.erase(req.seq);
            m_incoming.erase(req.seq);
            m_outgoing.erase(req.seq);
        }
    }
    int forcedStatus = -1;
    {
        std::lock_guard l(m_lock);
        if (auto it = m_statusFor.find(req.cmd); it != m_statusFor.end()) forcedStatus = it->second;
    }
    if (forcedStatus >= 0) {
        // Sent as a complete one-packet answer, before anything acts on the request.
        Answer(req, {}, static_cast<std::uint8_t>(forcedStatus), 1, req.index, 1, from);
        return;
    }
    {
        // Serves made-up packets to fill a forced count. With 5, pulls 1 to 4 get 1024 bytes of
        // 'x', and pull 5 gets an empty packet marked as last.
        std::uint16_t flood = 0;
        {
            std::lock_guard l(m_lock);
            if (m_floodPulls && m_forcedCount > 1 && req.index >= 1 && req.payload.empty())
                flood = static_cast<std::uint16_t>(m_forcedCount);
        }
        if (flood) {
            Answer(req, req.index < flood ? Bytes(kChunk, 'x') : Bytes{}, 0, flood, req.index, req.index >= flood ? 1 : 0,
                   from);
            return;
        }
    }
    // A pull of the rest of a long answer: only the pulled chunk is taken, so
    // that a long answer costs each pull its own bytes.
    bool pulled = false;
    Bytes chunk;
    std::uint16_t n = 0;
    {
        // A pull carries no payload, has an index of at least 1 and repeats a count no smaller
        // than the number of packets. Packet 0 of a newer request under this byte has already
        // removed the entry.
        std::lock_guard l(m_lock);
        // Kept after the last pull too, so a retried pull is answered again.
        if (auto it = m_outgoing.find(req.seq);
            it != m_outgoing.end() && req.index >= 1 && req.payload.empty() && req.count >= it->second->size()) {
            pulled = true;
            n = static_cast<std::uint16_t>(it->second->size());
            if (req.index < n) chunk = (*it->second)[req.index];
        }
    }
    // The end needs a pull of its own: for 2500 bytes in three packets, pulls 1 and 2 bring data
    // without the last mark, and pull 3 gets an empty packet with it.
    if (pulled) {
        if (req.index < n) Answer(req, chunk, 0, n, req.index, 0, from);
        else Answer(req, {}, 0, n, req.index, 1, from);
        return;
    }
    if (req.count > 1) {
        // One packet of a multi-packet request; retries of a packet already taken are acknowledged again.
        bool complete = false, lost = false;
        Bytes message;
        {
            std::lock_guard l(m_lock);
            // The command that carries the firmware image differs between the families.
            const bool firmware = req.cmd == (fd ? 3 : 4);
            lost = firmware && m_firmwareLostFrom >= 0 && req.index >= m_firmwareLostFrom;
            // Happens once, as the index is reset, and not for a retry of a message already
            // complete.
            if (firmware && m_firmwareCutAt >= 0 && req.index == m_firmwareCutAt && !m_done.count(req.seq)) {
                // The device restarts: this packet goes unanswered and what came of the image is gone.
                m_firmwareCutAt = -1;
                m_incoming.erase(req.seq);
                m_restarting = true;
                return;
            }
            if (!m_done.count(req.seq)) {
                Bytes& acc = m_incoming[req.seq];
                const bool isData = req.index < req.count;
                // Data is added only where it continues what is there: packet 2 needs 2048 bytes
                // before it. A retry of packet 1 at that point adds nothing but is still
                // acknowledged.
                if (isData && acc.size() == size_t{req.index} * kChunk)
                    acc.insert(acc.end(), req.payload.begin(), req.payload.end());
                // TervixFd ends with an extra packet whose index equals the count: with count 3,
                // data comes in 0, 1 and 2, and packet 3 closes. Tervix marks its final packet
                // with the last flag instead.
                complete = fd ? req.index == req.count : req.last != 0;
                if (complete) {
                    // Noted as done, so a retry of the closing packet is acknowledged without
                    // carrying out the message twice.
                    message = std::move(acc);
                    m_incoming.erase(req.seq);
                    m_done.insert(req.seq);
                }
            }
        }
        std::uint8_t status = 0;
        // Only the status is used: a request in several packets gets plain acknowledgements and no
        // reply data.
        if (complete) HandleMessage(req, message, status);
        if (status != 0) {
            // Refused, so not taken: a retry of the packet is refused again.
            std::lock_guard l(m_lock);
            m_done.erase(req.seq);
        }
        if (!lost) Answer(req, {}, status, req.count, req.index, req.last, from);
        return;
    }
    std::uint8_t status = 0;
    std::shared_ptr<const Packets> prepared;
    const Bytes reply = HandleMessage(req, req.payload, status, &prepared);
    int forced;
    {
        std::lock_guard l(m_lock);
        forced = m_forcedCount;
    }
    // A short reply goes out in one packet. A log cut beforehand, or a forced count, takes the
    // path below whatever its size.
    if (!prepared && reply.size() <= kChunk && forced < 0) {
        Answer(req, reply, status, 1, 0, 1, from);
        return;
    }
    const std::shared_ptr<const Packets> parts = prepared ? prepared : CutIntoPackets(reply);
    const auto parts0 = parts->front();
    const auto total = static_cast<std::uint16_t>(parts->size());
    {
        std::lock_guard l(m_lock);
        // Kept for the pulls that follow; a one-packet answer leaves nothing to pull.
        if (total > 1) m_outgoing[req.seq] = parts;
    }
    // The announced count may be forced, but the last mark follows the real number of packets.
    Answer(req, parts0, status, forced >= 0 ? static_cast<std::uint16_t>(forced) : total, 0, total == 1 ? 1 : 0, from);
}

}  // namespace testkit
