/*
 * Streams bytes into an mbedTLS context and turns the 20-byte result into hex text. The static
 * helpers each run a local object through Update and then FinalHex, which re-arms the context, so
 * one object can hash several inputs in turn.
 */
#include "foundation/Sha1.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

CSha1::CSha1() { Reset(); }

void CSha1::Reset() {
    mbedtls_sha1_init(&sha_);
    mbedtls_sha1_starts_ret(&sha_);
}

void CSha1::Update(const void* data, size_t length) {
    if (length == 0) return;
    mbedtls_sha1_update_ret(&sha_, static_cast<const unsigned char*>(data), length);
}

std::string CSha1::FinalHex() {
    unsigned char digest[20];
    mbedtls_sha1_finish_ret(&sha_, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (unsigned char byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    Reset();
    return out;
}

std::string CSha1::FromBuffer(std::string_view bytes) {
    CSha1 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.FinalHex();
}

std::string CSha1::FromFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    CSha1 sha;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            // A signal can interrupt a read before it delivers data; that is retried, while a real
            // error discards the partial digest.
            if (errno == EINTR) continue;
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        sha.Update(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return sha.FinalHex();
}
