/*
 * Sends and receives IPv4 datagrams through one non-blocking socket that the whole endpoint
 * shares. CUdpSocket wraps the descriptor; CUdpEndpoint guards it with m_sockLock, reopens it when
 * needed and runs the receive thread. That thread waits on the socket and on an event descriptor,
 * drops the program's own and other adapters' datagrams, and hands the rest to the listeners.
 * Listeners and sender tallies have locks of their own, so neither is touched under m_sockLock.
 */
#include "app/comm/UdpSocket.h"

#include "foundation/Utility.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// No host means broadcast, a numeric address is taken directly, and anything else goes through a
// name lookup, of which the first result is used. The lookup can block, and for the endpoint's
// sends it does so with m_sockLock held.
bool ResolveHost(const char* host, in_addr& out) {
    if (!host || !*host) {
        out.s_addr = htonl(INADDR_BROADCAST);
        return true;
    }
    if (inet_pton(AF_INET, host, &out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

}  // namespace

// Socket ---------------------------------------------------------------------------------------------

CUdpSocket::~CUdpSocket() { Close(); }

// With enable 0 it only stores the settings and returns 1; Send and Receive then do nothing.
// Otherwise the old descriptor is replaced, and a failure leaves the socket closed with the reason
// in m_error.
int CUdpSocket::Reopen(int enable, int remotePort, int localPort) {
    m_enabled = enable;
    m_remotePort = remotePort;
    m_localPort = localPort;
    if (!enable) return 1;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = errno;
        return 0;
    }
    SetOptions();
    if (localPort != 0 || !m_localAddress.empty()) {
        if (!Bind(localPort, m_localAddress.c_str())) {
            ::close(m_fd);
            // Marks the descriptor as gone, so a later Close or Reopen does not close a number the
            // system may have given to something else.
            m_fd = -1;
            return 0;
        }
    }
    m_error = 0;
    return 1;
}

void CUdpSocket::SetOptions() {
    if (!m_enabled || m_fd < 0) return;
    const int one = 1;
    const int rcvbuf = kUdpReceiveBufferSize;
    // Without this option the kernel refuses to send to the broadcast address, which is where
    // datagrams go when no target is set.
    setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // No SO_REUSEADDR: with it a second program binds the same port and the
    // kernel hands the devices' answers to one of the two only.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    // Makes the kernel attach the arrival interface to each datagram; Receive reads it and the
    // receive loop filters by it.
    setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
}

// The address must be numeric, as no name lookup is done here; text that does not parse fails with
// EINVAL. An empty address binds to all interfaces.
int CUdpSocket::Bind(int port, const char* localAddress) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (localAddress && *localAddress) {
        if (inet_pton(AF_INET, localAddress, &sa.sin_addr) != 1) {
            m_error = EINVAL;
            return 0;
        }
    } else {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 1;
    m_error = errno;
    return 0;
}

// Asks the kernel rather than returning m_localPort, so a port picked by the system is reported
// with its real number. Returns 0 for a closed or still unbound socket.
int CUdpSocket::BoundPort() const {
    if (m_fd < 0) return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// Index 0 leaves the choice of adapter to the system's routing. Otherwise SendTo attaches the
// index and this source address to each datagram.
void CUdpSocket::SetOutgoingInterface(unsigned ifIndex, const std::string& localAddress) {
    m_outIf = ifIndex;
    m_outAddr = {};
    if (!localAddress.empty()) inet_pton(AF_INET, localAddress.c_str(), &m_outAddr);
}

// One target that works is enough: if the second of three fails, the result is still the byte
// count and SendError is 0. Only when all fail is it -1, with the error of the last one. A
// disabled socket returns 0.
int CUdpSocket::Send(const std::uint8_t* data, int length) {
    if (!m_enabled) return 0;
    int result = -1, error = 0;
    auto one = [&](const char* host) {
        // SendTo can return -1 before its first system call, and an errno left from earlier work
        // would then be reported as the cause.
        errno = 0;
        const int r = SendTo(data, length, m_remotePort, host);
        if (r > 0) result = r;
        else error = errno;
    };
    // The empty host becomes the broadcast address in ResolveHost.
    if (m_targets.empty()) one("");
    for (const auto& host : m_targets) one(host.c_str());
    m_sendError = result > 0 ? 0 : error;
    return result;
}

int CUdpSocket::SendTo(const std::uint8_t* data, int length, int port, const char* host) {
    if (m_fd < 0 || !data || length < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!ResolveHost(host, to.sin_addr)) return -1;
    iovec iov{const_cast<std::uint8_t*>(data), static_cast<size_t>(length)};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (m_outIf != 0) {
        // The chosen adapter carries the datagram, broadcasts included.
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        // The header's length leaves out the trailing padding, while msg_controllen above includes
        // it; CMSG_LEN and CMSG_SPACE are not interchangeable.
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(m_outIf);
        info.ipi_spec_dst = m_outAddr;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    const ssize_t r = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
    return r < 0 ? -1 : static_cast<int>(r);
}

// Returns the byte count, 0 when nothing waits, or -1 on a socket error. The sender, arrivedOn and
// cut are written only when a datagram was read.
int CUdpSocket::Receive(std::uint8_t* buffer, int capacity, std::string& sourceIp, unsigned* arrivedOn, bool* cut) {
    if (!m_enabled || m_fd < 0 || !buffer || capacity <= 0) return 0;
    sockaddr_in from{};
    iovec iov{buffer, static_cast<size_t>(capacity)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + 64] = {};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Must not block, because the endpoint calls this with m_sockLock held and a wait here would
    // stop every send.
    const ssize_t r = ::recvmsg(m_fd, &msg, MSG_DONTWAIT);
    if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    sourceIp = text;
    if (arrivedOn) {
        *arrivedOn = 0;
        // The interface arrives as a control message. If none is found, arrivedOn stays 0, which
        // the receive loop takes as unknown.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                *arrivedOn = static_cast<unsigned>(info.ipi_ifindex);
            }
        }
    }
    // A datagram longer than the buffer is cut; no packet of the protocols is that long.
    if (cut) *cut = (msg.msg_flags & MSG_TRUNC) != 0;
    return static_cast<int>(r);
}

// Forgets the local address as well; OpenSocketLocked sets it again before each Reopen.
void CUdpSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_localAddress.clear();
}

// Endpoint -----------------------------------------------------------------------------------------

CUdpEndpoint& CUdpEndpoint::Shared() {
    static CUdpEndpoint endpoint{Options{}};
    return endpoint;
}

// The wake descriptor, adapter list and socket are set up before the thread starts, because its
// loop uses all three. A socket that fails to open does not stop construction: EnsureOpen tries
// again at the next send.
CUdpEndpoint::CUdpEndpoint(Options options) : m_options(std::move(options)) {
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_options.adapters) m_adapters = *m_options.adapters;
    else GetLocalAdapters(m_adapters);
    {
        std::lock_guard lock(m_sockLock);
        m_socket.SetTargets(m_options.targets);
        OpenSocketLocked();
    }
    m_thread.Start();
}

CUdpEndpoint::~CUdpEndpoint() {
    // The thread is stopped first, since its loop polls both descriptors that are closed below.
    m_thread.Stop();
    std::lock_guard lock(m_sockLock);
    m_socket.Close();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// The caller holds m_sockLock.
bool CUdpEndpoint::OpenSocketLocked() {
    m_socket.SetLocalAddress(m_options.bindAddress);
    // Binding the any-address on the fixed port needs a port; with port 0 the
    // system picks one (tests), so bind explicitly in that case as well.
    if (!m_socket.Reopen(1, m_options.remotePort, m_options.localPort)) return false;
    // Reopen skips binding when port and address are both unset, which shows as port 0. With a
    // bind address it has already bound, BoundPort is not 0, and no second bind is tried.
    if (m_options.localPort == 0 && m_socket.BoundPort() == 0) return m_socket.Bind(0, "") != 0;
    return true;
}

// Ids count upwards and are not handed out again after removal. Listeners run on the receive
// thread with m_listenLock held, so a slow one delays both delivery and this call.
int CUdpEndpoint::AddListener(Listener listener) {
    std::lock_guard lock(m_listenLock);
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

// Called from another thread, it waits for a delivery in progress; once it returns, the listener
// is not called again.
void CUdpEndpoint::RemoveListener(int id) {
    std::lock_guard lock(m_listenLock);
    m_listeners.erase(id);
}

// A result of -1 with error 0 can mean that the socket could not be opened; PortState then has the
// reason.
int CUdpEndpoint::Send(const std::uint8_t* data, int length, int* error) {
    if (error) *error = 0;
    if (!EnsureOpen()) return -1;
    std::lock_guard lock(m_sockLock);
    // EnsureOpen has released the lock again, so the state is checked once more under this one.
    if (!m_socket.IsOpen()) return -1;
    const int sent = m_socket.Send(data, length);
    if (error) *error = m_socket.SendError();
    return sent;
}

bool CUdpEndpoint::EnsureOpen() {
    std::lock_guard lock(m_sockLock);
    if (m_socket.IsOpen()) return true;
    if (!OpenSocketLocked()) return false;
    Wake();  // the receive thread starts watching the new socket
    return true;
}

// While closed, it reports the configured port and the error of the last attempt; EADDRINUSE means
// that another socket holds the port.
UdpPortState CUdpEndpoint::PortState() const {
    std::lock_guard lock(m_sockLock);
    UdpPortState state;
    state.port = m_socket.IsOpen() ? m_socket.BoundPort() : m_options.localPort;
    if (!m_socket.IsOpen()) {
        state.error = m_socket.LastError();
        state.taken = state.error == EADDRINUSE;
    }
    return state;
}

bool CUdpEndpoint::SelectAdapter(const std::wstring& ip) {
    // Done before locking, because RefreshAdapters takes m_sockLock itself. A list given in the
    // options is fixed and not refreshed.
    if (!m_options.adapters) RefreshAdapters();
    std::lock_guard lock(m_sockLock);
    unsigned ifIndex = 0;
    if (!ip.empty()) {
        const auto [found, pos] = IsOwnAddress(m_adapters, ip);
        // An unknown address, or an adapter without an index, is refused before anything changes,
        // so the earlier selection stays in force. An empty address skips this check and selects
        // index 0, meaning all adapters.
        if (!found || m_adapters[pos].IfIndex == 0) return false;
        ifIndex = m_adapters[pos].IfIndex;
    }
    m_selectedIf = ifIndex;
    m_socket.SetOutgoingInterface(ifIndex, WideToAnsi(ip));
    bool ok = m_socket.IsOpen();
    if (!ok) {
        ok = OpenSocketLocked();
        Wake();  // the receive thread starts watching the new socket
    }
    return ok;
}

void CUdpEndpoint::RefreshAdapters() {
    if (m_options.adapters) return;
    std::vector<NetAdapterInfo> list;
    // The system is queried outside the lock, so sending and receiving are held up only for the
    // swap.
    GetLocalAdapters(list);
    std::lock_guard lock(m_sockLock);
    m_adapters = std::move(list);
}

std::vector<NetAdapterInfo> CUdpEndpoint::Adapters() const {
    std::lock_guard lock(m_sockLock);
    return m_adapters;
}

bool CUdpEndpoint::IsOpen() const {
    std::lock_guard lock(m_sockLock);
    return m_socket.IsOpen();
}

int CUdpEndpoint::LocalPort() const {
    std::lock_guard lock(m_sockLock);
    return m_socket.BoundPort();
}

// Each write adds 1 to the event counter, so several wakes before the next read merge into a
// single one.
void CUdpEndpoint::Wake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
    }
}

DWORD CUdpEndpoint::RecvThread::Run() {
    m_owner->ReceiveLoop(*this);
    return 0;
}

// The loop polls without a timeout, so a stop request would go unseen until the next datagram if
// it were not woken.
void CUdpEndpoint::RecvThread::SignalStop(BOOL stop) {
    if (stop) m_owner->Wake();
}

// Runs on the receive thread. Each round picks up the current descriptor under the lock but polls
// without it, so senders are not blocked while it waits.
void CUdpEndpoint::ReceiveLoop(const CSafeThread& thread) {
    std::uint8_t buffer[kUdpMaxDatagram];
    while (!thread.IsStopRequested()) {
        int fd;
        {
            std::lock_guard lock(m_sockLock);
            fd = m_socket.Handle();
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        // With no open socket only the wake descriptor is watched, until EnsureOpen or
        // SelectAdapter opens one and calls Wake.
        const int r = ::poll(fds, fd >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter; otherwise poll would return at once in every following
            // round.
            [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            continue;  // the loop condition sees a stop; a new socket is picked up
        }
        if (fd < 0 || !(fds[1].revents & POLLIN)) continue;
        // Drain what waits, then block again.
        for (;;) {
            std::string sender;
            unsigned arrivedOn = 0;
            bool cut = false;
            int n;
            unsigned selected;
            {
                std::lock_guard lock(m_sockLock);
                n = m_socket.Receive(buffer, sizeof buffer, sender, &arrivedOn, &cut);
                selected = m_selectedIf;
                // The program's own broadcasts come back to it, so datagrams from an adapter's
                // address are dropped and the next one is read.
                if (n > 0 && IsOwnAddress(m_adapters, AnsiToWide(sender)).first) continue;
            }
            if (n <= 0) break;
            // Filters only when both sides are known: with adapter 3 selected, arrival on 2 is
            // dropped, while an unknown arrival (0) passes.
            if (selected != 0 && arrivedOn != 0 && arrivedOn != selected) continue;
            Deliver(buffer, static_cast<size_t>(n), sender, cut);
        }
    }
}

// The datagram points into the receive loop's buffer, which the next read overwrites, so a
// listener must copy what it wants to keep.
void CUdpEndpoint::Deliver(const std::uint8_t* data, size_t size, const std::string& sender, bool cut) {
    UdpDatagram d;
    d.data = data;
    d.size = size;
    d.sender = sender;
    d.cut = cut;
    in_addr addr{};
    if (inet_pton(AF_INET, sender.c_str(), &addr) != 1) return;
    d.senderAddr = ntohl(addr.s_addr);
    {
        // This lock ends before the listeners run, so they can call NoteUsed and NoteStray, which
        // take it themselves.
        std::lock_guard lock(m_tallyLock);
        UdpSenderTally& t = TallyLocked(d.senderAddr);
        t.bytes += size;
        if (cut) ++t.cut;
    }
    std::lock_guard lock(m_listenLock);
    for (auto& [id, listener] : m_listeners) listener(d);
    // Counted after the last listener has returned, once per datagram however many listeners there
    // are.
    m_delivered.fetch_add(1);
}

// The caller holds m_tallyLock for as long as it uses the reference, since another call may erase
// the entry.
UdpSenderTally& CUdpEndpoint::TallyLocked(std::uint32_t sender) {
    auto it = m_tallies.find(sender);
    if (it != m_tallies.end()) return it->second;
    if (m_tallies.size() >= kMaxTallies) {
        // Forget a sender that never sent a readable packet, else the first.
        auto nameless = std::find_if(m_tallies.begin(), m_tallies.end(), [](const auto& e) { return !e.second.hasMac; });
        // The map is ordered by address, so the first entry is the lowest address, not the oldest.
        // A sender that was dropped starts again from zero.
        m_tallies.erase(nameless != m_tallies.end() ? nameless : m_tallies.begin());
    }
    return m_tallies[sender];
}

// Without a MAC only the byte count grows, and a MAC noted earlier stays.
void CUdpEndpoint::NoteUsed(std::uint32_t sender, size_t bytes, const std::uint8_t mac[6]) {
    std::lock_guard lock(m_tallyLock);
    UdpSenderTally& t = TallyLocked(sender);
    t.used += bytes;
    if (!mac) return;
    t.hasMac = true;
    std::copy(mac, mac + 6, t.mac.begin());
}

void CUdpEndpoint::NoteStray(std::uint32_t sender) {
    std::lock_guard lock(m_tallyLock);
    ++TallyLocked(sender).strays;
}

// Returns a copy, so the caller can go through it without the lock while the receive thread keeps
// counting.
std::map<std::uint32_t, UdpSenderTally> CUdpEndpoint::Tallies() const {
    std::lock_guard lock(m_tallyLock);
    return m_tallies;
}
