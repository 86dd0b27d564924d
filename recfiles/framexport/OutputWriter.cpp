/*
 * Writes outputs through the DTU_ calls and turns their results into a count or success flag plus
 * an error code. Each method clears errno first, so that an old value is not taken for this call's
 * failure, and falls back to EIO when none was set. *error is left alone on success, so the caller
 * sets it to 0 beforehand.
 */
#include "recfiles/framexport/OutputWriter.h"

#include "recfiles/recstore/RecStore.h"

#include <cerrno>

namespace framexport {
namespace {

class CRecstoreWriter final : public IOutputWriter {
public:
    std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) override {
        errno = 0;
        int put = DTU_Write(handle, data, length);
        // A negative result counts as nothing written; cast directly, -1 would become 4294967295
        // and pass for a full write.
        std::uint32_t written = put > 0 ? static_cast<std::uint32_t>(put) : 0;
        if (written < length) *error = errno != 0 ? errno : EIO;
        return written;
    }
    std::uint64_t WriteGather(int handle, const TextSlices& slices, int* error) override {
        std::uint64_t length = 0;
        for (const DTU_Slice& s : slices) length += s.length;
        errno = 0;
        const std::uint64_t written = DTU_WriteGather(handle, slices.data(), static_cast<std::uint32_t>(slices.size()));
        if (written < length) *error = errno != 0 ? errno : EIO;
        return written;
    }
    bool ServesFilesAtOnce() const override { return true; }
};

}  // namespace

bool IOutputWriter::Close(int handle, int* error) {
    errno = 0;
    if (DTU_Close(handle)) return true;
    *error = errno != 0 ? errno : EIO;
    return false;
}

bool IOutputWriter::WriteMat(int handle, const MatVariableSet& set, int* error) {
    // A MAT handle takes the set as DTU_Write's data and gives the length
    // back when the set was written.
    errno = 0;
    if (DTU_Write(handle, &set, 1) == 1) return true;
    *error = errno != 0 ? errno : EIO;
    return false;
}

IOutputWriter& RecstoreWriter() {
    static CRecstoreWriter writer;
    return writer;
}

}  // namespace framexport
