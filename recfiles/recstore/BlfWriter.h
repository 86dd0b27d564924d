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
    // The object is copied into the container it is packed in before this
    // returns: its bytes may go.
    bool WriteObject(const std::uint8_t* object, std::size_t available);
    // The objects of `count` elements as DTU_Write takes them (an object
    // within its first DTU_BLF_OBJECT_MAX bytes, its tag behind), one after
    // another: an element of no tag the format writes is passed over. The
    // elements handled before one was refused (count when none was).
    std::size_t WriteElements(const std::uint8_t* elements, std::size_t count);

    // Writes the last container and the final header, closes the file. False
    // when any write of the file failed.
    bool Close();
    // errno of the first failed write or close (0 when none).
    int Error() const { return error_; }

private:
    // WriteObject: kept inline in the loop of WriteElements, which runs it
    // for every frame.
    inline bool PutObject(const std::uint8_t* object, std::size_t available);

    // One container on its way out: the objects, then their packed bytes.
    struct Container {
        ContainerBytes raw;  // the objects, each followed by its padding
        std::unique_ptr<std::uint8_t[]> packed;  // never cleared: only the bytes deflate writes cost memory
        std::size_t packedRoom = 0;
        std::size_t packedSize = 0;
        bool deflated = false;
        bool ok = true;
        std::future<void> done;
    };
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
    // The next container's objects, copied in as they come: its room is
    // a whole container's from the start, the bytes in use pendingBytes_.
    ContainerBytes pending_;
    std::size_t pendingBytes_ = 0;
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
