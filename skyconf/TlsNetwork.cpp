/*
 * Carries bytes over a TLS session that mbedTLS runs on a socket from ConnectTcpSocket. Connect
 * seeds the random generator, loads the trusted roots, opens the socket and runs the handshake;
 * only then do reads and writes work. mbedTLS reaches the socket through BioSend and BioRecv,
 * which take their time limit from bound_. Connect, ReadSome, Write and Disconnect therefore set
 * that shared field before calling mbedTLS, and one object serves one operation at a time. The
 * path of a custom root file is global, behind a mutex, and is read when Connect loads the roots.
 */
#include "skyconf/CloudLog.h"
#include "skyconf/IotNetwork.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_caMutex;
std::string g_caFile;

// Where Debian keeps the system's trusted roots.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kSystemFolder = "/etc/ssl/certs";
constexpr const char* kPersonalisation = "skyconf tls session";  // 19 characters
constexpr std::uint32_t kTlsLateBytesMs = 3000;
// A write that cannot go on for this long without a bound of its own fails.
constexpr std::uint32_t kSendWaitMs = 5000;
// The goodbye to a server that no longer reads is not waited for longer.
constexpr std::uint32_t kCloseNotifyMs = 1000;

// Waits for `events`; 1 ready, 0 time-out, -1 error. waitMs < 0 waits without end.
int PollFor(int fd, short events, int waitMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        return r > 0 ? 1 : 0;
    }
}

class TlsNetwork final : public IotNetwork {
public:
    TlsNetwork(std::string host, std::uint16_t port, std::uint32_t handshakeTimeoutMs)
        : host_(std::move(host)), port_(port), handshakeMs_(handshakeTimeoutMs) {
        // Every context is initialised here because the destructor frees all of them, even when
        // Connect never ran or gave up half-way.
        mbedtls_net_init(&net_);
        mbedtls_ssl_init(&ssl_);
        mbedtls_ssl_config_init(&conf_);
        mbedtls_x509_crt_init(&roots_);
        mbedtls_ctr_drbg_init(&drbg_);
        mbedtls_entropy_init(&entropy_);
    }
    ~TlsNetwork() override {
        // Comes first because the closing message still needs the TLS context and the socket.
        // Disconnect leaves the descriptor at -1, so the mbedtls_net_free after it does nothing.
        Disconnect();
        mbedtls_net_free(&net_);
        mbedtls_ssl_free(&ssl_);
        mbedtls_ssl_config_free(&conf_);
        mbedtls_x509_crt_free(&roots_);
        mbedtls_ctr_drbg_free(&drbg_);
        mbedtls_entropy_free(&entropy_);
    }

    int Socket() const override { return net_.fd; }

    void SetConnectDeadline(const IotTimer& deadline) override {
        connectDeadline_ = deadline;
        hasConnectDeadline_ = true;
    }

    void SetStop(NetStop* stop) override { stop_ = stop; }

    int Connect() override {
        // The handshake's own bound, or the caller's when that comes first.
        IotTimer bound = IotTimer::FromMs(handshakeMs_);
        // With handshakeMs_ at 10000 and 4000 ms left on the caller's deadline, the bound is 4000
        // ms, shared by the TCP connect and the handshake.
        if (hasConnectDeadline_) bound = IotTimer::Earlier(bound, connectDeadline_);
        if (mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                  reinterpret_cast<const unsigned char*>(kPersonalisation),
                                  std::strlen(kPersonalisation)) != 0)
            return kNetTlsEntropyFailed;
        if (!LoadRoots()) return kNetTlsConnectFailed;

        int fd = -1;
        switch (ConnectTcpSocket(host_, port_, std::max<std::uint32_t>(1, bound.LeftMs()), &fd, stop_)) {
        case TcpConnectError::kNone: break;
        case TcpConnectError::kLookup: return kNetTlsHostNotFound;
        case TcpConnectError::kSocket: return kNetTlsSocketFailed;
        // Only a refusal is called one: a host that does not answer in time, or
        // cannot be reached, is a connection that failed.
        case TcpConnectError::kRefused: return kNetTlsConnectRefused;
        case TcpConnectError::kConnect: return kNetTlsConnectFailed;
        case TcpConnectError::kStopped: return kNetStopped;
        }
        // net_ owns the socket from here. The error returns below leave it open, and Disconnect or
        // the destructor closes it.
        net_.fd = fd;

        if (mbedtls_ssl_config_defaults(&conf_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            return kNetTlsConnectFailed;
        // The server must prove who it is: a chain to a trusted root and its name.
        mbedtls_ssl_conf_authmode(&conf_, MBEDTLS_SSL_VERIFY_REQUIRED);
        mbedtls_ssl_conf_ca_chain(&conf_, &roots_, nullptr);
        mbedtls_ssl_conf_rng(&conf_, mbedtls_ctr_drbg_random, &drbg_);
        mbedtls_ssl_conf_read_timeout(&conf_, handshakeMs_);
        if (mbedtls_ssl_setup(&ssl_, &conf_) != 0) return kNetTlsConnectFailed;
        if (mbedtls_ssl_set_hostname(&ssl_, host_.c_str()) != 0) return kNetTlsConnectFailed;
        // mbedTLS keeps `this` as the callback context, so the object must stay at its address.
        // The plain receive callback is null, which makes mbedTLS use BioRecv and hand it the read
        // time-out.
        mbedtls_ssl_set_bio(&ssl_, this, &TlsNetwork::BioSend, nullptr, &TlsNetwork::BioRecv);

        // A server that sends its handshake a byte at a time must not keep us past the bound.
        bound_ = bound;
        int ret;
        while ((ret = mbedtls_ssl_handshake(&ssl_)) != 0) {
            // Both codes mean that the handshake is unfinished and must be called again. Once the
            // bound has passed, the code is changed to a time-out so that the branch below reports
            // it.
            if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
                if (!bound_.Expired()) continue;
                ret = MBEDTLS_ERR_SSL_TIMEOUT;
            }
            // Looked at before the other causes, since a Stop shuts the socket down and the
            // handshake then ends with an ordinary connection error.
            if (stop_ && stop_->Stopped()) {
                CLOUD_LOG("TLS: handshake with %s:%u stopped", host_.c_str(), port_);
                return kNetStopped;
            }
            if (ret == MBEDTLS_ERR_SSL_TIMEOUT) {
                CLOUD_ERR("TLS: handshake with %s:%u not done in time", host_.c_str(), port_);
                return kNetReadTimeout;
            }
            std::uint32_t flags = mbedtls_ssl_get_verify_result(&ssl_);
            // Non-zero flags say why the certificate was refused. All bits set means that no
            // verification result exists, so the handshake's own error is logged instead.
            if (flags != 0 && flags != static_cast<std::uint32_t>(-1)) {
                char info[512];
                mbedtls_x509_crt_verify_info(info, sizeof(info), "", flags);
                // The verify text puts each reason on a line of its own; joined by spaces they
                // stay in one log line.
                for (char* p = info; *p; ++p)
                    if (*p == '\n') *p = ' ';
                CLOUD_ERR("TLS: certificate of %s not accepted: %s", host_.c_str(), info);
            } else {
                char text[160];
                mbedtls_strerror(ret, text, sizeof(text));
                CLOUD_ERR("TLS: handshake with %s:%u failed: -0x%04x %s", host_.c_str(), port_, -ret, text);
            }
            return kNetTlsConnectFailed;
        }
        connected_ = true;
        return kNetSuccess;
    }

    // Returns the byte count, 0 when the server ended the session or the connection, or a negative
    // code. With waitMs 0 the bound has passed at once, so only data that mbedTLS already holds
    // can be returned.
    int ReadSome(std::uint8_t* buffer, std::size_t capacity, std::uint32_t waitMs) override {
        if (!connected_) return kNetReadError;
        bound_ = IotTimer::FromMs(waitMs);
        for (;;) {
            // mbedTLS takes a read time-out of 0 as no time-out, hence at least 1. The new value
            // reaches the running session because ssl_ keeps a pointer to conf_. It is set again
            // on each round, as less time is left.
            mbedtls_ssl_conf_read_timeout(&conf_, std::max<std::uint32_t>(1, bound_.LeftMs()));
            int n = mbedtls_ssl_read(&ssl_, buffer, capacity);
            if (n > 0) return n;
            if (n == 0 || n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == MBEDTLS_ERR_SSL_CONN_EOF) return 0;
            bool again = n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE || n == MBEDTLS_ERR_SSL_TIMEOUT;
            if (!again) return kNetReadError;
            if (bound_.Expired()) return kNetReadTimeout;
        }
    }

    int Read(std::uint8_t* buffer, std::size_t length, const IotTimer& timer) override {
        std::size_t got = 0;
        bool late = false;
        IotTimer lateTimer;
        while (got < length) {
            const IotTimer& active = late ? lateTimer : timer;
            // At least 1 ms, so that bytes already waiting on the socket are still picked up when
            // the timer has just expired.
            int n = ReadSome(buffer + got, length - got, std::max<std::uint32_t>(1, active.LeftMs()));
            if (n == 0) return kNetReadError;
            if (n > 0) got += static_cast<std::size_t>(n);
            else if (n != kNetReadTimeout) return n;
            if (got == length) break;
            if (!late && timer.Expired()) {
                // A code of its own tells the caller that nothing was taken from the stream.
                // kNetReadTimeout below means that part of the data was read before the extra 3000
                // ms ran out.
                if (got == 0) return kNetTlsNothingRead;
                late = true;
                lateTimer.CountdownMs(kTlsLateBytesMs);
            } else if (late && lateTimer.Expired()) {
                return kNetReadTimeout;
            }
        }
        return kNetSuccess;
    }

    int Write(const std::uint8_t* data, std::size_t length, const IotTimer& timer) override {
        if (!connected_) return kNetWriteError;
        bound_ = timer;
        std::size_t sent = 0;
        while (sent < length) {
            // mbedTLS may accept less than asked, so the rest goes into further calls. After a
            // WANT code `sent` is unchanged and the call repeats with the same arguments, as
            // mbedTLS requires.
            int n = mbedtls_ssl_write(&ssl_, data + sent, length - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n != MBEDTLS_ERR_SSL_WANT_READ && n != MBEDTLS_ERR_SSL_WANT_WRITE) {
                return kNetWriteError;
            }
            if (sent < length && timer.Expired()) return kNetWriteTimeout;
        }
        return kNetSuccess;
    }

    int Disconnect() override {
        // The closing message is sent only after a finished handshake. Its result does not matter:
        // after at most about a second of retries the socket is closed anyway.
        if (connected_) {
            bound_ = IotTimer::FromMs(kCloseNotifyMs);
            int ret;
            do {
                ret = mbedtls_ssl_close_notify(&ssl_);
            } while ((ret == MBEDTLS_ERR_SSL_WANT_WRITE || ret == MBEDTLS_ERR_SSL_WANT_READ) && !bound_.Expired());
            connected_ = false;
        }
        if (stop_ && net_.fd >= 0) stop_->Detach(net_.fd);
        mbedtls_net_free(&net_);
        return kNetSuccess;
    }

private:
    // The socket is non-blocking; every wait ends at bound_ (or at the TLS
    // layer's read time-out when that comes first), and a write to a server
    // that has gone raises no signal.
    static int BioSend(void* context, const unsigned char* data, std::size_t length) {
        auto* self = static_cast<TlsNetwork*>(context);
        const int wait = static_cast<int>(std::min(kSendWaitMs, self->bound_.LeftMs()));
        // An expired bound is reported as WANT_WRITE, not as an error. The loops in Connect, Write
        // and Disconnect see that code, check their timer and end there.
        if (wait <= 0) return MBEDTLS_ERR_SSL_WANT_WRITE;
        const int ready = PollFor(self->net_.fd, POLLOUT, wait);
        if (ready < 0) return MBEDTLS_ERR_NET_SEND_FAILED;
        if (ready == 0) return MBEDTLS_ERR_SSL_WANT_WRITE;
        const ssize_t n = ::send(self->net_.fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return MBEDTLS_ERR_SSL_WANT_WRITE;
        if (errno == EPIPE || errno == ECONNRESET) return MBEDTLS_ERR_NET_CONN_RESET;
        return MBEDTLS_ERR_NET_SEND_FAILED;
    }

    static int BioRecv(void* context, unsigned char* buffer, std::size_t length, std::uint32_t timeoutMs) {
        auto* self = static_cast<TlsNetwork*>(context);
        std::uint32_t wait = self->bound_.LeftMs();
        // The shorter limit wins: with 800 ms left in bound_ and a time-out of 3000 the wait is
        // 800. A time-out of 0 leaves bound_ alone in charge.
        if (timeoutMs != 0) wait = std::min(wait, timeoutMs);
        if (wait == 0) return MBEDTLS_ERR_SSL_TIMEOUT;
        // poll takes a signed int, and a larger value would turn negative and wait without end.
        const int ready = PollFor(self->net_.fd, POLLIN, static_cast<int>(std::min<std::uint32_t>(wait, 0x7FFFFFFF)));
        if (ready < 0) return MBEDTLS_ERR_NET_RECV_FAILED;
        if (ready == 0) return MBEDTLS_ERR_SSL_TIMEOUT;
        const ssize_t n = ::recv(self->net_.fd, buffer, length, MSG_DONTWAIT);
        // A 0 from recv is the end of the stream; mbedTLS passes it on as an end-of-connection
        // error, which ReadSome turns into 0.
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return MBEDTLS_ERR_SSL_WANT_READ;
        if (errno == ECONNRESET) return MBEDTLS_ERR_NET_CONN_RESET;
        return MBEDTLS_ERR_NET_RECV_FAILED;
    }

private:
    // A configured file replaces the system's roots and must parse completely: mbedTLS returns the
    // number of certificates it could not read, and any non-zero result fails here. For the
    // system's roots such a count is accepted if at least one certificate was loaded, which a
    // non-zero version in the first entry shows.
    bool LoadRoots() {
        std::string file = GetTlsCaFile();
        int ret;
        if (!file.empty()) {
            ret = mbedtls_x509_crt_parse_file(&roots_, file.c_str());
        } else {
            struct stat st{};
            ret = ::stat(kSystemBundle, &st) == 0 ? mbedtls_x509_crt_parse_file(&roots_, kSystemBundle)
                                                  : mbedtls_x509_crt_parse_path(&roots_, kSystemFolder);
            // A bundle with a few certificates mbedTLS cannot read is still usable.
            if (ret > 0 && roots_.version != 0) ret = 0;
        }
        if (ret != 0) {
            CLOUD_ERR("TLS: trusted roots [%s] could not be loaded (%d)", file.empty() ? kSystemBundle : file.c_str(),
                      ret);
            return false;
        }
        return true;
    }

    std::string host_;
    std::uint16_t port_;
    std::uint32_t handshakeMs_;
    bool connected_ = false;
    NetStop* stop_ = nullptr;
    IotTimer connectDeadline_;
    bool hasConnectDeadline_ = false;
    IotTimer bound_;  // where the waits of the operation under way end
    // These contexts point at one another: ssl_ uses conf_, conf_ uses roots_ and drbg_, and drbg_
    // draws on entropy_. All must live as long as the session.
    mbedtls_net_context net_;
    mbedtls_ssl_context ssl_;
    mbedtls_ssl_config conf_;
    mbedtls_x509_crt roots_;
    mbedtls_ctr_drbg_context drbg_;
    mbedtls_entropy_context entropy_;
};

}  // namespace

// Takes effect at the next Connect; a session that is already up keeps the roots it loaded.
void SetTlsCaFile(const std::string& path) {
    std::lock_guard lock(g_caMutex);
    g_caFile = path;
}

std::string GetTlsCaFile() {
    std::lock_guard lock(g_caMutex);
    // Returns a copy made under the lock, so the caller's string does not change when the path is
    // set again.
    return g_caFile;
}

std::unique_ptr<IotNetwork> MakeTlsNetwork(std::string host, std::uint16_t port, std::uint32_t handshakeTimeoutMs) {
    return std::make_unique<TlsNetwork>(std::move(host), port, handshakeTimeoutMs);
}
