#pragma once
// The network seam under the MQTT and HTTP clients: plain TCP or TLS.
#include "skyconf/IotTimer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Codes of the network layers (the MQTT client's table holds them with the rest).
enum IotNetCode : int {
    kNetPhysicalConnected = 6,
    kNetSuccess = 0,
    kNetTcpConnectFailed = -3,
    kNetTlsConnectFailed = -4,
    kNetWriteError = -7,
    kNetWriteTimeout = -10,
    kNetReadTimeout = -11,
    kNetReadError = -12,
    kNetTlsEntropyFailed = -16,
    kNetTlsSocketFailed = -22,
    kNetTlsHostNotFound = -23,
    kNetTlsConnectRefused = -24,
    kNetTlsNothingRead = -25,
    kNetStopped = -42,  // another thread stopped the connection (NetStop)
};

// Lets another thread end what a connection waits for, at once: Stop shuts the
// connection's socket down, so that connecting, the TLS handshake and every
// read end now. The network layers hand it their socket while it is open.
class NetStop {
public:
    void Stop();
    bool Stopped() const { return stopped_.load(); }
    // Takes stops back for the next connection.
    void Rearm() { stopped_ = false; }
    // The connection's socket while it is open; false (and nothing kept) once stopped.
    bool Attach(int fd);
    void Detach(int fd);

private:
    std::mutex lock_;
    int fd_ = -1;
    std::atomic<bool> stopped_{false};
};

class IotNetwork {
public:
    virtual ~IotNetwork() = default;

    virtual int Socket() const = 0;
    // Bounds the connection and its set-up (the TLS handshake included): past
    // this moment Connect gives up. Without it each layer keeps its own bound.
    virtual void SetConnectDeadline(const IotTimer& deadline) = 0;
    virtual int Connect() = 0;
    // Reads exactly `length` bytes before the timer expires; when the timer expires
    // with part of them read, the rest may take up to 3000 ms more. 0 or a code.
    virtual int Read(std::uint8_t* buffer, std::size_t length, const IotTimer& timer) = 0;
    // One read of what is there, waiting up to `waitMs` (3 s by default) for
    // something: the number of bytes (> 0), 0 when the peer closed the connection,
    // or a code (-11 when nothing came in time).
    virtual int ReadSome(std::uint8_t* buffer, std::size_t capacity, std::uint32_t waitMs = 3000) = 0;
    // Writes all bytes before the timer expires. 0 or a code.
    virtual int Write(const std::uint8_t* data, std::size_t length, const IotTimer& timer) = 0;
    virtual int Disconnect() = 0;
    // The last connection ended because the other side closed or reset it (not
    // by a time-out or a local error); it stays told after Disconnect, until
    // the next Connect.
    virtual bool ClosedByPeer() const { return false; }
    virtual int IsConnected() const { return kNetPhysicalConnected; }
    // Who may stop the connection from another thread (null: nobody); set before Connect.
    virtual void SetStop(NetStop* stop) = 0;
};

// Plain TCP. `networkTimeoutMs` is the length of one round of waiting for data.
std::unique_ptr<IotNetwork> MakeTcpNetwork(std::string host, std::uint16_t port, std::uint32_t networkTimeoutMs);

// TLS over TCP, verifying the server against the trusted roots and `host`.
std::unique_ptr<IotNetwork> MakeTlsNetwork(std::string host, std::uint16_t port, std::uint32_t handshakeTimeoutMs);

// Trusted roots of the TLS layer: a PEM file; empty selects the system store
// (the default).
void SetTlsCaFile(const std::string& path);
std::string GetTlsCaFile();

// Shared by both layers: the IPv4 address of `host`, false when it does not resolve.
struct sockaddr_in;
bool ResolveIpv4(const std::string& host, std::uint16_t port, sockaddr_in* out);

// A TCP connection to host:port made within `waitMs`; the socket comes back
// non-blocking. 0, or why it failed.
// With `stop`, the socket is attached to it from its creation (the caller
// detaches it before closing it).
// kRefused: the host answered that nothing listens on the port.
enum class TcpConnectError { kNone = 0, kLookup, kSocket, kConnect, kRefused, kStopped };
TcpConnectError ConnectTcpSocket(const std::string& host, std::uint16_t port, std::uint32_t waitMs, int* fd,
                                 NetStop* stop = nullptr);
