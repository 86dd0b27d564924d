#pragma once
// The seam through which every output byte goes to recstore, so that tests can
// make writes fail the ways a disk does (full, bad handle, I/O error).
#include <cstdint>

namespace framexport {

class IOutputWriter {
public:
    virtual ~IOutputWriter() = default;
    // Writes through the handle; returns the bytes written. When fewer than
    // `length` were written, *error holds the errno value of the failure.
    virtual std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) = 0;
};

// The real writer: DTU_Write.
IOutputWriter& RecstoreWriter();

}  // namespace framexport
