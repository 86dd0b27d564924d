#pragma once
// The file object behind a handle: a record reader, a plain file or a writer.
// Every operation has a "not supported" default so that each class overrides
// only what it does.
#include "recfiles/recstore/RecStore.h"

#include "platform/WorkerPool.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace recstore {

// A DTU_PARAM_WORKERS value (0: one thread per hardware thread) into
// *workers; a pool made for another count goes. False for another id.
inline bool TakeWorkersParam(std::uint32_t id, const void* value, unsigned* workers,
                             std::unique_ptr<plat::WorkerPool>& pool) {
    if (id != DTU_PARAM_WORKERS || !value) return false;
    std::uint32_t n;
    std::memcpy(&n, value, sizeof n);
    const unsigned wanted = n == 0 ? plat::DefaultWorkerCount() : n;
    if (wanted != *workers) pool.reset();
    *workers = wanted;
    return true;
}

class IFile {
public:
    virtual ~IFile() = default;

    virtual bool Open(const DTU_OpenParams* params) = 0;
    virtual std::uint32_t GetFileSize() { return fileSize_; }
    virtual bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                           std::uint32_t* dataLength, std::uint8_t* compressed) = 0;
    virtual bool Read(void* buffer, std::uint32_t size, std::uint32_t* count) = 0;
    virtual int Write(const void* data, std::uint32_t length) = 0;
    // The slices' bytes in order; the bytes written.
    virtual std::uint64_t WriteGather(const DTU_Slice* slices, std::uint32_t count) {
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const int put = Write(slices[i].data, slices[i].length);
            total += put > 0 ? static_cast<std::uint64_t>(put) : 0;
            if (put < 0 || static_cast<std::uint32_t>(put) != slices[i].length) break;
        }
        return total;
    }
    virtual const void* GetUnCompressData() { return nullptr; }
    virtual bool ReadInPieces(void*, std::uint32_t, std::uint32_t*, std::uint32_t*, DTU_PieceSink, void*) {
        return false;
    }
    virtual DTU_ReadResult ReadNext(void*, std::uint32_t, DTU_PieceSink, void*) {
        DTU_ReadResult none{};
        none.end = DTU_READ_FAILED;
        return none;
    }
    // False when bytes written earlier, or the close itself, did not reach
    // the file; errno then tells why.
    virtual bool Close() = 0;
    virtual bool GetVer3HeaderInfo(DTU_Ver3Header*) { return false; }
    virtual bool GetVer2HeaderInfo(DTU_Ver2Header*) { return false; }
    virtual bool GetSpan(DTU_Span*) { return false; }
    virtual bool GetParam(std::uint32_t, std::uint32_t*) { return false; }
    virtual bool SetParam(std::uint32_t, const void*) { return false; }
    virtual bool SetCustomTime(std::int32_t, std::uint64_t, std::uint64_t) { return false; }
    virtual bool GetDamagedBlock(std::uint32_t, DTU_DamagedBlock*) { return false; }

    const char* GetFilePath() const { return path_.c_str(); }
    bool IsOpened() const { return opened_; }
    std::uint8_t GetDataType() const { return dataType_; }

protected:
    std::string path_;  // as the caller gave it: the file system's bytes (UTF-8)
    std::uint32_t fileSize_ = 0;
    bool opened_ = false;
    std::uint8_t dataType_ = 0;  // 0 version-2 reader or writer, 1 version-3 reader
};

}  // namespace recstore
