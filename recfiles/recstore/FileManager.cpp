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
        if (version == 3) {
            if (file_->GetDataType() != 1) file_ = std::make_unique<CANFDFileReader>();
        } else if (file_->GetDataType() != 0) {
            file_ = std::make_unique<CWinFileEx>();
        }
    }
    return file_->Open(params);
}

}  // namespace recstore
