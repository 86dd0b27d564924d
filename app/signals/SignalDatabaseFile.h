#pragma once
// A database file as it travels to the device: a 132-byte little-endian header (u32 size
// of the uncompressed file, then its file name, UTF-8, zero-filled to 128 bytes) and the
// whole file compressed with zlib.
#include <cstddef>
#include <cstdint>
#include <string>

class CSignalDatabaseFile {
public:
    static constexpr std::size_t kHeaderSize = 132;
    static constexpr std::size_t kNameSize = 128;
    // Largest uncompressed file we accept back from a device; the declared size is also
    // held to what zlib can expand the compressed bytes to.
    static constexpr std::uint32_t kMaxFileSize = 256u << 20;

    // False for a name that does not fit with its terminating zero or for a file too large
    // for the size field; `out` is the header and the compressed bytes.
    static bool Encode(const std::string& fileName, const std::string& content, std::string& out);
    // False when the bytes are shorter than the header, the name is not a plain file name
    // (separators, "." or ".."), the declared size is out of bounds or the content does
    // not inflate to exactly the declared size.
    static bool Decode(const std::string& bytes, std::string& fileName, std::string& content);
};
