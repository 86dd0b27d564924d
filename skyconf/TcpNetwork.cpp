/*
 * Carries plain TCP bytes behind the IotNetwork interface and holds the connect and stop code that
 * the TLS network uses too. TcpNetwork::Connect gets its socket from ConnectTcpSocket, which
 * resolves the host, registers the socket with an optional NetStop and waits for the connection.
 * Read, ReadSome and Write then poll before they call recv or send, so a timer governs their
 * waits. NetStop shares the descriptor under a lock: a stop shuts the socket down, while the owner
 * detaches it before closing it.
 */
#include "skyconf/IotNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool ResolveIpv4(const std::string& host, std::uint16_t port, sockaddr_in* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // The AF_INET hint limits the results to IPv4, which makes the copy into a sockaddr_in below
    // fit. Only the first address is used.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    std::memcpy(out, list->ai_addr, sizeof(sockaddr_in));
    // The lookup got no service name, so the port is filled in here in network byte order: 443 is
    // stored as the bytes 01 BB.
    out->sin_port = htons(port);
    freeaddrinfo(list);
    return true;
}

namespace {

constexpr std::uint32_t kConnectWaitMs = 3000;
constexpr std::uint32_t kLateBytesMs = 3000;

// Waits for `events` on the socket; 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, std::uint32_t ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, static_cast<int>(ms));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // Ready also covers a socket in error or hung up, as poll reports those unasked; the recv,
        // send or SO_ERROR check that follows finds out which it is.
        return r > 0 ? 1 : 0;
    }
}

class TcpNetwork final : public IotNetwork {
public:
    TcpNetwork(std::string host, std::uint16_t port, std::uint32_t timeoutMs)
        : host_(std::move(host)), port_(port), timeoutMs_(timeoutMs) {}
    ~TcpNetwork() override { Disconnect(); }

    int Socket() const override { return fd_; }

    void SetConnectDeadline(const IotTimer& deadline) override {
        deadline_ = deadline;
        bounded_ = true;
    }

    void SetStop(NetStop* stop) override { stop_ = stop; }

    int Connect() override {
        Disconnect();
        // With 1200 ms left on the deadline the connect waits 1200 ms, with 10000 ms left it waits
        // 3000. An expired deadline gives 0, a single look without waiting.
        const std::uint32_t wait = bounded_ ? std::min(kConnectWaitMs, deadline_.LeftMs()) : kConnectWaitMs;
        int fd = -1;
        switch (ConnectTcpSocket(host_, port_, wait, &fd, stop_)) {
        case TcpConnectError::kNone: break;
        case TcpConnectError::kStopped: return kNetStopped;
        default: return kNetTcpConnectFailed;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
        // Set only after success, so a failed Connect leaves fd_ at -1 from the Disconnect above,
        // and later reads and writes fail at once.
        fd_ = fd;
        closedByPeer_ = false;
        return kNetSuccess;
    }

    // Fills the whole buffer or fails. For 4 bytes on a 1000 ms timer, with 2 received by then,
    // the read goes on for up to 3000 ms more before kNetReadTimeout; with none received it ends
    // at the first expiry.
    int Read(std::uint8_t* buffer, std::size_t length, const IotTimer& timer) override {
        if (fd_ < 0) return kNetReadError;
        std::size_t got = 0;
        bool late = false;
        IotTimer lateTimer;
        while (got < length) {
            const IotTimer& active = late ? lateTimer : timer;
            // timeoutMs_ only limits a single poll. When it passes without data the loop goes
            // round again, and the timers decide when the read ends.
            std::uint32_t wait = std::min(timeoutMs_, active.LeftMs());
            int ready = WaitFor(fd_, POLLIN, wait);
            if (ready < 0) return kNetReadError;
            if (ready > 0) {
                ssize_t n = ::recv(fd_, buffer + got, length - got, 0);
                if (n == 0 || (n < 0 && errno == ECONNRESET)) return PeerClosed(kNetReadError);
                if (n < 0 && errno != EINTR && errno != EAGAIN) return kNetReadError;
                if (n > 0) got += static_cast<std::size_t>(n);
                if (got == length) break;
            }
            if (!late && timer.Expired()) {
                if (got == 0) return kNetReadTimeout;
                // A packet that started in time gets a little longer to complete.
                late = true;
                lateTimer.CountdownMs(kLateBytesMs);
            } else if (late && lateTimer.Expired()) {
                return kNetReadTimeout;
            }
        }
        return kNetSuccess;
    }

    int ReadSome(std::uint8_t* buffer, std::size_t capacity, std::uint32_t waitMs) override {
        if (fd_ < 0) return kNetReadError;
        int ready = WaitFor(fd_, POLLIN, waitMs);
        if (ready < 0) return kNetReadError;
        if (ready == 0) return kNetReadTimeout;
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, capacity, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return kNetReadError;
            // Returns the byte count, or 0 when the peer has closed its side.
            return static_cast<int>(n);
        }
    }

    int Write(const std::uint8_t* data, std::size_t length, const IotTimer& timer) override {
        if (fd_ < 0) return kNetWriteError;
        std::size_t sent = 0;
        while (sent < length) {
            int ready = WaitFor(fd_, POLLOUT, timer.LeftMs());
            if (ready < 0) return kNetWriteError;
            if (ready > 0) {
                // The connected socket is in blocking mode, so without MSG_DONTWAIT a large send
                // could block past the timer. MSG_NOSIGNAL turns a lost peer into EPIPE instead of
                // a SIGPIPE that could end the process.
                ssize_t n = ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) return PeerClosed(kNetWriteError);
                if (n < 0 && errno != EINTR && errno != EAGAIN) return kNetWriteError;
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            if (sent < length && timer.Expired()) return kNetWriteTimeout;
        }
        return kNetSuccess;
    }

    bool ClosedByPeer() const override { return closedByPeer_; }

    int Disconnect() override {
        if (fd_ >= 0) {
            // Detached before the close: the system may reuse the number at once, and a Stop
            // arriving then would shut down an unrelated socket.
            if (stop_) stop_->Detach(fd_);
            ::close(fd_);
        }
        fd_ = -1;
        return kNetSuccess;
    }

private:
    int PeerClosed(int rc) {
        closedByPeer_ = true;
        return rc;
    }

    std::string host_;
    std::uint16_t port_;
    std::uint32_t timeoutMs_;
    int fd_ = -1;
    bool closedByPeer_ = false;  // kept past Disconnect, until the next Connect
    NetStop* stop_ = nullptr;
    IotTimer deadline_;
    bool bounded_ = false;
};

}  // namespace

void NetStop::Stop() {
    std::lock_guard lock(lock_);
    stopped_ = true;
    // The socket stays open (its owner closes it); every wait on it ends.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool NetStop::Attach(int fd) {
    std::lock_guard lock(lock_);
    // The check and the store share one lock with Stop. Either Stop came first and the socket is
    // refused, or Stop finds the descriptor and shuts it down.
    if (stopped_) return false;
    fd_ = fd;
    return true;
}

void NetStop::Detach(int fd) {
    std::lock_guard lock(lock_);
    // A detach for an earlier socket leaves a newer registered one alone.
    if (fd_ == fd) fd_ = -1;
}

TcpConnectError ConnectTcpSocket(const std::string& host, std::uint16_t port, std::uint32_t waitMs, int* out,
                                 NetStop* stop) {
    if (stop && stop->Stopped()) return TcpConnectError::kStopped;
    sockaddr_in addr{};
    if (!ResolveIpv4(host, port, &addr)) return TcpConnectError::kLookup;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return TcpConnectError::kSocket;
    if (stop && !stop->Attach(fd)) {
        ::close(fd);
        return TcpConnectError::kStopped;
    }
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int why = r < 0 ? errno : 0;
    if (r < 0 && why == EINPROGRESS) {
        int err = 0;
        socklen_t len = sizeof(err);
        // A non-blocking connect reports writable on failure too, so SO_ERROR gives the real
        // outcome. After a time-out err is still 0, which ends as kConnect; only ECONNREFUSED ends
        // as kRefused.
        if (WaitFor(fd, POLLOUT, waitMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            r = -1;
            why = err;
        } else {
            r = 0;
        }
    }
    if (r < 0) {
        if (stop) stop->Detach(fd);
        ::close(fd);
        // Checked after the failure, because a Stop ends the wait by shutting the socket down and
        // would otherwise look like a failed connection.
        if (stop && stop->Stopped()) return TcpConnectError::kStopped;
        return why == ECONNREFUSED ? TcpConnectError::kRefused : TcpConnectError::kConnect;
    }
    // Switches off Nagle's algorithm, so small packets are not held back until earlier data is
    // acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    *out = fd;
    // From here the caller owns the socket, which is still non-blocking and still attached to
    // `stop`. `out` is written on this path only.
    return TcpConnectError::kNone;
}

std::unique_ptr<IotNetwork> MakeTcpNetwork(std::string host, std::uint16_t port, std::uint32_t networkTimeoutMs) {
    return std::make_unique<TcpNetwork>(std::move(host), port, networkTimeoutMs);
}
