#pragma once
// CWinFile: a stdio file under a handle. The base of both record readers and the
// plain output file.
#include "recfiles/recstore/IFile.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace recstore {

class CWinFile : public IFile {
public:
    // Record files live on FAT cards and every size field of both formats is
    // 32 bits: larger files are refused when opened for reading.
    static constexpr std::uint64_t kMaxReadableSize = 0xFFFFFFFFull;

    ~CWinFile() override;

    bool Open(const DTU_OpenParams* params) override;
    // Open (as this class or the reader over it opens) on `stream`, already
    // open for reading params->path: a probe that looked at the file's first
    // bytes hands its open file on, so that a file is opened once. The stream
    // is this object's from here on, opened or not.
    bool OpenOn(std::FILE* stream, const DTU_OpenParams* params);
    bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                   std::uint8_t* compressed) override;
    bool Read(void* buffer, std::uint32_t size, std::uint32_t* count) override;
    int Write(const void* data, std::uint32_t length) override;
    std::uint64_t WriteGather(const DTU_Slice* slices, std::uint32_t count) override;
    bool Close() override;
    bool GetVer2HeaderInfo(DTU_Ver2Header* out) override;

    // A read the file system refused (a flaky card reader, a card pulled):
    // the file offset of the first byte it did not give, or kNoRefusal.
    static constexpr std::uint64_t kNoRefusal = ~0ull;
    std::uint64_t RefusedAt() const { return refusedAt_.load(std::memory_order_acquire); }

protected:
    // Whether a header field was written: neither still 0 nor erased (all ones).
    static bool Written(std::uint32_t field) { return field != 0 && field != 0xFFFFFFFFu; }
    // DTU_PARAM_WATCH; false for any other id.
    bool TakeWatch(std::uint32_t id, const void* value);
    // Whether the read goes on at file offset `at`: the watch is told every
    // MiB the reads pass, and may stop them. `shown`: the place the watch is
    // told, where the work done (`at`) stands for another (a plan within a read).
    bool Told(std::uint64_t at) { return Told(at, at); }
    bool Told(std::uint64_t at, std::uint64_t shown) { return !Telling(at) || Tell(shown); }
    // Whether the watch is told at `at`: the reads came a MiB on since it
    // was told, or looked so many times.
    bool Telling(std::uint64_t at);
    // Tells the watch the place `shown` (never one before a place told
    // since the open); false: stop.
    bool Tell(std::uint64_t shown);
    // Reads exactly `size` bytes at `offset`; false on a short read.
    bool ReadAt(std::uint64_t offset, void* out, std::size_t size);
    // The bytes read at `offset`, up to `size`: fewer at the end of the file
    // or where the file system refused a read (then RefusedAt tells where).
    std::size_t ReadUpTo(std::uint64_t offset, void* out, std::size_t size);
    // False (errno set) when a write failed or the buffered bytes did not reach the file.
    bool CloseStream();

    std::FILE* stream_ = nullptr;
    int writeError_ = 0;  // errno of the first failed write since the open
    std::uint64_t realSize_ = 0;  // size measured at open, 64 bits
    std::atomic<std::uint64_t> refusedAt_{kNoRefusal};  // since the open; batches read on other threads
    DTU_Watch watch_{};
    std::uint64_t toldAt_ = 0;  // where the watch was told last
    std::uint32_t looks_ = 0;   // of the reads since
    std::uint64_t shownAt_ = 0;  // the place told last

private:
    // The stream's position as the last ReadAt left it, applied before the
    // stream is used again (SyncStream).
    void SyncStream();
    bool readOnly_ = false;
    bool seekPending_ = false;
    std::FILE* handed_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's, while it is open  // the stream OpenOn hands to the Open it calls
    std::uint64_t seekTo_ = 0;
};

}  // namespace recstore
