#pragma once
// A relay on 127.0.0.1 between the MQTT client under test and its broker: the
// network between them, owned by the test. It forwards every byte both ways
// and breaks the links the way networks and brokers break them: all at once (a
// broker's restart, a network gone), at the moment the client sends a packet
// of some kind (a subscription of a device being opened, a publish waiting
// for its acknowledgement), or right after the broker accepted a connection.
// While the network is down, a connection is taken and closed at once.
// Everything it did is counted, so a test waits for the event, not for time.
// One thread forwards every link, a read at a time, waiting for each write:
// made for the light traffic of sessions and commands, not for streams.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testkit {

class LinkRelay {
public:
    explicit LinkRelay(std::uint16_t upstreamPort);
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    // Where clients connect; the same for the relay's whole life.
    std::uint16_t Port() const { return port_; }

    // Every link closed on both sides at once.
    void Cut();
    // The network goes down (connections taken and closed at once, nothing
    // forwarded) or comes back.
    void SetDown(bool down);
    // The next `links` connections are closed right after the broker's
    // CONNACK has reached the client, as a broker does that accepts and drops.
    void DropAfterConnack(int links);
    // The next packet of MQTT type `type` (3 PUBLISH, 8 SUBSCRIBE...) that a
    // client sends is lost with its link, and the network goes down with it.
    void CutAtClientPacket(int type);

    // Connections forwarded to the broker.
    int Links() const { return links_.load(); }
    // Connections taken and closed while the network was down.
    int Refused() const { return refused_.load(); }
    // Links closed right after their CONNACK.
    int Dropped() const { return dropped_.load(); }
    // Links cut at a client packet.
    int CutsAtPacket() const { return cutsAtPacket_.load(); }
    // Links on which the broker answered more than the connection itself (a
    // SUBACK, a PINGRESP, a PUBACK...): connections the client went on to use.
    int Used() const { return used_.load(); }

private:
    struct Link;
    void Run();
    void Wake();
    // Reads what one side sent and forwards it; false when the link ends.
    bool Pump(Link& link, bool fromClient);
    void Close(Link& link);

    std::uint16_t upstream_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};

    std::mutex mutex_;  // the orders below, taken by the relay's thread
    bool cut_ = false;
    bool down_ = false;
    int dropAfterConnack_ = 0;
    int cutAtType_ = 0;

    std::vector<std::unique_ptr<Link>> live_;  // the relay's thread only
    std::atomic<bool> stop_{false};
    std::atomic<int> links_{0}, refused_{0}, dropped_{0}, cutsAtPacket_{0}, used_{0};
    std::thread thread_;
};

}  // namespace testkit
