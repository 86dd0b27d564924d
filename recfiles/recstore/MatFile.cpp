#include "recfiles/recstore/MatFile.h"

#include "platform/DebugOutput.h"
#include "platform/SystemTime.h"
#include "platform/WorkerPool.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <hdf5.h>
#include <matio.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace recstore {

namespace {

// Samples come back from the spill file in pieces of this many.
constexpr std::size_t kPiece = 32 * 1024;

// The file a spilled run lies in, null when the set has none such.
std::FILE* SpillOf(const std::vector<std::FILE*>& spills, const MatSpillRun& run) {
    return run.file < spills.size() ? spills[run.file] : nullptr;
}

// Reads `count` doubles at byte `at` of the spill file.
bool ReadSpilled(std::FILE* spill, std::uint64_t at, std::size_t count, double* out) {
    if (!spill) return false;
    const int fd = fileno(spill);
    auto* bytes = reinterpret_cast<char*>(out);
    for (std::size_t done = 0, size = count * sizeof(double); done < size;) {
        const ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(at + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The MAT library is loaded when the first MAT file is opened, not with this
// library: it brings HDF5 and, through it, network and crypto libraries, some
// 5 MB of memory that a conversion to any other format never uses.
struct MatioCalls {
    decltype(&Mat_CreateVer) createVer = nullptr;
    decltype(&Mat_Close) close = nullptr;
    decltype(&Mat_VarCreate) varCreate = nullptr;
    decltype(&Mat_VarFree) varFree = nullptr;
    decltype(&Mat_VarWriteAppend) varWriteAppend = nullptr;
    decltype(&H5Eset_auto2) hdf5ErrorPrinter = nullptr;
    bool loaded = false;
};

template <class F>
bool Take(void* lib, const char* name, F& to) {
    to = reinterpret_cast<F>(::dlsym(lib, name));
    return to != nullptr;
}

MatioCalls LoadMatio() {
    MatioCalls calls;
    // Kept for the life of the process; its symbols stay its own.
    void* lib = ::dlopen(RECSTORE_MATIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        RS_TRACE("MatFile", "%s not loaded: %s\n", RECSTORE_MATIO_SONAME, why ? why : "?");
        return calls;
    }
    // HDF5 is the MAT library's own dependency: its symbols are found through it.
    calls.loaded = Take(lib, "Mat_CreateVer", calls.createVer) && Take(lib, "Mat_Close", calls.close) &&
                   Take(lib, "Mat_VarCreate", calls.varCreate) && Take(lib, "Mat_VarFree", calls.varFree) &&
                   Take(lib, "Mat_VarWriteAppend", calls.varWriteAppend) &&
                   Take(lib, "H5Eset_auto2", calls.hdf5ErrorPrinter);
    if (!calls.loaded) RS_TRACE("MatFile", "%s lacks a function this library calls\n", RECSTORE_MATIO_SONAME);
    return calls;
}

const MatioCalls& Matio() {
    static const MatioCalls calls = LoadMatio();
    return calls;
}

// HDF5 prints every failure of the calling thread as a stack of a dozen lines
// to standard error; a failed write is traced and reported instead.
void QuietHdf5() { Matio().hdf5ErrorPrinter(H5E_DEFAULT, nullptr, nullptr); }

// Room kept beyond the gridded file's data at all times: its header, the
// metadata HDF5 holds back until it closes the file, and what the close writes.
constexpr std::uint64_t kGridFileRoom = 64u << 10;
// A column's own metadata an append may add: its dataset header when new, its
// name in the file's index, and for every chunk written its index entry.
constexpr std::uint64_t kGridColumnRoom = 16u << 10;
constexpr std::uint64_t kGridChunkRoom = 512;
// The chunks HDF5 stores a column in: matio gives an appended column chunks of
// the largest power of two not above its first write's rows, at most 4096, and
// deflates them at level 9.
constexpr std::uint32_t kGridMaxChunk = 4096;
constexpr int kGridDeflateLevel = 9;

std::uint32_t GridChunkRows(std::size_t firstRows) {
    std::uint32_t chunk = 1;
    while (chunk < kGridMaxChunk && chunk * 2u <= firstRows) chunk *= 2;
    return chunk;
}

}  // namespace

MatFile::~MatFile() { MatFile::Close(); }

bool MatFile::Open(const DTU_OpenParams* params) {
    Close();
    if (!params || !params->path) return false;
    path_ = params->path;
    if (!Matio().loaded) {
        errno = ELIBACC;  // the MAT library is missing or not the one built against
        return false;
    }
    gridded_ = step_ >= 1;
    const std::string& native = path_;
    columns_.clear();
    if (gridded_) {
        QuietHdf5();
        // Room for the file's creation, before HDF5 writes a byte of it (see WriteGrid).
        const std::size_t slash = native.find_last_of('/');
        struct statvfs fs {};
        if (::statvfs(slash == std::string::npos ? "." : native.substr(0, slash + 1).c_str(), &fs) == 0 &&
            static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kGridFileRoom) {
            errno = ENOSPC;
            return false;
        }
    }
    mat_ = Matio().createVer(native.c_str(), nullptr, gridded_ ? MAT_FT_MAT73 : MAT_FT_MAT5);
    opened_ = mat_ != nullptr;
    if (opened_ && gridded_) {
        errno = 0;
        reserve_ = ::open(native.c_str(), O_WRONLY | O_CLOEXEC);
        if (reserve_ < 0 || !Reserve(kGridFileRoom)) {
            // Nothing of it is written yet: it goes, as if never made.
            const int error = errno != 0 ? errno : ENOSPC;
            Close();
            ::unlink(native.c_str());
            errno = error;
            return false;
        }
    }
    return opened_;
}

bool MatFile::Close() {
    // A grid goes on from the one before only within one file: the next
    // file's begins at its own first record.
    if (opened_) nextStart_ = 0;
    int error = error_;
    error_ = 0;
    errno = 0;
    if (mat_) {
        if (Matio().close(mat_) != MATIO_E_NO_ERROR && error == 0) error = errno != 0 ? errno : EIO;
        mat_ = nullptr;
    }
    errno = 0;
    if (own_ >= 0) {
        if (::close(own_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
        own_ = -1;
    }
    if (reserve_ >= 0) {
        // The room set aside and not taken goes back.
        struct stat st {};
        if (::fstat(reserve_, &st) == 0 && reservedEnd_ > static_cast<std::uint64_t>(st.st_size))
            ::fallocate(reserve_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                        static_cast<off_t>(reservedEnd_ - static_cast<std::uint64_t>(st.st_size)));
        ::close(reserve_);
        reserve_ = -1;
        reservedEnd_ = 0;
    }
    opened_ = false;
    if (error == 0) return true;
    errno = error;
    return false;
}

bool MatFile::Reserve(std::uint64_t bytes) {
    struct stat st {};
    if (::fstat(reserve_, &st) != 0) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(st.st_size) + bytes;
    if (end <= reservedEnd_) return true;
    // Blocks beyond the end of the file, its size unchanged: HDF5 keeps its own idea of it.
    if (::fallocate(reserve_, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(bytes)) == 0) {
        reservedEnd_ = end;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    // A file system that cannot set room aside: at least the room must be there.
    struct statvfs fs {};
    if (::fstatvfs(reserve_, &fs) != 0) return true;
    if (static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize >= bytes) return true;
    errno = ENOSPC;
    return false;
}

bool MatFile::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
}

bool MatFile::SetCustomTime(std::int32_t step, std::uint64_t start, std::uint64_t end) {
    step_ = step;
    if (step < 1) {
        rows_ = 0;
        return true;
    }
    // 64-bit step: any step in seconds the 32-bit argument holds is meaningful.
    const std::int64_t stepUs = static_cast<std::int64_t>(step) * 1000000;
    std::uint64_t gridStart = (nextStart_ != 0 && start > nextStart_) ? nextStart_ : start;
    double span = static_cast<double>(end) - static_cast<double>(gridStart);
    double cells = span > 0 ? std::ceil(span / static_cast<double>(stepUs)) : 0.0;
    if (cells > static_cast<double>(kMaxGridRows)) {
        RS_TRACE("MatFile::SetCustomTime", "Grid of %.0f rows refused, step:%d start:%" PRIu64 " end:%" PRIu64 "\n",
                 cells, step, start, end);
        rows_ = 0;
        return false;
    }
    rows_ = static_cast<std::int64_t>(cells);
    gridStart_ = gridStart;
    // The next grid continues right after this one's last cell.
    nextStart_ = gridStart + static_cast<std::uint64_t>(rows_ * stepUs);
    return true;
}

int MatFile::Write(const void* data, std::uint32_t length) {
    if (!data || (!mat_ && own_ < 0)) return 0;
    const auto& set = *static_cast<const MatVariableSet*>(data);
    errno = 0;
    int written = gridded_ ? WriteGrid(set) : WritePairs(set);
    if (written < 0) {
        Fail(errno);
        errno = error_;
        return 0;
    }
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

int MatFile::WritePairs(const MatVariableSet& set) {
    static const char* const kFn = "MatFile::Write";
    RS_TRACE(kFn, "MatBuffer:0x%p varCount:%zu\n", static_cast<const void*>(&set), set.variables.size());
    // matio leaves most of its writes unchecked: the variables go out in its
    // bytes through writes of our own, every one checked.
    if (!StreamOwn()) return -1;
    errno = 0;
    const off_t end = ::lseek(own_, 0, SEEK_END);
    if (end < 0) return -1;
    // Where each variable goes follows from the sample counts alone: the
    // variables are put together side by side, each group at its place.
    std::vector<PairsPart> parts;
    std::uint64_t at = static_cast<std::uint64_t>(end);
    bool spilled = false;
    for (const auto& [name, series] : set.variables) {
        PairsPart part{&name, &series, std::min(series.times.size(), series.values.size()), {}, 0};
        std::uint64_t n = part.inMemory;
        for (const MatSpillRun& run : series.spilled) n += run.count;
        if (n == 0) continue;
        if (!MatrixHead(name, n, &part.head)) {
            errno = 0;
            return -1;
        }
        part.at = at;
        at += part.head.size() + n * 16;
        spilled = spilled || !series.spilled.empty();
        parts.push_back(std::move(part));
    }
    if (spilled)
        for (std::FILE* spill : set.spills)
            if (spill && std::fflush(spill) != 0) return -1;
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, last) of parts
    for (std::size_t first = 0; first < parts.size();) {
        std::size_t last = first + 1;
        while (last < parts.size() && parts[last].at - parts[first].at < kPairsGroupBytes) ++last;
        groups.emplace_back(first, last);
        first = last;
    }
    std::atomic<int> failed{0};
    auto write = [&](std::size_t g) {
        if (failed.load() != 0) return;
        const int error = WritePairsGroup(parts, groups[g].first, groups[g].second, set.spills);
        int none = 0;
        if (error != 0) failed.compare_exchange_strong(none, error);
    };
    if (lentPool_ && lentPool_->Size() > 1 && groups.size() > 1) {
        lentPool_->ParallelFor(groups.size(), write);
    } else if (!lentPool_ && workers_ > 1 && groups.size() > 1) {
        if (!pool_) pool_ = std::make_unique<plat::WorkerPool>(workers_);
        pool_->ParallelFor(groups.size(), write);
    } else {
        for (std::size_t g = 0; g < groups.size(); ++g) write(g);
    }
    if (failed.load() != 0) {
        errno = failed.load();
        return -1;
    }
    // Later writes go on at the end.
    if (::lseek(own_, static_cast<off_t>(at), SEEK_SET) < 0) return -1;
    std::vector<std::string> trace;
    trace.reserve(parts.size());
    for (const PairsPart& part : parts) {
        std::uint64_t n = part.inMemory;
        for (const MatSpillRun& run : part.series->spilled) n += run.count;
        char text[512];  // an entry holds no more
        std::snprintf(text, sizeof text, "Mat var:%s dataCount:%" PRIu64 "\n", part.name->c_str(), n);
        trace.emplace_back(text);
    }
    TraceLines(kFn, __LINE__, trace);
    return 0;
}

int MatFile::WritePairsGroup(const std::vector<PairsPart>& parts, std::size_t first, std::size_t last,
                             const std::vector<std::FILE*>& spills) const {
    // Put together in a buffer of this thread, written where it belongs
    // whenever it fills; large runs of samples in memory go straight out.
    thread_local std::vector<char> buffer;
    buffer.resize(kPairsBuffer);
    std::uint64_t bufferAt = parts[first].at;  // file offset of the buffer's first byte
    std::size_t used = 0;
    auto flush = [&]() -> int {
        for (std::size_t done = 0; done < used;) {
            errno = 0;
            const ssize_t put = ::pwrite(own_, buffer.data() + done, used - done, static_cast<off_t>(bufferAt + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return errno != 0 ? errno : EIO;
            done += static_cast<std::size_t>(put);
        }
        bufferAt += used;
        used = 0;
        return 0;
    };
    auto put = [&](const void* data, std::size_t size) -> int {
        if (used + size > buffer.size()) {
            if (const int error = flush()) return error;
            if (size >= buffer.size()) {
                for (std::size_t done = 0; done < size;) {
                    errno = 0;
                    const ssize_t n = ::pwrite(own_, static_cast<const char*>(data) + done, size - done,
                                               static_cast<off_t>(bufferAt + done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return errno != 0 ? errno : EIO;
                    done += static_cast<std::size_t>(n);
                }
                bufferAt += size;
                return 0;
            }
        }
        std::memcpy(buffer.data() + used, data, size);
        used += size;
        return 0;
    };
    auto putSpilled = [&](std::FILE* spill, std::uint64_t at, std::uint64_t bytes) -> int {
        while (bytes != 0) {
            if (used == buffer.size())
                if (const int error = flush()) return error;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size() - used));
            if (!ReadSpilled(spill, at, take / sizeof(double), reinterpret_cast<double*>(buffer.data() + used)))
                return errno != 0 ? errno : EIO;
            used += take;
            at += take;
            bytes -= take;
        }
        return 0;
    };
    for (std::size_t i = first; i < last; ++i) {
        const PairsPart& part = parts[i];
        if (const int error = put(part.head.data(), part.head.size())) return error;
        // Column 1 holds the times, column 2 the values; the spilled runs come first.
        for (int column = 0; column < 2; ++column) {
            for (const MatSpillRun& run : part.series->spilled)
                if (const int error = putSpilled(SpillOf(spills, run), column == 0 ? run.TimesAt() : run.ValuesAt(),
                                                 run.count * sizeof(double)))
                    return error;
            const std::vector<double>& memory = column == 0 ? part.series->times : part.series->values;
            if (const int error = put(memory.data(), part.inMemory * sizeof(double))) return error;
        }
    }
    return flush();
}

bool MatFile::SetParam(std::uint32_t id, const void* value) {
    if (id == DTU_PARAM_POOL && value) {
        std::memcpy(&lentPool_, value, sizeof lentPool_);
        if (lentPool_) pool_.reset();
        return true;
    }
    return TakeWorkersParam(id, value, &workers_, pool_);
}

bool MatFile::StreamOwn() {
    if (own_ >= 0) return true;
    if (!mat_) return false;
    errno = 0;
    const int closed = Matio().close(mat_);
    mat_ = nullptr;
    if (closed != MATIO_E_NO_ERROR) return Fail(errno);  // the file header did not reach the file
    // Not in append mode: spilled columns are copied into the file by the system.
    own_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (own_ >= 0 && ::lseek(own_, 0, SEEK_END) < 0) {
        ::close(own_);
        own_ = -1;
    }
    opened_ = own_ >= 0;
    return opened_;
}

bool MatFile::MatrixHead(const std::string& name, std::uint64_t n, std::string* out) {
    // An n x 2 double matrix, uncompressed: array flags, dimensions, name
    // (the short form up to 4 bytes), then the data, column by column.
    const std::uint64_t nameLength = std::strlen(name.c_str());
    const std::uint64_t nameBytes = nameLength <= 4 ? 8 : 8 + (nameLength + 7) / 8 * 8;
    const std::uint64_t dataBytes = n * 16;
    const std::uint64_t matrixBytes = 16 + 16 + nameBytes + 8 + dataBytes;
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        matrixBytes > std::numeric_limits<std::uint32_t>::max()) {
        RS_TRACE("MatFile::Write", "Mat var:%s of %" PRIu64 " samples is too large\n", name.c_str(), n);
        return false;
    }
    std::string& head = *out;
    head.clear();
    AppendLe32(head, 14);  // matrix
    AppendLe32(head, static_cast<std::uint32_t>(matrixBytes));
    AppendLe32(head, 6);  // uint32: array flags
    AppendLe32(head, 8);
    AppendLe32(head, 6);  // double class, no flags
    AppendLe32(head, 0);
    AppendLe32(head, 5);  // int32: dimensions
    AppendLe32(head, 8);
    AppendLe32(head, static_cast<std::uint32_t>(n));
    AppendLe32(head, 2);
    if (nameLength <= 4) {
        AppendLe32(head, static_cast<std::uint32_t>(nameLength << 16 | 1));
        head.append(name.c_str(), nameLength);
        head.append(4 - nameLength, '\0');
    } else {
        AppendLe32(head, 1);  // int8
        AppendLe32(head, static_cast<std::uint32_t>(nameLength));
        head.append(name.c_str(), nameLength);
        head.append(nameBytes - 8 - nameLength, '\0');
    }
    AppendLe32(head, 9);  // double
    AppendLe32(head, static_cast<std::uint32_t>(dataBytes));
    return true;
}

bool MatFile::FillGrid(const MatSeries& series, const std::vector<std::FILE*>& spills, const GridColumn* before,
                       std::vector<double>& out) {
    const std::size_t rows = static_cast<std::size_t>(rows_);
    const std::int64_t stepUs = static_cast<std::int64_t>(step_) * 1000000;
    out.assign(rows, 0.0);
    filled_.assign(rows, 0);
    const double origin = static_cast<double>(gridStart_);
    auto place = [&](const double* times, const double* values, std::size_t n) {
        for (std::size_t s = 0; s < n; ++s) {
            double at = times[s] * 1000000.0;
            double cell = std::floor((at - origin) / static_cast<double>(stepUs));
            if (!(cell >= -1.0) || cell > static_cast<double>(rows)) continue;  // also drops NaN
            // A time on a cell boundary belongs to both cells; rounding may put
            // the estimate one off, so the neighbours are checked against the bounds.
            std::int64_t guess = static_cast<std::int64_t>(cell);
            for (std::int64_t i = guess - 1; i <= guess + 1; ++i) {
                if (i < 0 || i >= static_cast<std::int64_t>(rows)) continue;
                const double lower = static_cast<double>(gridStart_ + static_cast<std::uint64_t>(i * stepUs));
                const double upper = static_cast<double>(gridStart_ + static_cast<std::uint64_t>((i + 1) * stepUs));
                if (at >= lower && at <= upper) {
                    out[i] = values[s];  // later samples overwrite earlier ones
                    filled_[i] = 1;
                }
            }
        }
    };
    if (!series.spilled.empty()) {
        piece_.resize(2 * kPiece);
        for (const MatSpillRun& run : series.spilled) {
            std::FILE* spill = SpillOf(spills, run);
            if (!spill || std::fflush(spill) != 0) return false;
            for (std::uint64_t done = 0; done < run.count;) {
                const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, run.count - done));
                if (!ReadSpilled(spill, run.TimesAt() + done * sizeof(double), step, piece_.data()) ||
                    !ReadSpilled(spill, run.ValuesAt() + done * sizeof(double), step, piece_.data() + kPiece))
                    return false;
                place(piece_.data(), piece_.data() + kPiece, step);
                done += step;
            }
        }
    }
    place(series.times.data(), series.values.data(), std::min(series.times.size(), series.values.size()));
    // A cell before the first sample of this write shows what the column
    // showed last, not a value that came later.
    double carried = 0.0;
    if (before && before->any) {
        carried = before->last;
    } else {
        for (std::size_t i = 0; i < rows; ++i) {
            if (filled_[i]) {
                carried = out[i];
                break;
            }
        }
    }
    for (std::size_t i = 0; i < rows; ++i) {
        if (filled_[i])
            carried = out[i];
        else
            out[i] = carried;
    }
    return true;
}

std::uint64_t MatFile::AppendBound(const GridColumn& column, const double* values, std::size_t n, bool deflated) {
    const std::uint32_t chunk = column.chunk != 0 ? column.chunk : GridChunkRows(n);
    const uLong raw = static_cast<uLong>(chunk * sizeof(double));
    std::uint64_t bytes = kGridColumnRoom;
    // The partly filled last chunk is written again with the new rows after
    // its own; a chunk the rows do not fill is stored whole, zeros after them.
    std::size_t used = column.tail.size();
    if (!deflated) {
        const std::uint64_t chunks = (used + n + chunk - 1) / chunk;
        return bytes + chunks * (raw + kGridChunkRoom);
    }
    chunk_.resize(chunk);
    deflated_.resize(compressBound(raw));
    std::copy(column.tail.begin(), column.tail.end(), chunk_.begin());
    for (std::size_t at = 0; at < n;) {
        const std::size_t take = std::min<std::size_t>(chunk - used, n - at);
        std::copy(values + at, values + at + take, chunk_.begin() + static_cast<std::ptrdiff_t>(used));
        std::fill(chunk_.begin() + static_cast<std::ptrdiff_t>(used + take), chunk_.end(), 0.0);
        at += take;
        used = 0;
        uLongf size = static_cast<uLongf>(deflated_.size());
        // A chunk that does not get smaller is stored as it is.
        if (compress2(deflated_.data(), &size, reinterpret_cast<const Bytef*>(chunk_.data()), raw,
                      kGridDeflateLevel) != Z_OK || size > raw)
            size = raw;
        bytes += size + kGridChunkRoom;
    }
    return bytes;
}

bool MatFile::ReserveAppend(const GridColumn& column, const double* values, std::size_t n) {
    // Deflating a column costs as much as writing it: only a disk without
    // room for its chunks whole is asked for their deflated size.
    errno = 0;
    if (Reserve(AppendBound(column, values, n, false) + kGridFileRoom)) return true;
    if (errno != ENOSPC) return false;
    errno = 0;
    return Reserve(AppendBound(column, values, n, true) + kGridFileRoom);
}

void MatFile::TrimReserve() {
    struct stat st {};
    if (reserve_ < 0 || ::fstat(reserve_, &st) != 0) return;
    const std::uint64_t keep = static_cast<std::uint64_t>(st.st_size) + kGridFileRoom;
    if (reservedEnd_ <= keep) return;
    if (::fallocate(reserve_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(keep),
                    static_cast<off_t>(reservedEnd_ - keep)) == 0)
        reservedEnd_ = keep;
}

void MatFile::Appended(GridColumn& column, const double* values, std::size_t n) {
    if (n != 0) {
        column.any = true;
        column.last = values[n - 1];
    }
    if (column.chunk == 0) column.chunk = GridChunkRows(n);
    column.rows += n;
    const std::size_t kept = static_cast<std::size_t>(column.rows % column.chunk);
    if (kept == 0) {
        column.tail.clear();
    } else if (kept <= n) {
        column.tail.assign(values + (n - kept), values + n);
    } else {
        column.tail.insert(column.tail.end(), values, values + n);
    }
}

int MatFile::WriteGrid(const MatVariableSet& set) {
    if (rows_ <= 0) return 0;
    QuietHdf5();
    std::uint64_t began = plat::TickCount64();
    const std::size_t rows = static_cast<std::size_t>(rows_);
    scratch_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
        scratch_[i] = static_cast<double>(i) * step_ + static_cast<double>(gridStart_) / 1000000.0;
    auto append = [&](const char* name, const double* values, std::size_t n) {
        // HDF5 does not get over a write that fails: its later flushes and
        // its close fail too, and its exit handler crashes on the file it
        // could not close. So the room each column may take is set aside
        // first (its chunks deflated as HDF5 will deflate them), and a disk
        // without it fails the write before HDF5 sees it.
        GridColumn& column = columns_[name];
        if (!ReserveAppend(column, values, n)) {
            RS_TRACE("MatFile::Write", "No room for %zu rows of %s\n", n, name);
            return Fail(errno != 0 ? errno : ENOSPC);
        }
        size_t dims[2] = {n, 1};
        matvar_t* var = Matio().varCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, const_cast<double*>(values),
                                          MAT_F_DONT_COPY_DATA);
        if (!var) return false;
        errno = 0;
        const int rc = Matio().varWriteAppend(mat_, var, MAT_COMPRESSION_ZLIB, 1);
        Matio().varFree(var);
        if (rc == MATIO_E_NO_ERROR) {
            Appended(column, values, n);
            TrimReserve();  // what the column did not take is there for the others
            return true;
        }
        RS_TRACE("MatFile::Write", "Mat var:%s not written, matio error %d\n", name, rc);
        return Fail(errno);
    };
    const std::uint64_t timeRows = columns_["Time"].rows;
    if (!append("Time", scratch_.data(), rows)) return -1;
    std::vector<double> caughtUp;
    for (const auto& [name, series] : set.variables) {
        const auto written = columns_.find(name);
        const GridColumn* before = written == columns_.end() ? nullptr : &written->second;
        if (!FillGrid(series, set.spills, before, scratch_)) {
            RS_TRACE("MatFile::Write", "Mat var:%s: spilled samples could not be read\n", name.c_str());
            return -1;
        }
        // A variable whose first samples come in a later write has the rows
        // of the earlier ones too, as its leading cells (the first value),
        // so that every row of every column is the row of its time.
        const std::uint64_t had = before ? before->rows : 0;
        const std::uint64_t behind = timeRows > had ? timeRows - had : 0;
        if (behind == 0) {
            if (!append(name.c_str(), scratch_.data(), rows)) return -1;
            continue;
        }
        caughtUp.assign(static_cast<std::size_t>(behind), scratch_.front());
        caughtUp.insert(caughtUp.end(), scratch_.begin(), scratch_.end());
        if (!append(name.c_str(), caughtUp.data(), caughtUp.size())) return -1;
    }
    std::string elapsed = "send time is:" + std::to_string(plat::TickCount64() - began) + "\n";
    plat::OutputDebugString(elapsed.c_str());
    return 0;
}

}  // namespace recstore
