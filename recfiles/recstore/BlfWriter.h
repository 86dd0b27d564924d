#pragma once
// Writer of BLF bus-log files: a 144-byte "LOGG" file header, rewritten with the
// sizes, counts and times at close, followed by LOG_CONTAINER objects, each one
// zlib stream (or stored bytes) of whole "LOBJ" objects. The objects themselves
// (CAN, CAN FD, LIN ...) arrive ready-made; the writer checks their headers,
// packs them into containers and keeps the file header's bookkeeping.
#include "recfiles/recstore/BlfFormat.h"

#include "platform/SystemTime.h"
#include "platform/WorkerPool.h"

#include <cstdint>
#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace recstore {

// Room for bytes that are copied in at once: growing it does not clear it first.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ContainerBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

class BlfWriter {
public:
    BlfWriter() = default;
    ~BlfWriter();
    BlfWriter(const BlfWriter&) = delete;
    BlfWriter& operator=(const BlfWriter&) = delete;

    // Creates (truncates) the file and writes a provisional header.
    bool Create(const std::string& nativePath);
    bool IsOpen() const { return file_ != nullptr; }

    bool SetApplication(std::uint8_t id, std::uint8_t major, std::uint8_t minor, std::uint8_t build);
    // 0 stores containers uncompressed, 1..9 deflate them at that level.
    bool SetWriteOptions(int compressionLevel);
    bool SetMeasurementStartTime(const SYSTEMTIME& start);
    // Threads that may deflate containers at once (0: one per hardware
    // thread). The file's bytes are the same for every count: containers are
    // packed side by side but written in order. Writers open at once with the
    // same count share those threads.
    void SetWorkers(unsigned workers);
    // The caller's pool deflates instead (null: the writers' shared pool
    // again); it outlives this writer's use of it, until the next call.
    void UsePool(plat::WorkerPool* pool);

    // One object from its "LOBJ" header; `available` bytes may be read. False
    // (and nothing written) when the header is not a sound object header.
    // The object is not copied here: its bytes must stay as they are until
    // the next Settle (or Close). The objects of a full container are copied
    // where it is deflated, on the workers.
    bool WriteObject(const std::uint8_t* object, std::size_t available);
    // Every object handed over is copied: their bytes may go.
    void Settle();

    // Writes the last container and the final header, closes the file. False
    // when any write of the file failed.
    bool Close();
    // errno of the first failed write or close (0 when none).
    int Error() const { return error_; }

private:
    // An object of the caller's memory, and the zeros after it.
    struct Span {
        const std::uint8_t* object;
        std::uint32_t size;
        std::uint32_t padding;
    };
    // One container on its way out: the objects, then their packed bytes.
    struct Container {
        ContainerBytes raw;  // the objects copied before, then the spans'
        std::vector<Span> spans;
        std::unique_ptr<std::uint8_t[]> packed;  // never cleared: only the bytes deflate writes cost memory
        std::size_t packedRoom = 0;
        std::size_t packedSize = 0;
        bool deflated = false;
        bool ok = true;
        std::atomic<int> copy{kCopied};  // where its spans are: kToCopy, kCopying, kCopied (in raw)
        std::future<void> done;
    };
    static constexpr int kToCopy = 0, kCopying = 1, kCopied = 2;
    // Appends the spans' objects to raw.
    static void CopySpans(Container& c);
    // Copies the spans of a container handed to a worker, unless a thread
    // already does; returns once they are in raw. Either the worker or the
    // caller's Settle copies them, whichever comes first.
    static void EnsureCopied(Container& c);
    static void Pack(Container& c, int level);
    bool WriteContainer(const Container& c);
    // Waits for the oldest container in flight and writes it.
    bool WriteOldest();
    bool FlushContainer();
    bool WriteBytes(const void* data, std::size_t size);
    bool WriteFileHeader();
    bool Fail(int error);

    static constexpr std::size_t kStreamBytes = 256 * 1024;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> stream_;  // the file's buffer, kept from file to file
    bool failed_ = false;
    int error_ = 0;
    ContainerBytes pending_;  // objects of the next container, copied
    std::vector<Span> open_;             // and those after them, not yet copied
    std::size_t pendingBytes_ = 0;       // the next container's objects in all
    std::vector<Container*> copying_;    // handed to a worker since the last Settle
    unsigned workers_ = 1;
    std::shared_ptr<plat::WorkerPool> pool_;
    plat::WorkerPool* lentPool_ = nullptr;  // UsePool: used instead of pool_
    std::deque<std::unique_ptr<Container>> inFlight_;  // in file order
    std::vector<std::unique_ptr<Container>> spare_;    // their buffers are kept
    int compressionLevel_ = 0;
    std::uint8_t application_[4] = {0, 0, 0, 0};
    SYSTEMTIME start_{};
    bool haveStart_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint64_t uncompressedSize_ = blf::kFileHeaderSize;
    std::uint32_t objectCount_ = 0;
    std::uint64_t lastTimeNs_ = 0;
};

}  // namespace recstore
