/*
 * Packs a database file into the form the device stores and unpacks it again, Decode being the
 * inverse of Encode. The size field is written and read byte by byte, so the host's byte order
 * does not matter. Decode checks the name and the declared size before it allocates, and sets
 * content only when everything matched.
 */
#include "app/signals/SignalDatabaseFile.h"

#include "app/signals/SignalTempDir.h"

#include <zlib.h>

#include <cstring>

namespace {

// Deflate never expands by more than about 1032:1.
constexpr std::uint64_t kMaxInflateRatio = 1032;

}  // namespace

bool CSignalDatabaseFile::Encode(const std::string& fileName, const std::string& content, std::string& out) {
    // The longest name is 127 bytes, which leaves one zero in the field.
    if (fileName.size() >= kNameSize || content.size() > 0xFFFFFFFFu) return false;
    uLongf compressedSize = compressBound(static_cast<uLong>(content.size()));
    std::string compressed(compressedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                 reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size())) != Z_OK)
        return false;
    // compress has replaced the worst-case bound with the real length.
    compressed.resize(compressedSize);

    out.assign(kHeaderSize, '\0');
    const std::uint32_t size = static_cast<std::uint32_t>(content.size());
    // Low byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(size >> (8 * i) & 0xFF);
    std::memcpy(out.data() + 4, fileName.data(), fileName.size());
    out += compressed;
    return true;
}

bool CSignalDatabaseFile::Decode(const std::string& bytes, std::string& fileName, std::string& content) {
    if (bytes.size() < kHeaderSize) return false;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    const char* name = bytes.data() + 4;
    // The bound keeps a name field without a zero from running on into the compressed data.
    fileName.assign(name, strnlen(name, kNameSize));
    if (!SignalTempDir::IsPlainFileName(fileName)) return false;

    const std::size_t compressedSize = bytes.size() - kHeaderSize;
    // Ten compressed bytes, for example, allow a declared size of at most 10 * 1032 + 64 = 10384.
    if (size > kMaxFileSize || size > compressedSize * kMaxInflateRatio + 64) return false;
    std::string out(size, '\0');
    uLongf outSize = size;
    // A stream longer than the declared size makes uncompress fail; a shorter one is caught by
    // comparing outSize.
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                   reinterpret_cast<const Bytef*>(bytes.data() + kHeaderSize), static_cast<uLong>(compressedSize)) !=
            Z_OK ||
        outSize != size)
        return false;
    content = std::move(out);
    return true;
}
