#pragma once
// BLFFile: the BLF writer behind a kind-2 handle. DTU_Write hands it 192-byte
// elements, each an object and its tag (CAN, CAN FD or LIN).
#include "recfiles/recstore/BlfWriter.h"
#include "recfiles/recstore/IFile.h"

namespace recstore {

class BLFFile : public IFile {
public:
    // What the application record and the write options say for our files.
    static constexpr std::uint8_t kApplicationId = 6;
    static constexpr int kCompressionLevel = 6;

    ~BLFFile() override;

    bool Open(const DTU_OpenParams* params) override;
    bool ReadAsFrm(void*, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint8_t*) override { return false; }
    bool Read(void*, std::uint32_t, std::uint32_t*) override { return false; }
    int Write(const void* data, std::uint32_t length) override;
    bool Close() override;
    bool SetParam(std::uint32_t id, const void* value) override;

private:
    BlfWriter writer_;
};

}  // namespace recstore
