/*
 * Puts a file interface of open, write, parameters and close in front of a BLF writer. Open first
 * closes any earlier file, and until it succeeds Write and SetParam refuse. SetParam turns ids
 * into writer settings, copying values out of untyped memory. Elements the writer refuses and a
 * failed close are reported through errno as well as the result.
 */
#include "recfiles/recstore/BLFFile.h"

#include "recfiles/recstore/RecLog.h"

#include <cerrno>
#include <cstring>

static_assert(sizeof(SYSTEMTIME) == 16, "date-time record of DTU_PARAM_START_TIME");

namespace recstore {

BLFFile::~BLFFile() { BLFFile::Close(); }

bool BLFFile::Open(const DTU_OpenParams* params) {
    Close();
    if (!params || !params->path) return false;
    path_ = params->path;
    opened_ = writer_.Create(path_);
    return opened_;
}

int BLFFile::Write(const void* data, std::uint32_t length) {
    if (!opened_ || !data) return 0;
    const std::uint32_t count = length / DTU_BLF_ELEMENT_SIZE;
    const std::size_t written = writer_.WriteElements(static_cast<const std::uint8_t*>(data), count);
    // A short count is also the zero-based index of the refused element.
    if (written != count) {
        RS_TRACE("BLFFile::Write", "Object %zu of %u refused\n", written, count);
        // EINVAL stands for a refusal for which the writer holds no error code.
        errno = writer_.Error() != 0 ? writer_.Error() : EINVAL;
        return 0;
    }
    // Capped so that a large length does not turn negative as an int.
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

bool BLFFile::SetParam(std::uint32_t id, const void* value) {
    if (!opened_) return false;
    switch (id) {
    case DTU_PARAM_APPLICATION:
        return writer_.SetApplication(kApplicationId, 1, 0, 1);
    case DTU_PARAM_START_TIME: {
        if (!value) return false;
        SYSTEMTIME start;
        std::memcpy(&start, value, sizeof(start));  // the caller's in-process record of 8 u16
        return writer_.SetMeasurementStartTime(start);
    }
    case DTU_PARAM_WRITE_OPTIONS:
        return writer_.SetWriteOptions(kCompressionLevel);
    case DTU_PARAM_WORKERS: {
        if (!value) return false;
        std::uint32_t n;
        std::memcpy(&n, value, sizeof n);
        writer_.SetWorkers(n);
        return true;
    }
    case DTU_PARAM_POOL: {
        if (!value) return false;
        // The value points to a pool pointer, not to the pool itself.
        plat::WorkerPool* pool = nullptr;
        std::memcpy(&pool, value, sizeof pool);
        writer_.UsePool(pool);
        return true;
    }
    default:
        return false;
    }
}

bool BLFFile::Close() {
    bool ok = true;
    if (writer_.IsOpen() && !writer_.Close()) {
        RS_TRACE("BLFFile::Close", "Writing %s failed\n", path_.c_str());
        ok = false;
    }
    opened_ = false;
    // Set after the trace, since logging may itself change errno.
    if (!ok) errno = writer_.Error() != 0 ? writer_.Error() : EIO;
    return ok;
}

}  // namespace recstore
