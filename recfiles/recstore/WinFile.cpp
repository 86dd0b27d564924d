#include "recfiles/recstore/WinFile.h"

#include "recfiles/recstore/CardLimits.h"

#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace recstore {

CWinFile::~CWinFile() {
    CloseStream();
    if (handed_) std::fclose(handed_);
}

bool CWinFile::OpenOn(std::FILE* stream, const DTU_OpenParams* params) {
    if (handed_) std::fclose(handed_);
    handed_ = stream;
    const bool opened = Open(params);
    if (handed_) std::fclose(std::exchange(handed_, nullptr));
    return opened;
}

bool CWinFile::Open(const DTU_OpenParams* params) {
    CloseStream();
    writeError_ = 0;
    opened_ = false;
    if (!params || !params->path) return false;
    path_ = params->path;
    fileSize_ = 0;
    realSize_ = 0;
    readOnly_ = false;
    seekPending_ = false;
    refusedAt_.store(kNoRefusal);
    watch_ = {};  // (a watch is the caller's for one open)
    toldAt_ = 0;
    looks_ = 0;
    shownAt_ = 0;
    if (path_.empty()) return false;

    const char* modeText = "rb";
    if (params->mode == DTU_MODE_WRITE) modeText = "wb";
    if (params->mode == DTU_MODE_READ_WRITE) modeText = "r+b";  // read and write an existing file
    if (handed_ && params->mode == DTU_MODE_READ) stream_ = std::exchange(handed_, nullptr);
    else stream_ = std::fopen(path_.c_str(), modeText);
    if (!stream_) return false;

    // A regular file's size is the system's: a seek of the stream to its end
    // and back costs four calls and a read of its last bytes.
    struct stat info;
    if (::fstat(fileno(stream_), &info) == 0 && S_ISREG(info.st_mode)) {
        realSize_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
        // The stream's buffer, of the size the C library would take, given
        // here: it would ask the system for the file's state again.
        const std::size_t room = info.st_blksize > 0 && info.st_blksize < BUFSIZ ? static_cast<std::size_t>(info.st_blksize) : BUFSIZ;
        buffer_ = std::make_unique<char[]>(room);
        std::setvbuf(stream_, buffer_.get(), _IOFBF, room);
    } else {
        if (fseeko(stream_, 0, SEEK_END) != 0) {
            CloseStream();
            return false;
        }
        off_t end = ftello(stream_);
        fseeko(stream_, 0, SEEK_SET);
        realSize_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    if (params->mode != DTU_MODE_WRITE && realSize_ > kMaxReadableSize) {
        RS_TRACE("CWinFile::Open", "File: %s is %" PRIu64 " bytes, larger than 4 GiB: not a record file\n",
                 path_.c_str(), realSize_);
        CloseStream();
        return false;
    }
    fileSize_ = static_cast<std::uint32_t>(realSize_);
    readOnly_ = params->mode == DTU_MODE_READ;
    opened_ = true;
    return true;
}

bool CWinFile::ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                         std::uint32_t* dataLength, std::uint8_t* compressed) {
    *compressed = 0;
    std::uint32_t count = 0;
    bool ok = Read(buffer, bufferSize, &count);
    *bytesConsumed = count;
    *dataLength = count;
    return ok;
}

bool CWinFile::Read(void* buffer, std::uint32_t size, std::uint32_t* count) {
    *count = 0;
    SyncStream();
    if (!stream_ || std::feof(stream_)) return false;
    std::size_t got = std::fread(buffer, 1, size, stream_);
    *count = static_cast<std::uint32_t>(got);
    return got == size;
}

int CWinFile::Write(const void* data, std::uint32_t length) {
    if (!stream_ || !data) return 0;
    SyncStream();
    errno = 0;
    std::size_t put = std::fwrite(data, 1, length, stream_);
    if (put < length && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    return put > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(put);
}

std::uint64_t CWinFile::WriteGather(const DTU_Slice* slices, std::uint32_t count) {
    if (!stream_ || (count != 0 && !slices)) return 0;
    SyncStream();
    // What the stream holds goes first; then the slices straight to the file.
    errno = 0;
    if (std::fflush(stream_) != 0) {
        if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
        return 0;
    }
    const int fd = fileno(stream_);
    std::vector<iovec> iov;
    iov.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (slices[i].length != 0) iov.push_back({const_cast<void*>(slices[i].data), slices[i].length});
    std::uint64_t total = 0;
    for (std::size_t first = 0; first < iov.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        errno = 0;
        const ssize_t put = ::writev(fd, iov.data() + first, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
            return total;
        }
        total += static_cast<std::uint64_t>(put);
        // A short write: on from the first byte not written.
        for (std::size_t left = static_cast<std::size_t>(put); left != 0;) {
            if (left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                ++first;
            } else {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
                left = 0;
            }
        }
    }
    return total;
}

bool CWinFile::Close() {
    const bool ok = CloseStream();
    opened_ = false;
    return ok;
}

bool CWinFile::CloseStream() {
    int error = writeError_;
    writeError_ = 0;
    if (stream_) {
        // The stream holds the last bytes written until here: a full disk
        // often shows only now.
        errno = 0;
        if (std::fclose(stream_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
        stream_ = nullptr;
        buffer_.reset();
    }
    if (error == 0) return true;
    errno = error;
    return false;
}

bool CWinFile::TakeWatch(std::uint32_t id, const void* value) {
    if (id != DTU_PARAM_WATCH) return false;
    watch_ = {};
    if (value) std::memcpy(&watch_, value, sizeof watch_);
    toldAt_ = 0;
    return true;
}

bool CWinFile::Telling(std::uint64_t at) {
    // (Often enough that a stop is heard within a moment, seldom enough to
    // cost nothing: every MiB the reads come on, or every so many looks.)
    constexpr std::uint64_t kEvery = 1u << 20;
    constexpr std::uint32_t kLooks = 256;
    if (!watch_.going || (at >= toldAt_ && at - toldAt_ < kEvery && ++looks_ < kLooks)) return false;
    toldAt_ = at;
    looks_ = 0;
    return true;
}

bool CWinFile::Tell(std::uint64_t shown) {
    if (!watch_.going) return true;
    shownAt_ = std::max(shownAt_, shown);
    return watch_.going(watch_.context, shownAt_, realSize_) != 0;
}

bool CWinFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) {
    if (!stream_ || offset > realSize_ || size > realSize_ - offset) return false;
    return ReadUpTo(offset, out, size) == size;
}

std::size_t CWinFile::ReadUpTo(std::uint64_t offset, void* out, std::size_t size) {
    if (!stream_ || offset > realSize_) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, realSize_ - offset));
    std::size_t got = 0;
    if (!readOnly_) {
        if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        got = std::fread(out, 1, size, stream_);
    } else {
        // A file only read is read where asked, in one call: a seek of the
        // stream drops its buffer, and a read through it costs a second call
        // and copy for its last bytes. The stream goes where such a read would
        // have left it once it is used again.
        const int fd = fileno(stream_);
        // A card reader may refuse a whole request for one bad sector in it:
        // past a refusal the rest is asked for a sector at a time, so that
        // every sector before the bad one is read.
        bool bySector = false;
        while (got < size) {
            const std::uint64_t at = offset + got;
            const std::size_t ask = bySector ? static_cast<std::size_t>(std::min<std::uint64_t>(size - got, Card::kSector - at % Card::kSector))
                                             : size - got;
            const ssize_t n = ::pread(fd, static_cast<char*>(out) + got, ask, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && !bySector) {
                bySector = true;
                continue;
            }
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        seekPending_ = true;
        seekTo_ = offset + got;
    }
    // Short of the size measured at the open: the card refused the rest (an
    // input/output error), or the file shrank under us. Either way the bytes
    // from there on were not read, which is no end of the data.
    if (got < size) {
        RS_TRACE("CWinFile::ReadAt", "File: %s refused to read from byte %" PRIu64 " (%s)\n", path_.c_str(),
                 offset + got, std::strerror(errno));
        std::uint64_t before = refusedAt_.load(std::memory_order_relaxed);
        while (offset + got < before && !refusedAt_.compare_exchange_weak(before, offset + got, std::memory_order_acq_rel)) {
        }
    }
    return got;
}

void CWinFile::SyncStream() {
    if (!seekPending_ || !stream_) return;
    seekPending_ = false;
    fseeko(stream_, static_cast<off_t>(seekTo_), SEEK_SET);
}

bool CWinFile::GetVer2HeaderInfo(DTU_Ver2Header* out) {
    std::uint8_t raw[24];
    std::uint32_t count = 0;
    if (!Read(raw, sizeof(raw), &count)) return false;
    out->type = GetLe16(raw);
    out->ver = GetLe16(raw + 2);
    out->len = GetLe32(raw + 4);
    out->time = GetLe64(raw + 8);
    out->fst = GetLe32(raw + 16);
    out->lst = static_cast<std::int32_t>(GetLe32(raw + 20));
    return true;
}

}  // namespace recstore
