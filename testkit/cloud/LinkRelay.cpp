/*
 * Carries bytes between loopback clients and the broker's port, and ends links on order. The order
 * calls store what is wanted under mutex_, and the relay's own thread acts on it in Run, which
 * polls the listener, a wake pipe and both sockets of each link. Pump handles one read in one
 * direction and returns false when its link must end; Run then closes the link and erases it from
 * live_. Only that thread touches live_ until the destructor has joined it, so the list needs no
 * lock.
 */
#include "testkit/cloud/LinkRelay.h"

#include "testkit/cloud/RawPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testkit {
namespace {

constexpr std::size_t kConnackBytes = 4;  // CONNACK: its fixed header and two bytes

int ConnectLoopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closed as a broker closes a connection it ends: what was sent arrives, then the end.
void EndConnection(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

// One client's connection and its connection to the broker.
struct LinkRelay::Link {
    int client = -1;
    int upstream = -1;
    bool dropAfterConnack = false;
    // Makes used_ count the link once, however much the broker sends later.
    bool used = false;
    std::size_t fromBroker = 0;  // bytes the broker sent on it
    // Where the client's stream stands: reading a fixed header (its first byte
    // and remaining length) or skipping the rest of a packet.
    int headerBytes = 0;  // of the remaining length read so far; 0 before the first byte
    std::size_t remaining = 0;
    // Weight of the next length byte: 1, then 128, then 16384.
    std::size_t multiplier = 1;
    // Kept between reads, so a packet split over several recv calls does not put the parser out of
    // step.
    std::size_t skip = 0;
};

LinkRelay::LinkRelay(std::uint16_t upstreamPort) : upstream_(upstreamPort) {
    listenFd_ = ListenLoopback(&port_);
    // Non-blocking, so that draining the pipe in Run ends when it is empty. If the pipe fails, the
    // ends stay -1, which poll ignores.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

LinkRelay::~LinkRelay() {
    // The flag is set before the wake, so the woken thread finds it. The sockets are closed after
    // the join because Run still uses them until then.
    stop_ = true;
    Wake();
    thread_.join();
    for (auto& link : live_) Close(*link);
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
}

// A failed write on a full pipe can be ignored: the bytes already in it wake the thread.
void LinkRelay::Wake() {
    const char b = 1;
    if (wakeFds_[1] >= 0) [[maybe_unused]] auto n = ::write(wakeFds_[1], &b, 1);
}

void LinkRelay::Cut() {
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
    }
    // Run polls without a timeout, so on a quiet relay the order would otherwise wait for the next
    // traffic.
    Wake();
}

// No wake is needed: the flag is read when the next connection is accepted.
void LinkRelay::SetDown(bool down) {
    std::lock_guard lock(mutex_);
    down_ = down;
}

void LinkRelay::DropAfterConnack(int links) {
    std::lock_guard lock(mutex_);
    // Replaces what is left of an earlier order; the numbers are not added up.
    dropAfterConnack_ = links;
}

// The order is used up by the first matching packet; 0 withdraws it.
void LinkRelay::CutAtClientPacket(int type) {
    std::lock_guard lock(mutex_);
    cutAtType_ = type;
}

void LinkRelay::Close(Link& link) {
    EndConnection(link.client);
    EndConnection(link.upstream);
    // With both set to -1, a second Close does nothing.
    link.client = link.upstream = -1;
}

bool LinkRelay::Pump(Link& link, bool fromClient) {
    std::uint8_t buffer[16384];
    const ssize_t n = ::recv(fromClient ? link.client : link.upstream, buffer, sizeof(buffer), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    const auto size = static_cast<std::size_t>(n);
    if (!fromClient) {
        std::size_t forward = size;
        // fromBroker still excludes this read here. If 9 bytes arrive first, 4 - 0 = 4 are
        // forwarded; if 2 had come before, only 2 more are.
        if (link.dropAfterConnack) forward = std::min(size, kConnackBytes - std::min(kConnackBytes, link.fromBroker));
        link.fromBroker += size;
        if (!link.used && link.fromBroker > kConnackBytes && !link.dropAfterConnack) {
            link.used = true;
            ++used_;
        }
        if (forward > 0 && !RawPeer::SendAll(link.client, std::string(reinterpret_cast<char*>(buffer), forward)))
            return false;
        // A CONNACK that arrives in pieces keeps the link open until its fourth byte has been
        // passed on.
        if (link.dropAfterConnack && link.fromBroker >= kConnackBytes) {
            ++dropped_;
            return false;
        }
        return true;
    }
    // From the client: forwarded packet by packet, so that one of a kind can be lost with the link.
    std::size_t at = 0;
    // This walk only finds packet boundaries; the bytes themselves are sent in one go after it,
    // unless a cut ends the link first.
    while (at < size) {
        if (link.skip > 0) {
            const std::size_t part = std::min(link.skip, size - at);
            link.skip -= part;
            at += part;
            continue;
        }
        const std::uint8_t b = buffer[at];
        if (link.headerBytes == 0) {
            int cutType;
            {
                // Matching, clearing the order and taking the network down happen under one lock,
                // so one packet uses up the order and a client that reconnects at once already
                // finds the network down. The type is the upper four bits: 0x82 >> 4 is 8, a
                // SUBSCRIBE.
                std::lock_guard lock(mutex_);
                cutType = cutAtType_;
                if (cutType != 0 && (b >> 4) == cutType) {
                    cutAtType_ = 0;
                    down_ = true;
                }
            }
            if (cutType != 0 && (b >> 4) == cutType) {
                // What came before the packet reaches the broker; the packet does not.
                if (at > 0) RawPeer::SendAll(link.upstream, std::string(reinterpret_cast<char*>(buffer), at));
                ++cutsAtPacket_;
                return false;
            }
            link.headerBytes = 1;
            link.remaining = 0;
            link.multiplier = 1;
            ++at;
            continue;
        }
        // Seven bits per byte, lowest first, with the top bit meaning that another follows: 0xAC
        // 0x02 gives 44 + 2 * 128 = 300.
        link.remaining += (b & 0x7F) * link.multiplier;
        link.multiplier *= 128;
        ++at;
        if (b & 0x80) continue;
        link.headerBytes = 0;
        // For a packet without a body this is 0, and the next byte is read as a new fixed header.
        link.skip = link.remaining;
    }
    return RawPeer::SendAll(link.upstream, std::string(reinterpret_cast<char*>(buffer), size));
}

void LinkRelay::Run() {
    while (!stop_) {
        // Rebuilt on each pass: entry 0 is the listener, 1 the pipe, and link i has entries 2 + 2i
        // and 3 + 2i. live_ must not change before those results are used below.
        std::vector<pollfd> fds;
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFds_[0], POLLIN, 0});
        for (auto& link : live_) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->upstream, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (stop_) break;
        // Drained before cut_ is read. Cut sets the flag first and writes second, so an order this
        // pass misses leaves a byte for the next poll.
        if (fds[1].revents) {
            char drain[64];
            while (::read(wakeFds_[0], drain, sizeof(drain)) > 0) {
            }
        }
        bool cut;
        {
            std::lock_guard lock(mutex_);
            cut = cut_;
            cut_ = false;
        }
        std::vector<bool> ended(live_.size(), cut);
        for (std::size_t i = 0; i < live_.size() && !cut; ++i) {
            const short client = fds[2 + 2 * i].revents, upstream = fds[3 + 2 * i].revents;
            if ((client && !Pump(*live_[i], true)) || (upstream && !Pump(*live_[i], false))) ended[i] = true;
        }
        // Backwards, so that erasing a link does not shift the ones still to be checked against
        // ended.
        for (std::size_t i = live_.size(); i-- > 0;) {
            if (!ended[i]) continue;
            Close(*live_[i]);
            live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Accepted after the cut was carried out, so a connection taken in this same pass survives
        // it.
        if (fds[0].revents) {
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            bool down, drop = false;
            {
                std::lock_guard lock(mutex_);
                down = down_;
                // Connections refused while the network is down do not use up the count.
                if (!down && dropAfterConnack_ > 0) {
                    --dropAfterConnack_;
                    drop = true;
                }
            }
            const int upstream = down ? -1 : ConnectLoopback(upstream_);
            // A broker that cannot be reached is treated and counted like a network that is down.
            if (upstream < 0) {
                ++refused_;
                EndConnection(client);
                continue;
            }
            auto link = std::make_unique<Link>();
            link->client = client;
            link->upstream = upstream;
            link->dropAfterConnack = drop;
            live_.push_back(std::move(link));
            ++links_;
        }
    }
}

}  // namespace testkit
