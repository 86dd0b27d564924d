#include "testkit/cloud/RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// On entry *port is the wanted port, or 0 to let the system choose; on success it holds the bound
// one. On failure it is left unchanged and -1 is returned. The caller owns the descriptor.
int ListenLoopback(std::uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(*port);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// Returns 0 on failure. Nothing holds the port once this returns, so a caller must be ready to
// find it taken.
std::uint16_t FreeLoopbackPort() {
    std::uint16_t port = 0;
    int fd = ListenLoopback(&port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Binds the port but never listens on it, so connections are refused while the port stays
// occupied. port_ is set only when every step succeeded.
RefusingLoopbackPort::RefusingLoopbackPort() {
    // Without SO_REUSEADDR: no other socket may bind the port while it is held.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
}

// Tries at least once, even with a timeout of 0, and uses a new socket for each try. The listener
// sees the successful probe as a connection that closes at once.
bool WaitForListener(std::uint16_t port, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        if (ok) return true;
        ::usleep(20000);
    } while (Clock::now() < end);
    return false;
}

RawPeer::RawPeer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ListenLoopback(&port_);
    thread_ = std::thread([this] { Run(); });
}

// The join waits for a running handler to return, so a handler must not block forever.
RawPeer::~RawPeer() {
    stop_ = true;
    thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void RawPeer::Run() {
    while (!stop_ && listenFd_ >= 0) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop_ when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before the handler runs, so the connection already shows while it is being
        // served.
        ++connections_;
        handler_(fd);
        ::close(fd);
    }
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE that would end the process.
bool RawPeer::SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns how many bytes the system accepted, which is not proof that the peer read them.
std::size_t RawPeer::Trickle(int fd, const std::string& bytes, int delayMs) {
    std::size_t sent = 0;
    for (char c : bytes) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return sent;
}

std::uint64_t RawPeer::Flood(int fd, int limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    const std::string block(65536, 'f');
    std::uint64_t sent = 0;
    while (Clock::now() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, MsLeft(end)) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
        // POLLOUT promises only some room, and a blocking send of the whole block could last
        // beyond the limit.
        ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        sent += static_cast<std::uint64_t>(n);
    }
    return sent;
}

// On false, out keeps whatever had arrived. A length of 0 succeeds without touching the socket.
bool RawPeer::RecvExact(int fd, std::size_t length, std::string* out, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    out->clear();
    char buf[65536];
    while (out->size() < length) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, MsLeft(end)) <= 0) return false;
        // Never asks for more than is missing, so bytes of a following message stay in the socket
        // for the next call.
        std::size_t want = std::min(sizeof(buf), length - out->size());
        ssize_t n = ::recv(fd, buf, want, 0);
        if (n <= 0) return false;
        out->append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Silence, the overall timeout and a closed connection all end it the same way, with what was read
// so far.
std::string RawPeer::RecvUntilQuiet(int fd, int quietMs, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string out;
    char buf[4096];
    while (MsLeft(end) > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, std::min(quietMs, MsLeft(end))) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Returns early with an incomplete request when the time runs out or the peer closes.
std::string RawPeer::RecvHttpRequest(int fd, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string out;
    char buf[4096];
    for (;;) {
        std::size_t headEnd = out.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t body = 0;
            std::size_t pos = out.find("Content-Length: ");
            // 16 is the length of the searched text, and a match beyond the head belongs to the
            // body and is ignored. With the head ending at 50 and a length of 10, the request is
            // complete at 50 + 4 + 10 = 64 bytes.
            if (pos != std::string::npos && pos < headEnd) body = std::strtoul(out.c_str() + pos + 16, nullptr, 10);
            if (out.size() >= headEnd + 4 + body) return out;
        }
        pollfd p{fd, POLLIN, 0};
        if (MsLeft(end) == 0 || ::poll(&p, 1, MsLeft(end)) <= 0) return out;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Data that still arrives is read and thrown away, since the end only shows after it. A reset
// counts as closed too.
bool RawPeer::WaitClosed(int fd, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (MsLeft(end) > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, MsLeft(end)) <= 0) return false;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return true;
    }
    return false;
}

std::string RawPeer::MqttPacket(std::uint8_t firstByte, const std::string& body) {
    std::string out(1, static_cast<char>(firstByte));
    std::size_t rem = body.size();
    // Body size in groups of seven bits, lowest first: 200 gives 72 with the top bit set, 0xC8,
    // then 0x01. Running the loop at least once gives an empty body its single zero byte.
    do {
        std::uint8_t b = rem % 128;
        rem /= 128;
        if (rem) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (rem);
    return out + body;
}

// The header is read byte by byte because its length is not known beforehand. The timeout applies
// to each read anew, so the whole call may take longer than timeoutMs.
bool RawPeer::ReadMqttPacket(int fd, int timeoutMs, std::uint8_t* firstByte, std::string* body) {
    std::string head;
    if (!RecvExact(fd, 1, &head, timeoutMs)) return false;
    *firstByte = static_cast<std::uint8_t>(head[0]);
    std::size_t rem = 0, mult = 1;
    for (int i = 0; i < 4; ++i) {
        std::string b;
        if (!RecvExact(fd, 1, &b, timeoutMs)) return false;
        auto v = static_cast<std::uint8_t>(b[0]);
        rem += (v & 0x7F) * mult;
        mult *= 128;
        if (!(v & 0x80)) break;
    }
    return RecvExact(fd, rem, body, timeoutMs);
}

}  // namespace testkit
