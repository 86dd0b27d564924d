#pragma once
// The seam through which every output byte goes to recstore, so that tests can
// make writes fail the ways a disk does (full, bad handle, I/O error).
#include "recfiles/recstore/RecStore.h"

#include <cstdint>
#include <vector>

namespace framexport {

// Rendered text in the slices it was rendered in, in order.
using TextSlices = std::vector<DTU_Slice>;

class IOutputWriter {
public:
    virtual ~IOutputWriter() = default;
    // Writes through the handle; returns the bytes written. When fewer than
    // `length` were written, *error holds the errno value of the failure.
    virtual std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) = 0;
    // The decoded signals of a MAT handle; false when they were not all
    // written, *error then holding the errno value of the failure.
    virtual bool WriteMat(int handle, const MatVariableSet& set, int* error);
    // Closes the handle's file; false (*error set) when the bytes it held did
    // not all reach the file.
    virtual bool Close(int handle, int* error);
    // The slices one after the other; the bytes written, *error as for Write.
    virtual std::uint64_t WriteGather(int handle, const TextSlices& slices, int* error) {
        std::uint64_t total = 0;
        for (const DTU_Slice& s : slices) {
            const std::uint32_t put = Write(handle, s.data, s.length, error);
            total += put;
            if (put != s.length) break;
        }
        return total;
    }
    // Whether the outputs of several source files may be written through it
    // at once: the real disk may, a writer that counts the writes of a run
    // would fail at another file.
    virtual bool ServesFilesAtOnce() const { return false; }
};

// The real writer: DTU_Write.
IOutputWriter& RecstoreWriter();

}  // namespace framexport
