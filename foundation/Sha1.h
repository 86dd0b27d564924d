#pragma once
// SHA-1 (FIPS 180-1, by mbedTLS) digests as 40 lower-case hex digits. The update check
// verifies a downloaded installer with it.
#include <mbedtls/sha1.h>

#include <cstddef>
#include <string>
#include <string_view>

class CSha1 {
public:
    CSha1();

    // Starts a new digest.
    void Reset();
    // Adds bytes to the running digest.
    void Update(const void* data, size_t length);
    // Ends the digest and returns its hex text; the object then starts anew.
    std::string FinalHex();

    // Digest of a buffer.
    static std::string FromBuffer(std::string_view bytes);
    // Digest of a file's raw bytes; the empty text when the file cannot be
    // opened or read, so that a missing file never passes for an empty one.
    static std::string FromFile(const std::string& path);

private:
    mbedtls_sha1_context sha_;
};
