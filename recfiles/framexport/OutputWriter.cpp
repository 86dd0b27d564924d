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
        std::uint32_t written = put > 0 ? static_cast<std::uint32_t>(put) : 0;
        if (written < length) *error = errno != 0 ? errno : EIO;
        return written;
    }
};

}  // namespace

IOutputWriter& RecstoreWriter() {
    static CRecstoreWriter writer;
    return writer;
}

}  // namespace framexport
