#pragma once
// A scripted TCP peer on 127.0.0.1: every accepted connection is handed to the
// test's handler on the peer's thread, one after another, and closed afterwards.
// Used as a raw MQTT broker and as an HTTP server whose bytes the test chooses.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace testkit {

// A free TCP port on 127.0.0.1 (bound, read back and released).
std::uint16_t FreeLoopbackPort();
// A socket listening on 127.0.0.1:*port (0: a free port, written back); -1 on failure.
int ListenLoopback(std::uint16_t* port);
// A TCP port on 127.0.0.1 where nothing listens for as long as this lives: it
// is held bound without listening, so a connection there is refused and no
// other test process started meanwhile can take the port.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
// True once something accepts connections on 127.0.0.1:port (bounded wait).
bool WaitForListener(std::uint16_t port, int timeoutMs);

class RawPeer {
public:
    using Handler = std::function<void(int fd)>;

    explicit RawPeer(Handler handler);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

    // Helpers for handlers; every wait is bounded by its time-out.
    static bool SendAll(int fd, const std::string& bytes);
    static bool RecvExact(int fd, std::size_t length, std::string* out, int timeoutMs);
    // What arrives until the peer stops sending for `quietMs` or closes.
    static std::string RecvUntilQuiet(int fd, int quietMs, int timeoutMs);
    // Reads until the head of an HTTP request ("\r\n\r\n") and its announced body.
    static std::string RecvHttpRequest(int fd, int timeoutMs);
    // True when the other side closed the connection within the time.
    static bool WaitClosed(int fd, int timeoutMs);
    // A peer that trickles: the bytes one at a time, `delayMs` apart, until all
    // are out or the other side has gone. The bytes handed over.
    static std::size_t Trickle(int fd, const std::string& bytes, int delayMs);
    // A peer that floods: blocks of bytes as fast as the other side takes
    // them, until it goes or `limitMs` pass. The bytes handed over.
    static std::uint64_t Flood(int fd, int limitMs);

    // MQTT framing for raw broker scripts.
    static std::string MqttPacket(std::uint8_t firstByte, const std::string& body);
    // One packet: its first byte and the bytes after the remaining length.
    static bool ReadMqttPacket(int fd, int timeoutMs, std::uint8_t* firstByte, std::string* body);

private:
    void Run();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace testkit
