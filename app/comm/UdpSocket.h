#pragma once
// The UDP side of the network protocols. CUdpSocket is one datagram socket;
// CUdpEndpoint is the process's one socket on the protocols' port, shared by
// both protocols: it binds the any-address, learns each datagram's arriving
// interface (IP_PKTINFO), drops the computer's own broadcasts and hands every
// other datagram to its listeners, which tell their packets apart by layout.
// Its receive thread blocks in poll() on the socket and an eventfd that wakes
// it for a stop, so a waiting endpoint costs no CPU.
//
// The devices answer to the port, whoever asked: a second program on it would
// take answers from the first. So the endpoint holds its port alone; when
// another program holds it, the endpoint stays closed, says who holds it, and
// tries again at the next send.
//
// Per sender it counts what arrived and what of it the protocols could read,
// so that an exchange without its answer can tell a silent device from one
// that sent something nobody could read.
//
// The broadcast target, the ports and the adapter list are options, so tests
// talk to fake devices on 127.0.0.x or inside a network namespace.
#include "foundation/SafeThread.h"
#include "app/device/NetAddressHelpers.h"

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

constexpr int kNetProtocolPort = 8800;
constexpr int kUdpReceiveBufferSize = 0x82000;
constexpr int kUdpMaxDatagram = 2048;

class CUdpSocket {
public:
    CUdpSocket() = default;
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Stores the values; with enable 0 keeps the current socket and returns 1.
    // Otherwise a new non-blocking IPv4 datagram socket with the options, bound
    // to localPort on localAddress when localPort is not 0. 0 on failure.
    int Reopen(int enable, int remotePort, int localPort);
    // SO_BROADCAST, the receive buffer size and IP_PKTINFO; never SO_REUSEADDR:
    // the port is this socket's alone.
    void SetOptions();
    // Dotted address or empty for any; 1 when bound.
    int Bind(int port, const char* localAddress);
    // errno of the last failed open or bind; 0 after a success.
    int LastError() const { return m_error; }
    // To every target host (the limited broadcast when none is set) at the
    // remote port; the bytes sent to the last target that took them, -1 when
    // none did, 0 when not enabled.
    int Send(const std::uint8_t* data, int length);
    // errno of the last send no target took; 0 after a send that went out.
    int SendError() const { return m_sendError; }
    // One datagram to host:port (dotted, a name, or empty for 255.255.255.255); -1 on error.
    int SendTo(const std::uint8_t* data, int length, int port, const char* host);
    // One waiting datagram of at most `capacity` bytes, without blocking: its
    // length, 0 when none waits (or not enabled), -1 on error; the sender's
    // dotted address, the interface it arrived on, and whether the datagram
    // was longer than the buffer (its rest is lost).
    int Receive(std::uint8_t* buffer, int capacity, std::string& sourceIp, unsigned* arrivedOn = nullptr,
                bool* cut = nullptr);
    void Close();

    int Handle() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Port actually bound (the system's choice when 0 was asked).
    int BoundPort() const;

    void SetTargets(std::vector<std::string> hosts) { m_targets = std::move(hosts); }
    const std::vector<std::string>& Targets() const { return m_targets; }
    // Sends leave through this interface (0: the routing table decides).
    void SetOutgoingInterface(unsigned ifIndex, const std::string& localAddress);
    void SetLocalAddress(const std::string& address) { m_localAddress = address; }
    void SetEnabled(int enabled) { m_enabled = enabled; }

private:
    int m_fd = -1;
    int m_error = 0;
    int m_sendError = 0;
    int m_enabled = 1;
    int m_remotePort = 0;
    int m_localPort = 0;
    std::vector<std::string> m_targets;  // empty: 255.255.255.255
    std::string m_localAddress;          // bind address; empty: any
    unsigned m_outIf = 0;
    in_addr m_outAddr{};
};

// One datagram as the endpoint hands it on.
struct UdpDatagram {
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    std::string sender;          // dotted IPv4
    std::uint32_t senderAddr = 0;  // a.b.c.d as a << 24 | b << 16 | c << 8 | d
    bool cut = false;            // longer than one read takes: its rest is lost
};

// What one sender has sent to the endpoint since it opened.
struct UdpSenderTally {
    std::uint64_t bytes = 0;    // received
    std::uint64_t used = 0;     // bytes of packets a protocol could read
    std::uint64_t cut = 0;      // datagrams longer than a read takes
    std::uint64_t strays = 0;   // readable answers that no request was waiting for
    bool hasMac = false;        // the device address its readable packets carry
    std::array<std::uint8_t, 6> mac{};
};

// Why the endpoint has no socket.
struct UdpPortState {
    int port = 0;
    bool taken = false;  // another socket holds the port
    int error = 0;       // errno of the failed bind (0: open)
};

class CUdpEndpoint {
public:
    struct Options {
        int localPort = kNetProtocolPort;       // 0: any free port (tests)
        int remotePort = kNetProtocolPort;
        std::vector<std::string> targets;       // empty: the limited broadcast
        std::string bindAddress;                // empty: any
        // Fixed adapter list; unset: the system's, refreshed on demand.
        std::optional<std::vector<NetAdapterInfo>> adapters;
    };
    using Listener = std::function<void(const UdpDatagram& datagram)>;
    // Senders counted at once: a hostile peer cannot grow the table.
    static constexpr size_t kMaxTallies = 256;

    // The process's endpoint on port 8800, opened on first use.
    static CUdpEndpoint& Shared();

    explicit CUdpEndpoint(Options options);
    ~CUdpEndpoint();
    CUdpEndpoint(const CUdpEndpoint&) = delete;
    CUdpEndpoint& operator=(const CUdpEndpoint&) = delete;

    int AddListener(Listener listener);
    // Waits for a delivery in progress, so the listener is never called afterwards.
    void RemoveListener(int id);

    // -1 when the socket is not open (and cannot be opened now). error, when
    // given: errno of a send the system refused (0 when it went out or no socket was open).
    int Send(const std::uint8_t* data, int length, int* error = nullptr);
    // Opens the socket when it is closed (the port may have been freed); true when open.
    bool EnsureOpen();
    UdpPortState PortState() const;
    // Chooses the adapter whose IPv4 address is the text (empty: every adapter):
    // sends leave through it and only datagrams that arrive on it are read.
    // Opens the socket again when it was not open. False when no adapter has
    // that address or the socket cannot be opened.
    bool SelectAdapter(const std::wstring& ip);
    void RefreshAdapters();
    std::vector<NetAdapterInfo> Adapters() const;
    bool IsOpen() const;
    int LocalPort() const;
    // Datagrams delivered to listeners so far (for the benchmark and tests).
    std::uint64_t DeliveredCount() const { return m_delivered.load(); }

    // The protocols tell what they made of a sender's bytes (on the receive
    // thread): bytes of a readable packet, with the device address of an answer
    // (null for a request of another computer).
    void NoteUsed(std::uint32_t sender, size_t bytes, const std::uint8_t* mac);
    void NoteStray(std::uint32_t sender);
    // Every sender's tally, by its address.
    std::map<std::uint32_t, UdpSenderTally> Tallies() const;

private:
    class RecvThread : public CSafeThread {
    public:
        explicit RecvThread(CUdpEndpoint* owner) : m_owner(owner) {}
        ~RecvThread() override { Stop(); }

    protected:
        DWORD Run() override;
        void SignalStop(BOOL stop) override;

    private:
        CUdpEndpoint* m_owner;
    };
    friend class RecvThread;

    bool OpenSocketLocked();
    void ReceiveLoop(const CSafeThread& thread);
    void Deliver(const std::uint8_t* data, size_t size, const std::string& sender, bool cut);
    UdpSenderTally& TallyLocked(std::uint32_t sender);
    void Wake();

    Options m_options;
    mutable std::mutex m_sockLock;
    CUdpSocket m_socket;
    unsigned m_selectedIf = 0;
    std::vector<NetAdapterInfo> m_adapters;
    std::mutex m_listenLock;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
    int m_wakeFd = -1;
    std::atomic<std::uint64_t> m_delivered{0};
    mutable std::mutex m_tallyLock;
    std::map<std::uint32_t, UdpSenderTally> m_tallies;
    RecvThread m_thread{this};
};
