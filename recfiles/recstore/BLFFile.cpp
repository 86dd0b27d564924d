#include "recfiles/recstore/BLFFile.h"

#include "recfiles/recstore/RecLog.h"

#include <cerrno>
#include <cstring>

static_assert(sizeof(SYSTEMTIME) == 16, "date-time record of DTU_PARAM_START_TIME");

namespace recstore {

namespace {

constexpr std::uint32_t kFetchAhead = 16;

}  // namespace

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
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t count = length / DTU_BLF_ELEMENT_SIZE;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = bytes + static_cast<std::size_t>(i) * DTU_BLF_ELEMENT_SIZE;
        if (i + kFetchAhead < count) {
            // The header and the tag of an element further on: the elements
            // were written on another core, or long enough ago to have left
            // this one's cache.
            const std::uint8_t* ahead = element + kFetchAhead * DTU_BLF_ELEMENT_SIZE;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + DTU_BLF_TAG_OFFSET);
        }
        std::uint8_t tag = element[DTU_BLF_TAG_OFFSET];
        if (tag != DTU_BLF_TAG_CAN && tag != DTU_BLF_TAG_CANFD && tag != DTU_BLF_TAG_LIN && tag != DTU_BLF_TAG_CAN_ERROR)
            continue;
        if (!writer_.WriteObject(element, DTU_BLF_OBJECT_MAX)) {
            RS_TRACE("BLFFile::Write", "Object %u of %u refused\n", i, count);
            errno = writer_.Error() != 0 ? writer_.Error() : EINVAL;
            return 0;
        }
    }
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
    if (!ok) errno = writer_.Error() != 0 ? writer_.Error() : EIO;
    return ok;
}

}  // namespace recstore
