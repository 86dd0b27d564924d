#include "skyconf/CloudLog.h"
#include "skyconf/IotNetwork.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <sys/stat.h>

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
constexpr std::uint32_t kLateBytesMs = 3000;

class TlsNetwork final : public IotNetwork {
public:
    TlsNetwork(std::string host, std::uint16_t port, std::uint32_t handshakeTimeoutMs)
        : host_(std::move(host)), port_(port), handshakeMs_(handshakeTimeoutMs) {
        mbedtls_net_init(&net_);
        mbedtls_ssl_init(&ssl_);
        mbedtls_ssl_config_init(&conf_);
        mbedtls_x509_crt_init(&roots_);
        mbedtls_ctr_drbg_init(&drbg_);
        mbedtls_entropy_init(&entropy_);
    }
    ~TlsNetwork() override {
        Disconnect();
        mbedtls_net_free(&net_);
        mbedtls_ssl_free(&ssl_);
        mbedtls_ssl_config_free(&conf_);
        mbedtls_x509_crt_free(&roots_);
        mbedtls_ctr_drbg_free(&drbg_);
        mbedtls_entropy_free(&entropy_);
    }

    int Socket() const override { return net_.fd; }

    int Connect() override {
        if (mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                  reinterpret_cast<const unsigned char*>(kPersonalisation),
                                  std::strlen(kPersonalisation)) != 0)
            return kNetTlsEntropyFailed;
        if (!LoadRoots()) return kNetTlsConnectFailed;

        const std::string port = std::to_string(port_);
        int ret = mbedtls_net_connect(&net_, host_.c_str(), port.c_str(), MBEDTLS_NET_PROTO_TCP);
        if (ret == MBEDTLS_ERR_NET_UNKNOWN_HOST) return kNetTlsHostNotFound;
        if (ret == MBEDTLS_ERR_NET_SOCKET_FAILED) return kNetTlsSocketFailed;
        if (ret != 0) return kNetTlsConnectRefused;
        if (mbedtls_net_set_block(&net_) != 0) return kNetTlsConnectFailed;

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
        mbedtls_ssl_set_bio(&ssl_, &net_, mbedtls_net_send, mbedtls_net_recv, mbedtls_net_recv_timeout);

        while ((ret = mbedtls_ssl_handshake(&ssl_)) != 0) {
            if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
            std::uint32_t flags = mbedtls_ssl_get_verify_result(&ssl_);
            if (flags != 0 && flags != static_cast<std::uint32_t>(-1)) {
                char info[512];
                mbedtls_x509_crt_verify_info(info, sizeof(info), "", flags);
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

    int ReadSome(std::uint8_t* buffer, std::size_t capacity, std::uint32_t waitMs) override {
        if (!connected_) return kNetReadError;
        IotTimer deadline = IotTimer::FromMs(waitMs);
        for (;;) {
            mbedtls_ssl_conf_read_timeout(&conf_, std::max<std::uint32_t>(1, deadline.LeftMs()));
            int n = mbedtls_ssl_read(&ssl_, buffer, capacity);
            if (n > 0) return n;
            if (n == 0 || n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == MBEDTLS_ERR_SSL_CONN_EOF) return 0;
            bool again = n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE || n == MBEDTLS_ERR_SSL_TIMEOUT;
            if (!again) return kNetReadError;
            if (deadline.Expired()) return kNetReadTimeout;
        }
    }

    int Read(std::uint8_t* buffer, std::size_t length, const IotTimer& timer) override {
        std::size_t got = 0;
        bool late = false;
        IotTimer lateTimer;
        while (got < length) {
            const IotTimer& active = late ? lateTimer : timer;
            int n = ReadSome(buffer + got, length - got, std::max<std::uint32_t>(1, active.LeftMs()));
            if (n == 0) return kNetReadError;
            if (n > 0) got += static_cast<std::size_t>(n);
            else if (n != kNetReadTimeout) return n;
            if (got == length) break;
            if (!late && timer.Expired()) {
                if (got == 0) return kNetTlsNothingRead;
                late = true;
                lateTimer.CountdownMs(kLateBytesMs);
            } else if (late && lateTimer.Expired()) {
                return kNetReadTimeout;
            }
        }
        return kNetSuccess;
    }

    int Write(const std::uint8_t* data, std::size_t length, const IotTimer& timer) override {
        if (!connected_) return kNetWriteError;
        std::size_t sent = 0;
        while (sent < length) {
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
        if (connected_) {
            int ret;
            int rounds = 0;
            do {
                ret = mbedtls_ssl_close_notify(&ssl_);
            } while ((ret == MBEDTLS_ERR_SSL_WANT_WRITE || ret == MBEDTLS_ERR_SSL_WANT_READ) && ++rounds < 100);
            connected_ = false;
        }
        mbedtls_net_free(&net_);
        return kNetSuccess;
    }

private:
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
    mbedtls_net_context net_;
    mbedtls_ssl_context ssl_;
    mbedtls_ssl_config conf_;
    mbedtls_x509_crt roots_;
    mbedtls_ctr_drbg_context drbg_;
    mbedtls_entropy_context entropy_;
};

}  // namespace

void SetTlsCaFile(const std::string& path) {
    std::lock_guard lock(g_caMutex);
    g_caFile = path;
}

std::string GetTlsCaFile() {
    std::lock_guard lock(g_caMutex);
    return g_caFile;
}

std::unique_ptr<IotNetwork> MakeTlsNetwork(std::string host, std::uint16_t port, std::uint32_t handshakeTimeoutMs) {
    return std::make_unique<TlsNetwork>(std::move(host), port, handshakeTimeoutMs);
}
