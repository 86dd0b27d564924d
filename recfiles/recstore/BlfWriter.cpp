#include "recfiles/recstore/BlfWriter.h"

#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecStore.h"

#include <libdeflate.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace recstore {

namespace {

constexpr std::size_t kFetchAhead = 16;

void PutSystemTime(std::uint8_t* p, const SYSTEMTIME& st) {
    const std::uint16_t fields[8] = {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay,
                                     st.wHour, st.wMinute, st.wSecond,   st.wMilliseconds};
    for (int i = 0; i < 8; ++i) PutLe16(p + 2 * i, fields[i]);
}

// start + offset, for the header's stop time; all zero when start is no date.
SYSTEMTIME AddNanoseconds(const SYSTEMTIME& start, std::uint64_t ns) {
    SYSTEMTIME result;
    std::int64_t seconds = plat::UtcToSeconds(start);
    if (seconds < 0) return result;
    std::uint64_t ms = static_cast<std::uint64_t>(seconds) * 1000 + start.wMilliseconds + ns / 1000000;
    if (!plat::SecondsToUtc(static_cast<std::int64_t>(ms / 1000), &result)) return SYSTEMTIME{};
    result.wMilliseconds = static_cast<std::uint16_t>(ms % 1000);
    return result;
}

// The pool of that many threads the writers open at once share: the files of
// several slots are written side by side, and a pool for each would put more
// deflating threads than cores beside the thread that feeds them all.
std::shared_ptr<plat::WorkerPool> SharedPool(unsigned workers) {
    static std::mutex mutex;
    static std::map<unsigned, std::weak_ptr<plat::WorkerPool>> pools;
    std::lock_guard lock(mutex);
    std::weak_ptr<plat::WorkerPool>& known = pools[workers];
    std::shared_ptr<plat::WorkerPool> pool = known.lock();
    if (!pool) {
        pool = std::make_shared<plat::WorkerPool>(workers);
        known = pool;
    }
    return pool;
}

}  // namespace

BlfWriter::~BlfWriter() { Close(); }

bool BlfWriter::Create(const std::string& nativePath) {
    Close();
    file_ = std::fopen(nativePath.c_str(), "wb");
    if (!file_) return false;
    // Containers of a few kilobytes each: gathered here, they reach the
    // system in a few large writes instead of two or three each.
    if (!stream_) stream_.reset(new char[kStreamBytes]);
    std::setvbuf(file_, stream_.get(), _IOFBF, kStreamBytes);
    failed_ = false;
    error_ = 0;
    pendingBytes_ = 0;
    compressionLevel_ = 0;
    std::memset(application_, 0, sizeof(application_));
    start_ = SYSTEMTIME{};
    haveStart_ = false;
    fileSize_ = 0;
    uncompressedSize_ = blf::kFileHeaderSize;
    objectCount_ = 0;
    lastTimeNs_ = 0;
    if (!WriteFileHeader()) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool BlfWriter::SetApplication(std::uint8_t id, std::uint8_t major, std::uint8_t minor, std::uint8_t build) {
    if (!file_) return false;
    application_[0] = id;
    application_[1] = major;
    application_[2] = minor;
    application_[3] = build;
    return true;
}

bool BlfWriter::SetWriteOptions(int compressionLevel) {
    if (!file_ || compressionLevel < 0 || compressionLevel > 9) return false;
    compressionLevel_ = compressionLevel;
    return true;
}

bool BlfWriter::SetMeasurementStartTime(const SYSTEMTIME& start) {
    if (!file_) return false;
    start_ = start;
    haveStart_ = true;
    return true;
}

inline bool BlfWriter::PutObject(const std::uint8_t* object, std::size_t available) {
    if (!file_ || failed_ || !object || available < blf::kBaseHeaderSize) return false;
    if (std::memcmp(object, blf::kObjectSignature, 4) != 0) return false;
    std::uint16_t headerSize = GetLe16(object + 4);
    std::uint16_t headerVersion = GetLe16(object + 6);
    std::uint32_t size = GetLe32(object + 8);
    if (size > available || headerSize < blf::kBaseHeaderSize || headerSize > size) return false;
    // Both header versions keep the flags at 16 and the time stamp at 24.
    if ((headerVersion == 1 || headerVersion == 2) && headerSize >= blf::kObjectHeaderV1Size) {
        std::uint32_t flags = GetLe32(object + 16);
        std::uint64_t stamp = GetLe64(object + 24);
        std::uint64_t ns = flags == blf::kTimeTenMicros ? stamp * 10000 : stamp;
        if (ns > lastTimeNs_) lastTimeNs_ = ns;
    }
    const std::size_t padding = size % 4;
    if (pendingBytes_ + size + padding > blf::kMaxContainerData && !FlushContainer()) return false;
    // (Room for a whole container, kept from container to container: growing
    // it clears nothing, and each object is copied once, where it is packed.)
    if (pending_.size() < blf::kMaxContainerData) pending_.resize(blf::kMaxContainerData);
    std::uint8_t* to = pending_.data() + pendingBytes_;
    // (A CAN message, nearly every object: a copy of known size, made in a few moves.)
    if (size == blf::kSizeCanMessage) std::memcpy(to, object, blf::kSizeCanMessage);
    else std::memcpy(to, object, size);
    for (std::size_t k = 0; k < padding; ++k) to[size + k] = 0;
    pendingBytes_ += size + padding;
    ++objectCount_;
    return true;
}

bool BlfWriter::WriteObject(const std::uint8_t* object, std::size_t available) { return PutObject(object, available); }

std::size_t BlfWriter::WriteElements(const std::uint8_t* elements, std::size_t count) {
    // A CAN message with the time in nanoseconds, nearly every element: its
    // head ("LOBJ", header size and version) read as one word, its object
    // copied without a check PutObject would pass it by, the writer's counts
    // kept in registers (a copy into the container could alias them).
    constexpr std::uint64_t kCanHead = 0x4A424F4Cull | std::uint64_t{blf::kObjectHeaderV1Size} << 32 |
                                       std::uint64_t{blf::kObjectHeaderVersion1} << 48;
    static_assert(blf::kSizeCanMessage % 4 == 0, "no padding behind a CAN message");
    const bool open = file_ && !failed_;  // (a failed flush ends the loop below)
    std::uint8_t* room = nullptr;         // the pending container, where it has its whole size
    std::size_t bytes = 0, last = 0;
    std::uint64_t latest = 0;
    std::uint32_t objects = 0;
    auto take = [&] {
        room = pending_.size() >= blf::kMaxContainerData ? pending_.data() : nullptr;
        bytes = pendingBytes_;
        last = blf::kMaxContainerData - blf::kSizeCanMessage;
        latest = lastTimeNs_;
        objects = objectCount_;
    };
    auto give = [&] {
        pendingBytes_ = bytes;
        lastTimeNs_ = latest;
        objectCount_ = objects;
    };
    take();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* element = elements + i * DTU_BLF_ELEMENT_SIZE;
        if (i + kFetchAhead < count) {
            // The header and the tag of an element further on: the elements
            // were written on another core, or long enough ago to have left
            // this one's cache.
            const std::uint8_t* ahead = element + kFetchAhead * DTU_BLF_ELEMENT_SIZE;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + DTU_BLF_TAG_OFFSET);
        }
        const std::uint8_t tag = element[DTU_BLF_TAG_OFFSET];
        if (tag == DTU_BLF_TAG_CAN && open && room && bytes <= last && GetLe64(element) == kCanHead &&
            GetLe32(element + 8) == blf::kSizeCanMessage && GetLe32(element + 16) == blf::kTimeOneNanos) {
            const std::uint64_t ns = GetLe64(element + 24);
            if (ns > latest) latest = ns;
            std::memcpy(room + bytes, element, blf::kSizeCanMessage);
            bytes += blf::kSizeCanMessage;
            ++objects;
            continue;
        }
        if (tag != DTU_BLF_TAG_CAN && tag != DTU_BLF_TAG_CANFD && tag != DTU_BLF_TAG_LIN && tag != DTU_BLF_TAG_CAN_ERROR)
            continue;
        give();
        if (!PutObject(element, DTU_BLF_OBJECT_MAX)) return i;
        take();
    }
    give();
    return count;
}

bool BlfWriter::Fail(int error) {
    if (!failed_) error_ = error != 0 ? error : EIO;
    failed_ = true;
    return false;
}

bool BlfWriter::WriteBytes(const void* data, std::size_t size) {
    if (failed_) return false;
    errno = 0;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) return Fail(errno);
    fileSize_ += size;
    return true;
}

void BlfWriter::SetWorkers(unsigned workers) {
    const unsigned n = workers == 0 ? plat::DefaultWorkerCount() : workers;
    if (n == workers_ || lentPool_) return;
    while (!inFlight_.empty()) WriteOldest();
    pool_.reset();
    workers_ = n;
}

void BlfWriter::UsePool(plat::WorkerPool* pool) {
    if (pool == lentPool_) return;
    while (!inFlight_.empty()) WriteOldest();
    lentPool_ = pool;
    if (pool) {
        pool_.reset();
        workers_ = pool->Size();
    }
}

void BlfWriter::Pack(Container& c, int level) {
    c.ok = true;
    c.deflated = level > 0;
    if (!c.deflated) return;
    // One compressor per thread and level, kept: setting one up costs about
    // as much as packing a container. Its zlib streams hold the same objects
    // at the same level; they are only smaller and made several times faster.
    struct Compressor {
        libdeflate_compressor* state = nullptr;
        int level = -1;
        ~Compressor() { libdeflate_free_compressor(state); }
    };
    thread_local Compressor d;
    if (d.level != level) {
        libdeflate_free_compressor(d.state);
        d.state = libdeflate_alloc_compressor(level);
        d.level = d.state ? level : -1;
        if (!d.state) {
            c.ok = false;
            return;
        }
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(d.state, c.raw.size());
    if (c.packedRoom < bound) {
        c.packed.reset(new std::uint8_t[bound]);
        c.packedRoom = bound;
    }
    c.packedSize = libdeflate_zlib_compress(d.state, c.raw.data(), c.raw.size(), c.packed.get(), bound);
    c.ok = c.packedSize != 0;
}

bool BlfWriter::WriteContainer(const Container& c) {
    if (!c.ok) return Fail(ENOMEM);
    const bool packed = c.deflated;
    const std::uint8_t* data = packed ? c.packed.get() : c.raw.data();
    const std::size_t dataSize = packed ? c.packedSize : c.raw.size();
    std::uint32_t objectSize = static_cast<std::uint32_t>(blf::kContainerHeaderSize + dataSize);
    std::uint8_t head[blf::kContainerHeaderSize] = {};
    std::memcpy(head, blf::kObjectSignature, 4);
    PutLe16(head + 4, blf::kBaseHeaderSize);
    PutLe16(head + 6, 1);
    PutLe32(head + 8, objectSize);
    PutLe32(head + 12, blf::kObjLogContainer);
    PutLe16(head + 16, packed ? blf::kCompressionZlib : blf::kCompressionNone);
    PutLe32(head + 24, static_cast<std::uint32_t>(c.raw.size()));
    static const std::uint8_t kPadding[4] = {};
    return WriteBytes(head, sizeof(head)) && WriteBytes(data, dataSize) && WriteBytes(kPadding, objectSize % 4);
}

bool BlfWriter::WriteOldest() {
    std::unique_ptr<Container> c = std::move(inFlight_.front());
    inFlight_.pop_front();
    // The pool works on the caller's thread too: while the oldest container is
    // packed, this thread packs the ones queued after it (or does the pool's
    // other work) instead of leaving its processor idle.
    if (plat::WorkerPool* pool = lentPool_ ? lentPool_ : pool_.get()) {
        while (c->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready && pool->HelpOne()) {
        }
    }
    try {
        c->done.get();
    } catch (...) {  // out of memory while packing: the container is lost, the file failed
        c->ok = false;
    }
    const bool ok = WriteContainer(*c);
    spare_.push_back(std::move(c));
    return ok;
}

bool BlfWriter::FlushContainer() {
    if (pendingBytes_ == 0) return !failed_;
    std::unique_ptr<Container> c;
    if (spare_.empty()) {
        c = std::make_unique<Container>();
    } else {
        c = std::move(spare_.back());
        spare_.pop_back();
    }
    pending_.resize(pendingBytes_);
    c->raw.swap(pending_);
    uncompressedSize_ += blf::kContainerHeaderSize + pendingBytes_;
    pendingBytes_ = 0;
    if (workers_ < 2) {
        Pack(*c, compressionLevel_);
        const bool ok = WriteContainer(*c);
        spare_.push_back(std::move(c));
        return ok;
    }
    if (!lentPool_ && !pool_) pool_ = SharedPool(workers_);
    plat::WorkerPool& pool = lentPool_ ? *lentPool_ : *pool_;
    Container* raw = c.get();
    const int level = compressionLevel_;
    c->done = pool.Submit([raw, level] { Pack(*raw, level); });
    inFlight_.push_back(std::move(c));
    // A few containers per thread keep every thread busy; more would only hold memory.
    while (inFlight_.size() > 2 * static_cast<std::size_t>(workers_)) WriteOldest();
    return !failed_;
}

bool BlfWriter::WriteFileHeader() {
    std::uint8_t head[blf::kFileHeaderSize] = {};
    std::memcpy(head, blf::kFileSignature, 4);
    PutLe32(head + 4, blf::kFileHeaderSize);
    std::memcpy(head + 8, application_, 4);
    std::memcpy(head + 12, blf::kWriterVersion, 4);
    PutLe64(head + 16, fileSize_);
    PutLe64(head + 24, uncompressedSize_);
    PutLe32(head + 32, objectCount_);
    PutLe32(head + 36, 0);
    if (haveStart_) {
        PutSystemTime(head + 40, start_);
        PutSystemTime(head + 56, AddNanoseconds(start_, lastTimeNs_));
    }
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(head, 1, sizeof(head), file_) != sizeof(head))
        return Fail(errno);
    if (fileSize_ < sizeof(head)) fileSize_ = sizeof(head);
    return true;
}

bool BlfWriter::Close() {
    if (!file_) return false;
    bool ok = FlushContainer();
    while (!inFlight_.empty()) ok = WriteOldest() && ok;
    ok = WriteFileHeader() && ok && !failed_;
    errno = 0;
    if (std::fclose(file_) != 0) ok = Fail(errno);
    file_ = nullptr;
    pendingBytes_ = 0;
    return ok;
}

}  // namespace recstore
