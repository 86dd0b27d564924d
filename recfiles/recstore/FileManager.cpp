#include "recfiles/recstore/FileManager.h"

#include "recfiles/recstore/BLFFile.h"
#include "recfiles/recstore/CANFDFileReader.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/MatFile.h"
#include "recfiles/recstore/WinFileEx.h"

#include <cstdio>

namespace recstore {

namespace {

// The version field (offset 2) of either header; 0 when the file holds no 4 bytes.
bool ProbeVersion(const std::string& legacyPath, std::uint16_t* version) {
    std::FILE* file = std::fopen(NativePath(legacyPath).c_str(), "rb");
    if (!file) return false;
    std::uint8_t head[4];
    bool ok = std::fread(head, 1, sizeof(head), file) == sizeof(head);
    std::fclose(file);
    if (ok) *version = static_cast<std::uint16_t>(GetLe32(head) >> 16);
    return ok;
}

// Whether the bytes behind a version-3 file header hold a chain of
// version-3 blocks: a file whose header was overwritten still shows its
// version there.
bool Version3BlocksBehind(const std::string& legacyPath) {
    std::FILE* file = std::fopen(NativePath(legacyPath).c_str(), "rb");
    if (!file) return false;
    bool chain = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::uint64_t at = 64;
        constexpr int kHops = 2;  // two blocks landing on each other, or one that ends the file
        for (int hop = 0; size > 0; ++hop) {
            std::uint8_t raw[12];
            if (at == static_cast<std::uint64_t>(size)) {
                chain = hop > 0;
                break;
            }
            if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(raw, 1, sizeof(raw), file) != sizeof(raw))
                break;
            const std::uint32_t flags = GetLe32(raw), rawLen = GetLe32(raw + 4), len = GetLe32(raw + 8);
            const bool valid = flags <= 1 && len != 0 && rawLen >= len && rawLen % 80 == 0 &&
                               rawLen <= (64u << 20) && (flags == 1 || rawLen == len);
            if (!valid) break;
            if (hop >= kHops) {
                chain = true;
                break;
            }
            at += 12 + static_cast<std::uint64_t>(len);
        }
    }
    std::fclose(file);
    return chain;
}

}  // namespace

FileManager::FileManager(std::uint8_t kind) : kind_(kind) {
    switch (kind) {
    case DTU_KIND_RECORD_READER:
    case DTU_KIND_PLAIN:
        file_ = std::make_unique<CWinFileEx>();
        break;
    case DTU_KIND_MAT:
        file_ = std::make_unique<MatFile>();
        break;
    case DTU_KIND_BLF:
        file_ = std::make_unique<BLFFile>();
        break;
    default:
        break;
    }
}

bool FileManager::Open(const DTU_OpenParams* params) {
    if (!file_ || !params || !params->path) return false;
    if (kind_ == DTU_KIND_RECORD_READER && params->mode != DTU_MODE_WRITE) {
        std::uint16_t version = 0;
        if (!ProbeVersion(params->path, &version)) return false;
        if (version == 3 || (version != 2 && Version3BlocksBehind(params->path))) {
            if (file_->GetDataType() != 1) file_ = std::make_unique<CANFDFileReader>();
        } else if (file_->GetDataType() != 0) {
            file_ = std::make_unique<CWinFileEx>();
        }
    }
    return file_->Open(params);
}

}  // namespace recstore
