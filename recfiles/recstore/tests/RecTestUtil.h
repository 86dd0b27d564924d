#pragma once
// Small helpers of the recstore tests: handles that release themselves and
// reading a whole record file through DTU_ReadAsFrm.
#include "recfiles/recstore/RecStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rectest {

class Handle {
public:
    explicit Handle(std::uint32_t kind) : id_(DTU_Create(kind)) {}
    ~Handle() {
        if (id_ >= 0) DTU_Release(id_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int id() const { return id_; }
    operator int() const { return id_; }

private:
    int id_;
};

inline bool OpenFile(int handle, const std::string& path, std::uint8_t mode = DTU_MODE_READ) {
    DTU_OpenParams params{path.c_str(), mode};
    return DTU_Open(handle, &params);
}

struct ReadResult {
    std::string data;
    std::vector<std::uint32_t> lengths;  // dataLength of each successful read
    bool anyCompressed = false;
};

// Reads until a read fails or delivers nothing (at most `maxReads` reads).
inline ReadResult ReadAll(int handle, std::uint32_t bufferSize, int maxReads = 100000) {
    ReadResult result;
    std::vector<char> buffer(bufferSize);
    for (int i = 0; i < maxReads; ++i) {
        std::uint32_t consumed = 0, length = 0;
        std::uint8_t compressed = 0;
        if (!DTU_ReadAsFrm(handle, buffer.data(), bufferSize, &consumed, &length, &compressed)) break;
        if (length == 0 && !compressed) break;
        const char* from = compressed ? static_cast<const char*>(DTU_GetUnCompressData(handle)) : buffer.data();
        if (compressed) result.anyCompressed = true;
        result.data.append(from, length);
        result.lengths.push_back(length);
    }
    return result;
}

// The damaged blocks a handle reports after its reads.
inline std::vector<DTU_DamagedBlock> DamageOf(int handle) {
    std::vector<DTU_DamagedBlock> out;
    DTU_DamagedBlock block{};
    for (std::uint32_t i = 0; i < 100 && DTU_GetDamagedBlock(handle, i, &block); ++i) out.push_back(block);
    return out;
}

}  // namespace rectest
