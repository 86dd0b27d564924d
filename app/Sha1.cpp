/*
 * Computes SHA-1 digests as 40 lower-case hex digits, from memory or from a file read in pieces.
 * Input collects in a 64-byte buffer that is transformed whenever it fills, while a separate
 * counter keeps the total length in bits. Finishing pads through the same update path and then
 * resets the object, so it can take a new message at once.
 */
#include "app/Sha1.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

inline std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

CSha1::CSha1() { Reset(); }

void CSha1::Reset() {
    state_[0] = 0x67452301u;
    state_[1] = 0xEFCDAB89u;
    state_[2] = 0x98BADCFEu;
    state_[3] = 0x10325476u;
    state_[4] = 0xC3D2E1F0u;
    bitCount_ = 0;
    buffered_ = 0;
}

void CSha1::Transform(const std::uint8_t block[64]) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    }
    // The 16 big-endian input words are stretched to 80, one for each step; every new word depends
    // only on earlier ones, so the order matters.
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void CSha1::Update(const void* data, size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bitCount_ += static_cast<std::uint64_t>(length) * 8;
    while (length > 0) {
        // Takes what still fits, so buffered_ is between 0 and 63 whenever this method returns:
        // 100 bytes into an empty buffer give one transform and leave 36.
        size_t take = 64 - buffered_;
        if (take > length) take = length;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        length -= take;
        if (buffered_ == 64) {
            Transform(buffer_);
            buffered_ = 0;
        }
    }
}

std::string CSha1::FinalHex() {
    // Padding: one 1 bit, zeros up to 56 bytes of the block, then the bit length big-endian.
    std::uint64_t bits = bitCount_;
    std::uint8_t pad[72] = {0x80};
    // Padding ends 8 bytes before a block boundary: 3 buffered bytes need 53, and 56 need 64
    // because the length no longer fits in that block.
    size_t padLen = (buffered_ < 56) ? 56 - buffered_ : 120 - buffered_;
    std::uint8_t length[8];
    // Highest byte first: a 3-byte message has 24 bits and gives seven zeros and 0x18.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(pad, padLen);
    Update(length, 8);

    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (std::uint32_t word : state_) {
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 0xF];
    }
    Reset();
    return out;
}

std::string CSha1::FromBuffer(std::string_view bytes) {
    CSha1 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.FinalHex();
}

// An empty string means that opening or reading failed; an empty file still gives a 40-digit
// digest.
std::string CSha1::FromFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    CSha1 sha;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so it is simply tried again.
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
