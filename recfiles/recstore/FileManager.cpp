#include "recfiles/recstore/FileManager.h"

#include "recfiles/recstore/BLFFile.h"
#include "recfiles/recstore/CANFDFileReader.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/MatFile.h"
#include "recfiles/recstore/WinFileEx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace recstore {

namespace {

// Whether records of `rules` lie among the `n` bytes at `bytes`: a run of
// so many on one grid, each of a frame's shape whose time `clock` takes,
// going on from the one before, later than it and within as much as a
// clock is set by (the bus of a parked vehicle sends a frame a minute, and
// bytes of no record give times that leap by years). (A bus whose payloads
// never change repeats the bytes of its records: read on another grid, they
// give one time again and again, which no clock does.)
template <class Clock>
bool RecordsIn(const std::uint8_t* bytes, std::uint64_t n, const RecordRules& rules, Clock clock) {
    const std::uint64_t size = rules.size;
    for (std::uint64_t phase = 0; phase < size; ++phase) {
        std::uint64_t run = 0, before = 0;
        for (std::uint64_t at = phase; at + size <= n && run < Card::kShapeLooked; at += size) {
            const std::uint8_t* record = bytes + at;
            const std::uint64_t t = RecordTime(record, rules);
            const bool shaped = Classify(record, rules) == RecordLook::Frame && clock(t);
            run = !shaped ? 0 : run != 0 && t > before && t - before <= Card::kClockStepsSeconds * rules.second ? run + 1 : 1;
            before = t;
        }
        if (run >= Card::kShapeLooked) return true;
    }
    return false;
}

// Whether version-3 records lie among the `n` bytes at `bytes`, their times
// a clock's (from the year a logger's clock falls back to, within 32 bits
// of seconds), and no version-2 records. Bytes of another version laid on
// their grid rarely give two such records in a row; but the records of a
// quiet bus of version 2, read on the grid of four of them, give the time
// word of every fourth frame as the low bytes of a time whose high bytes
// are its identifier: a clock's, going on. Their own grid tells them: a
// version-3 record's data read as version-2 records have no time that goes on.
// (A block of one record has its own header to tell it.)
bool Version3RecordsIn(const std::uint8_t* bytes, std::uint64_t n) {
    constexpr std::uint64_t kY2000Us = 946684800ull * 1000000;
    const RecordRules rules = CANFDFileReader::Rules();
    const auto clock = [&](std::uint64_t t) { return t >= kY2000Us && t < Card::kClockSeconds * rules.second; };
    return RecordsIn(bytes, n, rules, clock) && !RecordsIn(bytes, n, RecordRules{}, [](std::uint64_t) { return true; });
}

// The version of the record file: its header's (offset 2); where that is
// neither, 3 when a chain of version-3 blocks begins in the first bytes
// behind where the header ends (a file whose header was overwritten, or
// whose first sector, the header's, which a logger rewrites most, or cluster
// was lost, still shows its version there: by its block headers, or where
// none lies near, a block of thousands of records, one block alone, by its
// records), else 2. 0 when the file holds no 4 bytes. Read by the file's
// own position, which is put back at its start, so that the reader goes on
// with the file this looked into (the stream has not read yet).
std::uint16_t VersionOf(std::FILE* file) {
    const int fd = fileno(file);
    std::uint64_t position = 0;
    auto readAt = [fd, &position](std::uint64_t at, std::uint8_t* out, std::uint64_t n) -> std::uint64_t {
        if (at != position) {
            if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return 0;
            position = at;
        }
        std::uint64_t got = 0;
        while (got < n) {
            const ssize_t put = ::read(fd, out + got, n - got);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            got += static_cast<std::uint64_t>(put);
        }
        position += got;
        return got;
    };
    struct Rewind {
        int fd;
        const std::uint64_t& position;
        ~Rewind() {
            if (position != 0) ::lseek(fd, 0, SEEK_SET);
        }
    } rewind{fd, position};
    constexpr std::uint64_t kLooked = 32 * Card::kCluster, kHead = CANFDFileReader::kHeaderSize,
                            kBlockHead = CANFDFileReader::kBlockHeaderSize;
    std::vector<std::uint8_t> first(4);
    if (readAt(0, first.data(), 4) < 4) return 0;
    const std::uint16_t version = GetLe16(first.data() + 2);
    if (version == 2 || version == 3) return version;
    first.resize(kHead + kLooked + kBlockHead);
    const std::uint64_t got = 4 + readAt(4, first.data() + 4, first.size() - 4);
    std::uint64_t size = got;
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) size = static_cast<std::uint64_t>(info.st_size);
    auto sound = [&](std::uint64_t at, BlockHead* head) {
        std::uint8_t raw[kBlockHead];
        if (at + kBlockHead > size) return false;
        if (at + kBlockHead <= got) std::memcpy(raw, first.data() + at, kBlockHead);
        else if (readAt(at, raw, kBlockHead) != kBlockHead) return false;
        *head = CANFDFileReader::HeadOf(raw);
        return head->sound;
    };
    bool chain = false;
    // Two blocks landing on each other, or one that ends the file.
    for (std::uint64_t x = kHead; !chain && x + kBlockHead <= std::min(got, kHead + kLooked); ++x) {
        BlockHead head;
        std::uint64_t at = x;
        for (int hop = 0; !chain && sound(at, &head) && at + kBlockHead + head.stored <= size; ++hop) {
            at += kBlockHead + head.stored;
            chain = hop >= 1 || at == size;
        }
    }
    return chain || Version3RecordsIn(first.data() + std::min(got, kHead), got - std::min(got, kHead)) ? 3 : 2;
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
        const bool reads = params->mode == DTU_MODE_READ;
        std::FILE* file = std::fopen(params->path, "rb");
        if (!file) return false;
        const std::uint16_t version = VersionOf(file);
        if (version == 0 || !reads) std::fclose(file);
        if (version == 0) return false;
        // (The version-3 reader's data type is 1, the version-2 reader's 0.)
        if (file_->GetDataType() != (version == 3 ? 1 : 0))
            file_ = version == 3 ? std::unique_ptr<IFile>(std::make_unique<CANFDFileReader>()) : std::make_unique<CWinFileEx>();
        // (Both readers are files of this stream kind.)
        if (reads) return static_cast<CWinFile*>(file_.get())->OpenOn(file, params);
    }
    return file_->Open(params);
}

}  // namespace recstore
